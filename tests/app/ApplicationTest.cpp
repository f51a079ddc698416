// The application object: a failure escaping an event handler, and a data file the system
// refuses, each end in a message box and the end of the program.

#include "app/Application.h"

#include "WindowTestFixture.h"
#include "store/DataFile.h"
#include "store/DataFileTesting.h"

#include <QTest>
#include <QWidget>
#include <cerrno>

using namespace skrivo;
using namespace skrivo::testing;

namespace {

// Throws from its event handler, as a window's handler does when a data file fails.
class Thrower : public QObject {
public:
    std::function<void()> failure;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            failure();
        }
        return QObject::event(event);
    }
};

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

public:
    explicit ApplicationTest(Application& app) : app_(app) {}

private:
    Application& app_;
    ScriptedDialogs dialogs_;
    std::vector<int> ends_;

private slots:
    void init() {
        dialogs_ = ScriptedDialogs();
        ends_.clear();
        app_.SetDialogs(dialogs_);
        app_.SetEndFunction([this](int code) { ends_.push_back(code); });
    }

    void failureInAHandlerIsShownThenTheProgramEnds_data() {
        QTest::addColumn<bool>("dataFile");
        QTest::addColumn<QString>("named");
        QTest::newRow("data file") << true << "/data/Working/Main.Dat";
        QTest::newRow("other") << false << "out of memory here";
    }

    void failureInAHandlerIsShownThenTheProgramEnds() {
        QFETCH(bool, dataFile);
        QFETCH(QString, named);
        Thrower thrower;
        thrower.failure = [dataFile] {
            if (dataFile) {
                throw DataFileError("/data/Working/Main.Dat", ENOSPC);
            }
            throw std::runtime_error("out of memory here");
        };
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);

        QCOMPARE(ends_, std::vector<int>{1});
        QCOMPARE(dialogs_.messages.size(), std::size_t{1});
        QCOMPARE(dialogs_.messages[0].title, QString("Skrivo"));
        QCOMPARE(dialogs_.messages[0].icon, QMessageBox::Critical);
        QVERIFY(dialogs_.messages[0].text.contains(named));
        if (dataFile) {
            QVERIFY(dialogs_.messages[0].text.contains("No space left on device"));
        }
    }

    void refusedDataFileShowsTheWarningThenEnds() {
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString() + "/Main.Dat";
        WriteBytes(QString::fromStdString(path), "x");
        app_.InstallAccessErrorHandler();
        SetOpenFunctionForTesting([](const char*, int, unsigned) {
            errno = EACCES;
            return -1;
        });
        QVERIFY_THROWS_EXCEPTION(DataFileError, OpenDataFile(path));
        SetOpenFunctionForTesting({});

        QCOMPARE(ends_, std::vector<int>{1});
        QCOMPARE(dialogs_.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = dialogs_.messages[0];
        QCOMPARE(shown.title, QString("Skrivo"));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(shown.text.count("\n\n"), 3);
        QVERIFY(
            shown.text.startsWith("Error - One of the program's data files cannot be opened !"));
        QVERIFY(shown.text.endsWith("\n\nFile: " + QString::fromStdString(path) +
                                    "\nReason: Permission denied"));
    }

    // Every window shows Skrivo's own icon, in the sizes the menu entry installs, not the
    // window system's stand-in.
    void windowsShowTheProgramIcon() {
        QWidget window;
        const QList<QSize> sizes = window.windowIcon().availableSizes();
        QCOMPARE(sizes, (QList<QSize>{{48, 48}, {128, 128}, {256, 256}}));
        QCOMPARE(window.windowIcon().pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(QStringLiteral(SKRIVO_ICONS_DIR "/skrivo-48.png"))
                     .convertToFormat(QImage::Format_ARGB32));
    }
};

int main(int argc, char** argv) {
    Application app(argc, argv);
    ApplicationTest test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
