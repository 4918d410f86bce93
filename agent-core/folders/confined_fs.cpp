#include "folders/confined_fs.hpp"

#include "platform/host_fs.hpp"

namespace orvanta::folders {

std::string ResolvedPath::full() const {
  std::string path = existing;
  for (const std::string& name : missing) path = platform::join_path(path, name);
  return path;
}

}  // namespace orvanta::folders
