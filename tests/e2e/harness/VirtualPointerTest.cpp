// The harness's virtual pointer under a headless sway, whose seat has no pointer of its own: its
// clicks reach a Qt program's window (this test's, through Qt's Wayland plugin) at the place
// aimed at, and each click is one click.

#include "VirtualPointer.h"

#include "SwayTree.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <memory>

using namespace skrivo::e2e;

namespace {

const QString WindowTitle = QStringLiteral("Virtual pointer test");
constexpr int WindowLimitMs = 20000;
constexpr int ClickLimitMs = 5000;

} // namespace

class VirtualPointerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualPointer> pointer_;
    std::unique_ptr<QWidget> window_;
    QPushButton* left_ = nullptr;
    QPushButton* right_ = nullptr;
    int leftClicks_ = 0;
    int rightClicks_ = 0;

    // The centre of `button` on the screen, from where sway shows the window.
    QPoint OnScreen(const QPushButton& button) {
        const auto shown = sway::Titled(WindowTitle);
        return shown ? shown->content.topLeft() + button.geometry().center() : QPoint(-1, -1);
    }

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "not run under with-sway");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        // Before the window: Qt takes up the seat's new pointer while it handles its events.
        pointer_ = std::make_unique<VirtualPointer>();
        QVERIFY2(pointer_->Ready(), qPrintable(pointer_->Error()));
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle(WindowTitle);
        auto* layout = new QHBoxLayout(window_.get());
        left_ = new QPushButton(QStringLiteral("Left"), window_.get());
        right_ = new QPushButton(QStringLiteral("Right"), window_.get());
        for (QPushButton* button : {left_, right_}) {
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            layout->addWidget(button);
        }
        connect(left_, &QPushButton::clicked, this, [this] { ++leftClicks_; });
        connect(right_, &QPushButton::clicked, this, [this] { ++rightClicks_; });
        window_->show();
        // Qt shows the window only while its events are handled: waited for with them.
        // sway tiles the window over the screen; the layout follows once Qt has the new size.
        QTRY_VERIFY_WITH_TIMEOUT(window_->width() > 200 && sway::Titled(WindowTitle) &&
                                     sway::Titled(WindowTitle)->content.size() == window_->size(),
                                 WindowLimitMs);
    }

    void cleanupTestCase() {
        window_.reset();
        pointer_.reset();
    }

    // One click on each button, right first: each counts once, and only there.
    void clicksWhereAimed() {
        // The first click waits until the window has seen the pointer come in: on a loaded
        // machine Qt may take up the seat's new pointer only after the first move has passed.
        QTRY_VERIFY_WITH_TIMEOUT(pointer_->MoveTo(OnScreen(*right_)) && right_->underMouse(),
                                 ClickLimitMs);
        QVERIFY2(pointer_->Click(OnScreen(*right_)), qPrintable(sway::Describe()));
        QTRY_COMPARE_WITH_TIMEOUT(rightClicks_, 1, ClickLimitMs);
        QCOMPARE(leftClicks_, 0);

        QVERIFY(pointer_->Click(OnScreen(*left_)));
        QTRY_COMPARE_WITH_TIMEOUT(leftClicks_, 1, ClickLimitMs);
        // Nothing arrives late or twice.
        QTest::qWait(300);
        QCOMPARE(rightClicks_, 1);
        QCOMPARE(leftClicks_, 1);
    }
};

QTEST_MAIN(VirtualPointerTest)
#include "VirtualPointerTest.moc"
