// The main window under the desktop's theme and font: text on the design's fixed backgrounds stays
// readable under a dark palette, and no caption is cut off under a larger font or at twice the
// scale (this test also runs with QT_SCALE_FACTOR=2).

#include "MainWindowFixture.h"
#include "Palettes.h"

#include <QApplication>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QtTest>

using namespace skrivo;
using namespace skrivo::testing;

namespace {

// WCAG's least contrast for ordinary text.
constexpr double ReadableContrast = 4.5;

// The colour a widget's text is drawn on: its own background, or that of the nearest container
// that fills its background, else the window's.
QColor BackgroundOf(const QWidget* widget, QPalette::ColorRole role) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->isWindow()) {
            return w->palette().color(QPalette::Active, role);
        }
    }
    return widget->palette().color(QPalette::Active, role);
}

// A main window of three fields, one of them filled, with quick help, a task name, the record
// count and a run's summary on show: every text the panel can hold.
void StartFilled(MainWindowFixture& f) {
    f.Start(3, 2);
    f.store.WriteField(0, 1, "Bergen");
    f.edit->ShowRecord(0);
    f.edit->QHelp("st");
    f.edit->ShowRunSummary("2 records captured");
}

} // namespace

class MainWindowLooksTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        QApplication::setPalette(LightPalette());
        QApplication::setFont(defaultFont_);
    }

    void textIsReadable_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("dark") << DarkPalette();
        QTest::newRow("light") << LightPalette();
    }
    void textIsReadable() {
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
        MainWindowFixture f;
        StartFilled(f);

        int checked = 0;
        for (const QLabel* label : f.edit->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisible()) {
                continue;
            }
            const QColor text = label->palette().color(QPalette::Active, label->foregroundRole());
            const QColor background = BackgroundOf(label, QPalette::Window);
            QVERIFY2(ContrastRatio(text, background) >= ReadableContrast,
                     qPrintable(QStringLiteral("%1 \"%2\": %3 on %4")
                                    .arg(label->objectName(), label->text(), text.name(),
                                         background.name())));
            ++checked;
        }
        for (const QPushButton* button : f.edit->findChildren<QPushButton*>()) {
            const QColor text = button->palette().color(QPalette::Active, QPalette::ButtonText);
            const QColor background = button->palette().color(QPalette::Active, QPalette::Button);
            QVERIFY2(ContrastRatio(text, background) >= ReadableContrast,
                     qPrintable(button->objectName()));
            ++checked;
        }
        // Field names, quick help, task name, record number, page, record count, summary, Help.
        QVERIFY(checked >= 8 + 10);

        // What the user sees: a filled cell's caption is drawn dark on its light green.
        const QImage cell = f.Cell(1)->grab().toImage();
        int darkest = 255;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width() / 2; ++x) {
                darkest = std::min(darkest, qGray(cell.pixel(x, y)));
            }
        }
        QVERIFY2(ContrastRatio(QColor(darkest, darkest, darkest), LightGreen) >= ReadableContrast,
                 qPrintable(QString::number(darkest)));
    }

    void captionsFit_data() {
        QTest::addColumn<qreal>("pointSize");
        QTest::newRow("the desktop's font") << qreal(0);
        QTest::newRow("11 point") << qreal(11);
        QTest::newRow("16 point") << qreal(16);
    }
    void captionsFit() {
        QFETCH(qreal, pointSize);
        if (pointSize > 0) {
            QFont font = defaultFont_;
            font.setPointSizeF(pointSize);
            QApplication::setFont(font);
        }
        MainWindowFixture f;
        StartFilled(f);

        for (QPushButton* button : f.edit->findChildren<QPushButton*>()) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QRect needed = button->fontMetrics().boundingRect(
                room, Qt::AlignCenter | Qt::TextWordWrap, button->text());
            QVERIFY2(room.contains(needed),
                     qPrintable(QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                                    .arg(button->objectName(), button->text())
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(room.width())
                                    .arg(room.height())));
        }
        // One-line labels: the field names, the record number, the page, the count, the link.
        for (QLabel* label : f.edit->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || label->wordWrap() || !label->isVisible()) {
                continue;
            }
            const QRect room = label->contentsRect();
            const QFontMetrics metrics = label->fontMetrics();
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= room.width() &&
                         metrics.height() <= room.height(),
                     qPrintable(QStringLiteral("%1 \"%2\" in %3x%4")
                                    .arg(label->objectName(), label->text())
                                    .arg(room.width())
                                    .arg(room.height())));
        }
        QVERIFY(f.edit->LayoutScale() >= 1);
    }

private:
    const QFont defaultFont_ = QApplication::font();
};

QTEST_MAIN(MainWindowLooksTest)
#include "MainWindowLooksTest.moc"
