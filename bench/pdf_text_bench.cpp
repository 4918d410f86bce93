// PDF text of a generated 200-page document through the agent's own reader process, against
// poppler's pdftotext writing the same text to a pipe; both are whole child processes, started
// and waited for. Case and floor interleaved, medians, one warm-up of each first.
//
//   pdf_text_bench [--runs N]
#include <fcntl.h>

#include <cstdio>
#include <stop_token>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "platform/file.hpp"
#include "testing/temp_dir.hpp"

int main(int argc, char** argv) {
  using namespace orvanta;
  using bench::Clock;
  using bench::micros;
  int runs = 15;
  if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::stoi(argv[2]);
  testing::TempDir dir;
  std::vector<std::string> pages;
  for (int p = 0; p < 200; ++p) {
    std::string page;
    for (int line = 0; line < 45; ++line) {
      page += "Page " + std::to_string(p + 1) + ", line " + std::to_string(line + 1) +
              ": the quarterly figures rose by " + std::to_string((p * 45 + line) % 97) + " percent\n";
    }
    pages.push_back(page);
  }
  const std::string path = dir.write("report.pdf", testing::make_pdf(pages));
  documents::PdfReading reading;
  reading.readers = *documents::PdfReaders::open(ORVANTA_PDF_TEXT_PROGRAM);
  const std::stop_source stop;
  std::size_t chars = 0;
  auto case_once = [&] {
    Result<platform::File, int> file = platform::File::open_for_reading(path);
    if (!file) bench::die("pdf_text_bench", "the PDF could not be opened");
    const auto start = Clock::now();
    const Result<std::string> text = documents::read_pdf_text(*file, reading, stop.get_token());
    const double took = micros(Clock::now() - start);
    if (!text) bench::die("pdf_text_bench", text.error());
    chars = text->size();
    return took;
  };
  auto floor_once = [&] {
    const auto start = Clock::now();
    if (!bench::run_quietly("pdftotext", {"-q", path, "-"}))
      bench::die("pdf_text_bench", "pdftotext did not run");
    return micros(Clock::now() - start);
  };
  // The reader program alone, started like the floor: what the agent's side adds is the rest.
  auto program_once = [&] {
    const auto start = Clock::now();
    if (!bench::run_quietly(ORVANTA_PDF_TEXT_PROGRAM, {"2147483648", "61", "18446744073709551615"}, path)) {
      bench::die("pdf_text_bench", "the reader program did not run");
    }
    return micros(Clock::now() - start);
  };
  case_once();
  floor_once();
  program_once();
  std::vector<double> ours, floor, program;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(case_once());
    floor.push_back(floor_once());
    program.push_back(program_once());
  }
  std::printf("PDF text of 200 pages (%zu bytes of text), reader process included: median %.1f ms\n", chars,
              bench::median(ours) / 1000);
  std::printf("  floor pdftotext: median %.1f ms, ratio %.2fx (goal 1.2x)\n", bench::median(floor) / 1000,
              bench::median(ours) / bench::median(floor));
  std::printf("  the reader program alone, started like the floor: median %.1f ms, ratio %.2fx\n",
              bench::median(program) / 1000, bench::median(program) / bench::median(floor));
  return 0;
}
