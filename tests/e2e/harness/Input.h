#pragma once

// Input "like a user" through XTest (xdotool), and the CLIPBOARD read back (xclip), for the
// tests' own checks. Keys go to whatever window has the focus.

#include "XObserver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace skrivo::e2e {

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

// The CLIPBOARD's content as `target` (its text as UTF8_STRING), byte for byte; nullopt when it
// holds none or its owner does not answer in `timeout`.
std::optional<QByteArray>
ReadClipboard(std::chrono::milliseconds timeout = std::chrono::seconds(10),
              const QString& target = QStringLiteral("UTF8_STRING"));

// The display the tests run on, opened once.
XObserver& Observer();

} // namespace skrivo::e2e
