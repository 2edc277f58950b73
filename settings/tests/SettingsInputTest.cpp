// Awkward input in every text field of the settings dialog and in every
// column of the nomenclature editor, against a real register and settings
// file: each value is stored and read back equal, or refused with a message
// naming the field before anything is written.
#include "settings/NomForm.h"
#include "settings/OptionsForm.h"

#include "data/DataModule.h"
#include "data/NomTable.h"
#include "platform/IniFile.h"
#include "support/BadInput.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace pelvor;
using test::Bad;

namespace {

// Passed through the test data as an int and cast back in the test functions.
enum Expect {
    Stored,  // read back equal to `expected`
    Kept,    // the value stays as it was
    Refused, // one message naming the field (`expected`), nothing written
};

// A text field of the settings dialog.
struct OptionsField {
    // Object name of the QLineEdit in the settings dialog.
    const char* object;
    // The field's title, which a refusal's detail text must contain.
    const char* named;
    const char* key; // its key in the settings file, or nullptr
    int nomRow;      // or its NOM row
    // Column of the NOM row; COUNTER marks a field that takes a whole number.
    const char* nomColumn;
};

// Two fields live in the settings file and three in NOM; options_data treats the two COUNTER
// fields as numbers.
const OptionsField kOptionsFields[] = {
    {"PrHeader", "Текст за заглавие на класирането", "pageheader", -1, nullptr},
    {"PrFooter", "Текст в долната част на листа на класирането", "pagefooter", -1, nullptr},
    {"edSob", "Собственик", nullptr, 0, "S_INFO"},
    {"currn", "Текущ", nullptr, 1, "COUNTER"},
    {"DateNum", "по-малко от", nullptr, 3, "COUNTER"},
};

// The nomenclature row the editor changes: the last, so that clearing a
// value leaves no gap before another.
constexpr int kNomRow = 9;

} // namespace

// initTestCase() runs once, so every data row shares one register and one settings file; each row
// measures itself against snapshots taken when it starts, never against fixed values.
class SettingsInputTest : public QObject {
    Q_OBJECT

    fb::ConnectParams db;
    std::unique_ptr<TDataModule1> dm;
    QString ini;

    // NOM and the settings file, as another workstation and the next run read them.
    QString everything() {
        TDataModule1 other;
        other.connect(db);
        QString out;
        fb::Statement st(other.Transaction(), QStringLiteral("select * from NOM order by N"));
        for (fb::ResultSet rs = st.open(); rs.next();) {
            for (int i = 0; i < rs.columnCount(); ++i)
                out += (rs.isNull(i) ? QStringLiteral("<null>") : rs.text(i)) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
        QFile f(ini);
        if (f.open(QIODevice::ReadOnly))
            out += QString::fromLatin1(f.readAll().toHex());
        return out;
    }
    // Reads through its own connection, so only committed values are seen; unlike the other tests,
    // the text is not trimmed.
    QString nomValue(const QString& column, int n) {
        TDataModule1 other;
        other.connect(db);
        return fb::scalar(other.Transaction(), QStringLiteral("select %1 from NOM where N = ?").arg(column),
                          {fb::val(n)})
            .toString();
    }

    static void columns() {
        QTest::addColumn<int>("field"); // index into the field table
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("expect");
        QTest::addColumn<QString>("expected");
    }
    static void addRow(int field, const char* object, const test::BadInput& in, Expect expect,
                       const QString& expected) {
        // Rows are named "object / input name", and the field index, input, expectation and
        // expected text follow in the order set by columns().
        QTest::addRow("%s / %s", object, in.name) << field << in.text << int(expect) << expected;
    }

private slots:
    void initTestCase() {
        db = test::freshRegister(QStringLiteral("settingsinput"));
        dm = std::make_unique<TDataModule1>();
        dm->connect(db);
        fb::execute(dm->Transaction(), QStringLiteral("update NOM set COUNTER = 120 where N = 1"));
        dm->commit();
        const QString dir = test::testDir() + QStringLiteral("/settingsinput");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        ini = dir + QStringLiteral("/pelvor.ini");
    }
    void cleanupTestCase() { dm.reset(); }

    void options_data() {
        columns();
        // 2147483647 is the largest 32-bit signed integer; 2147483648 is one past it and has to be
        // refused.
        std::vector<test::BadInput> numbers = test::badInputs(0);
        numbers.push_back({Bad::AtLimit, "largest whole number", QStringLiteral("2147483647")});
        numbers.push_back({Bad::OverLimit, "beyond the largest", QStringLiteral("2147483648")});
        for (int i = 0; i < int(std::size(kOptionsFields)); ++i) {
            const OptionsField& f = kOptionsFields[i];
            const QString named = QString::fromUtf8(f.named);
            const bool number = f.nomColumn && QLatin1String(f.nomColumn) == QLatin1String("COUNTER");
            // Only the largest whole number is stored; for the years field, an empty, blank or
            // tab-only input leaves row 3 as it was, and every other input is refused with the
            // field's title.
            if (number) {
                for (const test::BadInput& in : numbers) {
                    if (in.text == QLatin1String("2147483647"))
                        addRow(i, f.object, in, Stored, in.text);
                    else if ((in.kind == Bad::Empty || in.kind == Bad::Blank || in.kind == Bad::Tab) &&
                             QLatin1String(f.object) == QLatin1String("DateNum"))
                        addRow(i, f.object, in, Kept, QString()); // no years typed: row 3 stays
                    else
                        addRow(i, f.object, in, Refused, named);
                }
                continue;
            }
            // The argument is 0 for a field kept in the settings file and 50 for the owner's text
            // in NOM.
            for (const test::BadInput& in : test::badInputs(f.key ? 0 : 50)) {
                switch (in.kind) {
                // Input that cannot be encoded, is over the limit, or holds a tab, line break, NUL
                // or other control character is refused for every text field.
                case Bad::Unencodable:
                case Bad::OverLimit:
                case Bad::Tab:
                case Bad::LineBreak:
                case Bad::Nul:
                case Bad::Control: addRow(i, f.object, in, Refused, named); break;
                case Bad::Blank:
                    // The settings file keeps no blanks around a value.
                    addRow(i, f.object, in, Stored, f.key ? QString() : in.text);
                    break;
                default: addRow(i, f.object, in, Stored, in.text); break;
                }
            }
        }
    }

    void options() {
        QFETCH(int, field);
        QFETCH(QString, input);
        QFETCH(int, expect);
        QFETCH(QString, expected);
        const OptionsField& f = kOptionsFields[field];
        // Reads the field's value where it is kept: the settings file's User section, or its NOM
        // row and column.
        const auto read = [&] {
            return f.key ? IniFile(ini).readString(QStringLiteral("User"), QString::fromLatin1(f.key))
                         : nomValue(QString::fromLatin1(f.nomColumn), f.nomRow);
        };
        // Both snapshots are taken before the dialog opens, so a Kept row compares against the
        // value from before it, and a Refused row compares against every byte from before it.
        const QString before = read();
        const QString all = everything();
        TOptionsForm form;
        // Every row uses level 1, where every field in the table is editable.
        QVERIFY(form.load(*dm, 1, ini));
        test::control<QLineEdit>(form, f.object)->setText(input);
        test::MessageScript script;
        const bool stored = form.store(*dm, ini);
        switch (Expect(expect)) {
        case Stored:
        case Kept:
            QVERIFY(stored);
            QCOMPARE(script->texts(), QStringList{});
            QCOMPARE(read(), Expect(expect) == Kept ? before : expected);
            // A stored value must also come back through load() into the same field of a new
            // dialog.
            if (Expect(expect) == Stored) { // and the next opening shows it
                TOptionsForm next;
                QVERIFY(next.load(*dm, 1, ini));
                QCOMPARE(test::control<QLineEdit>(next, f.object)->text(), expected);
            }
            break;
        case Refused:
            QVERIFY(!stored);
            QCOMPARE(script->shown.size(), size_t(1));
            QCOMPARE(script->shown[0].text, TOptionsForm::kBadInput);
            // The main text is the form's general refusal; the field's title is expected in the
            // detail.
            QVERIFY2(script->shown[0].detail.contains(expected), qPrintable(script->shown[0].detail));
            QCOMPARE(everything(), all);
            break;
        }
    }

    void nomenclatures_data() {
        columns();
        // Column 0 is the entry number and columns 1..kListCount are the lists, so the loop ends
        // at kListCount inclusive.
        for (int column = 0; column <= NomTableModel::kListCount; ++column) {
            const QString title = NomTableModel::titles()[column].trimmed();
            // The title, encoded as UTF-8, serves only as the row name's object part.
            const QByteArray object = title.toUtf8();
            if (column == 0) { // the entry number: only a whole number
                for (const test::BadInput& in : test::badInputs(0))
                    addRow(column, object.constData(), in, Refused, title);
                continue;
            }
            // A list kept in LDATA takes 59 as the limit, every other list takes 50.
            const int limit = NomTableModel::listColumns()[column - 1] == QLatin1String("LDATA") ? 59 : 50;
            for (const test::BadInput& in : test::badInputs(limit)) {
                switch (in.kind) {
                case Bad::Unencodable:
                case Bad::OverLimit:
                case Bad::LineBreak:
                case Bad::Nul:
                case Bad::Control: addRow(column, object.constData(), in, Refused, title); break;
                case Bad::Tab:
                case Bad::Blank:
                // A value of tabs or blanks only is stored as no value, the same as an empty one,
                // and reads back as empty text.
                case Bad::Empty: addRow(column, object.constData(), in, Stored, QString()); break; // no value
                default: addRow(column, object.constData(), in, Stored, in.text); break;
                }
            }
        }
    }

    void nomenclatures() {
        QFETCH(int, field);
        QFETCH(QString, input);
        QFETCH(int, expect);
        QFETCH(QString, expected);
        const QString all = everything();
        test::MessageScript script;
        // A refused row: the refusal, then its changes given up on closing.
        script->answer(MsgButton::Ok);
        script->answer(MsgButton::Yes);
        TNomForm editor(*dm);
        QVERIFY(editor.FormShow(1));
        editor.show();
        // List k is reached with k-1 steps from the first list; column 0, the entry number, needs
        // none.
        for (int c = 1; c < field; ++c)
            editor.bNextClick();
        auto* grid = test::control<QTableView>(editor, "NomGrid");
        // The edited row must hold entry 9, the last, so clearing a value there opens no gap and
        // brings no question about shifting codes.
        QCOMPARE(grid->model()->data(grid->model()->index(kNomRow, 0)).toString(), QString::number(kNomRow));
        grid->setCurrentIndex(grid->model()->index(kNomRow, field));
        grid->model()->setData(grid->model()->index(kNomRow, field), input, Qt::EditRole);
        // Closing stores the row in edit; a refused row instead brings the refusal and then the
        // question about giving up its changes, answered Ok and Yes above.
        editor.SpeedButton3Click();
        QVERIFY(!editor.isVisible());
        switch (Expect(expect)) {
        case Stored:
        case Kept:
            QCOMPARE(script->texts(), QStringList{});
            QCOMPARE(nomValue(NomTableModel::listColumns()[field - 1], kNomRow), expected);
            break;
        case Refused:
            // The first message is the refusal, which must name the column's title.
            QCOMPARE(script->shown.size(), size_t(2)); // the refusal, then the question on closing
            QVERIFY2(script->shown[0].text.contains(expected), qPrintable(script->shown[0].text));
            QCOMPARE(everything(), all);
            break;
        }
    }
};

QTEST_MAIN(SettingsInputTest)
#include "SettingsInputTest.moc"
