// Key strokes turned into evdev keys on a layout the compositor keeps (KWin's fake input): the key
// and the modifier keys held for it, on one layout and on several, and the strokes a layout
// cannot type refused as a whole, naming the stroke.

#include "wayland/LayoutKeys.h"

#include "wayland/WaylandPlatform.h"

#include <QtTest>
#include <linux/input-event-codes.h>

using skrivo::platform::FailureKind;
using skrivo::platform::Key;
using skrivo::platform::KeyStroke;
using skrivo::platform::wayland::KeyTap;
using skrivo::platform::wayland::LayoutKeys;
using Taps = std::vector<KeyTap>;

Q_DECLARE_METATYPE(KeyStroke)
Q_DECLARE_METATYPE(Taps)
Q_DECLARE_METATYPE(FailureKind)

namespace {

KeyStroke With(KeyStroke stroke, bool shift, bool ctrl = false) {
    stroke.shift = shift;
    stroke.ctrl = ctrl;
    return stroke;
}

} // namespace

class LayoutKeysTest : public QObject {
    Q_OBJECT

private slots:
    void typedOnLayout_data() {
        QTest::addColumn<QString>("layouts");
        QTest::addColumn<KeyStroke>("stroke");
        QTest::addColumn<Taps>("taps");
        QTest::newRow("us a") << "us" << KeyStroke::Typing(U'a') << Taps{{{}, KEY_A}};
        QTest::newRow("us A: Shift")
            << "us" << KeyStroke::Typing(U'A') << Taps{{{KEY_LEFTSHIFT}, KEY_A}};
        QTest::newRow("us Tab") << "us" << KeyStroke::Named(Key::Tab) << Taps{{{}, KEY_TAB}};
        QTest::newRow("us Shift+Tab")
            << "us" << With(KeyStroke::Named(Key::Tab), true) << Taps{{{KEY_LEFTSHIFT}, KEY_TAB}};
        QTest::newRow("us Ctrl+Home") << "us" << With(KeyStroke::Named(Key::Home), false, true)
                                      << Taps{{{KEY_LEFTCTRL}, KEY_HOME}};
        QTest::newRow("us Ctrl+c")
            << "us" << With(KeyStroke::Typing(U'c'), false, true) << Taps{{{KEY_LEFTCTRL}, KEY_C}};
        QTest::newRow("us !") << "us" << KeyStroke::Typing(U'!') << Taps{{{KEY_LEFTSHIFT}, KEY_1}};
        QTest::newRow("us keypad +")
            << "us" << KeyStroke::Named(Key::Add) << Taps{{{}, KEY_KPPLUS}};
        QTest::newRow("de z") << "de" << KeyStroke::Typing(U'z') << Taps{{{}, KEY_Y}};
        QTest::newRow("de ü") << "de" << KeyStroke::Typing(U'ü') << Taps{{{}, KEY_LEFTBRACE}};
        QTest::newRow("de @: AltGr")
            << "de" << KeyStroke::Typing(U'@') << Taps{{{KEY_RIGHTALT}, KEY_Q}};
        QTest::newRow("de €: AltGr")
            << "de" << KeyStroke::Typing(U'€') << Taps{{{KEY_RIGHTALT}, KEY_E}};
        // A character the same in both layouts; a shortcut found on the first that has it.
        QTest::newRow("us,ru 1") << "us,ru" << KeyStroke::Typing(U'1') << Taps{{{}, KEY_1}};
        QTest::newRow("us,ru Ctrl+c") << "us,ru" << With(KeyStroke::Typing(U'c'), false, true)
                                      << Taps{{{KEY_LEFTCTRL}, KEY_C}};
        QTest::newRow("ru,us Ctrl+v") << "ru,us" << With(KeyStroke::Typing(U'v'), false, true)
                                      << Taps{{{KEY_LEFTCTRL}, KEY_V}};
    }
    void typedOnLayout() {
        QFETCH(QString, layouts);
        QFETCH(KeyStroke, stroke);
        QFETCH(Taps, taps);
        const auto layout = LayoutKeys::FromNames(layouts.toStdString());
        QVERIFY(layout != nullptr);
        Taps planned;
        const auto result = layout->Plan({stroke}, planned);
        QVERIFY2(result.ok, result.detail.c_str());
        QCOMPARE(planned.size(), taps.size());
        QCOMPARE(planned.front().code, taps.front().code);
        QCOMPARE(planned.front().held, taps.front().held);
    }

    // Never another key in place of one the layout lacks: the whole call is refused, naming the
    // stroke, and nothing is planned.
    void refusedOffLayout_data() {
        QTest::addColumn<QString>("layouts");
        QTest::addColumn<KeyStroke>("stroke");
        QTest::addColumn<FailureKind>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("us ü") << "us" << KeyStroke::Typing(U'ü') << FailureKind::NotOnLayout << "ü";
        QTest::newRow("us 漢") << "us" << KeyStroke::Typing(U'漢') << FailureKind::NotOnLayout
                               << "漢";
        // y and z change places between the layouts, and which one is active is not known.
        QTest::newRow("us,de y") << "us,de" << KeyStroke::Typing(U'y') << FailureKind::NotOnLayout
                                 << "y";
        QTest::newRow("us,ru a") << "us,ru" << KeyStroke::Typing(U'a') << FailureKind::NotOnLayout
                                 << "a";
        QTest::newRow("ru Ctrl+c") << "ru" << With(KeyStroke::Typing(U'c'), false, true)
                                   << FailureKind::NotOnLayout << "^{c}";
        QTest::newRow("control character")
            << "us" << KeyStroke::Typing(U'\x01') << FailureKind::KeyNotTypable << QString();
    }
    void refusedOffLayout() {
        QFETCH(QString, layouts);
        QFETCH(KeyStroke, stroke);
        QFETCH(FailureKind, kind);
        QFETCH(QString, named);
        const auto layout = LayoutKeys::FromNames(layouts.toStdString());
        QVERIFY(layout != nullptr);
        Taps planned;
        const auto result =
            layout->Plan({KeyStroke::Typing(U'1'), stroke, KeyStroke::Named(Key::Tab)}, planned);
        QVERIFY(!result.ok);
        QCOMPARE(result.kind, kind);
        if (!named.isEmpty()) {
            QCOMPARE(QString::fromStdString(result.detail), named);
        }
        QVERIFY(planned.empty());
    }

    // The seat's keymap as the compositor sends it (xkbcommon's own text of a layout).
    void readsKeymapText() {
        QVERIFY(LayoutKeys::FromKeymap("not a keymap") == nullptr);
        const auto layout = LayoutKeys::FromNames("us,ru");
        QVERIFY(layout != nullptr);
        QCOMPARE(layout->Layouts(), 2u);
    }

    // Without the interfaces, KWin is told apart: the line says how Skrivo gets them.
    void missingProtocolsLine() {
        const std::vector<std::string> missing{
            "zwp_virtual_keyboard_manager_v1 or org_kde_kwin_fake_input (version 4)",
            "zwlr_foreign_toplevel_manager_v1 or org_kde_plasma_window_management (version 5)"};
        const std::string plain = skrivo::platform::wayland::MissingProtocolsText(missing, false);
        QVERIFY(plain.find("org_kde_kwin_fake_input (version 4), zwlr_") != std::string::npos);
        QVERIFY(plain.find("desktop entry") == std::string::npos);
        const std::string kwin = skrivo::platform::wayland::MissingProtocolsText(missing, true);
        QVERIFY(kwin.find("desktop entry") != std::string::npos);
        QVERIFY(kwin.find("X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,org_kde_plasma_"
                          "window_management") != std::string::npos);
        QVERIFY(kwin.find('\n') == std::string::npos);
    }
};

QTEST_GUILESS_MAIN(LayoutKeysTest)
#include "LayoutKeysTest.moc"
