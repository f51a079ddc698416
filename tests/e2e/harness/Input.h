#pragma once

// Input "like a user" through XTest (xdotool), what a user does to windows with the window manager
// (move, size, minimise), and the CLIPBOARD read back (xclip), for the tests' own checks. Keys go
// to whatever window has the focus.

#include "XObserver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace skrivo::e2e {

// A command-line tool (xdotool, xclip, setxkbmap, import) run to its end: its standard output;
// nullopt when it could not start, failed, or outlasted `timeout` (it is then killed). The tools
// end in milliseconds; the default only bounds a hung one.
std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
// xdotool with `arguments`; true when it succeeded. The functions below name the common calls.
bool Xdotool(const QStringList& arguments);

// LibreOffice merges taps of one key sent with no gap between them; a few ms apart they all count.
inline constexpr int DefaultKeyGapMs = 5;

// Keys in xdotool's names: "Tab", "shift+Tab", "ctrl+c", "Down", "ctrl+Home".
bool PressKeys(const QStringList& keys, int gapMs = DefaultKeyGapMs);
// `key` `count` times.
bool PressKey(const QString& key, int count, int gapMs = DefaultKeyGapMs);
bool TypeText(const QString& text);
// A left click at x, y inside `window`.
bool ClickAt(WindowId window, int x, int y);
// Raises `window`, waits until nothing else is stacked over (x, y), then clicks there; false
// when it stays covered for `timeout`.
bool ClickOnTop(WindowId window, int x, int y,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Moves the pointer to x, y inside `window`, or of the screen, without a click.
bool MovePointer(WindowId window, int x, int y);
bool MovePointerOnScreen(int x, int y);

// Moves `window` to left, top of the screen; returns once xdotool asked, not once it moved
// (xdotool's --sync waits for a move event that LibreOffice's window may never get).
bool MoveWindow(WindowId window, int left, int top);
bool ResizeWindow(WindowId window, int width, int height);
// Minimises `window` and returns once it is.
bool MinimiseWindow(WindowId window);

// The display's keyboard layout, as setxkbmap names it ("us", "de", "ru,us").
bool SetKeyboardLayout(const QString& layout);

// The CLIPBOARD's content as `target` (its text as UTF8_STRING), byte for byte; nullopt when it
// holds none or its owner does not answer in `timeout`.
std::optional<QByteArray>
ReadClipboard(std::chrono::milliseconds timeout = std::chrono::seconds(10),
              const QString& target = QStringLiteral("UTF8_STRING"));

// The display the tests run on, opened once.
XObserver& Observer();

} // namespace skrivo::e2e
