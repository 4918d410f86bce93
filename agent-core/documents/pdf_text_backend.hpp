// The system's side of reading PDF text (pdf_text_posix.cpp, pdf_text_windows.cpp) under the
// logic that both share (pdf_text.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/file.hpp"

namespace orvanta::documents {

// The PDF file as the reader's standard input: the system's handle, open while `held` lives.
struct ReaderInput {
  std::intptr_t handle = -1;
  std::shared_ptr<void> held;
};

// The PDF open in `file`, read from its start, as the reader's standard input; the error is the
// system's. `file` stays open while the reader runs.
Result<ReaderInput> reader_input(platform::File& file);

// What a reader that the system ended for a fault of the document is told as; none when
// `exit_code` tells no such end.
std::optional<std::string> fault_text(std::int32_t exit_code);

}  // namespace orvanta::documents
