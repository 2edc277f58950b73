// The card window's "ЛБД" button with the register check window: what the
// clerk takes from the register lands in the card window's fields, and
// nothing is stored until the card is saved.
#include "shell/RegisterCheck.h"

#include "card/CardListCursor.h"
#include "card/ViewKarton.h"
#include "data/CardListModel.h"
#include "register/LbdDialog.h"
#include "register/tests/RegisterFiles.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace pelvor;
using namespace pelvor::test;

namespace {
// Civil number given both to the register's resident line and to the card's member, so the
// register record and the card describe the same person.
const QString kGeorgi = QStringLiteral("7501020018");

// The card window over the register's card number 10, shown with its first
// member selected, as a clerk opens it from the list.
struct ShownCard {
    // The members are declared in this order because they are destroyed in reverse: the window
    // goes first, while the module and the list it was built over still exist.
    TDataModule1 dm;
    CardListModel list;
    std::unique_ptr<TViewKart> window;

    // The module connects before the list opens on its transaction. The cursor is placed on card
    // 10 before prepare, so the window loads that card and not the list's first row.
    explicit ShownCard(const fb::ConnectParams& db) {
        dm.connect(db);
        list.open(dm.Transaction());
        window = std::make_unique<TViewKart>(&dm, std::make_unique<CardListCursor>(list));
        window->cursor().setCurrentRow(list.rowOfRegNum(10));
        window->prepare(CardMode::Show, true);
        window->show();
        window->FamilyListSelectCell(1);
    }
};
} // namespace

class RegisterCheckTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria)); }

    // Ticks boxes CB3 to CB7 in the check window. It then expects the register's values in the
    // card fields, no message, and the card marked modified, while a separate transaction still
    // reads the seeded values.
    void tickedFieldsFillTheCardWindow() {
        // Register dates come as year, month and day digits: 20050315 appears in the card notes as
        // 15.03.2005.
        const QString line = residentLine(kGeorgi, {{"FirstName", "Георги"},
                                                    {"MiddleName", "Иванов"},
                                                    {"LastName", "Петров"},
                                                    {"PAddrPopulatedPlace", "Горна Липа"},
                                                    {"PAddrStreet", "ул. Липа"},
                                                    {"PAddrNumber", "12"},
                                                    {"PAddrDate", "20050315"},
                                                    {"CAddrPopulatedPlace", "гр. София"},
                                                    {"CAddrStreet", "бул. Витоша"},
                                                    {"CAddrNumber", "7"},
                                                    {"CAddrDate", "20100601"},
                                                    {"IdDocNumber", "645"},
                                                    {"IdDocDate", "20150301"},
                                                    {"IdDocPopulatedPlace", "гр. Пловдив"}});
        // Held in a local, so the register configuration lasts until the button click later in the
        // test.
        RegisterConfig config(QStringLiteral("cardcheck"),
                              RegisterConfig::substitute(writeResidents(QStringLiteral("cardcheck.txt"), {line})));
        const fb::ConnectParams db = freshRegister(QStringLiteral("cardcheck"));
        {
            // Seeding runs in its own block and commits, so its attachment is gone before the
            // window opens and the window sees committed rows.
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // Card 10 starts with its own address, address date and notes; the checked values must
            // replace the first two and be appended to the notes.
            const int card =
                addCard(tx, 10, {{"ADRESS", "ул. Шипка 3"}, {"ADRESS_DATE", QDate(2001, 2, 3)}, {"NOTES", "бележка"}});
            addPerson(tx, card, 0, QStringLiteral("ГЕОРГИ ПЕТРОВ"), kGeorgi, {{"NOTES", "безработен"}});
            tx.commit();
        }
        MessageScript script;
        ShownCard shown(db);
        TViewKart& card = *shown.window;
        QVERIFY(!card.Modified);

        TLBDForm check(&card);
        // Replaces the modal run: it ticks the boxes and returns true, so the check goes on
        // without a window waiting for input.
        check.showModal = [](TLBDForm& w) {
            for (const char* box : {"CB3", "CB4", "CB5", "CB6", "CB7"})
                control<QCheckBox>(w, box)->click();
            return true;
        };
        installRegisterCheck(card, check);
        control<QPushButton>(card, "bLBD")->click();

        QVERIFY(script->shown.empty());
        // The register's first, middle and last names are joined with single spaces.
        QCOMPARE(control<QLineEdit>(card, "FirstName")->text(), QStringLiteral("Георги Иванов Петров"));
        // The ID document is appended to the member's existing notes after "; ".
        QCOMPARE(control<QLineEdit>(card, "PersonNotes")->text(),
                 QStringLiteral("безработен; Лична карта №645 от 01.03.2015 гр. Пловдив"));
        // The present address (CAddr) replaces the card's address, with place, street and number
        // joined by spaces; its date 20100601 becomes 1 June 2010.
        QCOMPARE(control<QLineEdit>(card, "ebAdress")->text(), QStringLiteral("гр. София бул. Витоша 7"));
        QCOMPARE(control<QDateEdit>(card, "dtAdress")->date(), QDate(2010, 6, 1));
        // The permanent address leaves the address field alone and is appended to the card notes
        // with its registration date.
        QCOMPARE(control<QPlainTextEdit>(card, "mNotes")->toPlainText(),
                 QStringLiteral("бележка; Постоянен адрес: Горна Липа ул. Липа 12, адр.рег от дата 15.03.2005"));
        QVERIFY(card.Modified);

        // A separate attachment sees only committed data: the name and address are still the
        // seeded ones, so the check stored nothing.
        fb::Attachment att = fb::Attachment::connect(db);
        fb::Transaction other(att);
        QCOMPARE(fb::scalar(other, QStringLiteral("select NAME from RGS_PERSON")).toString(),
                 QStringLiteral("ГЕОРГИ ПЕТРОВ"));
        QCOMPARE(fb::scalar(other, QStringLiteral("select ADRESS from RGS_CARD")).toString(),
                 QStringLiteral("ул. Шипка 3"));
    }

    // An address of the register longer than the card's column lands whole in
    // its field; the save names the field, and nothing is cut or stored.
    void aRegisterValueLongerThanItsFieldIsNamedAtTheSave() {
        // A 114-character street. With "гр. София " (10) before it and " 7" (2) after it, the
        // address is 126 characters, past the 100 that the save allows.
        const QString street = QStringLiteral("ул. ") + QString(110, QChar(u'Ж'));
        QHash<QString, QString> fields{{"FirstName", "Георги"},
                                       {"LastName", "Петров"},
                                       {"CAddrPopulatedPlace", "гр. София"},
                                       {"CAddrNumber", "7"},
                                       {"CAddrDate", "20100601"}};
        fields.insert(QStringLiteral("CAddrStreet"), street);
        const QString line = residentLine(kGeorgi, fields);
        RegisterConfig config(QStringLiteral("longcheck"),
                              RegisterConfig::substitute(writeResidents(QStringLiteral("longcheck.txt"), {line})));
        const fb::ConnectParams db = freshRegister(QStringLiteral("longcheck"));
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            const int card = addCard(tx, 10, {{"ADRESS", "ул. Шипка 3"}, {"INCOME", 0.0}});
            addPerson(tx, card, 0, QStringLiteral("ГЕОРГИ ПЕТРОВ"), kGeorgi);
            tx.commit();
        }
        MessageScript script;
        ShownCard shown(db);
        TViewKart& card = *shown.window;
        TLBDForm check(&card);
        check.showModal = [](TLBDForm& w) {
            control<QCheckBox>(w, "CB5")->click(); // the present address
            return true;
        };
        installRegisterCheck(card, check);
        control<QPushButton>(card, "bLBD")->click();

        const QString address = QStringLiteral("гр. София ") + street + QStringLiteral(" 7");
        QCOMPARE(control<QLineEdit>(card, "ebAdress")->text(), address);
        // Saving refuses the over-long address with one message naming the field and its
        // 100-character limit.
        control<QPushButton>(card, "OK")->click();
        QCOMPARE(script->texts(), QStringList{QStringLiteral("Полето „Адрес“ може да съдържа най-много 100 знака.")});
        fb::Attachment att = fb::Attachment::connect(db);
        fb::Transaction other(att);
        QCOMPARE(fb::scalar(other, QStringLiteral("select ADRESS from RGS_CARD")).toString(),
                 QStringLiteral("ул. Шипка 3"));
        // Cleared so that the window, destroyed with shown as the test returns, holds no pending
        // change from the refused save.
        card.Modified = false;
    }
};

QTEST_MAIN(RegisterCheckTest)
#include "RegisterCheckTest.moc"
