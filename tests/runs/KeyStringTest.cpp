#include "runs/KeyString.h"

#include <QStringList>
#include <QTest>

using skrivo::ParseKeyString;
using skrivo::platform::Key;
using skrivo::platform::KeyStroke;

namespace {

// A stroke written as its modifier prefixes ("+" Shift, "^" Ctrl, "%" Alt) and its key.
QString Describe(const KeyStroke& stroke) {
    QString text;
    if (stroke.shift) {
        text += '+';
    }
    if (stroke.ctrl) {
        text += '^';
    }
    if (stroke.alt) {
        text += '%';
    }
    if (stroke.key == Key::Character) {
        return text + QString::fromUcs4(&stroke.character, 1);
    }
    return text + QString::fromUtf8(skrivo::platform::KeyName(stroke.key));
}

QStringList Repeat(const QString& stroke, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list << stroke;
    }
    return list;
}

} // namespace

class KeyStringTest : public QObject {
    Q_OBJECT

private slots:
    void Parses_data();
    void Parses();
    void RejectsMalformed_data();
    void RejectsMalformed();
    void WritesBack_data();
    void WritesBack();
};

void KeyStringTest::Parses_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("strokes");

    // The strings the runs and the field editor send.
    QTest::newRow("tab and back") << "{TAB}+{TAB}" << QStringList{"TAB", "+TAB"};
    QTest::newRow("count 1") << "{TAB 1}" << QStringList{"TAB"};
    QTest::newRow("count 12") << "{TAB 12}" << Repeat("TAB", 12);
    QTest::newRow("count 0") << "{TAB 0}" << QStringList{};
    QTest::newRow("row move") << "{DOWN}+{TAB 3}" << QStringList{"DOWN", "+TAB", "+TAB", "+TAB"};
    QTest::newRow("row move, one column") << "{DOWN}+{TAB 0}" << QStringList{"DOWN"};
    QTest::newRow("copy") << "^{c}" << QStringList{"^c"};
    QTest::newRow("paste") << "^{v}" << QStringList{"^v"};
    QTest::newRow("down") << "{DOWN}" << QStringList{"DOWN"};

    // Prefixes on each kind of item, and how far they reach.
    QTest::newRow("alt braced") << "%{F4}" << QStringList{"%F4"};
    QTest::newRow("plain chars") << "^ab" << QStringList{"^a", "b"};
    QTest::newRow("group") << "+(ab)c" << QStringList{"+a", "+b", "c"};
    QTest::newRow("nested group") << "^(a+(b)c)" << QStringList{"^a", "+^b", "^c"};
    QTest::newRow("empty group") << "+()x" << QStringList{"x"};
    QTest::newRow("stacked prefixes") << "+^%{END}" << QStringList{"+^%END"};
    QTest::newRow("char with count") << "{x 3}" << Repeat("x", 3);

    // Names are case-insensitive and aliases become one name; literal syntax characters.
    QTest::newRow("lower-case name") << "{tab}{Down}" << QStringList{"TAB", "DOWN"};
    QTest::newRow("aliases") << "{ESCAPE}{DEL}{BS}" << QStringList{"ESC", "DELETE", "BACKSPACE"};
    QTest::newRow("open brace") << "{{}" << QStringList{"{"};
    QTest::newRow("close brace") << "{}}" << QStringList{"}"};
    QTest::newRow("close brace repeated") << "{} 2}" << QStringList{"}", "}"};
    QTest::newRow("braced syntax")
        << "{+}{^}{%}{(}{)}{~}" << QStringList{"+", "^", "%", "(", ")", "~"};
    QTest::newRow("tilde is enter") << "a~" << QStringList{"a", "ENTER"};
    QTest::newRow("blank") << "a b{ }" << QStringList{"a", " ", "b", " "};
    QTest::newRow("utf-8 char") << "^{é}ü" << QStringList{"^é", "ü"};
    QTest::newRow("empty") << "" << QStringList{};
}

void KeyStringTest::Parses() {
    QFETCH(QString, keys);
    QFETCH(QStringList, strokes);

    auto parsed = ParseKeyString(keys.toStdString());
    QVERIFY(parsed);
    QStringList got;
    for (const KeyStroke& stroke : *parsed) {
        got << Describe(stroke);
    }
    QCOMPARE(got, strokes);
    // What the simulated desktop and the logs write reads back as the same strokes.
    QCOMPARE(ParseKeyString(skrivo::platform::ToKeyString(*parsed)), parsed);
}

void KeyStringTest::RejectsMalformed_data() {
    QTest::addColumn<QByteArray>("keys");

    QTest::newRow("unclosed brace") << QByteArray("{TAB");
    QTest::newRow("unclosed after count") << QByteArray("{TAB 3");
    QTest::newRow("empty braces") << QByteArray("{}");
    QTest::newRow("unknown name") << QByteArray("{TABB}");
    QTest::newRow("stray close brace") << QByteArray("a}");
    QTest::newRow("count not a number") << QByteArray("{TAB x}");
    QTest::newRow("negative count") << QByteArray("{TAB -1}");
    QTest::newRow("fractional count") << QByteArray("{TAB 1.5}");
    QTest::newRow("missing count") << QByteArray("{TAB }");
    QTest::newRow("two blanks") << QByteArray("{TAB  3}");
    QTest::newRow("two counts") << QByteArray("{TAB 1 2}");
    QTest::newRow("huge count") << QByteArray("{TAB 99999999999999999999}");
    // Each count is allowed; unbounded, a few kilobytes of them would take gigabytes.
    QTest::newRow("more than a million presses") << QByteArray("{TAB 100000}").repeated(10) + "a";
    QTest::newRow("prefix at end") << QByteArray("{TAB}+");
    QTest::newRow("prefix before close") << QByteArray("(+)");
    QTest::newRow("unclosed group") << QByteArray("+(ab");
    QTest::newRow("stray close paren") << QByteArray("ab)");
    QTest::newRow("control character") << QByteArray("a\tb");
    QTest::newRow("broken utf-8") << QByteArray("a\xC3");
    QTest::newRow("overlong utf-8") << QByteArray("\xC0\xAF");
}

void KeyStringTest::RejectsMalformed() {
    QFETCH(QByteArray, keys);
    QVERIFY(!ParseKeyString(keys.toStdString()));
}

// Strokes written back as a key string: one way to write each, a run of one named key as a count.
void KeyStringTest::WritesBack_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("written");

    QTest::newRow("count 1") << "{TAB 1}"
                             << "{TAB}";
    QTest::newRow("separate tabs") << "{TAB}{TAB}{TAB}"
                                   << "{TAB 3}";
    QTest::newRow("row move") << "{DOWN}+{TAB 3}"
                              << "{DOWN}+{TAB 3}";
    QTest::newRow("count 0") << "{TAB 0}"
                             << "";
    QTest::newRow("alias") << "{return}{DEL}"
                           << "{ENTER}{DELETE}";
    QTest::newRow("modified characters") << "^{c}+(ab)%x"
                                         << "^{c}+{a}+{b}%{x}";
    QTest::newRow("plain characters") << "a b{x 2}é"
                                      << "a bxxé";
    QTest::newRow("syntax characters") << "{{}{}}{+}{~}{(}"
                                       << "{{}{}}{+}{~}{(}";
    QTest::newRow("stacked prefixes") << "%^+{F4 2}"
                                      << "+^%{F4 2}";
}

void KeyStringTest::WritesBack() {
    QFETCH(QString, keys);
    QFETCH(QString, written);
    const auto parsed = ParseKeyString(keys.toStdString());
    QVERIFY(parsed);
    QCOMPARE(QString::fromStdString(skrivo::platform::ToKeyString(*parsed)), written);
}

QTEST_APPLESS_MAIN(KeyStringTest)
#include "KeyStringTest.moc"
