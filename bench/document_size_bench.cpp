// Word and xlsx files of about 10 MB: the time and the peak memory of their text, against the
// floor of unpacking the same XML entries alone (libzip, no parsing). Each figure is the median
// of interleaved runs after a warm-up; each run is a child process of its own, and its peak is
// the rise of its resident high-water mark over what it held at its start.
//
//   document_size_bench [--runs N]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "base/text_cuts.hpp"
#include "bench_support.hpp"
#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "platform/file.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta {
namespace {

using bench::Clock;
using bench::micros;

// A line's number of KiB from /proc/self/status.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return 0;
}

std::string word(std::mt19937& random) {
  static const char* const kWords[] = {"figures",  "quarter", "revenue", "growth", "the",
                                       "of",       "and",     "report",  "market", "customer",
                                       "increase", "decline", "north",   "south",  "plan"};
  std::string w = kWords[random() % 15];
  if (random() % 7 == 0) w += std::to_string(random() % 10000);
  return w;
}

// Makes the file of about `bytes` on the disk: a first round measures how the text packs, the
// second writes enough of it.
std::string make_docx(const std::string& path, std::size_t bytes) {
  std::mt19937 random(1);
  std::string body;
  for (std::size_t round_size = 2000, written = 0;; written += round_size) {
    for (std::size_t i = 0; i < round_size; ++i) {
      body +=
          "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t "
          "xml:space=\"preserve\">";
      for (int k = 0; k < 12; ++k) body += word(random) + " ";
      body += "</w:t></w:r><w:r><w:t>";
      for (int k = 0; k < 8; ++k) body += word(random) + " ";
      body += "</w:t></w:r></w:p>";
    }
    testing::write_zip(path, testing::word_entries(body));
    const auto size = static_cast<std::size_t>(std::ifstream(path, std::ios::ate | std::ios::binary).tellg());
    if (size >= bytes * 95 / 100) break;
    round_size = (written + round_size) * bytes / size - written - round_size + 1;
  }
  return "word/document.xml";
}

std::string make_xlsx(const std::string& path, std::size_t bytes) {
  std::mt19937 random(2);
  std::string rows;
  std::vector<std::string> shared;
  for (int i = 0; i < 5000; ++i) shared.push_back(word(random) + " " + word(random));
  std::size_t row = 0;
  for (std::size_t round_size = 20000, written = 0;; written += round_size) {
    for (std::size_t i = 0; i < round_size; ++i) {
      ++row;
      rows += "<row r=\"" + std::to_string(row) + "\">";
      for (int c = 0; c < 10; ++c) {
        const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(row);
        if (c % 3 == 0) {
          rows += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(random() % shared.size()) + "</v></c>";
        } else {
          rows += "<c r=\"" + ref + "\"><v>" + std::to_string(random() % 1000000) + "." +
                  std::to_string(random() % 100) + "</v></c>";
        }
      }
      rows += "</row>";
    }
    testing::write_zip(path, testing::xlsx_entries({{"Data", rows}}, shared));
    const auto size = static_cast<std::size_t>(std::ifstream(path, std::ios::ate | std::ios::binary).tellg());
    if (size >= bytes * 95 / 100) break;
    round_size = (written + round_size) * bytes / size - written - round_size + 1;
  }
  return "xl/worksheets/sheet1.xml";
}

// The floor: the entries unpacked with libzip and dropped.
void unpack(const std::string& path, const std::vector<std::string>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  std::vector<char> buffer(1 << 18);
  for (const std::string& name : entries) {
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    while (zip_fread(file, buffer.data(), buffer.size()) > 0) {
    }
    zip_fclose(file);
  }
  zip_discard(archive);
}

struct Figures {
  double micros = 0;
  long peak_kib = 0;
};

// One run in a child process of its own, so that its peak is its own: the rise of the resident
// high-water mark over what the child held when it started.
template <typename F>
Figures measure(F&& work) {
  int fds[2];
  if (::pipe(fds) != 0) bench::die("document_size_bench", "no pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const long before = status_kib("VmRSS:");
    const auto start = Clock::now();
    work();
    Figures figures{micros(Clock::now() - start), status_kib("VmHWM:") - before};
    (void)::write(fds[1], &figures, sizeof figures);
    ::_exit(0);
  }
  ::close(fds[1]);
  Figures figures;
  if (::read(fds[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) {
    bench::die("document_size_bench", "a measured run failed");
  }
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return figures;
}

void report(const char* name, std::size_t file_bytes, const std::vector<Figures>& ours,
            const std::vector<Figures>& floor) {
  std::vector<double> ours_time, floor_time, ours_peak, floor_peak;
  for (const Figures& f : ours) {
    ours_time.push_back(f.micros);
    ours_peak.push_back(static_cast<double>(f.peak_kib));
  }
  for (const Figures& f : floor) {
    floor_time.push_back(f.micros);
    floor_peak.push_back(static_cast<double>(f.peak_kib));
  }
  std::printf("%s (%.1f MB file): median %.1f ms, peak memory +%.1f MB\n", name,
              static_cast<double>(file_bytes) / 1e6, bench::median(ours_time) / 1000,
              bench::median(ours_peak) / 1024);
  std::printf("  floor unpacking its XML alone: median %.1f ms (ratio %.2fx), peak memory +%.1f MB\n",
              bench::median(floor_time) / 1000, bench::median(ours_time) / bench::median(floor_time),
              bench::median(floor_peak) / 1024);
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  using namespace orvanta;
  int runs = 7;
  if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::stoi(argv[2]);
  testing::TempDir dir;
  const std::string docx = dir.at("big.docx");
  const std::string xlsx = dir.at("big.xlsx");
  const std::string docx_entry = make_docx(docx, 10'000'000);
  const std::string xlsx_entry = make_xlsx(xlsx, 10'000'000);
  const auto size_of = [](const std::string& path) {
    return static_cast<std::size_t>(std::ifstream(path, std::ios::ate | std::ios::binary).tellg());
  };
  const std::stop_source stop;
  auto read_docx = [&] {
    const Result<platform::File, int> file = platform::File::open_for_reading(docx);
    if (!file || !documents::read_word(*file, text::kTextAnswerLimit, stop.get_token())) {
      bench::die("document_size_bench", "docx failed");
    }
  };
  auto read_xlsx = [&](std::size_t limit) {
    return [&, limit] {
      const Result<platform::File, int> file = platform::File::open_for_reading(xlsx);
      if (!file || !documents::read_spreadsheet(*file, documents::WorkbookKind::Xlsx, "", 5000, limit,
                                                stop.get_token())) {
        bench::die("document_size_bench", "xlsx failed");
      }
    };
  };
  const std::vector<std::string> docx_entries = {docx_entry};
  const std::vector<std::string> xlsx_entries = {"xl/sharedStrings.xml", xlsx_entry};
  struct Row {
    const char* name;
    std::function<void()> work;
    std::function<void()> floor;
    std::size_t bytes;
  };
  const std::vector<Row> rows = {
      {"docx text as folder_read takes it (50000 characters kept)", read_docx,
       [&] { unpack(docx, docx_entries); }, size_of(docx)},
      {"xlsx text as folder_read takes it (50000 characters kept)", read_xlsx(text::kTextAnswerLimit),
       [&] { unpack(xlsx, xlsx_entries); }, size_of(xlsx)},
      {"xlsx text, every row of the first 5000 built", read_xlsx(SIZE_MAX - 1),
       [&] { unpack(xlsx, xlsx_entries); }, size_of(xlsx)},
  };
  for (const Row& row : rows) {
    row.work();
    row.floor();
    std::vector<Figures> ours, floor;
    for (int i = 0; i < runs; ++i) {
      ours.push_back(measure(row.work));
      floor.push_back(measure(row.floor));
    }
    report(row.name, row.bytes, ours, floor);
  }
  return 0;
}
