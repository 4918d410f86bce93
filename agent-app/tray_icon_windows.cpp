#include <string>

#include "embedded_files.hpp"
#include "tray_icon_windows.hpp"

namespace orvanta::shell {

HICON make_tray_icon() {
  const EmbeddedFile* picture = find_embedded_file("tray_icon.png");
  if (picture == nullptr) return nullptr;
  // An icon resource may hold a PNG as it is (the format of Windows Vista and later icons).
  std::string bytes(picture->bytes);
  return ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                    TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR);
}

}  // namespace orvanta::shell
