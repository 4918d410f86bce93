// The program's picture (32 x 32 with an alpha channel), built into the program: the tray icon
// and the window's icon.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace orvanta::shell {

// The decoded picture (the caller owns a reference), or null when it cannot be decoded.
GdkPixbuf* decode_tray_picture();

}  // namespace orvanta::shell
