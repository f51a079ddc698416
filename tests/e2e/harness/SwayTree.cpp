#include "SwayTree.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

namespace skrivo::e2e::sway {

namespace {

// swaymsg answers in a few ms; this bounds a compositor that has hung.
constexpr int AnswerLimitMs = 5000;
constexpr unsigned long PollMs = 40;

void Collect(const QJsonObject& node, bool floating, QList<Window>& out) {
    const QString type = node.value("type").toString();
    if ((type == "con" || type == "floating_con") && node.contains("pid")) {
        const QJsonObject rect = node.value("rect").toObject();
        const QJsonObject inner = node.value("window_rect").toObject();
        Window window;
        window.id = node.value("id").toInteger();
        window.title = node.value("name").toString();
        window.content = QRect(rect.value("x").toInt() + inner.value("x").toInt(),
                               rect.value("y").toInt() + inner.value("y").toInt(),
                               inner.value("width").toInt(), inner.value("height").toInt());
        window.floating = floating || type == "floating_con";
        window.visible = node.value("visible").toBool();
        window.focused = node.value("focused").toBool();
        out.append(window);
    }
    for (const QJsonValue child : node.value("nodes").toArray()) {
        Collect(child.toObject(), floating, out);
    }
    for (const QJsonValue child : node.value("floating_nodes").toArray()) {
        Collect(child.toObject(), true, out);
    }
}

} // namespace

QString Msg(const QStringList& arguments, bool* ok) {
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    const bool done = process.waitForFinished(AnswerLimitMs) &&
                      process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok != nullptr) {
        *ok = done;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QList<Window> Windows() {
    QList<Window> windows;
    const QJsonDocument tree = QJsonDocument::fromJson(Msg({"-r", "-t", "get_tree"}).toUtf8());
    Collect(tree.object(), false, windows);
    return windows;
}

std::optional<Window> Find(const std::function<bool(const Window&)>& match) {
    for (const Window& window : Windows()) {
        if (match(window)) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<Window> Titled(const QString& title) {
    return Find([&](const Window& w) { return w.title == title; });
}

std::optional<Window> WaitFor(const std::function<bool(const Window&)>& match, int ms) {
    QDeadlineTimer deadline(ms);
    do {
        if (auto found = Find(match)) {
            return found;
        }
        QThread::msleep(PollMs);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

std::optional<Window> WaitForTitle(const QString& title, int ms) {
    return WaitFor([&](const Window& w) { return w.title == title; }, ms);
}

bool WaitGone(const QString& title, int ms) {
    QDeadlineTimer deadline(ms);
    while (Titled(title)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(PollMs);
    }
    return true;
}

bool Close(const Window& window) {
    bool closed = false;
    Msg({QStringLiteral("[con_id=%1]").arg(window.id), "kill"}, &closed);
    return closed;
}

QString Describe() {
    QString text;
    for (const Window& w : Windows()) {
        text += QStringLiteral("  \"%1\" %2,%3 %4x%5%6%7%8\n")
                    .arg(w.title)
                    .arg(w.content.x())
                    .arg(w.content.y())
                    .arg(w.content.width())
                    .arg(w.content.height())
                    .arg(w.floating ? " floating" : "", w.visible ? " visible" : "",
                         w.focused ? " focused" : "");
    }
    return text;
}

} // namespace skrivo::e2e::sway
