// folder_read of a file that the agent's user may not open: a document says which kind could not
// be read, as its reader's failures do. Run as an ordinary user, in a child process that gives
// up the test's own rights.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "folders/folder_tools.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::folders {
namespace {

// Root may open a file whatever its mode, so mode 0 on the case files only shows once the child
// runs under this user and group id.
constexpr uid_t kNobody = 65534;

// The parent makes one file of mode 0 for each case; the child calls folder_read on each and sends
// the outcomes through a pipe, one per line, for the parent to compare. The .XLSM case shows that
// the extension is matched whatever its case, and .txt shows that plain text gets the bare system
// error.
TEST(DocumentOpenTest, ADocumentThatCannotBeOpenedSaysWhichKindCouldNotBeRead) {
  const struct {
    std::string name;
    std::string error;
  } cases[] = {
      {"locked.docx", "This Word file could not be read: Permission denied (os error 13)"},
      {"locked.xlsx", "This spreadsheet could not be read: Permission denied (os error 13)"},
      {"locked.XLSM", "This spreadsheet could not be read: Permission denied (os error 13)"},
      {"locked.xls", "This spreadsheet could not be read: Permission denied (os error 13)"},
      {"locked.ods", "This spreadsheet could not be read: Permission denied (os error 13)"},
      {"locked.pdf", "This PDF could not be read: Permission denied (os error 13)"},
      {"locked.txt", "Permission denied (os error 13)"},
  };
  testing::TempDir root;
  const std::string share = root.at("share");
  // Both folders are then opened to other users: without search permission on each of them the
  // child's lookup would fail at a folder and never reach the file's own mode.
  std::filesystem::create_directories(share);
  ::chmod(root.str().c_str(), 0755);
  ::chmod(share.c_str(), 0755);
  for (const auto& c : cases) {
    const std::string path = root.write("share/" + c.name, "content");
    ::chmod(path.c_str(), 0);
  }
  FolderToolSettings settings;
  settings.own_files = AgentFiles{root.at("state"), root.at("autostart.desktop")};
  const std::vector<state::Folder> folders = {state::Folder{"f1", "Share", share, state::Mode::Read, ""}};

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The order matters: after setuid the process may no longer change its groups. A child that
    // cannot switch leaves with 2, which fails the status check below.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    std::string report;
    for (const auto& c : cases) {
      const Result<json::Json> read = folder_tool(folders, "folder_read", "f1", json::Json{{"path", c.name}},
                                                  settings, std::stop_token());
      report += (read ? std::string("read") : read.error()) + "\n";
    }
    // The child leaves by _exit, so no destructor or exit handler of the state copied by fork runs
    // a second time.
    const bool written = ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  std::string report;
  char chunk[4096];
  // The read ends once no write end is open, which is why the parent closed its own copy first.
  // Reading before waitpid keeps a child blocked on a full pipe from stalling both.
  for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;) {
    report.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::size_t at = 0;
  // Lines are matched to cases by position, so the child must report in the same order.
  for (const auto& c : cases) {
    const std::size_t end = report.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(report.substr(at, end - at), c.error) << c.name;
    at = end + 1;
  }
}

}  // namespace
}  // namespace orvanta::folders
