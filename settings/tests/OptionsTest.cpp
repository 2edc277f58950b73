// The settings dialog over a real register and settings file: what each
// rights level may change, which NOM rows an OK writes, and the refusals.
#include "settings/OptionsForm.h"

#include "data/DataModule.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include <memory>

using namespace pelvor;

// Each case starts over through init(), which gives it a new register with COUNTER of row 1 at 120
// and an empty folder for the settings file.
class OptionsTest : public QObject {
    Q_OBJECT

    fb::ConnectParams db;
    std::unique_ptr<TDataModule1> dm;
    // Path of the settings file, inside a folder named after the running test function.
    QString ini;

    QLineEdit* field(TOptionsForm& form, const char* name) { return test::control<QLineEdit>(form, name); }

    // COUNTER of rows 0, 1 and 3 and S_INFO of row 0, as another workstation reads them.
    QStringList stored() {
        TDataModule1 other;
        other.connect(db);
        QStringList out;
        // Ordered by N, so the first three entries are COUNTER of rows 0, 1 and 3 in that order,
        // and S_INFO of row 0 is appended last.
        fb::Statement st(other.Transaction(), QStringLiteral("select COUNTER, S_INFO from NOM where N in (0, 1, 3) order by N"));
        for (fb::ResultSet rs = st.open(); rs.next();)
            out << rs.text(0);
        out << fb::scalar(other.Transaction(), QStringLiteral("select S_INFO from NOM where N = 0")).toString();
        return out;
    }

private slots:
    void init() {
        db = test::freshRegister(QStringLiteral("options"));
        dm = std::make_unique<TDataModule1>();
        dm->connect(db);
        // Row 1's current number differs from row 0's last number (1), so a changed current number
        // and an unchanged one can be told apart.
        fb::execute(dm->Transaction(), QStringLiteral("update NOM set COUNTER = 120 where N = 1"));
        dm->commit();
        const QString dir = test::testDir() + QStringLiteral("/options-") + QString::fromLatin1(QTest::currentTestFunction());
        // The loops call init() for every case, so removing the folder stops each case from seeing
        // the settings file a previous case wrote.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        ini = dir + QStringLiteral("/pelvor.ini");
    }
    void cleanup() { dm.reset(); }

    void whatEachLevelStores() {
        struct Case {
            const char* what;
            int level;
            QString current, owner, years;
            QStringList expected; // rows 0, 1, 3 COUNTER, then row 0 S_INFO
        };
        // With current set to 150, rows 0 and 1 both become 150, since the last number follows a
        // changed current number; with 120, the old value, both stay at 1 and 120.
        const Case cases[] = {
            {"level 1: everything", 1, "150", "Община Русе", "7", {"150", "150", "7", "Община Русе"}},
            {"level 1, no years: row 3 kept", 1, "150", "Община Русе", "", {"150", "150", "5", "Община Русе"}},
            {"level 1, current unchanged: rows 0 and 1 kept", 1, "120", "Община Русе", "5", {"1", "120", "5", "Община Русе"}},
            {"level 2: the current number only", 2, "150", "Община Русе", "7", {"150", "150", "5", "Общинска администрация"}},
            {"level 3: the page texts only", 3, "150", "Община Русе", "7", {"1", "120", "5", "Общинска администрация"}},
        };
        for (const Case& c : cases) {
            // Calling init() here replaces dm and the settings folder, so each case is measured
            // against the same starting rows.
            init();
            TOptionsForm form;
            QVERIFY(form.load(*dm, c.level, ini));
            QCOMPARE(field(form, "lastn")->text(), QStringLiteral("1"));
            QCOMPARE(field(form, "currn")->text(), QStringLiteral("120"));
            QCOMPARE(field(form, "PrHeader")->text(), QStringLiteral("КЛАСИРАНЕ ЗА TARNIS ОТ"));
            QCOMPARE(field(form, "PrFooter")->text(), QStringLiteral("Проверил:_________"));
            // The owner and the years are open only to level 1, the current number to levels 1 and
            // 2, and the last number to no level.
            QCOMPARE(field(form, "edSob")->isEnabled(), c.level == 1);
            QCOMPARE(field(form, "DateNum")->isEnabled(), c.level == 1);
            QCOMPARE(field(form, "currn")->isEnabled(), c.level < 3);
            QVERIFY(!field(form, "lastn")->isEnabled());
            field(form, "PrHeader")->setText(QStringLiteral("Класиране за Русе от"));
            field(form, "currn")->setText(c.current);
            field(form, "edSob")->setText(c.owner);
            field(form, "DateNum")->setText(c.years);
            test::MessageScript script;
            QVERIFY2(form.store(*dm, ini), c.what);
            QVERIFY(script->shown.empty());
            QCOMPARE(stored(), c.expected); // committed: another workstation sees it
            // The page header is written to the settings file at every level, including level 3,
            // which writes no NOM row.
            QCOMPARE(IniFile(ini).readString("User", "pageheader"), QStringLiteral("Класиране за Русе от"));
            // The next opening shows what was stored.
            QVERIFY(form.load(*dm, c.level, ini));
            // lastn shows row 0's COUNTER: 150 after a changed current number, otherwise 1.
            QCOMPARE(field(form, "lastn")->text(), c.expected[0]);
        }
    }

    // Every case makes store() fail after a valid page header has been typed, so any partial write
    // would show up either in NOM or as a new settings file.
    void aBadNumberOrAnUnwritableFileStoresNothing() {
        struct Case {
            const char* what;
            QString current, years;
            bool folderForFile;
        };
        const Case cases[] = {
            {"current not a number", "15a", "7", false},
            {"years not a number", "150", "седем", false},
            {"settings file not writable", "150", "7", true},
        };
        for (const Case& c : cases) {
            init();
            if (c.folderForFile)
                QVERIFY(QDir().mkpath(ini));
            TOptionsForm form;
            QVERIFY(form.load(*dm, 1, ini));
            field(form, "PrHeader")->setText(QStringLiteral("ново заглавие"));
            field(form, "currn")->setText(c.current);
            field(form, "DateNum")->setText(c.years);
            field(form, "edSob")->setText(QStringLiteral("Община Русе"));
            test::MessageScript script;
            QVERIFY2(!form.store(*dm, ini), c.what);
            QCOMPARE(script->texts(), QStringList{"Грешно въведени данни"});
            QCOMPARE(stored(), (QStringList{"1", "120", "5", "Общинска администрация"}));
            // When a folder stands at the path, QFile::exists is true for it, so only the other
            // cases check that no file was created.
            if (!c.folderForFile)
                QVERIFY(!QFile::exists(ini));
        }
    }
};

QTEST_MAIN(OptionsTest)
#include "OptionsTest.moc"
