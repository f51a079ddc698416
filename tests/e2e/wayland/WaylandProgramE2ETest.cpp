// Skrivo as a whole under a headless sway with the Wayland backend, beside native Gnumeric: it
// starts on a data folder with a task, its main window is in sight, and closing that window ends
// the program with status 0 and nothing of it left running.

#include "Program.h"
#include "SkrivoProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <optional>

using namespace skrivo::e2e;

namespace {

constexpr int SheetRows = 40;
constexpr int SheetColumns = 6;
const QByteArray TaskText = "way.tsk\r\n16\r\n1:1\r\n2:2\r\n";
constexpr int WindowLimitMs = 20000;
constexpr int QuitLimitMs = 10000;
constexpr int PollMs = 40;

QString CellText(int row, int column) {
    return QStringLiteral("r%1c%2").arg(row).arg(column);
}

// One window as sway's tree has it.
struct SwayWindow {
    qint64 id = 0;
    QString title;
    QRect content; // the client area, in screen pixels
    bool floating = false;
    bool visible = false;
    bool focused = false;
};

QString SwayMsg(const QStringList& arguments, bool* ok = nullptr) {
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    const bool done = process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
                      process.exitCode() == 0;
    if (ok != nullptr) {
        *ok = done;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

void Collect(const QJsonObject& node, bool floating, QList<SwayWindow>& out) {
    const QString type = node.value("type").toString();
    if ((type == "con" || type == "floating_con") && node.contains("pid")) {
        const QJsonObject rect = node.value("rect").toObject();
        const QJsonObject inner = node.value("window_rect").toObject();
        SwayWindow window;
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

QList<SwayWindow> Windows() {
    QList<SwayWindow> windows;
    const QJsonDocument tree =
        QJsonDocument::fromJson(SwayMsg({"-r", "-t", "get_tree"}).toUtf8());
    Collect(tree.object(), false, windows);
    return windows;
}

std::optional<SwayWindow> Find(const std::function<bool(const SwayWindow&)>& match) {
    for (const SwayWindow& window : Windows()) {
        if (match(window)) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<SwayWindow> Titled(const QString& title) {
    return Find([&](const SwayWindow& w) { return w.title == title; });
}

std::optional<SwayWindow> WaitFor(const std::function<bool(const SwayWindow&)>& match, int ms) {
    QDeadlineTimer deadline(ms);
    do {
        if (auto found = Find(match)) {
            return found;
        }
        QThread::msleep(PollMs);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

std::optional<SwayWindow> WaitForTitle(const QString& title, int ms) {
    return WaitFor([&](const SwayWindow& w) { return w.title == title; }, ms);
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

// Whether any process of the process group `group` is still there (an ended one not yet reaped
// by its parent is not).
bool GroupAlive(qint64 group) {
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid pgrp ...: the name may hold blanks, so read after its ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group) {
            return true;
        }
    }
    return false;
}

} // namespace

class WaylandProgramE2ETest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    Program sheet_;
    QString sheetFile_;
    std::unique_ptr<SkrivoProgram> skrivo_;

    QString Diagnostics() const {
        QString text = "sway's windows:\n";
        for (const SwayWindow& w : Windows()) {
            text += QStringLiteral("  \"%1\" %2,%3 %4x%5%6%7%8\n")
                        .arg(w.title)
                        .arg(w.content.x())
                        .arg(w.content.y())
                        .arg(w.content.width())
                        .arg(w.content.height())
                        .arg(w.floating ? " floating" : "", w.visible ? " visible" : "",
                             w.focused ? " focused" : "");
        }
        return skrivo_ ? text + "Skrivo's output:\n" + skrivo_->Output() : text;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "not run under with-sway");
        QVERIFY(dir_.isValid());

        sheetFile_ = dir_.filePath("cells.csv");
        QFile csv(sheetFile_);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        for (int row = 1; row <= SheetRows; ++row) {
            QStringList cells;
            for (int column = 1; column <= SheetColumns; ++column) {
                cells << CellText(row, column);
            }
            csv.write((cells.join(',') + '\n').toUtf8());
        }
        csv.close();

        QProcessEnvironment sheetEnvironment = QProcessEnvironment::systemEnvironment();
        sheetEnvironment.insert("GDK_BACKEND", "wayland");
        sheetEnvironment.insert("NO_AT_BRIDGE", "1");
        QVERIFY2(sheet_.Start("gnumeric", {sheetFile_}, sheetEnvironment),
                 qPrintable(sheet_.Error()));
        QVERIFY2(WaitFor([](const SwayWindow& w) { return w.title.contains("cells.csv"); },
                         WindowLimitMs),
                 "no Gnumeric window");

        skrivo_ = std::make_unique<SkrivoProgram>(dir_.filePath("home"));
        skrivo_->Environment().insert("QT_QPA_PLATFORM", "wayland");
        // Qt's Wayland plugin leaves the globals it bound; their leaks are told from ours only
        // by the full call stack, which the fast unwinder cuts off inside libwayland-client.
        skrivo_->Environment().insert("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
        QVERIFY(skrivo_->WriteTask(TaskText));
        QVERIFY2(skrivo_->Start({"--backend", "wayland"}), qPrintable(skrivo_->Error()));
        QVERIFY2(WaitForTitle(MainTitle, WindowLimitMs), qPrintable(Diagnostics()));
    }

    void cleanupTestCase() {
        if (QTest::currentTestFailed()) {
            qInfo().noquote() << Diagnostics();
        }
        skrivo_.reset();
        sheet_.Stop();
    }

    // The main window is shown, in sight beside the tiled sheet.
    void mainWindowInSight() {
        const auto main = Titled(MainTitle);
        QVERIFY(main);
        QVERIFY2(main->visible, qPrintable(Diagnostics()));
        QVERIFY(!main->content.isEmpty());
    }

    // Closing the main window ends the program, status 0, with nothing of it left running.
    void quitsCleanly() {
        const auto main = Titled(MainTitle);
        QVERIFY(main);
        bool closed = false;
        SwayMsg({QStringLiteral("[con_id=%1]").arg(main->id), "kill"}, &closed);
        QVERIFY(closed);
        const std::optional<int> exitCode = skrivo_->WaitForExit(QuitLimitMs);
        QVERIFY2(exitCode.has_value(), "Skrivo did not end when its main window was closed");
        QVERIFY2(*exitCode == 0,
                 qPrintable(QString("exit code %1\n%2").arg(*exitCode).arg(Diagnostics())));
        QVERIFY(WaitGone(MainTitle, QuitLimitMs));
        QVERIFY2(!GroupAlive(skrivo_->Pid()), "something Skrivo started still runs");
    }
};

QTEST_GUILESS_MAIN(WaylandProgramE2ETest)
#include "WaylandProgramE2ETest.moc"

