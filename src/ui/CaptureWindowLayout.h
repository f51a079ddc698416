#pragma once

// The capture window's design: the client area and each control's place in twips.

#include "ui/Twips.h"

namespace skrivo::capturelayout {

inline constexpr int ClientWidth = 5388;
// The design's 744, and a strip below for the run's progress.
inline constexpr int ClientHeight = 1080;
inline constexpr TwipsRect Reps = {72, 36, 1272, 288};
inline constexpr TwipsRect Label2 = {1440, 144, 3036, 228};
inline constexpr TwipsRect Label1 = {36, 432, 1668, 264};
inline constexpr TwipsRect StartBtn = {1728, 396, 2280, 300};
inline constexpr TwipsRect CancelBtn = {4104, 36, 1236, 660};
inline constexpr TwipsRect Progress = {72, 780, 5268, 264};
// Below the client area's bottom edge: never seen, yet able to take the focus.
inline constexpr TwipsRect Holdfocus = {1908, 1272, 192, 192};

// The design's 8-point sans serif; Linux sans fonts run wider, so the size steps down until the
// longest caption fits. Sizes in half points.
inline constexpr int FontHalfPoints = 16;
inline constexpr int SmallestHalfPoints = 12;

} // namespace skrivo::capturelayout
