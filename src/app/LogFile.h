#pragma once

// What Skrivo did, for a user to send when a program it drives misbehaves. Every layer logs under
// a category of its own ("skrivo.runs", "skrivo.x11.keys", "skrivo.x11.clipboard", ...), all off
// by default (each is declared with QtInfoMsg as its lowest level). QT_LOGGING_RULES switches them
// on for standard error; `--log FILE` switches all of them on and writes them, with the time, to
// FILE.

#include <QString>
#include <optional>

namespace skrivo {

// Takes `--log FILE` out of the arguments, leaving the rest for Qt. nullopt when it is absent;
// an empty path when `--log` has no file after it.
std::optional<QString> TakeLogOption(int& argc, char** argv);

// Appends every skrivo.* message, and every warning, to `path` from now on. False, with `error`
// set, when the file cannot be opened for appending.
bool StartLogFile(const QString& path, QString& error);

} // namespace skrivo
