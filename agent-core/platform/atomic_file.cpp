/*
 * Turns content held in memory into a writer that hands it to the sink as one piece.
 */
#include "platform/atomic_file.hpp"

namespace orvanta::platform {

AtomicWriteResult write_file_atomically(std::string_view path, std::string_view content,
                                        const AtomicWriteOptions& options) {
  return write_file_atomically(
      path, [content](const ContentSink& put) { return put(content); }, options);
}

}  // namespace orvanta::platform
