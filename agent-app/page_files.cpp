#include "page_files.hpp"

#include "app_origin.hpp"

namespace orvanta::shell {

const EmbeddedFile* find_page_file(std::string_view uri) {
  if (!is_app_uri(uri)) return nullptr;
  std::string_view name = uri.substr(kAppOrigin.size() + 1);
  name = name.substr(0, name.find_first_of("?#"));
  if (name.empty()) name = "index.html";
  // The page and its files; the tray's picture is not part of the page.
  if (name.ends_with(".png")) return nullptr;
  return find_embedded_file(name);
}

}  // namespace orvanta::shell
