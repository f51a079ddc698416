#pragma once

// What Skrivo did, for a user to send when a program it drives misbehaves. Every layer logs under
// a category of its own ("skrivo.runs", "skrivo.x11.keys", "skrivo.x11.clipboard", ...), all off
// by default (each is declared with QtInfoMsg as its lowest level). QT_LOGGING_RULES switches them
// on for standard error; `--log FILE` switches all of them on and writes them, with the time, to
// FILE.

#include <QLoggingCategory>
#include <QString>
#include <optional>

namespace skrivo {

// The program's own start and end.
Q_DECLARE_LOGGING_CATEGORY(appLog)

// Takes `--log FILE` out of the arguments, leaving the rest for Qt. nullopt when it is absent;
// an empty path when `--log` has no file after it.
std::optional<QString> TakeLogOption(int& argc, char** argv);

// Appends every skrivo.* message, and every warning, to `path` from now on. False, with `error`
// set, when the file cannot be opened for appending.
bool StartLogFile(const QString& path, QString& error);

// The log that is always there, so that a user can send what happened without having to make it
// happen again under --log: KeptLogName in `folder`, with what the program says at info level and
// above (its start, each run's start and end, every warning), never the debug lines of --log. It
// is bounded: past KeptLogLimit bytes it becomes KeptLogName + ".1" (replacing the one before)
// and a new one begins. False when it cannot be opened; the program runs on without it.
inline constexpr const char* KeptLogName = "Skrivo.log";
inline constexpr qint64 KeptLogLimit = 1024 * 1024;
bool StartKeptLog(const QString& folder, qint64 limit = KeptLogLimit);
// Closes the kept log (tests start several programs in one process).
void StopKeptLog();

} // namespace skrivo
