#include "android/sent_file.hpp"

#include <utility>

namespace orvanta::android {

SentFile::SentFile(std::intptr_t file, std::string folder, std::string path)
    : file_(file), folder_(std::move(folder)), path_(std::move(path)) {}

SentFile::SentFile(SentFile&& other) noexcept
    : file_(std::exchange(other.file_, -1)),
      folder_(std::exchange(other.folder_, std::string())),
      path_(std::exchange(other.path_, std::string())) {}

}  // namespace orvanta::android
