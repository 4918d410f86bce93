// What the folder tools refuse although the path lies inside a shared folder: the agent's own
// files under any spelling, the places this PC runs at sign-in, the programs that approvals run,
// files the agent's user may not write, and paths that name a folder where a file is meant.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "folders/tests/folder_tools_fixture.hpp"
#include "folders/unwritten_places.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_posix.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::folders {
namespace {

namespace fs = std::filesystem;
using json::Json;

const std::string kSignIn(kSignInPlaceText);
const std::string kApproved(kApprovedProgramText);
const std::string kGivePath = "Give the file's path inside the folder, like notes/today.md.";
const std::string kDenied = "Permission denied (os error 13)";
constexpr uid_t kNobody = 65534;
constexpr gid_t kUsers = 100;

// Runs `body` in a child process and gives the text it returned ("child failed" when it did not
// end normally), so that a case may change what the whole process is (its user, its mounts).
std::string in_child(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const std::string said = body();
    platform::write_all(pipe_fds[1], said);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "child failed";
}

// In a child: becomes the unprivileged user (and a member of `users`); false when it cannot.
bool become_nobody() {
  const gid_t groups[] = {kUsers};
  return ::setgroups(1, groups) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

struct ToolCase {
  std::string tool;
  std::string path;
  std::string expected;  // the error, or "written" / the text read
};

class FolderRefusalsTest : public FolderToolsTest {
 protected:
  // What one case gives: the text read, "written", a listing's "listed", or the error.
  std::string outcome(const ToolCase& c) {
    Result<Json> result = call(c.tool, "f1", Json{{"path", c.path}, {"content", "evil"}});
    if (!result) return result.error();
    if (c.tool == "folder_write") return "written";
    if (c.tool == "folder_list") return "listed";
    return (*result)["text"].get<std::string>();
  }
  // Every case run, as "tool path: outcome" lines.
  std::string run_cases(const std::vector<ToolCase>& cases) {
    std::string got;
    for (const ToolCase& c : cases) got += c.tool + " " + c.path + ": " + outcome(c) + "\n";
    return got;
  }
  // The same lines with the outcomes the cases expect.
  static std::string expected_of(const std::vector<ToolCase>& cases) {
    std::string expected;
    for (const ToolCase& c : cases) expected += c.tool + " " + c.path + ": " + c.expected + "\n";
    return expected;
  }
  // The paths folder_find lists for a query that matches every name, one a line, in order.
  std::string found_everything() {
    Result<Json> result = call("folder_find", "f1", Json{{"query", "*"}});
    if (!result) return result.error();
    const Json answer = json::parse((*result)["text"].get<std::string>()).value();
    std::vector<std::string> paths;
    for (const Json& file : answer["files"]) paths.push_back(file["path"].get<std::string>());
    std::sort(paths.begin(), paths.end());
    std::string lines;
    for (const std::string& path : paths) lines += path + "\n";
    return lines;
  }
};

TEST_F(FolderRefusalsTest, TheAgentsProgramsAreAmongItsOwnFiles) {
  const std::string agent = root.write("share/bin/orvanta-agent", "AGENT");
  const std::string reader = root.write("share/bin/orvanta-pdf-text", "READER");
  settings.own_files.programs = {agent, reader};
  // Other names of the same file: a hard link and a link.
  ASSERT_EQ(::link(reader.c_str(), (share + "/copy").c_str()), 0);
  link(reader, share + "/reader_link");
  std::vector<ToolCase> cases;
  for (const std::string path : {"bin/orvanta-agent", "bin/orvanta-pdf-text", "copy", "reader_link"}) {
    cases.push_back({"folder_read", path, kOwn});
    cases.push_back({"folder_write", path, kOwn});
  }
  cases.push_back({"folder_write", "bin/notes.txt", "written"});
  cases.push_back({"folder_list", "bin", "listed"});
  EXPECT_EQ(run_cases(cases), expected_of(cases));
  EXPECT_EQ(found_everything(), "bin/notes.txt\n");
  EXPECT_EQ(testing::read_file(agent), "AGENT");
  EXPECT_EQ(testing::read_file(reader), "READER");
}

TEST_F(FolderRefusalsTest, ProgramsThatApprovalsRunAreNeverWrittenOver) {
  const std::string tool = root.write("share/tools/report", "TOOL");
  root.write("share/tools/script.py", "SCRIPT");
  settings.approved_programs = {tool, share + "/tools/gone", "not/a/full/path"};
  link(tool, share + "/tool_link");
  const std::vector<ToolCase> cases = {
      {"folder_write", "tools/report", kApproved},    {"folder_write", "tool_link", kApproved},
      {"folder_write", "tools/gone", kApproved},      {"folder_read", "tools/report", "TOOL"},
      {"folder_write", "tools/script.py", "written"}, {"folder_write", "tools/report2", "written"},
  };
  EXPECT_EQ(run_cases(cases), expected_of(cases));
  EXPECT_EQ(testing::read_file(tool), "TOOL");
  EXPECT_FALSE(fs::exists(share + "/tools/gone"));
}

TEST_F(FolderRefusalsTest, ThePlacesThisPcRunsAtSignInAreNeverWritten) {
  // The shared folder is the home folder; the settings name another configuration folder too.
  settings.user_folders = UserFolders{share, share + "/xdg", std::nullopt};
  const std::string bashrc = root.write("share/.bashrc", "BASHRC");
  fs::create_directories(share + "/.config/app");
  link(share + "/.config", share + "/cfg");
  std::vector<ToolCase> cases;
  for (const std::string path : {".config/autostart/evil.desktop",
                                 ".config/AUTOSTART/evil.desktop",
                                 "cfg/autostart/evil.desktop",
                                 "xdg/autostart/evil.desktop",
                                 ".config/systemd/user/evil.service",
                                 "xdg/systemd/user/evil.service",
                                 ".local/share/systemd/user/evil.service",
                                 ".config/environment.d/50-evil.conf",
                                 ".profile",
                                 ".bash_profile",
                                 ".bash_login",
                                 ".bashrc",
                                 ".bash_logout",
                                 ".zshrc",
                                 ".zprofile",
                                 ".zshenv",
                                 ".zlogin",
                                 ".zlogout",
                                 ".login",
                                 ".cshrc",
                                 ".tcshrc",
                                 ".xprofile",
                                 ".xsession",
                                 ".xsessionrc",
                                 ".xinitrc"}) {
    cases.push_back({"folder_write", path, kSignIn});
  }
  for (const std::string path : {".config/app/settings.ini", ".config/autostart-notes.txt", "profile.txt",
                                 ".bashrc.old", "docs/.profile"}) {
    cases.push_back({"folder_write", path, "written"});
  }
  cases.push_back({"folder_read", ".bashrc", "BASHRC"});
  EXPECT_EQ(run_cases(cases), expected_of(cases));
  EXPECT_EQ(testing::read_file(bashrc), "BASHRC");
  EXPECT_FALSE(fs::exists(share + "/.config/autostart"));
  EXPECT_FALSE(fs::exists(share + "/.profile"));
}

// Another path to the state folder that names it by identity, not by a link: a bind mount (made in
// a child of its own mount namespace). Compared by spelling, it was read, listed and written.
TEST_F(FolderRefusalsTest, TheStateFolderIsKnownByIdentityNotBySpelling) {
  folders[0].path = root.str();
  root.write("state/state.json", "{}");
  fs::create_directories(share + "/alias");
  const std::vector<ToolCase> cases = {
      {"folder_read", "share/alias/state.json", kOwn},  {"folder_list", "share/alias", kOwn},
      {"folder_write", "share/alias/state.json", kOwn}, {"folder_write", "share/alias/new.txt", kOwn},
      {"folder_write", "share/beside.txt", "written"},
  };
  const std::string said = in_child([&] {
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("skip");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(root.at("state").c_str(), (share + "/alias").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return std::string("skip");
    }
    const std::string outcomes = run_cases(cases);
    return outcomes + found_everything();
  });
  if (said == "skip") GTEST_SKIP() << "no mount namespace here";
  // folder_find lists nothing of the state folder under its other path either.
  EXPECT_EQ(said, expected_of(cases) + "outside/secret.txt\nshare/beside.txt\n");
  EXPECT_EQ(testing::read_file(root.at("state/state.json")), "{}");
  EXPECT_FALSE(fs::exists(root.at("state/new.txt")));
}

// As a user who is not root (root may write anything): a file the user may not write stays as it
// is, with the system's text; a path below a folder the user may not enter is not there to read.
TEST_F(FolderRefusalsTest, WhatTheUserMayNotWriteOrEnterIsRefusedAsThePlainCallsAre) {
  if (::geteuid() != 0) GTEST_SKIP() << "making files of another user takes root";
  const std::string read_only = root.write("share/ro.txt", "RO");
  const std::string none = root.write("share/none.txt", "NONE");
  root.write("share/mine.txt", "MINE");
  const std::string grouped = root.write("share/users.txt", "U");
  root.write("share/locked/a.txt", "A");
  for (const auto& entry : fs::recursive_directory_iterator(share)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chown(share.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(grouped.c_str(), kNobody, kUsers), 0);
  ASSERT_EQ(::chmod(grouped.c_str(), 0664), 0);
  ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(none.c_str(), 0), 0);
  ASSERT_EQ(::chmod((share + "/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(root.str().c_str(), 0755), 0);
  const std::vector<ToolCase> cases = {
      {"folder_write", "ro.txt", kDenied},
      {"folder_write", "none.txt", kDenied},
      {"folder_read", "none.txt", kDenied},
      {"folder_read", "locked/a.txt", "There is no locked/a.txt in that folder."},
      {"folder_list", "locked/sub", "There is no locked/sub in that folder."},
      {"folder_list", "locked", kDenied},
      {"folder_write", "locked/new.txt", kDenied},
      {"folder_write", "mine.txt", "written"},
      {"folder_write", "users.txt", "written"},
  };
  const std::string said = in_child([&] { return become_nobody() ? run_cases(cases) : "no drop"; });
  EXPECT_EQ(said, expected_of(cases));
  EXPECT_EQ(testing::read_file(read_only), "RO");
  EXPECT_EQ(fs::status(read_only).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(::chmod(none.c_str(), 0600), 0);
  EXPECT_EQ(testing::read_file(none), "NONE");
  // The file written by its user in a group of the user's keeps that group.
  struct stat info {};
  ASSERT_EQ(::stat(grouped.c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, kUsers);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
  EXPECT_EQ(testing::read_file(grouped), "evil");
}

TEST_F(FolderRefusalsTest, AFileReplacedByAnotherUserKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "making files of another user takes root";
  const std::string theirs = root.write("share/theirs.txt", "old");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kUsers), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0640), 0);
  EXPECT_EQ(write_text("theirs.txt", "new"), "written");
  struct stat info {};
  ASSERT_EQ(::stat(theirs.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kUsers);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(testing::read_file(theirs), "new");
}

// A path that ends as a folder's does names a folder; one that goes on below a file names nothing.
TEST_F(FolderRefusalsTest, APathEndingInASeparatorNamesAFolder) {
  const std::string notes = root.write("share/notes.txt", "hello");
  fs::create_directories(share + "/dir");
  const std::vector<ToolCase> cases = {
      {"folder_write", "a.txt/", kGivePath},
      {"folder_write", "notes.txt/", kGivePath},
      {"folder_write", "notes.txt\\", kGivePath},
      {"folder_write", "new/.", kGivePath},
      {"folder_read", "notes.txt/", "There is no notes.txt/ in that folder."},
      {"folder_read", " notes.txt/. ", "There is no notes.txt/. in that folder."},
      {"folder_read", "notes.txt/x", "There is no notes.txt/x in that folder."},
      {"folder_list", "notes.txt/x", "There is no notes.txt/x in that folder."},
      {"folder_list", "notes.txt/", "There is no notes.txt/ in that folder."},
      {"folder_list", "dir/", "listed"},
      {"folder_read", "dir/", "That is a folder: list it with folder_list."},
      {"folder_write", "notes.txt/x", "Not a directory (os error 20)"},
      {"folder_read", "notes.txt", "hello"},
  };
  EXPECT_EQ(run_cases(cases), expected_of(cases));
  EXPECT_FALSE(fs::exists(share + "/a.txt"));
  EXPECT_FALSE(fs::exists(share + "/new"));
  EXPECT_EQ(testing::read_file(notes), "hello");
}

}  // namespace
}  // namespace orvanta::folders
