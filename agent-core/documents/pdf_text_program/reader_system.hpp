// What the PDF reader needs of the system it runs on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvanta::pdf_reader {

// The program's arguments as UTF-8 texts, its own name first.
std::vector<std::string> program_arguments(int argc, char** argv);

// Standard input and output carry bytes as they are: a 0x1A byte is no end of the input, and a
// line feed stays one byte. A fault of the process ends it without any dialog.
void prepare_process();

// The page text with line feeds for line ends, as the agent reads it on every system (poppler
// ends its lines with CR LF on Windows).
void line_feeds_only(std::string& text);

// Holds this process to `memory_bytes` of address space and `cpu_seconds` of processor time,
// before it reads anything. POSIX: through its resource limits; Windows: the agent has put the
// process in a job object with these limits before it ran, so nothing is left to do here.
void hold_to_limits(std::uint64_t memory_bytes, std::uint64_t cpu_seconds);

}  // namespace orvanta::pdf_reader
