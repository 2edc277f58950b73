// Awkward input in every text field of the card window and its member
// editor, saved against a real register: each value is stored and read back
// equal through another attachment, or refused with a message naming the
// field before anything is written.
#include "card/CardStore.h"
#include "card/ViewKarton.h"

#include "data/DataModule.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "support/BadInput.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace pelvor;
using test::Bad;

namespace {

const QDate kToday(2024, 6, 10);
QString egnFor(int year, int month, int day) { return MakePersonalNumber(QDate(year, month, day), 123); }

// What a field must do with one input.
enum Expect {
    Stored,  // read back equal to `expected`
    Kept,    // the column keeps what it held (an empty field leaves it)
    Refused, // one error naming the field (`expected` is in it), nothing written
};

// The register as another workstation reads it.
class Reader {
public:
    explicit Reader(const fb::ConnectParams& db) : att_(fb::Attachment::connect(db)), tx_(att_) {}
    QString text(const QString& sql, const fb::Params& p) {
        fb::Statement st(tx_, sql);
        fb::ResultSet rs = st.open(p);
        return rs.next() ? rs.text(0) : QStringLiteral("<no row>");
    }
    // Every row of the tables a save may write, as text.
    QString everything() {
        QString out;
        for (const char* sql :
             {"select * from RGS_CARD order by CARD_ID", "select * from RGS_PERSON order by PERSON_ID",
              "select * from NOM order by N", "select * from INF_LOG order by LOG_ID"}) {
            fb::Statement st(tx_, QString::fromLatin1(sql));
            for (fb::ResultSet rs = st.open(); rs.next();) {
                for (int i = 0; i < rs.columnCount(); ++i)
                    out += (rs.isNull(i) ? QStringLiteral("<null>") : rs.text(i)) + QLatin1Char('|');
                out += QLatin1Char('\n');
            }
        }
        return out;
    }

private:
    fb::Attachment att_;
    fb::Transaction tx_;
};

// A text field of the card and the column it is saved to.
struct CardField {
    const char* object;
    const char* named; // what a message about it says
    const char* column;
    int limit;           // the column's length; 0 for the notes blob
    bool trimmed;        // saved trimmed: blanks and tabs at its ends go
    bool keepsWhenBlank; // a value empty once trimmed leaves the column as it was
    bool required;       // the address: an empty one is refused
    bool multiLine;      // the notes memo
};

const CardField kCardFields[] = {
    {"ebAdress", "Адрес", "ADRESS", 100, true, true, true, false},
    {"doctxt", "Вх. №", "DOC_IDTXT", 25, true, true, false, false},
    {"ebGot", "Инф. за състоянието", "GOT_HOUSE", 100, true, true, false, false},
    {"ebCheck", "Проверил", "CHECK_NAME", 100, true, true, false, false},
    // Written whenever not empty, trimmed: blanks store an empty number.
    {"dek_id", "Последна декларация ном.", "LASTDEK_ID", 30, true, false, false, false},
    {"ebLCond", "Данни за жилището", "L_CONDITIONS", 150, false, false, false, false},
    {"ebAssets", "Друго имущество", "ASSETS", 150, false, false, false, false},
    {"ebDeals", "Сделки с недв. имоти", "DEALS", 150, false, false, false, false},
    {"mNotes", "Бележки", "NOTES", 0, true, false, false, true},
};

// A whole-number field of the card.
struct NumberField {
    const char* object;
    const char* named;
    const char* column;
    bool zeroWhenNotWhole; // the years without a declaration store 0 for any other text
    bool emptyKeeps;       // the protocol number: empty leaves it
};

const NumberField kNumberFields[] = {
    {"pr", "Протокол №", "PROT_ID", false, true},
    {"edYearsNoDeclr", "", "YEARS_NO_DECLR", true, false},
    {"ebIncome", "доход", "INCOME", false, false},
    {"ebRegNum", "Регистрационен номер", "REG_NUM", false, false},
};

// A text field of the member editor, tried on the wife of the card (row 2,
// with her disability data), and the member's column.
struct MemberField {
    const char* object;
    const char* named;
    const char* column;
    int limit;
};

const MemberField kMemberFields[] = {
    {"FirstName", "Име", "NAME", 100},          {"PersonEGN", "ЕГН", "EGN", 10},
    {"PersonNotes", "Бележки", "NOTES", 200},   {"re6_telk", "ТЕЛК", "TELK_NUM", 40},
    {"proc_inv", "инвалидност", "INV_PROC", 0},
};

} // namespace

class CardInputTest : public QObject {
    Q_OBJECT

    fb::ConnectParams db;
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<test::MessageScript> script;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<CardListModel> list;
    std::unique_ptr<TViewKart> window;
    int cardId = 0, wifeId = 0;

    template <typename T>
    T* c(const char* name) {
        return test::control<T>(*window, name);
    }
    void open() {
        list->close();
        dm->commit();
        list->open(dm->Transaction());
        window->cursor().setCurrentRow(list->rowOfRegNum(10));
        window->prepare(CardMode::Show, true);
        window->show();
        (**script).shown.clear();
    }
    void close() {
        window->Modified = false; // a refused change is dropped without the closing question
        window->hide();
    }
    // Types the text into the field as a paste would put it there.
    void type(const char* object, const QString& text) {
        if (auto* memo = window->findChild<QPlainTextEdit*>(QString::fromLatin1(object))) {
            memo->setPlainText(text);
            return;
        }
        auto* e = c<QLineEdit>(object);
        e->setText(text);
        emit e->textEdited(text);
    }
    QString column(const QString& table, const QString& column, const QString& key, int id) {
        return Reader(db).text(QStringLiteral("select %1 from %2 where %3 = ?").arg(column, table, key), {fb::val(id)});
    }

    // The wife as she was stored, before each member row.
    void resetWife() {
        fb::Attachment att = fb::Attachment::connect(db);
        fb::Transaction tx(att);
        fb::execute(tx,
                    QStringLiteral("update RGS_PERSON set NAME = ?, EGN = ?, NOTES = null, INV_PROC = 70, "
                                   "INV_DATE = '01.02.2030', TELK_NUM = ? where PERSON_ID = ?"),
                    {fb::val(QStringLiteral("МАРИЯ ПЕТРОВА")), fb::val(egnFor(1978, 5, 6)),
                     fb::val(QStringLiteral("ТЕЛК-5")), fb::val(wifeId)});
        tx.commit();
    }

    static void addRow(const char* field, const test::BadInput& in, Expect expect, const QString& expected) {
        QTest::addRow("%s / %s", field, in.name) << QString::fromLatin1(field) << in.text << int(expect) << expected;
    }
    static void columns() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("expect");
        QTest::addColumn<QString>("expected"); // the value read back, or what the message names
    }

    // Checks one row once the change was tried; `read` gives the column's value.
    void verify(const std::function<QString()>& read, const QString& before, const QString& tablesBefore) {
        QFETCH(int, expect);
        QFETCH(QString, expected);
        const QStringList shown = (**script).texts();
        switch (Expect(expect)) {
        case Stored:
            QCOMPARE(shown, QStringList{QStringLiteral("Данните са актуализирани успешно!")});
            QCOMPARE(read(), expected);
            break;
        case Kept:
            QCOMPARE(shown, QStringList{QStringLiteral("Данните са актуализирани успешно!")});
            QCOMPARE(read(), before);
            break;
        case Refused:
            QVERIFY2(shown.size() == 1 && shown[0].contains(expected, Qt::CaseInsensitive),
                     qPrintable(shown.join(QLatin1Char('|'))));
            QVERIFY(!shown[0].contains(QStringLiteral("SQL")));
            QCOMPARE(Reader(db).everything(), tablesBefore);
            break;
        }
    }

    // Types `input` into one of the card's own fields, saves, and checks the
    // row against the card's column as verify() does.
    void saveTypedIntoCard(const char* object, const char* cardColumn, const QString& input) {
        const auto read = [&] {
            return column(QStringLiteral("RGS_CARD"), QString::fromLatin1(cardColumn), QStringLiteral("CARD_ID"),
                          cardId);
        };
        const QString before = read();
        const QString tables = Reader(db).everything();
        open();
        type(object, input);
        c<QPushButton>("OK")->click();
        close();
        verify(read, before, tables);
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        db = test::freshRegister(QStringLiteral("cardinput"));
        clock = std::make_unique<FixedClock>(naive(kToday, QTime(10, 0)));
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            cardId = test::addCard(tx, 10,
                                   {{QStringLiteral("ADRESS"), QStringLiteral("гр. София, ул. Шипка 3")},
                                    {QStringLiteral("DOC_IDTXT"), QStringLiteral("В-17")},
                                    {QStringLiteral("GOT_HOUSE"), QStringLiteral("очаква")},
                                    {QStringLiteral("CHECK_NAME"), QStringLiteral("инсп. Петров")},
                                    {QStringLiteral("LASTDEK_ID"), QStringLiteral("Д-5")},
                                    {QStringLiteral("L_CONDITIONS"), QStringLiteral("две стаи")},
                                    {QStringLiteral("ASSETS"), QStringLiteral("лека кола")},
                                    {QStringLiteral("DEALS"), QStringLiteral("няма")},
                                    {QStringLiteral("NOTES"), QStringLiteral("бележка")},
                                    {QStringLiteral("PROT_ID"), 44},
                                    {QStringLiteral("YEARS_NO_DECLR"), 2},
                                    {QStringLiteral("INCOME"), 1200.5},
                                    {QStringLiteral("GRUPA"), 2},
                                    {QStringLiteral("STATUS"), 0}});
            test::addPerson(tx, cardId, 0, QStringLiteral("ИВАН ПЕТРОВ"), egnFor(1975, 1, 2));
            wifeId = test::addPerson(tx, cardId, 2, QStringLiteral("МАРИЯ ПЕТРОВА"), egnFor(1978, 5, 6),
                                     {{QStringLiteral("SOCGRUPA"), 3},
                                      {QStringLiteral("INV_PROC"), 70},
                                      {QStringLiteral("INV_DATE"), QStringLiteral("01.02.2030")},
                                      {QStringLiteral("TELK_NUM"), QStringLiteral("ТЕЛК-5")}});
            tx.commit();
        }
        script = std::make_unique<test::MessageScript>();
        dm = std::make_unique<TDataModule1>();
        dm->connect(db);
        dm->user.name = QStringLiteral("Мария Иванова");
        dm->user.number = QStringLiteral("1");
        list = std::make_unique<CardListModel>();
        window = std::make_unique<TViewKart>(dm.get(), std::make_unique<CardListCursor>(*list));
    }

    void cleanupTestCase() {
        window.reset();
        list.reset();
        dm.reset();
        script.reset();
        clock.reset();
    }

    void cardTexts_data() {
        columns();
        for (const CardField& f : kCardFields) {
            const QString named = QString::fromUtf8(f.named);
            for (const test::BadInput& in : test::badInputs(f.limit)) {
                switch (in.kind) {
                case Bad::Unencodable:
                case Bad::OverLimit:
                case Bad::Nul:
                case Bad::Control: addRow(f.object, in, Refused, named); break;
                case Bad::LineBreak:
                    if (f.multiLine)
                        addRow(f.object, in, Stored, in.text);
                    else
                        addRow(f.object, in, Refused, named);
                    break;
                case Bad::Empty:
                    if (f.required)
                        addRow(f.object, in, Refused, named);
                    else
                        addRow(f.object, in, Kept, QString());
                    break;
                case Bad::Tab:
                    if (!f.trimmed) {
                        addRow(f.object, in, Refused, named);
                        break;
                    }
                    [[fallthrough]]; // trimmed away, as blanks are
                case Bad::Blank:
                    if (f.required)
                        addRow(f.object, in, Refused, named);
                    else if (f.keepsWhenBlank)
                        addRow(f.object, in, Kept, QString());
                    else
                        addRow(f.object, in, Stored, QString()); // blanks of a fixed-width column read back empty
                    break;
                default: addRow(f.object, in, Stored, in.text); break;
                }
            }
        }
    }

    void cardTexts() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        const CardField& f = *std::find_if(std::begin(kCardFields), std::end(kCardFields),
                                           [&](const CardField& k) { return field == QLatin1String(k.object); });
        saveTypedIntoCard(f.object, f.column, input);
    }

    void cardNumbers_data() {
        columns();
        std::vector<test::BadInput> inputs = test::badInputs(0);
        inputs.push_back({Bad::AtLimit, "largest whole number", QStringLiteral("2147483647")});
        inputs.push_back({Bad::OverLimit, "beyond the largest", QStringLiteral("2147483648")});
        for (const NumberField& f : kNumberFields) {
            const QString named = QString::fromUtf8(f.named);
            for (const test::BadInput& in : inputs) {
                const bool largest = in.text == QLatin1String("2147483647");
                if (QLatin1String(f.object) == QLatin1String("ebRegNum") && largest)
                    continue; // the card keeps its number for the following rows
                if (largest || (QLatin1String(f.object) == QLatin1String("ebIncome") && in.kind == Bad::OverLimit)) {
                    addRow(f.object, in, Stored, in.text); // an amount of money is no whole number
                } else if (in.kind == Bad::Empty && f.emptyKeeps) {
                    addRow(f.object, in, Kept, QString());
                } else if (f.zeroWhenNotWhole) {
                    addRow(f.object, in, Stored, QStringLiteral("0"));
                } else {
                    addRow(f.object, in, Refused, named);
                }
            }
        }
    }

    void cardNumbers() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        const NumberField& f = *std::find_if(std::begin(kNumberFields), std::end(kNumberFields),
                                             [&](const NumberField& k) { return field == QLatin1String(k.object); });
        saveTypedIntoCard(f.object, f.column, input);
    }

    void memberTexts_data() {
        columns();
        for (const MemberField& f : kMemberFields) {
            const QString named = QString::fromUtf8(f.named);
            const bool egn = QLatin1String(f.object) == QLatin1String("PersonEGN");
            const bool percent = QLatin1String(f.object) == QLatin1String("proc_inv");
            const bool required = QLatin1String(f.object) != QLatin1String("PersonNotes");
            for (const test::BadInput& in : test::badInputs(f.limit)) {
                if (egn) {
                    addRow(f.object, in, Refused, named); // no such text is a personal number
                } else if (percent) {
                    // Only digits are a percentage; any other text leaves the
                    // member without disability data. Empty, it is asked for.
                    if (in.kind == Bad::Empty || in.kind == Bad::Blank || in.kind == Bad::Tab)
                        addRow(f.object, in, Refused, named);
                    else if (in.kind == Bad::AtLimit)
                        ; // no limit of its own: the digits rows below
                    else
                        addRow(f.object, in, Stored, QString());
                } else {
                    switch (in.kind) {
                    case Bad::Unencodable:
                    case Bad::OverLimit:
                    case Bad::Tab:
                    case Bad::LineBreak:
                    case Bad::Nul:
                    case Bad::Control: addRow(f.object, in, Refused, named); break;
                    case Bad::Empty:
                    case Bad::Blank:
                        if (required)
                            addRow(f.object, in, Refused, named);
                        else
                            addRow(f.object, in, Stored, QString());
                        break;
                    default: addRow(f.object, in, Stored, in.text); break;
                    }
                }
            }
        }
        addRow("proc_inv", {Bad::AtLimit, "largest whole number", QStringLiteral("2147483647")}, Stored,
               QStringLiteral("2147483647"));
        addRow("proc_inv", {Bad::OverLimit, "beyond the largest", QStringLiteral("2147483648")}, Refused,
               QStringLiteral("инвалидност"));
    }

    void memberTexts() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        const MemberField& f = *std::find_if(std::begin(kMemberFields), std::end(kMemberFields),
                                             [&](const MemberField& k) { return field == QLatin1String(k.object); });
        const auto read = [&] {
            return column(QStringLiteral("RGS_PERSON"), QString::fromLatin1(f.column), QStringLiteral("PERSON_ID"),
                          wifeId);
        };
        resetWife();
        const QString before = read();
        const QString tables = Reader(db).everything();
        open();
        c<QPushButton>("sbShowHide")->click();
        window->FamilyListSelectCell(2);
        type(f.object, input);
        c<QPushButton>("Modify")->click();
        // Refused by the editor, the change never reaches the save; a
        // number too large for its column is found at the save.
        if ((**script).texts().isEmpty())
            c<QPushButton>("OK")->click();
        close();
        verify(read, before, tables);
    }

    // "?" looks the typed number up: any text finds nobody, without an error.
    void lookUpByNumber_data() {
        QTest::addColumn<QString>("input");
        for (const test::BadInput& in : test::badInputs(10))
            QTest::addRow("%s", in.name) << in.text;
    }

    void lookUpByNumber() {
        QFETCH(QString, input);
        resetWife();
        open();
        c<QPushButton>("sbShowHide")->click();
        window->FamilyListSelectCell(2);
        type("PersonEGN", input);
        c<QPushButton>("ButtonFillPrs")->click();
        close();
        QCOMPARE((**script).texts(), QStringList{});
        QCOMPARE(c<QLineEdit>("FirstName")->text(), QStringLiteral("МАРИЯ ПЕТРОВА"));
    }
};

QTEST_MAIN(CardInputTest)
#include "CardInputTest.moc"
