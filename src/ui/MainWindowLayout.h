#pragma once

// The main window's design: every position and size in twips (left, top, width, height), relative
// to the client area or to the named container, plus its colours and timer intervals. The window
// is drawn larger than the design by as much as its font is larger than the design's.

#include "ui/Twips.h"

#include <QColor>
#include <QRect>

namespace skrivo::mainlayout {

using skrivo::TwipsRect;
// The window is drawn `scale` times its design size (FontScale of its font).
using skrivo::ToPixels;

inline constexpr int ClientWidth = 11868;
inline constexpr int ClientHeight = 8268;
// What a window manager's frame takes around the client area: the window is never drawn so large
// that it and its frame leave the screen.
inline constexpr int FrameRoomWidth = 240;
inline constexpr int FrameRoomHeight = 600;

// The grid: 88 cells in three columns.
inline constexpr int CellCount = 88;
inline constexpr int CellWidth = 2568;
inline constexpr int CellHeight = 240;
inline constexpr int CellPitch = 252;
inline constexpr int CellFirstTop = 36;

struct GridColumn {
    int firstCell;
    int left;
    int cells;
};
inline constexpr GridColumn GridColumns[] = {{0, 108, 30}, {30, 2844, 30}, {60, 5580, 28}};

// On a 96 dpi screen the cells are drawn a little taller and the pointer sits higher above them.
inline constexpr int ScreenTwipsPerPixelForTallCells = 15;
inline constexpr int CellHeightTall = 250;
inline constexpr int PointerOffsetTall = 100;
inline constexpr int PointerOffsetOther = 60;

// Page controls under the third column.
inline constexpr TwipsRect FBackBtn = {5580, 7308, 408, 300};
inline constexpr TwipsRect ShowPage = {6012, 7308, 1668, 300};
inline constexpr TwipsRect FForwardBtn = {7740, 7308, 408, 300};
inline constexpr int FieldsPerPage = CellCount;

inline constexpr TwipsRect Pointer = {2280, 0, 384, 384};
// Wholly above the client area: a focus target that is never seen.
inline constexpr TwipsRect Holdfocus = {3312, -252, 228, 120};

// The right-hand panel and its containers.
inline constexpr TwipsRect ControlsFrame = {8316, 0, 3504, 8352};
inline constexpr TwipsRect HelpFrame = {36, 36, 3360, 1872};
inline constexpr TwipsRect HelpLabel = {36, 36, 3252, 1740};
inline constexpr TwipsRect ViewFrame = {36, 1944, 3360, 2535};
inline constexpr TwipsRect ViewLabel = {75, 75, 3210, 2280};
inline constexpr TwipsRect Picture1 = {36, 4572, 3360, 1092};
inline constexpr TwipsRect StartBtn = {36, 36, 1596, 300};
inline constexpr TwipsRect PasteBtn = {36, 360, 1596, 300};
inline constexpr TwipsRect ClearBtn = {36, 684, 1596, 300};
inline constexpr TwipsRect StartHereBtn = {1692, 36, 1596, 624};
inline constexpr TwipsRect BackBtn = {1692, 684, 336, 300};
inline constexpr TwipsRect ShowNumber = {2052, 684, 876, 300};
inline constexpr TwipsRect ForwardBtn = {2952, 684, 336, 300};
inline constexpr TwipsRect Picture2 = {36, 5760, 3360, 516};
inline constexpr TwipsRect ShoFileName = {36, 72, 2028, 300};
inline constexpr TwipsRect TasksBtn = {2124, 72, 1128, 300};
inline constexpr TwipsRect Picture3 = {36, 6336, 3360, 1872};
inline constexpr TwipsRect Label1 = {36, 144, 3252, 228};
// The records in and out as CSV, in the room under the Help link.
inline constexpr TwipsRect ExportBtn = {36, 540, 3288, 300};
inline constexpr TwipsRect ImportBtn = {36, 876, 3288, 300};
// Under them: how many records the store holds, and what the last run did. Picture3, the panel
// and the window are taller than the design by the room these take.
inline constexpr TwipsRect RecordCount = {36, 1236, 3252, 228};
inline constexpr TwipsRect RunSummary = {36, 1488, 3252, 348};

// How far the panel moves left, and the window narrows, for small tasks. Not twice the two-column
// amount: the one-column window keeps a little more room.
inline constexpr int NarrowForTwoColumns = 2760;
inline constexpr int NarrowForOneColumn = 5500;
inline constexpr int TwoColumnFields = 60;
inline constexpr int OneColumnFields = 30;

inline const QColor FilledColour(192, 255, 192);
inline const QColor EmptyColour(255, 255, 255);
inline const QColor HelpColour(255, 255, 192);
inline const QColor SetupPanelColour(224, 224, 224);
inline const QColor LinkColour(0, 0, 255);
// The text on those light backgrounds, whatever the desktop's theme makes of text elsewhere.
inline const QColor TextOnFixedColour(0, 0, 0);

// Held longer than this many ticks (2 s), it speeds up: the records per tick double every
// RepeatTicksPerDoubling ticks, up to RepeatMostPerTick, so that record 1,000,000 is reached in
// about 20 s and record 1,000 in about 9 s.
inline constexpr int RepeatTicksAtFirstSpeed = 8;
inline constexpr int RepeatTicksPerDoubling = 4;
inline constexpr int RepeatMostPerTick = 1 << 16;
// Page Up and Page Down move this many records.
inline constexpr int RecordsPerPageKey = 10;

} // namespace skrivo::mainlayout
