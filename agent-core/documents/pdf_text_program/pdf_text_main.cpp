// orvanta-pdf-text: reads a PDF file from standard input and writes its text, page after page
// (each ended by a form feed), to standard output. The agent runs it as a process of its own for every PDF it reads, so that
// a document that crashes the PDF library, or makes it run or grow without end, ends this
// process and never the agent.
//
//   orvanta-pdf-text MEMORY_BYTES CPU_SECONDS TEXT_LIMIT
//
// It holds itself to MEMORY_BYTES of address space and CPU_SECONDS of processor time before it
// reads anything, and stops once its text holds more than TEXT_LIMIT characters. Exit status 0:
// the text was written; 2: the document cannot be read, the reason on standard error; 3: it
// needed more memory than allowed.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

namespace {

constexpr int kUnreadable = 2;
constexpr int kOutOfMemory = 3;

void say(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

[[noreturn]] void out_of_memory() {
  say("out of memory");
  std::_Exit(kOutOfMemory);
}

bool write_out(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool parse_number(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  out = value;
  return true;
}

void limit(int resource, std::uint64_t value) {
  const rlimit bound{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  ::setrlimit(resource, &bound);
}

std::size_t utf8_chars(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

void ignore_message(const std::string&, void*) {}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t memory = 0;
  std::uint64_t cpu_seconds = 0;
  std::uint64_t text_limit = 0;
  if (argc != 4 || !parse_number(argv[1], memory) || !parse_number(argv[2], cpu_seconds) ||
      !parse_number(argv[3], text_limit)) {
    say("usage: orvanta-pdf-text MEMORY_BYTES CPU_SECONDS TEXT_LIMIT < file.pdf");
    return kUnreadable;
  }
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_AS, memory);
  limit(RLIMIT_CPU, cpu_seconds);
  std::set_new_handler(out_of_memory);
  poppler::set_debug_error_function(ignore_message, nullptr);

  auto data = std::make_unique<std::vector<char>>();
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      say("the file could not be read");
      return kUnreadable;
    }
    if (got == 0) break;
    data->insert(data->end(), chunk, chunk + got);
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
    const std::string text(bytes.begin(), bytes.end());
    chars += utf8_chars(text);
    if (!write_out(text)) return kUnreadable;
  }
  return 0;
}
