#pragma once

// The run windows' controls that the tests click, in twips (left, top, width, height) of the
// client area. The capture and paste windows keep their places inside their own sources, where
// nothing else can include them; these are those values under the names that a layout header of
// theirs beside ui/MainWindowLayout.h gives them, so that SkrivoProgram.cpp takes them from there
// by its include alone. Were both included, the names would clash rather than one silently win.

#include "ui/MainWindowLayout.h"

namespace skrivo::capturelayout {

using mainlayout::TwipsRect;
inline constexpr TwipsRect Reps = {72, 36, 1272, 288};
inline constexpr TwipsRect StartBtn = {1728, 396, 2280, 300};
inline constexpr TwipsRect CancelBtn = {4104, 36, 1236, 660};

} // namespace skrivo::capturelayout

namespace skrivo::pastelayout {

using mainlayout::TwipsRect;
inline constexpr TwipsRect PasteBtn0 = {72, 288, 2028, 300};
inline constexpr TwipsRect PasteBtn1 = {2160, 288, 2028, 300};
inline constexpr TwipsRect CancelBtn = {4248, 36, 1092, 552};

} // namespace skrivo::pastelayout
