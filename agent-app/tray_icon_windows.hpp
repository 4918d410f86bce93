// The program's picture as a Windows icon, made from the embedded 32 x 32 PNG.
#pragma once

#include <windows.h>

namespace orvanta::shell {

// The icon (the caller destroys it), or null when the picture cannot be decoded.
HICON make_tray_icon();

}  // namespace orvanta::shell
