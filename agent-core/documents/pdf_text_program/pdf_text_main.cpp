// orvanta-pdf-text: reads a PDF file from standard input and writes its text, page after page
// (each ended by a form feed), to standard output. The agent runs it as a process of its own for every PDF it reads, so that
// a document that crashes the PDF library, or makes it run or grow without end, ends this
// process and never the agent.
//
//   orvanta-pdf-text MEMORY_BYTES CPU_SECONDS TEXT_LIMIT
//
// It is held to MEMORY_BYTES of address space and CPU_SECONDS of processor time before it reads
// anything (reader_system.hpp), and stops once its text holds more than TEXT_LIMIT characters.
// Exit status 0: the text was written; 2: the document cannot be read, the reason on standard
// error; 3: it needed more memory than allowed. Its input and output are bytes, on every system.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "reader_system.hpp"

namespace {

constexpr int kUnreadable = 2;
constexpr int kOutOfMemory = 3;

void say(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

[[noreturn]] void out_of_memory() {
  say("out of memory");
  std::_Exit(kOutOfMemory);
}

bool write_out(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

bool parse_number(const std::string& text, std::uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  out = value;
  return true;
}

std::size_t utf8_chars(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

void ignore_message(const std::string&, void*) {}

}  // namespace

int main(int argc, char** argv) {
  orvanta::pdf_reader::prepare_process();
  const std::vector<std::string> args = orvanta::pdf_reader::program_arguments(argc, argv);
  std::uint64_t memory = 0;
  std::uint64_t cpu_seconds = 0;
  std::uint64_t text_limit = 0;
  if (args.size() != 4 || !parse_number(args[1], memory) || !parse_number(args[2], cpu_seconds) ||
      !parse_number(args[3], text_limit)) {
    say("usage: orvanta-pdf-text MEMORY_BYTES CPU_SECONDS TEXT_LIMIT < file.pdf");
    return kUnreadable;
  }
  orvanta::pdf_reader::hold_to_limits(memory, cpu_seconds);
  std::set_new_handler(out_of_memory);
  poppler::set_debug_error_function(ignore_message, nullptr);

  auto data = std::make_unique<std::vector<char>>();
  char chunk[64 * 1024];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
    data->insert(data->end(), chunk, chunk + got);
    if (got == sizeof chunk) continue;
    if (std::ferror(stdin) != 0) {
      say("the file could not be read");
      return kUnreadable;
    }
    break;
  }
  std::unique_ptr<poppler::document> document(poppler::document::load_from_data(data.get()));
  if (!document) {
    say("it is not a PDF file, or it is damaged");
    return kUnreadable;
  }
  if (document->is_locked()) {
    say("it is protected by a password");
    return kUnreadable;
  }
  std::uint64_t chars = 0;
  const int pages = document->pages();
  for (int i = 0; i < pages && chars <= text_limit; ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    if (!page) continue;
    const std::vector<char> bytes =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    // Each page's text ends with a form feed, which tells the pages apart.
    std::string text(bytes.begin(), bytes.end());
    orvanta::pdf_reader::line_feeds_only(text);
    chars += utf8_chars(text);
    if (!write_out(text)) return kUnreadable;
  }
  return 0;
}
