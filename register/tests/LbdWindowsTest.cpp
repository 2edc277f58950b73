// The register check window and the name comparison window, driven
// offscreen against a residents file and a real register.
#include "register/LbdDialog.h"
#include "register/LbdNamesForm.h"

#include "RegisterFiles.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// Fixed ten-digit personal numbers. kUnknown is never written to residents(), so lookups of it
// must fail.
const QString kGeorgi = QStringLiteral("7501020018");
const QString kAna = QStringLiteral("8002030020");
const QString kMaria = QStringLiteral("7805060030");
const QString kPetar = QStringLiteral("6001010040");
const QString kStoyan = QStringLiteral("5502020050");
const QString kUnknown = QStringLiteral("9001010060");

// Builds one resident line from the three names plus any further fields. The names replace any
// same keys already in more.
QString names(const QString& egn, const QString& first, const QString& middle, const QString& last,
              QHash<QString, QString> more = {}) {
    more.insert(QStringLiteral("FirstName"), first);
    more.insert(QStringLiteral("MiddleName"), middle);
    more.insert(QStringLiteral("LastName"), last);
    return residentLine(egn, more);
}

// Built once, on the first call, as a function-local static. Only Georgi has addresses and an
// identity card, so the check window shows empty fields for the others. Maria's mixed case and
// Petar's third name are what make their rows differ in the names window.
const QStringList& residents() {
    static const QStringList lines{
        names(kGeorgi, QStringLiteral("Георги"), QStringLiteral("Иванов"), QStringLiteral("Петров"),
              {{QStringLiteral("PAddrPopulatedPlace"), QStringLiteral("Горна Липа")},
               {QStringLiteral("PAddrStreet"), QStringLiteral("ул. Липа")},
               {QStringLiteral("PAddrNumber"), QStringLiteral("12")},
               {QStringLiteral("PAddrDate"), QStringLiteral("20050315")},
               {QStringLiteral("CAddrPopulatedPlace"), QStringLiteral("гр. София")},
               {QStringLiteral("CAddrStreet"), QStringLiteral("бул. Витоша")},
               {QStringLiteral("CAddrNumber"), QStringLiteral("7")},
               {QStringLiteral("CAddrDate"), QStringLiteral("20100601")},
               {QStringLiteral("IdDocNumber"), QStringLiteral("645")},
               {QStringLiteral("IdDocDate"), QStringLiteral("20150301")},
               {QStringLiteral("IdDocPopulatedPlace"), QStringLiteral("гр. Пловдив")}}),
        names(kAna, QStringLiteral("Ана"), QStringLiteral("Петрова"), QStringLiteral("Ли")),
        names(kMaria, QStringLiteral("Мария"), QStringLiteral("Георгиева"), QStringLiteral("Иванова")),
        names(kPetar, QStringLiteral("ПЕТЪР"), QStringLiteral("ПЕТРОВ"), QStringLiteral("ПЕТРОВ")),
        names(kStoyan, QStringLiteral("СТОЯН"), QStringLiteral("ИВАНОВ"), QStringLiteral("СТОЯНОВ")),
    };
    return lines;
}

// Counts what the progress window is asked to do.
class CountingProgress : public ProgressReport {
public:
    void begin(const QString&, int) override { ++begins; }
    void setPosition(int) override {}
    void end() override { ++ends; }
    // Positions are ignored; only begins and ends are counted. Each comparison pass of the names
    // window should add one of each.
    int begins = 0, ends = 0;
};

} // namespace

// QtTest calls init before and cleanup after each test slot, so each slot starts with a fresh
// residents file and configuration. config is a unique_ptr so that a slot can replace it.
class LbdWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RegisterConfig> config;

    static bool ticked(TLBDForm& w, const char* box) { return control<QCheckBox>(w, box)->isChecked(); }
    static QString field(TLBDForm& w, const char* name) { return control<QLineEdit>(w, name)->text(); }

    // The grid's rows as "#|ЕГН|stored|register".
    static QStringList grid(TLbdNamesForm& w) {
        const QAbstractItemModel* m = control<QTableView>(w, "slNames")->model();
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Reads a person's stored name with a bound parameter. At the correction below it is called
    // through a separate attachment, so the check covers what that other connection sees.
    static QString storedName(fb::Transaction& tx, int personId) {
        return fb::scalar(tx, QStringLiteral("select NAME from RGS_PERSON where PERSON_ID = ?"), {fb::val(personId)})
            .toString();
    }

private slots:
    void init() {
        config = std::make_unique<RegisterConfig>(
            QStringLiteral("lbdwindows"), RegisterConfig::substitute(writeResidents("lbdwindows.txt", residents())));
    }
    void cleanup() { config.reset(); }

    // The fields filled anew at each check, the boxes kept from the last one;
    // a confirmed check changes the card's texts, a cancelled one does not.
    void checkWindowFillsTheFieldsAndKeepsTheBoxes() {
        // While script lives, the messages shown are collected in script->shown and can be read
        // back through texts().
        MessageScript script;
        TLBDForm w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Проверка в Локална База Данни"));
        std::function<bool(TLBDForm&)> answer;
        int shown = 0;
        // Replaces the modal display. Each showing is counted and the window is handed to answer,
        // whose bool stands for the clerk confirming or cancelling. The comma operator returns
        // answer's result.
        w.showModal = [&](TLBDForm& f) { return ++shown, answer(f); };

        CardTexts card{QStringLiteral("ГЕОРГИ ПЕТРОВ"),
                       kGeorgi,
                       QString(),
                       QStringLiteral("ул. Шипка 3"),
                       QStringLiteral("03.02.2001"),
                       QStringLiteral("бележка")};
        // The checks run inside an immediately invoked lambda because QCOMPARE and QVERIFY return
        // from the enclosing function on failure, and that function has to be void, while answer
        // returns bool.
        answer = [](TLBDForm& f) {
            const char* const fields[] = {"Name", "EGN", "Address1", "AddrReg1", "Address2", "AddrReg2", "IDInfo"};
            QStringList texts;
            for (const char* name : fields)
                texts << field(f, name);
            [&] {
                QCOMPARE(texts,
                         (QStringList{"Георги Иванов Петров", kGeorgi, "Горна Липа ул. Липа 12", "15.03.2005",
                                      "гр. София бул. Витоша 7", "01.06.2010", "№645 от 01.03.2015 гр. Пловдив"}));
                for (const char* name : fields)
                    QVERIFY(control<QLineEdit>(f, name)->isReadOnly());
                QVERIFY(ticked(f, "CB1") && ticked(f, "CB2"));
                QVERIFY(!control<QCheckBox>(f, "CB2")->isEnabled());
                for (const char* box : {"CB3", "CB4", "CB5", "CB6", "CB7"})
                    QVERIFY2(!ticked(f, box), box);
            }();
            // Unticks the name and ticks permanent address, its date and the identity card.
            // Mapping CB1..CB7 to the LbdChoice order, this leaves the name and address alone. It
            // appends the permanent address with its date to notes. It writes the identity text
            // into the empty memberNotes without a separator.
            for (const char* box : {"CB1", "CB3", "CB4", "CB7"})
                control<QCheckBox>(f, box)->click();
            return true;
        };
        // A confirmed check returns true and has changed card in place.
        QVERIFY(w.CheckMember(card));
        QCOMPARE(shown, 1);
        QCOMPARE(card.memberName, QStringLiteral("ГЕОРГИ ПЕТРОВ"));
        QCOMPARE(card.notes,
                 QStringLiteral("бележка; Постоянен адрес: Горна Липа ул. Липа 12, адр.рег от дата 15.03.2005"));
        QCOMPARE(card.memberNotes, QStringLiteral("Лична карта №645 от 01.03.2015 гр. Пловдив"));
        QCOMPARE(card.address, QStringLiteral("ул. Шипка 3"));

        // Another member: nothing left of the first one's fields; the boxes as
        // the clerk left them; cancelled, nothing changes.
        CardTexts other{QStringLiteral("АНА ЛИ"), kAna, QStringLiteral("пенсионер"), QString(), QString(), QString()};
        const CardTexts before = other;
        // Ana has no addresses or card, so every field but the name must be empty. CB1 stays off
        // and CB3, CB4 and CB7 stay on, as the first check left them. Returning false cancels.
        answer = [](TLBDForm& f) {
            [&] {
                QCOMPARE(field(f, "Name"), QStringLiteral("Ана Петрова Ли"));
                for (const char* name : {"Address1", "AddrReg1", "Address2", "AddrReg2", "IDInfo"})
                    QVERIFY2(field(f, name).isEmpty(), name);
                QVERIFY(!ticked(f, "CB1") && ticked(f, "CB3") && ticked(f, "CB4") && ticked(f, "CB7"));
            }();
            return false;
        };
        // Had the choice been applied, the ticked CB7 with no identity text would have made
        // memberNotes "пенсионер; ". Equal notes therefore show that nothing was applied.
        QVERIFY(!w.CheckMember(other));
        QCOMPARE(shown, 2);
        QCOMPARE(other.memberNotes, before.memberNotes);
        QCOMPARE(other.notes, before.notes);

        // A number the register does not know: said, and the window stays hidden.
        other.memberEgn = kUnknown;
        // An unknown number returns false without showing the window: shown stays 2, and the only
        // message collected is the not-found text.
        QVERIFY(!w.CheckMember(other));
        QCOMPARE(shown, 2);
        QCOMPARE(script->texts(), QStringList{QStringLiteral("Лице с това ЕГН не фигурира в Локална База Данни")});
    }

    void checkWithoutRegisterSaysSo() {
        // Reset first so the old configuration is destroyed before the new one is built. A plain
        // assignment would build the new one while the old one still exists.
        config.reset();
        config = std::make_unique<RegisterConfig>(QStringLiteral("noregister"),
                                                  RegisterConfig::substitute(testDir() + QStringLiteral("/none.txt")));
        MessageScript script;
        TLBDForm w;
        int shown = 0;
        w.showModal = [&](TLBDForm&) { return ++shown, true; };
        CardTexts card{QStringLiteral("ГЕОРГИ ПЕТРОВ"), kGeorgi, {}, {}, {}, {}};
        // With no connection the check fails before the window is shown and leaves the card
        // unchanged. The error-icon message has the same text PersonInfoError carries.
        QVERIFY(!w.CheckMember(card));
        QCOMPARE(shown, 0);
        QCOMPARE(card.memberName, QStringLiteral("ГЕОРГИ ПЕТРОВ"));
        QCOMPARE(script->texts(), QStringList{QStringLiteral("НЯМА ВРЪЗКА С ЛБД!")});
        QCOMPARE(script->shown[0].icon, MsgIcon::Error);
    }

    // The members whose names differ, in the table's order; a correction
    // writes the listed row, and the list is compared again after it.
    void namesWindowListsAndCorrects() {
        // A new database for this test alone. The card and its persons are committed before the
        // window opens, so the window's first comparison sees them.
        const fb::ConnectParams db = freshRegister(QStringLiteral("lbdnames"));
        TDataModule1 dm;
        dm.connect(db);
        fb::Transaction& tx = dm.Transaction();
        const int card = addCard(tx, 1);
        addPerson(tx, card, 0, QStringLiteral("Георги Иванов Петров-Друг"), kGeorgi); // goes on after it: the same
        const int maria = addPerson(tx, card, 2, QStringLiteral("МАРИЯ ГЕОРГИЕВА ИВАНОВА"), kMaria); // case differs
        const int petar = addPerson(tx, card, 3, QStringLiteral("ПЕТЪР ПЕТРОВ"), kPetar);
        const int petarToo = addPerson(tx, card, 3, QStringLiteral("П. ПЕТРОВ"), kPetar); // the same number again
        // Of the six persons, Georgi's name only continues the register's, Stoyan's matches it and
        // the last number is not in the register, so three rows are expected.
        addPerson(tx, card, 3, QStringLiteral("НЕИЗВЕСТЕН"), kUnknown);
        addPerson(tx, card, 3, QStringLiteral("СТОЯН ИВАНОВ СТОЯНОВ"), kStoyan);
        dm.commit();

        MessageScript script;
        CountingProgress progress;
        TLbdNamesForm w(&dm, &progress);
        QCOMPARE(w.windowTitle(), QStringLiteral("Имена от Локална База Данни Население"));
        // The window must also fit a 1366 by 700 screen once shown.
        QCOMPARE(w.minimumSize(), QSize(338, 136));
        auto* view = control<QTableView>(w, "slNames");
        auto* save = control<QPushButton>(w, "bSave");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.width() <= 1366 && w.height() <= 700);
        QCOMPARE(LbdNamesModel::titles(), (QStringList{"#", "ЕГН", "Име от базата дани", "Име от ЛБД"}));
        QCOMPARE(grid(w), (QStringList{
                              "1|" + kMaria + "|МАРИЯ ГЕОРГИЕВА ИВАНОВА|Мария Георгиева Иванова",
                              "2|" + kPetar + "|ПЕТЪР ПЕТРОВ|ПЕТЪР ПЕТРОВ ПЕТРОВ",
                              "3|" + kPetar + "|П. ПЕТРОВ|ПЕТЪР ПЕТРОВ ПЕТРОВ",
                          }));
        QVERIFY(save->isEnabled());
        // Opening runs one comparison pass, with paired begin and end and no messages.
        QCOMPARE(progress.begins, 1);
        QCOMPARE(progress.ends, 1);
        QVERIFY(script->shown.empty());

        // A double click on the second row with that number corrects that row.
        const QPoint third = view->visualRect(view->model()->index(2, 2)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(script->texts(), QStringList{QStringLiteral("Името е променено!")});
        QCOMPARE(script->shown[0].caption, QStringLiteral("Потвърждение"));
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction other(att);
            // Only the double-clicked row's person is rewritten. petar, who has the same number,
            // keeps "ПЕТЪР ПЕТРОВ".
            QCOMPARE(storedName(other, petarToo), QStringLiteral("ПЕТЪР ПЕТРОВ ПЕТРОВ"));
            QCOMPARE(storedName(other, petar), QStringLiteral("ПЕТЪР ПЕТРОВ"));
        }
        // The comparison is run again after the correction, as the second begin shows. petarToo
        // now matches and leaves the list, and the rows are renumbered.
        QCOMPARE(grid(w), (QStringList{
                              "1|" + kMaria + "|МАРИЯ ГЕОРГИЕВА ИВАНОВА|Мария Георгиева Иванова",
                              "2|" + kPetar + "|ПЕТЪР ПЕТРОВ|ПЕТЪР ПЕТРОВ ПЕТРОВ",
                          }));
        QCOMPARE(progress.begins, 2);

        // A member gone since the comparison gets no name; the list follows.
        script->shown.clear();
        // Deletes petar inside dm's transaction, the one the window was given, so the window sees
        // him gone. Saving his selected row then shows no confirmation, and the rerun leaves only
        // Maria.
        fb::execute(dm.Transaction(), QStringLiteral("delete from RGS_PERSON where PERSON_ID = ?"), {fb::val(petar)});
        view->selectRow(1);
        save->click();
        QVERIFY(script->shown.empty());
        QCOMPARE(grid(w).size(), 1);

        // The last one corrected: nothing left to list.
        save->click();
        QCOMPARE(script->texts(),
                 (QStringList{"Името е променено!",
                              "Не са намерени никакви съвпадащи ЕГН-та с различаващи се имена от ЛБД"}));
        QCOMPARE(script->shown[1].caption, QStringLiteral("Греша"));
        QCOMPARE(script->shown[1].icon, MsgIcon::Error);
        // Maria's stored name now has the register's mixed case, and with no rows left Save is
        // disabled.
        QCOMPARE(storedName(dm.Transaction(), maria), QStringLiteral("Мария Георгиева Иванова"));
        QVERIFY(grid(w).isEmpty());
        QVERIFY(!save->isEnabled());
    }
};

QTEST_MAIN(LbdWindowsTest)
#include "LbdWindowsTest.moc"
