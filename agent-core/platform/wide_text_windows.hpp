// UTF-16 at the Win32 boundary: the conversions of base/, under the platform layer's names.
#pragma once

#include "base/wide_text_windows.hpp"

namespace orvanta::platform {

using orvanta::utf8_from_wide;
using orvanta::wide_from_utf8;

}  // namespace orvanta::platform
