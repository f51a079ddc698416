#pragma once

// The tests' view of a headless sway (with-sway): its windows as `swaymsg -t get_tree` gives
// them, with where they are and whether they float, are in sight or have the focus, and the waits
// for them.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace skrivo::e2e::sway {

// One window as sway's tree has it.
struct Window {
    qint64 id = 0;
    QString title;
    QRect content; // the client area, in screen pixels
    bool floating = false;
    bool visible = false;
    bool focused = false;
};

// swaymsg with `arguments`; its output. `ok` says whether it ran and succeeded.
QString Msg(const QStringList& arguments, bool* ok = nullptr);

QList<Window> Windows();
std::optional<Window> Find(const std::function<bool(const Window&)>& match);
std::optional<Window> Titled(const QString& title);
// Looks every few ms until a window matches, at most `ms`.
std::optional<Window> WaitFor(const std::function<bool(const Window&)>& match, int ms);
std::optional<Window> WaitForTitle(const QString& title, int ms);
// Until no window is titled `title`; false when one still is after `ms`.
bool WaitGone(const QString& title, int ms);
// Asks sway to close the window, as its close key would. False when sway refused.
bool Close(const Window& window);

// Every window, one a line, for a failed test's message.
QString Describe();

} // namespace skrivo::e2e::sway
