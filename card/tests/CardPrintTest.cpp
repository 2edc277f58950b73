// "Печат" of the card window against a real register: the variables of the
// card template, the members' text, what the window prints and when it
// refuses, and the program's own template read back by LibreOffice.
#include "card/CardPrintout.h"
#include "card/ViewKarton.h"

#include "data/DataModule.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Opener.h"
#include "platform/rtf/RtfTemplate.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace pelvor;
using test::addCard;
using test::addPerson;

namespace {

// The signing user's name; the window's data module gets it as its user name, and the printout
// wraps it in slashes as podpis_name, giving "/Мария Иванова/".
const QString kUser = QStringLiteral("Мария Иванова");
const QDate kToday(2024, 6, 10);
// The holder and the wife share serial 123 but have different birth dates, so their numbers differ
// and each one points to its own member line.
const QString kHolder = MakePersonalNumber(QDate(1975, 1, 2), 123);
const QString kWife = MakePersonalNumber(QDate(1978, 5, 6), 123);

// Builds a personal number for the given birth date with the same serial as the constants, so a
// test can write the expected number again without storing it.
QString egnFor(int year, int month, int day) { return MakePersonalNumber(QDate(year, month, day), 123); }

// Gives an empty array when the file cannot be opened, so a printout that was never written
// compares unequal to any non-empty expectation.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stops the whole run on a failed or short write, because every later check would then read a
// template that is not what the test meant.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Deletes and recreates a named folder under the test directory and returns its path, so files
// left by an earlier run cannot change a result.
QString freshDir(const QString& name) {
    QDir dir(test::testDir() + QStringLiteral("/") + name);
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path();
}

// The template the window tests print with, and what it gives for the values.
const QByteArray kSmallTemplate = "{\\rtf1 \\\\reg_nomer\\\\|\\\\cond_info\\\\|\\\\kartotekiran\\\\|\\\\chlenove\\\\}";
// Builds the bytes the window should write when it fills kSmallTemplate with the given values in
// marker order. The prefix "{\rtf1 " is 7 characters long, so out.size() > 7 is false only before
// the first value, and "|" goes between values and never before the first. For two values A and B
// the result is "{\rtf1 \lang0 A|\lang0 B}", with each value passed through rtf::rtfText.
QByteArray smallOutput(const QStringList& values) {
    std::string out = "{\\rtf1 ";
    for (const QString& v : values)
        out += (out.size() > 7 ? "|" : "") + std::string("\\lang0 ") + rtf::rtfText(v);
    return QByteArray::fromStdString(out + "}");
}

// Turns the variables into "name = value" lines in the order the container yields them, so
// QCOMPARE shows the differing variable as readable text rather than as two unequal containers.
QString listed(const PrintVariables& v) {
    QStringList lines;
    for (const auto& [name, value] : v)
        lines << name + QStringLiteral(" = ") + value;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Each test runs against a fresh register made by init(), with one card numbered 10 and two
// members. It builds a new window over that register, and the window prints with the small
// template and reports through the message script.
class CardPrintTest : public QObject {
    Q_OBJECT

    fb::ConnectParams db;
    // The fixed current time, built anew in init() for each test; the date_now expectations depend
    // on it.
    std::unique_ptr<FixedClock> clock;
    // Records the messages the window shows; texts() and shown are read from it.
    std::unique_ptr<test::MessageScript> script;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<CardListModel> list;
    std::unique_ptr<TViewKart> window;
    // A temporary folder that stands in for USERPROFILE; the printout is written inside it, at
    // output().
    QTemporaryDir profile;
    QString templates; // a folder holding kSmallTemplate
    // The paths the open handler received, in call order; init() empties it.
    QStringList opened;
    // What the open handler returns. init() resets it to its default value, and one failure case
    // replaces it with a refusal.
    OpenResult openAnswer;
    // The id of the card registered under number 10 in init(); CardPrintVariables and MembersText
    // take this id, not the register number.
    int cardA = 0;

    QString output() const { return profile.path() + QStringLiteral("/output.rtf"); }

    // Finds a window control by its object name. It stops the run if the control is absent, so a
    // renamed control fails loudly instead of being dereferenced as null.
    template <typename T>
    T* c(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // Commits the data module before the list is reopened in its transaction, so the list's rows
    // include what init() or an earlier save wrote. A non-zero regNum then moves the window's
    // cursor to that card's row before prepare() fills the window.
    void open(CardMode mode, int regNum = 0) {
        list->close();
        dm->commit();
        list->open(dm->Transaction());
        if (regNum)
            window->cursor().setCurrentRow(list->rowOfRegNum(regNum));
        window->prepare(mode, true);
        window->show();
    }
    // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to make the
    // window react as it does to typing.
    void type(const char* edit, const QString& text) {
        auto* e = c<QLineEdit>(edit);
        e->setText(text);
        emit e->textEdited(text);
    }
    // Fills the member controls and clicks Add. Social group index 0 is what both members in the
    // register test print as "Социална група: Работещ".
    void addMember(int type, const QString& name, const QString& egn) {
        c<QComboBox>("PersonType")->setCurrentIndex(type);
        c<QLineEdit>("FirstName")->setText(name);
        c<QLineEdit>("PersonEGN")->setText(egn);
        c<QComboBox>("cbSocGrupa")->setCurrentIndex(0);
        c<QPushButton>("Add")->click();
    }
    void print() { c<QPushButton>("ButtonPrint")->click(); }
    // All message texts the window has shown so far in this test, in order.
    QStringList texts() { return (**script).texts(); }

private slots:
    void initTestCase() {
        // Bulgarian number formatting is what makes the income print as "12345,50", with a comma.
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        // Points USERPROFILE at the temporary profile, which is where the tests expect the
        // printout at output().
        qputenv("USERPROFILE", profile.path().toUtf8());
        // Replaces opening a file with an application: the handler records the path and returns
        // openAnswer, so a test can see what was opened and can make opening fail.
        setOpenHandler([this](const QString& path) {
            opened << path;
            return openAnswer;
        });
        // The small template is written once for all tests; init() points each new window at this
        // folder.
        templates = freshDir(QStringLiteral("print-templates"));
        writeFile(templates + QStringLiteral("/Pelvor_card.rtf"), kSmallTemplate);
    }
    // Removes the open handler, since its lambda captures this test object.
    void cleanupTestCase() { setOpenHandler({}); }

    void init() {
        // A new register for every test, so saves made by one test never reach another.
        db = test::freshRegister(QStringLiteral("cardprint"));
        clock = std::make_unique<FixedClock>(naive(kToday, QTime(10, 0)));
        script = std::make_unique<test::MessageScript>();
        opened.clear();
        openAnswer = {};
        // Both calls are needed: one failure case makes a directory at the output path, and a
        // previous test may leave a file there.
        QDir(output()).removeRecursively();
        QFile::remove(output());
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // A gap in the list of card kinds: an entry's code is its place
            // in the list, not its NOM row.
            fb::execute(tx, QStringLiteral("update NOM set KARTFOR = null where N = 1"));
            // Several stored values carry stray spaces, and the NOTES value holds an inner line
            // break; the expected variables check that the spaces are trimmed and the inner break
            // is kept.
            cardA = addCard(tx, 10,
                            {{QStringLiteral("REGDATE"), QDate(2005, 3, 4)},
                             {QStringLiteral("ADRESS"), QStringLiteral("  гр. София, ул. Шипка 3")},
                             {QStringLiteral("ADRESS_DATE"), QDate(2001, 2, 3)},
                             {QStringLiteral("DOC_IDTXT"), QStringLiteral("В-17 ")},
                             {QStringLiteral("GROUP1"), 3},
                             {QStringLiteral("GRUPA"), 2},
                             {QStringLiteral("GRUPA_DATE"), QDate(2006, 7, 8)},
                             {QStringLiteral("STATUS"), 1},
                             {QStringLiteral("GOT_HOUSE"), QStringLiteral("очаква")},
                             {QStringLiteral("HARD_LIFE"), -1},
                             {QStringLiteral("CHECK_DATE"), QDate(2007, 1, 2)},
                             {QStringLiteral("CHECK_NAME"), QStringLiteral("инсп. Петров")},
                             {QStringLiteral("ALONE_PARENT"), 2},
                             {QStringLiteral("L_DATA"), 2},
                             {QStringLiteral("L_CONDITIONS"), QStringLiteral("две стаи")},
                             {QStringLiteral("L_REASON"), 1},
                             {QStringLiteral("INCOME"), 12345.5},
                             {QStringLiteral("KART"), 3},
                             {QStringLiteral("DEALS"), QStringLiteral("няма")},
                             {QStringLiteral("ASSETS"), QStringLiteral("лека кола")},
                             {QStringLiteral("LASTDEK_ID"), QStringLiteral("Д-5")},
                             {QStringLiteral("LASTDEK_DATE"), QDate(2023, 1, 15)},
                             {QStringLiteral("PROT_ID"), 44},
                             {QStringLiteral("PROT_DATE"), QDate(2005, 4, 5)},
                             {QStringLiteral("CLASSINFO"), QStringLiteral("12 място в класирането за 2024 г.")},
                             {QStringLiteral("NOTES"), QStringLiteral(" бележка\r\nпо картона ")}});
            // The holder has no social group, so the holder's member line ends right after the
            // number; the wife's SOCGRUPA 2 prints as "Пенсионер".
            addPerson(tx, cardA, 0, QStringLiteral("ИВАН ПЕТРОВ"), kHolder);
            addPerson(tx, cardA, 2, QStringLiteral("МАРИЯ ПЕТРОВА"), kWife, {{QStringLiteral("SOCGRUPA"), 2}});
            tx.commit();
        }
        // The data module is connected only after the seeding transaction commits, so it sees the
        // finished card.
        dm = std::make_unique<TDataModule1>();
        dm->connect(db);
        dm->user.name = kUser;
        dm->user.number = QStringLiteral("1");
        list = std::make_unique<CardListModel>();
        // The window keeps the data module pointer and a cursor over the list, which is why
        // cleanup() destroys the window before either of them.
        window = std::make_unique<TViewKart>(dm.get(), std::make_unique<CardListCursor>(*list));
        // Only the test folder is searched, so every window test prints with kSmallTemplate.
        window->templateFolders = {templates};
    }

    void cleanup() {
        // The window goes first because it refers to the list and the data module; the clock is
        // reset last.
        window.reset();
        list.reset();
        dm.reset();
        script.reset();
        clock.reset();
    }

    // ------------------------------------------------------------ variables

    void theVariablesOfACardWithEveryColumn() {
        // Member lines are joined with "\r\n", and each line ends with ";".
        const QString members = QStringLiteral("Титуляр с име ИВАН ПЕТРОВ и ЕГН ") + kHolder +
                                QStringLiteral(";\r\nСъпруга с име МАРИЯ ПЕТРОВА и ЕГН ") + kWife +
                                QStringLiteral(", Социална група: Пенсионер;");
        // Dates print as dd.MM.yyyy followed by "г.", and text columns are trimmed. HARD_LIFE -1
        // and ALONE_PARENT 2 both read "Да", and notes is filled from CLASSINFO while notes1 comes
        // from NOTES.
        const PrintVariables expected = {
            {QStringLiteral("reg_nomer"), QStringLiteral("10")},
            {QStringLiteral("reg_date"), QStringLiteral("04.03.2005г.")},
            {QStringLiteral("address"), QStringLiteral("гр. София, ул. Шипка 3")},
            {QStringLiteral("add_date"), QStringLiteral("03.02.2001г.")},
            {QStringLiteral("vh_nom"), QStringLiteral("В-17")},
            {QStringLiteral("group"), QStringLiteral("2. Семейства с член с увреждане")},
            {QStringLiteral("group_date"), QStringLiteral("08.07.2006г.")},
            {QStringLiteral("cond"), QStringLiteral("вписан в картотеката")},
            {QStringLiteral("cond_info"), QStringLiteral("очаква")},
            {QStringLiteral("hard_life"), QStringLiteral("Да")},
            {QStringLiteral("check_hard_date"), QStringLiteral("02.01.2007г.")},
            {QStringLiteral("check_hard_prs"), QStringLiteral("инсп. Петров")},
            {QStringLiteral("alone"), QStringLiteral("Да")},
            {QStringLiteral("ap_type"), QStringLiteral("Жилище на родители")},
            {QStringLiteral("ap_notes"), QStringLiteral("две стаи")},
            {QStringLiteral("obit_type"), QStringLiteral("Договор за наем")},
            {QStringLiteral("dohod"), QStringLiteral("12345,50")},
            {QStringLiteral("kartotekiran"), QStringLiteral("Четиристайно жилище")}, // 4th in the list, NOM row 4
            {QStringLiteral("nedv_sdelki"), QStringLiteral("няма")},
            {QStringLiteral("dr_im"), QStringLiteral("лека кола")},
            {QStringLiteral("last_dekl_num"), QStringLiteral("Д-5")},
            {QStringLiteral("last_dekl_date"), QStringLiteral("15.01.2023г.")},
            {QStringLiteral("prot_num"), QStringLiteral("44")},
            {QStringLiteral("prot_date"), QStringLiteral("05.04.2005г.")},
            {QStringLiteral("notes"), QStringLiteral("12 място в класирането за 2024 г.")},
            {QStringLiteral("notes1"), QStringLiteral("бележка\r\nпо картона")},
            {QStringLiteral("chlenove"), members},
            {QStringLiteral("date_now"), QStringLiteral("10.06.2024 г.")},
            {QStringLiteral("podpis_name"), QStringLiteral("/Мария Иванова/")},
        };
        // The result is an optional, which is empty for a card id the register lacks (see the
        // check at the end of the next test).
        const std::optional<PrintVariables> got = CardPrintVariables(*dm, cardA);
        QVERIFY(got);
        QCOMPARE(listed(*got), listed(expected));
    }

    void theVariablesOfACardWithNulls() {
        int card = 0;
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // No group (GROUP1 0 looks up row -1) and a state NOM lacks; the
            // other columns the register allows to be null are.
            card = addCard(tx, 20,
                           {{QStringLiteral("REGDATE"), QDate(2020, 1, 2)},
                            {QStringLiteral("ADRESS"), QStringLiteral(" ")},
                            {QStringLiteral("GROUP1"), 0},
                            {QStringLiteral("STATUS"), 10}});
            tx.commit();
        }
        // Every null date prints as this fixed day instead of as an empty value.
        const QString zero = QStringLiteral("30.12.1899г.");
        const PrintVariables expected = {
            {QStringLiteral("reg_nomer"), QStringLiteral("20")},
            {QStringLiteral("reg_date"), QStringLiteral("02.01.2020г.")},
            {QStringLiteral("address"), QString()},
            {QStringLiteral("add_date"), zero},
            {QStringLiteral("vh_nom"), QString()},
            {QStringLiteral("group"), QString()},
            {QStringLiteral("group_date"), zero},
            {QStringLiteral("cond"), QString()},
            {QStringLiteral("cond_info"), QString()},
            {QStringLiteral("hard_life"), QStringLiteral("Не")},
            {QStringLiteral("check_hard_date"), zero},
            {QStringLiteral("check_hard_prs"), QString()},
            {QStringLiteral("alone"), QStringLiteral("Не")},
            // A null code counts as 0: the first entry.
            {QStringLiteral("ap_type"), QStringLiteral("Под наем при частно лице")},
            {QStringLiteral("ap_notes"), QString()},
            {QStringLiteral("obit_type"), QStringLiteral("Не е посочено")},
            {QStringLiteral("dohod"), QString()},
            {QStringLiteral("kartotekiran"), QStringLiteral("Не е посочено")},
            {QStringLiteral("nedv_sdelki"), QString()},
            {QStringLiteral("dr_im"), QString()},
            {QStringLiteral("last_dekl_num"), QString()},
            {QStringLiteral("last_dekl_date"), zero},
            {QStringLiteral("prot_num"), QString()},
            {QStringLiteral("prot_date"), zero},
            {QStringLiteral("notes"), QString()},
            {QStringLiteral("notes1"), QString()},
            {QStringLiteral("chlenove"), QString()},
            {QStringLiteral("date_now"), QStringLiteral("10.06.2024 г.")},
            {QStringLiteral("podpis_name"), QStringLiteral("/Мария Иванова/")},
        };
        const std::optional<PrintVariables> got = CardPrintVariables(*dm, card);
        QVERIFY(got);
        QCOMPARE(listed(*got), listed(expected));
        // An id with no card gives no variables at all, not a set of empty ones.
        QVERIFY(!CardPrintVariables(*dm, card + 100));
    }

    void theMembersText() {
        const struct {
            int type;
            QString name;
            QVariantMap more;
            QString line; // after "<role> с име <name> и ЕГН <number>"
        } members[] = {
            {0,
             QStringLiteral("ИВАН ПЕТРОВ "),
             {{QStringLiteral("SOCGRUPA"), 1}, {QStringLiteral("NOTES"), QStringLiteral("  търси работа ")}},
             QStringLiteral(", Социална група: Безработен, Бележки: \"търси работа\";")},
            {2,
             QStringLiteral("МАРИЯ ПЕТРОВА"),
             {{QStringLiteral("SOCGRUPA"), 3},
              {QStringLiteral("INV_PROC"), 50},
              {QStringLiteral("INV_DATE"), QStringLiteral("15.06.2010")},
              {QStringLiteral("TELK_NUM"), QStringLiteral("ТЕЛК-5/2008 ")}},
             QStringLiteral(", Социална група: Лице с увреждане, Инвалид със процент на инвалидност 50 % до дата "
                            "15.06.2010, експертно решение на ТЕЛК ТЕЛК-5/2008;")},
            // A date after 01.01.5000 is a lifelong decision; so is one without a date.
            {4,
             QStringLiteral("ДОБРИ ПЕТРОВ"),
             {{QStringLiteral("INV_PROC"), 95},
              {QStringLiteral("INV_DATE"), QStringLiteral("10.06.5024")},
              {QStringLiteral("TELK_NUM"), QStringLiteral("ТЕЛК-123")}},
             QStringLiteral(
                 ", Инвалид със процент на инвалидност 95 % Пожизнена , експертно решение на ТЕЛК ТЕЛК-123;")},
            {4,
             QStringLiteral("ВЕЛА ПЕТРОВА"),
             {{QStringLiteral("INV_PROC"), 70}},
             QStringLiteral(", Инвалид със процент на инвалидност 70 % Пожизнена ;")},
            {4,
             QStringLiteral("СТОЯН ПЕТРОВ"),
             {{QStringLiteral("INV_PROC"), 30}, {QStringLiteral("INV_DATE"), QStringLiteral("1.1.5000")}},
             QStringLiteral(", Инвалид със процент на инвалидност 30 % до дата 01.01.5000;")},
            // A decision number without a percentage is no disability; a
            // social group NOM lacks is left out.
            {3,
             QStringLiteral("ИВА ПЕТРОВА"),
             {{QStringLiteral("SOCGRUPA"), 0}, {QStringLiteral("TELK_NUM"), QStringLiteral("ТЕЛК-9")}},
             QStringLiteral(", Социална група: Работещ;")},
            {5, QStringLiteral("ДЕТЕ НА ПЪТ"), {{QStringLiteral("SOCGRUPA"), 12}}, QStringLiteral(";")},
        };
        // Each member gets its own number from the running serial, so lines that share a birth
        // date still differ.
        int card = 0;
        QStringList expected;
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            card = addCard(tx, 30);
            int serial = 0;
            for (const auto& m : members) {
                // Pre-increment starts the serials at 1.
                const QString egn = MakePersonalNumber(QDate(1970, 1, 1), ++serial);
                addPerson(tx, card, m.type, m.name, egn, m.more);
                // The expected line trims the stored name, so "ИВАН ПЕТРОВ " prints without its
                // trailing space, and the role comes from TypeText for the stored type. The
                // 01.01.5000 case shows that a date equal to that limit still prints as a dated
                // decision.
                expected << TypeText(m.type) + QStringLiteral(" с име ") + m.name.trimmed() +
                                QStringLiteral(" и ЕГН ") + egn + m.line;
            }
            tx.commit();
        }
        // Lines are joined with "\r\n" and there is no separator after the last one.
        QCOMPARE(MembersText(*dm, card), expected.join(QStringLiteral("\r\n")));
        // An unknown card has no members, and its text is empty.
        QCOMPARE(MembersText(*dm, card + 100), QString());
    }

    // ------------------------------------------------------------ the window

    void theWindowPrintsTheCardAsStored() {
        // Opens the window on the card with register number 10 in show mode.
        open(CardMode::Show, 10);
        // The entry the window shows is the one printed.
        QCOMPARE(c<QComboBox>("cbKart")->currentText(), QStringLiteral("Четиристайно жилище"));
        // Changes not saved are not printed.
        type("ebGot", QStringLiteral("не е записано"));
        // Each of these edits differs from what is stored: the number, the kind of card, and a
        // member added to the form.
        type("ebRegNum", QStringLiteral("99"));
        c<QComboBox>("cbKart")->setCurrentIndex(1);
        c<QPushButton>("sbShowHide")->click();
        addMember(3, QStringLiteral("НОВО ДЕТЕ"), egnFor(2015, 1, 1));
        // The window holds unsaved changes before the print, so the output below shows that
        // printing reads the register rather than the form.
        QVERIFY(window->Modified);
        print();
        // A successful print shows no message at all.
        QCOMPARE(texts(), QStringList{});
        QCOMPARE(opened, QStringList{output()});
        // The output keeps "10" and not the typed "99", and "очаква" and not the typed text, and
        // the members come from the register.
        QCOMPARE(readFile(output()), smallOutput({QStringLiteral("10"), QStringLiteral("очаква"),
                                                  QStringLiteral("Четиристайно жилище"), MembersText(*dm, cardA)}));
        QVERIFY(!MembersText(*dm, cardA).contains(QStringLiteral("НОВО ДЕТЕ")));
        // A second printout replaces the first.
        print();
        // The second print opens the output again and adds no message, so the existing file did
        // not stop the write.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(texts(), QStringList{});
    }

    void theCardJustRegisteredIsPrintedWithItsMembers() {
        // Register mode starts a new card that is not yet in the register.
        open(CardMode::Register);
        c<QPushButton>("sbShowHide")->click();
        addMember(0, QStringLiteral("ПЕТЪР ИВАНОВ"), egnFor(1980, 4, 5));
        addMember(2, QStringLiteral("ЕЛЕНА ИВАНОВА"), egnFor(1982, 6, 7));
        type("ebAdress", QStringLiteral("гр. Варна, ул. Морска 5"));
        type("ebGot", QStringLiteral("чака"));
        c<QPushButton>("OK")->click();
        // Printing only works after OK has saved the card; the "a new card not saved" failure case
        // shows the refusal otherwise.
        QCOMPARE(texts(), QStringList{QStringLiteral("Данните са регистрирани успешно!")});
        print();
        // Still a single message, the one from registering, so the print added none.
        QCOMPARE(texts().size(), 1);
        // The new card is stored under 11. No kind of card was chosen, so it prints "Не е
        // посочено", and both members print social group index 0 as "Работещ".
        QCOMPARE(readFile(output()),
                 smallOutput({QStringLiteral("11"), QStringLiteral("чака"), QStringLiteral("Не е посочено"),
                              QStringLiteral("Титуляр с име ПЕТЪР ИВАНОВ и ЕГН ") + egnFor(1980, 4, 5) +
                                  QStringLiteral(", Социална група: Работещ;\r\nСъпруга с име ЕЛЕНА ИВАНОВА и ЕГН ") +
                                  egnFor(1982, 6, 7) + QStringLiteral(", Социална група: Работещ;")}));
    }

    void aFailedPrintoutSaysSoWithTheReason() {
        const QString empty = freshDir(QStringLiteral("no-template"));
        const QString notRtf = freshDir(QStringLiteral("not-rtf"));
        // A file with the template's name whose content is not RTF.
        writeFile(notRtf + QStringLiteral("/Pelvor_card.rtf"), "Hello");
        const struct {
            const char* what;
            std::function<void()> setUp;
            QString reason;       // how the detail begins
            bool written = false; // the output was written, and opening it failed
        } cases[] = {
            {"no template", [&] { window->templateFolders = {empty}; },
             QStringLiteral("Шаблонът Pelvor_card.rtf не е намерен в: ") + empty},
            {"not a template",
             [&] {
                 // The folders are searched in order: the empty folder is passed over, the next
                 // folder's file is found, and it is refused as not RTF.
                 window->templateFolders = {empty, notRtf};
             },
             QStringLiteral("Template is not RTF file.")},
            {"the output cannot be replaced", [&] { QDir().mkpath(output()); },
             QStringLiteral("Can't delete output file ") + output()},
            {"the output cannot be opened",
             [&] {
                 // The handler's own error text is not what the detail shows; the expected detail
                 // carries fixed wording instead.
                 openAnswer = {false, QStringLiteral("Permission denied")};
             },
             QStringLiteral("Failed to open report results. Error message: The operating system denied access to "
                            "the specified file."),
             true},
            {"a new card not saved",
             [&] {
                 // The window is hidden before it is prepared again, this time for a new card that
                 // has not been saved.
                 window->hide();
                 open(CardMode::Register);
             },
             QStringLiteral("Картонът не е записан в регистъра.")},
            {"no database", [&] { dm->disconnect(); }, QStringLiteral("Няма връзка с базата данни.")},
        };
        for (const auto& k : cases) {
            const QString what = QString::fromLatin1(k.what) + QStringLiteral(": ");
            // cleanup() then init() give each case a fresh register, window, script and output
            // path. The first pass also discards the fixture the test framework set up before this
            // test.
            cleanup();
            init();
            // Every case starts from the stored card 10 in show mode, and setUp then breaks one
            // thing.
            open(CardMode::Show, 10);
            k.setUp();
            print();
            // Exactly one message, the fixed failure text; the reason is in its detail, checked
            // below.
            QVERIFY2(texts() == QStringList{TViewKart::kPrintFailed},
                     qPrintable(what + texts().join(QLatin1Char('|'))));
            // The first message shown, which the line above proved to be the only one.
            const auto& shown = (**script).shown[0];
            QVERIFY2(shown.icon == MsgIcon::Error, k.what);
            QVERIFY2(shown.detail.startsWith(k.reason), qPrintable(what + shown.detail));
            // Nothing else happens: no output is left to open but the one that failed to open.
            QVERIFY2(opened == (k.written ? QStringList{output()} : QStringList{}),
                     qPrintable(what + opened.join(' ')));
            // An output file exists only in the case where it was written and then failed to open.
            QVERIFY2(QFileInfo(output()).isFile() == k.written, k.what);
        }
    }

    // ------------------------------------------------------------ the program's template

    void theProgramsTemplateReadsAsACard() {
        // Every variable has its place on the card.
        const QByteArray source = readFile(QStringLiteral(CARD_TEMPLATE));
        // The same card the earlier test checked in full.
        const std::optional<PrintVariables> variables = CardPrintVariables(*dm, cardA);
        QVERIFY(variables);
        // A marker is the variable's name with two backslashes on each side, as in kSmallTemplate.
        // Every variable the card produces must have such a marker in the template shipped with
        // the program.
        for (const auto& [name, value] : *variables)
            QVERIFY2(source.contains("\\\\" + name.toLatin1() + "\\\\"), qPrintable(name));

        // The rest of the test needs LibreOffice, and it is skipped where soffice is not on the
        // path.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        // The template the program finds beside it.
        window->templateFolders.clear();
        // With no test folders left, the window prints with the program's own template.
        open(CardMode::Show, 10);
        print();
        QCOMPARE(texts(), QStringList{});
        // The text before the first marker is copied into the output unchanged.
        QVERIFY(readFile(output()).startsWith(source.left(source.indexOf("\\\\"))));

        const QString dir = freshDir(QStringLiteral("print-libreoffice"));
        QProcess lo;
        // A separate user installation inside the fresh folder keeps LibreOffice from using, or
        // waiting on, a profile already in use. The headless run converts the printout to UTF-8
        // text in that folder, as output.txt.
        lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), dir, output()});
        // Waits for LibreOffice for up to 180000 ms, that is three minutes.
        QVERIFY2(lo.waitForFinished(180000), "LibreOffice did not finish");
        const QString text = QString::fromUtf8(readFile(dir + QStringLiteral("/output.txt")));
        // When no text came out, LibreOffice's error output is shown as the failure message.
        QVERIFY2(!text.isEmpty(), lo.readAllStandardError().constData());
        const QString shown[] = {
            QStringLiteral("КАРТОН"),
            QStringLiteral("за картотекиране на граждани с жилищни нужди"),
            QStringLiteral("гр. София, ул. Шипка 3"),
            QStringLiteral("2. Семейства с член с увреждане"),
            QStringLiteral("Четиристайно жилище"),
            QStringLiteral("12345,50"),
            QStringLiteral("04.03.2005г."),
            QStringLiteral("Титуляр с име ИВАН ПЕТРОВ и ЕГН ") + kHolder + QLatin1Char(';'),
            QStringLiteral("Съпруга с име МАРИЯ ПЕТРОВА и ЕГН ") + kWife +
                QStringLiteral(", Социална група: Пенсионер;"),
            QStringLiteral("по картона"),
            QStringLiteral("10.06.2024 г."),
            QStringLiteral("/Мария Иванова/"),
        };
        // Each expected value must appear in the converted text, which shows the filled markers
        // were read as text and not as RTF controls.
        for (const QString& s : shown)
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" in:\n") + text));
        // A backslash left in the text would mean a marker was not replaced, or that RTF leaked
        // into what LibreOffice shows.
        QVERIFY2(!text.contains(QLatin1Char('\\')), qPrintable(text));
    }
};

// Creates the application the widgets need and runs every private slot as a test.
QTEST_MAIN(CardPrintTest)
#include "CardPrintTest.moc"
