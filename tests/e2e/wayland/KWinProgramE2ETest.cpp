// Skrivo as a whole under a headless KWin with the Wayland backend: with-kwin gives the built
// program a desktop entry that lists KWin's fake input and window management, as the package
// gives the installed one, and Skrivo opens the backend with both (its log says so, keep-above
// included) and shows its main window. The test sees Skrivo's windows through the same backend.

#include "SkrivoProgram.h"
#include "platform/Platform.h"
#include "wayland/WaylandPlatform.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using namespace skrivo::e2e;
using Clock = std::chrono::steady_clock;

namespace {

const QByteArray TaskText = "way.tsk\r\n16\r\n1:1\r\n2:2\r\n";
constexpr auto WindowLimit = 30s;

} // namespace

class KWinProgramE2ETest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<skrivo::platform::Backend> backend_;
    std::unique_ptr<SkrivoProgram> skrivo_;

    skrivo::platform::Platform& Desktop() { return backend_->Get(); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        std::string error;
        backend_ = skrivo::platform::wayland::OpenWaylandDesktop(error);
        QVERIFY2(backend_ != nullptr, error.c_str());
    }
    void cleanupTestCase() {
        if (skrivo_ && QTest::currentTestFailed()) {
            qInfo().noquote() << "Skrivo's output:\n" + skrivo_->Output();
        }
        skrivo_.reset();
    }

    void startsWithKWinsInterfaces() {
        const QString log = dir_.filePath("skrivo.log");
        skrivo_ = std::make_unique<SkrivoProgram>(dir_.filePath("home"));
        skrivo_->Environment().insert("QT_QPA_PLATFORM", "wayland");
        // Qt's Wayland plugin leaves the globals it bound; their leaks are told from ours only
        // by the full call stack, which the fast unwinder cuts off inside libwayland-client.
        skrivo_->Environment().insert("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
        QVERIFY(skrivo_->WriteTask(TaskText));
        QVERIFY2(skrivo_->Start({"--backend", "wayland", "--log", log}),
                 qPrintable(skrivo_->Error()));

        skrivo::WindowId main = 0;
        const auto deadline = Clock::now() + WindowLimit;
        while ((main = Desktop().windows.FindByTitle(MainTitle.toStdString())) == 0 &&
               Clock::now() < deadline && skrivo_->Running()) {
            Desktop().clipboard.WaitUntil(Clock::now() + 20ms, [] { return false; });
        }
        QVERIFY2(main != 0, qPrintable("no main window; Skrivo's output:\n" + skrivo_->Output()));
        QVERIFY(Desktop().windows.IsOpen(main));

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        QVERIFY2(written.contains("backend wayland - has window list, keep above; lacks "),
                 qPrintable(written));
    }
};

QTEST_GUILESS_MAIN(KWinProgramE2ETest)
#include "KWinProgramE2ETest.moc"
