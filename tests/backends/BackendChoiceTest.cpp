// Which backend a session gets: what the user asked for, and what the session offers.

#include "backends/BackendChoice.h"

#include <QTest>

using namespace skrivo::backends;

Q_DECLARE_METATYPE(Asked)
Q_DECLARE_METATYPE(Backend)
Q_DECLARE_METATYPE(Notice)
Q_DECLARE_METATYPE(Offered)

namespace {
QString Name(const std::optional<Backend>& backend) {
    return !backend ? "none" : *backend == Backend::X11 ? "x11" : "wayland";
}
} // namespace

class BackendChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void chosen_data() {
        QTest::addColumn<Asked>("asked");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("X11 session") << Asked::Automatic << false << true << "x11"
                                     << "none";
        QTest::newRow("Wayland with Xwayland") << Asked::Automatic << true << true << "wayland"
                                               << "x11";
        QTest::newRow("Wayland without Xwayland") << Asked::Automatic << true << false << "wayland"
                                                  << "none";
        QTest::newRow("no desktop") << Asked::Automatic << false << false << "none"
                                    << "none";
        QTest::newRow("x11 asked on Wayland") << Asked::X11 << true << true << "x11"
                                              << "none";
        QTest::newRow("x11 asked, no X server") << Asked::X11 << true << false << "none"
                                                << "none";
        QTest::newRow("wayland asked on X11") << Asked::Wayland << false << true << "none"
                                              << "none";
    }
    void chosen() {
        QFETCH(Asked, asked);
        QFETCH(bool, wayland);
        QFETCH(bool, x11);
        const Choice choice = Choose(asked, Session{wayland, x11});
        QTEST(Name(choice.first), "first");
        QTEST(Name(choice.fallback), "fallback");
    }

    // The box at start: X11 standing in for a Wayland session always says what it cannot reach;
    // the Wayland backend says what it lacks only when it was chosen for the user.
    void notice_data() {
        QTest::addColumn<Asked>("asked");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<Backend>("opened");
        QTest::addColumn<bool>("keepAbove");
        QTest::addColumn<bool>("clipboardWindows");
        QTest::addColumn<Notice>("notice");
        QTest::newRow("X11 session")
            << Asked::Automatic << false << Backend::X11 << true << true << Notice::None;
        QTest::newRow("Xwayland in place of Wayland")
            << Asked::Automatic << true << Backend::X11 << true << true << Notice::X11ProgramsOnly;
        QTest::newRow("x11 asked on Wayland")
            << Asked::X11 << true << Backend::X11 << true << true << Notice::X11ProgramsOnly;
        QTest::newRow("Wayland chosen, no keep-above")
            << Asked::Automatic << true << Backend::Wayland << false << true
            << Notice::WaylandLimits;
        QTest::newRow("Wayland chosen, clipboard unnamed")
            << Asked::Automatic << true << Backend::Wayland << true << false
            << Notice::WaylandLimits;
        QTest::newRow("Wayland chosen, lacking nothing")
            << Asked::Automatic << true << Backend::Wayland << true << true << Notice::None;
        QTest::newRow("wayland asked")
            << Asked::Wayland << true << Backend::Wayland << false << false << Notice::None;
    }
    void notice() {
        QFETCH(Asked, asked);
        QFETCH(bool, wayland);
        QFETCH(Backend, opened);
        QFETCH(bool, keepAbove);
        QFETCH(bool, clipboardWindows);
        skrivo::platform::Capabilities capabilities;
        capabilities.keepAbove = keepAbove;
        capabilities.clipboardWindows = clipboardWindows;
        QTEST(NoticeFor(asked, Session{wayland, true}, opened, capabilities), "notice");
    }

    // GNOME's compositor drives nothing for another program: its session gets its own box.
    void gnome_data() {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("currentDesktop");
        QTest::addColumn<Offered>("offered");
        QTest::addColumn<bool>("gnome");
        QTest::newRow("GNOME") << true << "GNOME" << Offered::Unknown << true;
        QTest::newRow("GNOME, compositor asked") << true << "GNOME" << Offered::None << true;
        QTest::newRow("Ubuntu's GNOME") << true << "ubuntu:GNOME" << Offered::Unknown << true;
        QTest::newRow("GNOME Classic") << true << "GNOME-Classic:GNOME" << Offered::Unknown << true;
        QTest::newRow("nothing offered, variable unset") << true << "" << Offered::None << true;
        QTest::newRow("nothing offered, other desktop")
            << true << "Pantheon" << Offered::None << true;
        QTest::newRow("sway") << true << "sway" << Offered::All << false;
        QTest::newRow("wlroots compositor named GNOME") << true << "GNOME" << Offered::All << false;
        QTest::newRow("KDE Plasma") << true << "KDE" << Offered::Some << false;
        QTest::newRow("unknown, variable unset") << true << "" << Offered::Unknown << false;
        QTest::newRow("a name holding GNOME")
            << true << "GNOME-Flashback" << Offered::Unknown << false;
        QTest::newRow("lower case") << true << "gnome" << Offered::Unknown << false;
        QTest::newRow("GNOME on Xorg") << false << "GNOME" << Offered::Unknown << false;
    }
    void gnome() {
        QFETCH(bool, wayland);
        QFETCH(QString, currentDesktop);
        QFETCH(Offered, offered);
        Session session{wayland, true, currentDesktop.toStdString()};
        QTEST(IsGnome(session, offered), "gnome");
        // X11 standing in for it says so in the box.
        QFETCH(bool, gnome);
        const Notice expected = gnome     ? Notice::GnomeX11ProgramsOnly
                                : wayland ? Notice::X11ProgramsOnly
                                          : Notice::None;
        QCOMPARE(NoticeFor(Asked::Automatic, session, Backend::X11, {}, offered), expected);
    }

    void names() {
        QCOMPARE(ReadBackendName("x11"), std::optional(Asked::X11));
        QCOMPARE(ReadBackendName("wayland"), std::optional(Asked::Wayland));
        QCOMPARE(ReadBackendName("X11"), std::nullopt);
        QCOMPARE(ReadBackendName(""), std::nullopt);
    }
};

QTEST_APPLESS_MAIN(BackendChoiceTest)
#include "BackendChoiceTest.moc"
