#pragma once

// The paste window's design: the client area and each control's place in twips.

#include "ui/Twips.h"

namespace skrivo::pastelayout {

inline constexpr int ClientWidth = 5400;
// The design's 612, and a strip below for the run's progress.
inline constexpr int ClientHeight = 948;
inline constexpr TwipsRect Label1 = {72, 36, 4116, 264};
inline constexpr TwipsRect PasteBtn0 = {72, 288, 2028, 300};
inline constexpr TwipsRect PasteBtn1 = {2160, 288, 2028, 300};
inline constexpr TwipsRect CancelBtn = {4248, 36, 1092, 552};
inline constexpr TwipsRect Progress = {72, 648, 5268, 264};
// Below the client area's bottom edge: it holds the focus where the user never sees it.
inline constexpr TwipsRect Holdfocus = {3312, 1188, 264, 156};

} // namespace skrivo::pastelayout
