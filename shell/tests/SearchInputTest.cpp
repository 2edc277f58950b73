// Awkward input in every text field of the main window's search panel:
// each search runs without a server error and lists exactly the cards whose
// holder holds the typed text as it is ("%" and "_" match themselves).
#include "shell/MainForm.h"
#include "shell/tests/ShownRows.h"

#include "data/DataModule.h"
#include "support/BadInput.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>
#include <tuple>

using namespace pelvor;
using test::Bad;

namespace {

// Holders whose names and numbers hold the awkward texts, each next to one
// that a wildcard would also find.
const std::tuple<int, const char*, const char*> kHolders[] = {
    {1, "O'BRIEN", "7501020018"},   {2, "A\"B", "1000000000"},        {3, "X; DROP TABLE CARDS --", "1001000000"},
    {4, "100% ИВАН", "0041010002"}, {5, "100 ИВАН", "1002000000"},    {6, "A_B", "1003000000"},
    {7, "AXB", "1004000000"},       {8, "BACK\\SLASH", "1005000000"}, {9, "BACKSLASH", "1006000000"},
};

QList<int> allCards() {
    QList<int> out;
    for (const auto& h : kHolders)
        out << std::get<0>(h);
    return out;
}

} // namespace

class SearchInputTest : public QObject {
    Q_OBJECT

    QTemporaryDir profile;
    fb::ConnectParams db;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<test::MessageScript> script;
    std::unique_ptr<TMainForm> form;

    template <typename T>
    T* child(const char* name) {
        return test::control<T>(*form, name);
    }
    QList<int> shownRegNums() { return test::shownRegNums(*form); }

private slots:
    void initTestCase() {
        qputenv("USERPROFILE", profile.path().toUtf8());
        db = test::freshRegister(QStringLiteral("searchinput"));
        {
            TDataModule1 setup;
            setup.connect(db);
            auto& tx = setup.Transaction();
            for (const auto& [regNum, name, egn] : kHolders)
                test::addPerson(tx, test::addCard(tx, regNum, {{QStringLiteral("KIDS"), 0}}), 0,
                                QString::fromUtf8(name), QString::fromLatin1(egn));
            fb::execute(tx, QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values ('Мария', "
                                           "'maria', 'USER1', 'x')"));
            setup.commit();
        }
        dm = std::make_unique<TDataModule1>();
        script = std::make_unique<test::MessageScript>();
        form = std::make_unique<TMainForm>(LoginInfo{db.database,
                                                     {},
                                                     db.user,
                                                     db.password,
                                                     QStringLiteral("Мария"),
                                                     QStringLiteral("maria"),
                                                     QStringLiteral("USER1")},
                                           LoginServices{});
        form->openCard = [](CardMode, bool) {};
        form->show();
        QVERIFY(form->loggedIn());
    }

    void cleanupTestCase() {
        form.reset();
        script.reset();
        dm.reset();
    }

    void searchFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QList<int>>("found");
        // A character the register cannot hold fails the search's query with
        // a message naming it, and the list falls back to the whole register.
        QTest::addColumn<bool>("refused");
        std::vector<test::BadInput> inputs = test::badInputs(100);
        inputs.push_back({Bad::Percent, "lone percent", QStringLiteral("%")});
        inputs.push_back({Bad::Underscore, "lone underscore", QStringLiteral("_")});
        inputs.push_back({Bad::AtLimit, "largest whole number", QStringLiteral("2147483647")});
        inputs.push_back({Bad::OverLimit, "beyond the largest", QStringLiteral("2147483648")});
        for (const char* field : {"sName", "sEGN"}) {
            const bool byName = QLatin1String(field) == QLatin1String("sName");
            for (const test::BadInput& in : inputs) {
                QList<int> found;
                for (const auto& [regNum, name, egn] : kHolders) {
                    // The columns hold their values padded with blanks to their width.
                    const QString held =
                        byName ? QString::fromUtf8(name).leftJustified(100).toUpper() : QString::fromLatin1(egn);
                    if (held.contains(byName ? in.text.toUpper() : in.text))
                        found << regNum;
                }
                const bool refused = in.kind == Bad::Unencodable;
                QTest::addRow("%s / %s", field, in.name)
                    << QString::fromLatin1(field) << in.text << (refused ? allCards() : found) << refused;
            }
        }
        // Numbers: a text that is no whole number from 0 up is passed over,
        // and a search left without criteria shows the whole register.
        for (const char* field : {"sRegNum", "sMemFrom", "sMemTo"}) {
            for (const test::BadInput& in : inputs) {
                const bool number = in.text == QLatin1String("2147483647");
                QList<int> found = number ? QList<int>{} : allCards();
                if (number && QLatin1String(field) == QLatin1String("sMemTo"))
                    found = allCards(); // at most that many children
                QTest::addRow("%s / %s", field, in.name) << QString::fromLatin1(field) << in.text << found << false;
            }
        }
    }

    void searchFields() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(QList<int>, found);
        QFETCH(bool, refused);
        // From the whole register, every criterion off and every field
        // empty, then the one field typed in.
        child<QTabBar>("TabSet1")->setCurrentIndex(0);
        for (const char* box :
             {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6", "CheckBox8", "CheckBox9"})
            if (child<QCheckBox>(box)->isChecked())
                child<QCheckBox>(box)->click();
        for (const char* edit : {"sRegNum", "sName", "sEGN", "sMemFrom", "sMemTo"})
            child<QLineEdit>(edit)->clear();
        (**script).shown.clear();
        auto* edit = child<QLineEdit>(field.toLatin1().constData());
        edit->setText(input);
        emit edit->textEdited(input);
        QTest::mouseClick(child<QPushButton>("sbSearch"), Qt::LeftButton);

        const QStringList shown = (**script).texts();
        if (refused) {
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].contains(QStringLiteral("„Ω“")), qPrintable(shown[0]));
            QCOMPARE(child<QTabBar>("TabSet1")->currentIndex(), 0);
        } else {
            QCOMPARE(shown, QStringList{});
        }
        QCOMPARE(shownRegNums(), found);
    }
};

QTEST_MAIN(SearchInputTest)
#include "SearchInputTest.moc"
