// The card window driven offscreen against a real register: loading,
// moving over the list, the member editor, saving with its log entries, and
// two workstations on one register.
#include "card/CardStore.h"
#include "card/ViewKarton.h"

#include "data/DataModule.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Opener.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

using namespace pelvor;
using test::addCard;
using test::addPerson;

namespace {

// User name every Station logs in with. The registration test expects this exact name in the
// U_NAME column of the log entry its save writes.
const QString kUser = QStringLiteral("Мария Иванова");
// The title bar a window manager adds above a window.
constexpr int kTitleBar = 30;
// The date the fixed clock reports in each test. Registration dates, the default group date and
// the disability "today" value are all compared against it.
const QDate kToday(2024, 6, 10);
// The date the window is expected to show for an empty or null date field. A new card's dates and
// a loaded card's null dates read as this value, and typed dates start from it.
const QDate kZero(1899, 12, 30);

// Every person in these tests gets a personal number from a birth date. The second argument is the
// same each time, so only the date varies between people.
QString egnFor(int year, int month, int day) { return MakePersonalNumber(QDate(year, month, day), 123); }

// Numbers of the seeded members and holders. kClosedHolder holds card 30 (STATUS 3) and
// kLiveHolder holds card 40 (STATUS 2). The member editor test expects kLiveHolder to be refused
// as a duplicate and kClosedHolder to be accepted.
const QString kHolderA = egnFor(1975, 1, 2);
const QString kWifeA = egnFor(1978, 5, 6);
const QString kChildA = egnFor(2010, 3, 4);
const QString kHolderB = egnFor(1960, 1, 1);
const QString kClosedHolder = egnFor(1955, 2, 2);
const QString kLiveHolder = egnFor(1962, 8, 9);

// The program's font for a while.
struct AppFont {
    // Stores the current application font before replacing it, and the destructor puts it back.
    // Because of this, a QVERIFY that returns early from inside a font loop still leaves the next
    // iteration and the next test with the original font.
    explicit AppFont(const QFont& font) : before(QApplication::font()) { QApplication::setFont(font); }
    ~AppFont() { QApplication::setFont(before); }
    // The font that was in use when this object was built. It is restored on destruction.
    QFont before;
};

// Reads committed data through an attachment of its own.
class Reader {
public:
    // tx_ is built from att_, so att_ must be declared first. The member initialisers run in
    // declaration order, and swapping the two fields would start a transaction on an attachment
    // that does not exist yet.
    explicit Reader(const fb::ConnectParams& db) : att_(fb::Attachment::connect(db)), tx_(att_) {}
    // Returns the first column of the first row through the shared transaction. Callers use toInt
    // or isValid on the result, so a null reads as an invalid QVariant.
    QVariant scalar(const QString& sql, const fb::Params& p = {}) { return fb::scalar(tx_, sql, p); }
    // Only the first row is read. With no matching row the map stays empty, and the registration
    // test checks isEmpty to detect a missing card. Keys are the column names the result set
    // reports.
    QVariantMap row(const QString& sql, const fb::Params& p = {}) {
        fb::Statement st(tx_, sql);
        fb::ResultSet rs = st.open(p);
        QVariantMap out;
        if (rs.next())
            for (int i = 0; i < rs.columnCount(); ++i)
                out.insert(rs.column(i).name, rs.value(i));
        return out;
    }
    // Every row, in the order the query gives, each as a map keyed by column name. The tests add
    // "order by" themselves when the order matters.
    std::vector<QVariantMap> rows(const QString& sql, const fb::Params& p = {}) {
        fb::Statement st(tx_, sql);
        fb::ResultSet rs = st.open(p);
        std::vector<QVariantMap> out;
        while (rs.next()) {
            QVariantMap r;
            for (int i = 0; i < rs.columnCount(); ++i)
                r.insert(rs.column(i).name, rs.value(i));
            out.push_back(r);
        }
        return out;
    }
    // TYPE_T | T_ID | T_TEXT of every log entry after `afterLogId`, oldest first.
    QStringList log(int afterLogId = 0) {
        // Each entry is flattened to "TYPE|ID|TEXT" so that a whole save's trail can be compared
        // in a single QCOMPARE against a QStringList.
        QStringList out;
        for (const QVariantMap& r : rows(QStringLiteral("select TYPE_T, T_ID, T_TEXT from INF_LOG where LOG_ID > ? "
                                                        "order by LOG_ID"),
                                         {fb::val(afterLogId)}))
            out << r[QStringLiteral("TYPE_T")].toString() + QLatin1Char('|') + r[QStringLiteral("T_ID")].toString() +
                       QLatin1Char('|') + r[QStringLiteral("T_TEXT")].toString();
        // An empty list means the step under test wrote no log entry after afterLogId.
        return out;
    }

private:
    // This attachment belongs to the Reader alone and is separate from the Station's data module.
    // What it sees comes only through its own attachment.
    fb::Attachment att_;
    // One transaction for the Reader's whole lifetime. The tests build a new Reader after each
    // step they check, rather than reusing an earlier one across that step.
    fb::Transaction tx_;
};

// One workstation: its own attachment, its card list and its card window.
struct Station {
    // Declared before window, which receives &dm in its constructor. The data module must exist by
    // then. It is connected only in the constructor body, after the window has been built.
    TDataModule1 dm;
    // Declared before window because the window's CardListCursor is built over this list. The
    // cursor's navigation moves the list's current row.
    CardListModel list;
    TViewKart window;

    // The window is built first and the data module is connected afterwards. The user name and
    // number set here are what the save tests later find in the log entry's U_NAME and USER_ID
    // columns.
    explicit Station(const fb::ConnectParams& db) : window(&dm, std::make_unique<CardListCursor>(list)) {
        dm.connect(db);
        dm.user.name = kUser;
        dm.user.number = QStringLiteral("1");
    }

    template <typename T>
    T* c(const char* name) {
        // Controls are looked up by object name. A missing name stops the whole run with qFatal
        // instead of failing one check, so renaming a control in the window shows up at once.
        T* w = window.findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    // Refreshes the list as the main window does and opens the window on a row.
    void open(CardMode mode, bool canEdit, int regNum = 0) {
        // Closes the list and commits the data module's transaction, then reopens the list on the
        // data module's transaction. Rows committed by other attachments, such as a test's own
        // setup, are then listed, and rowOfRegNum can find them.
        list.close();
        dm.commit();
        list.open(dm.Transaction());
        // A regNum of 0 leaves the current row as it is. The registration tests open with 0
        // because the new card is not in the list yet.
        if (regNum)
            window.cursor().setCurrentRow(list.rowOfRegNum(regNum));
        window.prepare(mode, canEdit);
        window.show();
    }

    // setText alone does not emit textEdited, so the signal is raised by hand the way real typing
    // would raise it. The closing-question test relies on this to turn Modified on.
    void type(const char* edit, const QString& text) {
        auto* e = c<QLineEdit>(edit);
        e->setText(text);
        emit e->textEdited(text);
    }
    // setCurrentIndex does not emit activated. The signal is emitted explicitly so the window
    // reacts as it would to a user's pick from the list.
    void choose(const char* combo, int index) {
        auto* b = c<QComboBox>(combo);
        b->setCurrentIndex(index);
        emit b->activated(index);
    }
    // Looked up as QAbstractButton, so one helper presses push buttons, the navigator's tool
    // buttons and check boxes alike.
    void click(const char* button) { c<QAbstractButton>(button)->click(); }
    // The member editor filled as a user fills it.
    void member(int type, const QString& name, const QString& egn, int socGroup = 0) {
        c<QComboBox>("PersonType")->setCurrentIndex(type);
        c<QLineEdit>("FirstName")->setText(name);
        c<QLineEdit>("PersonEGN")->setText(egn);
        c<QComboBox>("cbSocGrupa")->setCurrentIndex(socGroup);
        c<QLineEdit>("PersonNotes")->clear();
    }
    // Rows are counted from 1, as the tests speak of them: cell(2, 1) is the name in the second
    // grid row, which is item(1, 1).
    QString cell(int row, int col) { return c<QTableWidget>("FamilyList")->item(row - 1, col)->text(); }
};

} // namespace

// Each test starts from a fresh register and a new Station. init seeds four cards numbered 10, 20,
// 30 and 40, and records the ids of card 10's three members for checks against the log.
class ViewKartTest : public QObject {
    Q_OBJECT

    fb::ConnectParams db;
    // A fixed clock set in init to 10:00 on kToday. Date defaults and the lifelong-validity date
    // derive from it.
    std::unique_ptr<FixedClock> clock;
    // Records every message the window shows and answers questions as scripted. The tests show the
    // default answer as No: a Cancel with no scripted answer closes without saving.
    std::unique_ptr<test::MessageScript> script;
    std::unique_ptr<Station> st;
    // Ids of the seeded cards 10 and 20.
    int cardA = 0, cardB = 0;
    // Ids of card 10's holder, wife and child. They are used to build the expected RGS_PERSON log
    // lines and to read single records.
    int holderA = 0, wifeA = 0, childA = 0;
    // "Печат": the user's folder for its output, and what it opened.
    QTemporaryDir profile;
    // Every path passed to the open handler, in order. The print checks count its entries to
    // confirm that "Печат" ran.
    QStringList printed;

    // The texts of all messages shown since the script was created or last cleared, oldest first.
    QStringList texts() { return (**script).texts(); }
    // coalesce turns an empty log into 0, so Reader::log(lastLogId()) still returns every entry
    // written after this point.
    int lastLogId() { return Reader(db).scalar(QStringLiteral("select coalesce(max(LOG_ID), 0) from INF_LOG")).toInt(); }

    // A holder, a wife and a child for a new card.
    void fillNewFamily(Station& s, const QString& holderName = QStringLiteral("ПЕТЪР ИВАНОВ"), int born = 1980) {
        // sbShowHide opens the member editor before the two members are added. With the default
        // born of 1980, the holder gets the number for 1980-04-05 and the wife the number for
        // 1982-06-07.
        s.click("sbShowHide");
        s.member(0, holderName, egnFor(born, 4, 5));
        s.click("Add");
        s.member(2, QStringLiteral("ЕЛЕНА ИВАНОВА"), egnFor(born + 2, 6, 7));
        s.click("Add");
        s.type("ebAdress", QStringLiteral("гр. Варна, ул. Морска 5"));
    }

public:
    // Before the application starts: the workstations' screen, 1366×768
    // less a panel of 28 pixels, with no frames drawn around the windows.
    static void initMain() {
        // Only the offscreen platform is reconfigured. On any other platform the real screen is
        // left alone, and the exact-geometry check in the screen test does not hold.
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
            return;
        // Writes a platform config with one 1366×740 screen at 96 DPI and window frame margins
        // off, then points QT_QPA_PLATFORM at it. This must happen before QApplication exists,
        // which is why it lives in initMain and not in initTestCase.
        const QString config = test::testDir() + QStringLiteral("/screen.json");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(R"({"windowFrameMargins": false, "screens": [{"name": "desk", "x": 0, "y": 0,
                "width": 1366, "height": 740, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
            qFatal("cannot write %s", qPrintable(config));
        // The file is closed before the platform reads it when the application starts.
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }

private slots:
    // As the program runs: Bulgarian numbers.
    void initTestCase() {
        // The Bulgarian locale makes decimals use a comma. The loading test expects INCOME 12345.5
        // to show as "12345,50" and a new card's income typed as "15000,75" to store as 15000.75.
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        // USERPROFILE is pointed at the temporary profile directory so the print output lands
        // inside it.
        qputenv("USERPROFILE", profile.path().toUtf8());
        // The handler only records the path and returns a default OpenResult. It stays installed
        // until cleanupTestCase removes it.
        setOpenHandler([this](const QString& path) {
            printed << path;
            return OpenResult{};
        });
    }
    void cleanupTestCase() { setOpenHandler({}); }

    // Each test gets its own fresh register, a clock at 10:00 on kToday, an empty message script
    // and an empty print record. The seed is committed before the Station connects.
    void init() {
        db = test::freshRegister(QStringLiteral("viewkart"));
        clock = std::make_unique<FixedClock>(naive(kToday, QTime(10, 0)));
        script = std::make_unique<test::MessageScript>();
        printed.clear();
        {
            // Seeds through a separate attachment and commits. The Station's list only sees these
            // rows because Station::open reopens it after a commit.
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // Card 10 has every optional column filled. HARD_LIFE -1 and ALONE_PARENT 2 are
            // expected to load as ticked boxes. GRUPA 2 with GROUP1 3 follows the pattern the save
            // tests show, where a saved GROUP1 is GRUPA + 1.
            cardA = addCard(tx, 10,
                            {{QStringLiteral("REGDATE"), QDate(2005, 3, 4)},
                             {QStringLiteral("ADRESS"), QStringLiteral("гр. София, ул. Шипка 3")},
                             {QStringLiteral("ADRESS_DATE"), QDate(2001, 2, 3)},
                             {QStringLiteral("L_DATA"), 2},
                             {QStringLiteral("L_CONDITIONS"), QStringLiteral("две стаи")},
                             {QStringLiteral("L_REASON"), 1},
                             {QStringLiteral("GROUP1"), 3},
                             {QStringLiteral("GRUPA"), 2},
                             {QStringLiteral("GRUPA_DATE"), QDate(2006, 7, 8)},
                             {QStringLiteral("ASSETS"), QStringLiteral("лека кола")},
                             {QStringLiteral("DEALS"), QStringLiteral("няма")},
                             {QStringLiteral("INCOME"), 12345.5},
                             {QStringLiteral("CHECK_DATE"), QDate(2007, 1, 2)},
                             {QStringLiteral("CHECK_NAME"), QStringLiteral("инсп. Петров")},
                             {QStringLiteral("GOT_HOUSE"), QStringLiteral("очаква")},
                             {QStringLiteral("STATUS"), 1},
                             {QStringLiteral("KART"), 3},
                             {QStringLiteral("HARD_LIFE"), -1},
                             {QStringLiteral("NOTES"), QStringLiteral("бележка по картона")},
                             {QStringLiteral("SYS_NOTES"), QStringLiteral("***(Мария/03.03.2006 14:05:00)-> Промяна на "
                                                                          "състояние от регистриран на вписан в "
                                                                          "картотеката\r\n")},
                             {QStringLiteral("DOC_IDTXT"), QStringLiteral("В-17")},
                             {QStringLiteral("LASTDEK_ID"), QStringLiteral("Д-5")},
                             {QStringLiteral("LASTDEK_DATE"), QDate(2023, 1, 15)},
                             {QStringLiteral("PROT_ID"), 44},
                             {QStringLiteral("PROT_DATE"), QDate(2005, 4, 5)},
                             {QStringLiteral("YEARS_NO_DECLR"), 2},
                             {QStringLiteral("ALONE_PARENT"), 2}});
            // Stored child first, then the holder and the wife.
            childA = addPerson(tx, cardA, 3, QStringLiteral("ИВА ПЕТРОВА"), kChildA);
            // SOCGRUPA 1 is expected to show as "Безработен". The child, stored first and without
            // SOCGRUPA, shows the first social group's text.
            holderA = addPerson(tx, cardA, 0, QStringLiteral("ИВАН ПЕТРОВ"), kHolderA,
                                {{QStringLiteral("SOCGRUPA"), 1}, {QStringLiteral("NOTES"), QStringLiteral("безработен")}});
            // INV_DATE is stored as text in dd.MM.yyyy form. The grid shows it unchanged, and the
            // points step refuses a value that is not such a date.
            wifeA = addPerson(tx, cardA, 2, QStringLiteral("МАРИЯ ПЕТРОВА"), kWifeA,
                              {{QStringLiteral("SOCGRUPA"), 3},
                               {QStringLiteral("INV_PROC"), 70},
                               {QStringLiteral("INV_DATE"), QStringLiteral("01.02.2030")},
                               {QStringLiteral("TELK_NUM"), QStringLiteral("ТЕЛК-5")}});
            // Card 20 has no optional columns, so the test on null loading navigates to it.
            cardB = addCard(tx, 20, {});
            addPerson(tx, cardB, 0, QStringLiteral("ГЕОРГИ ГЕОРГИЕВ"), kHolderB);
            // Card 30 is STATUS 3 and card 40 is STATUS 2. Their holders' numbers decide the
            // duplicate check in the member editor test. Card 40, the highest number, makes a new
            // registration propose 41.
            addPerson(tx, addCard(tx, 30, {{QStringLiteral("STATUS"), 3}}), 0, QStringLiteral("СТОЯН СТОЯНОВ"),
                      kClosedHolder);
            addPerson(tx, addCard(tx, 40, {{QStringLiteral("STATUS"), 2}}), 0, QStringLiteral("ЖИВКО ЖИВКОВ"), kLiveHolder);
            tx.commit();
        }
        // The Station is created after the seed is committed, so its first list open sees the four
        // cards.
        st = std::make_unique<Station>(db);
    }

    void cleanup() {
        // The window is hidden before the Station is destroyed. The objects are then released in
        // the reverse order of their creation in init.
        if (st)
            st->window.hide();
        st.reset();
        script.reset();
        clock.reset();
    }

    // ------------------------------------------------------------ loading

    void loadsAStoredCardWithEveryField() {
        // Opens card 10, editable. MinAddressYears of 5 is the threshold behind the short-address
        // warning in theChecksOfASave.
        st->open(CardMode::Show, true, 10);
        auto& w = st->window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Разглеждане/промяна на рег.картон"));
        QCOMPARE(st->c<QTabWidget>("PageControl1")->currentIndex(), 0);
        QCOMPARE(w.CardId, cardA);
        QCOMPARE(w.MinAddressYears, 5);
        QVERIFY(!w.Modified);
        QVERIFY(st->c<QPushButton>("OK")->isEnabled());
        QVERIFY(st->c<QWidget>("DBNavigator1")->isVisible() && st->c<QPushButton>("Load")->isVisible());
        QVERIFY(!st->c<QGroupBox>("gbFamilyMember")->isVisible() && !st->c<QComboBox>("cbsubGroup")->isVisible());
        // The group list has ten entries. cbGroup indexes are what the save writes as GRUPA.
        QCOMPARE(st->c<QComboBox>("cbGroup")->count(), 10);
        QCOMPARE(st->c<QComboBox>("cbSocGrupa")->itemText(3), QStringLiteral("Лице с увреждане"));

        // Expected text per line edit. "12345,50" comes from INCOME 12345.5 shown with two
        // decimals and the Bulgarian comma.
        const std::pair<const char*, QString> texts[] = {
            {"ebRegNum", QStringLiteral("10")},           {"ebAdress", QStringLiteral("гр. София, ул. Шипка 3")},
            {"doctxt", QStringLiteral("В-17")},           {"pr", QStringLiteral("44")},
            {"dek_id", QStringLiteral("Д-5")},            {"edYearsNoDeclr", QStringLiteral("2")},
            {"ebIncome", QStringLiteral("12345,50")},     {"ebLCond", QStringLiteral("две стаи")},
            {"ebDeals", QStringLiteral("няма")},          {"ebAssets", QStringLiteral("лека кола")},
            {"ebGot", QStringLiteral("очаква")},          {"ebCheck", QStringLiteral("инсп. Петров")},
            {"FamilyCount", QStringLiteral("3")},         {"FamilyKids", QStringLiteral("1")},
        };
        for (const auto& [name, text] : texts)
            QVERIFY2(st->c<QLineEdit>(name)->text() == text, name);
        const std::pair<const char*, QDate> dates[] = {
            {"AddDate", QDate(2005, 3, 4)},  {"dtAdress", QDate(2001, 2, 3)},  {"dtGrupaDate", QDate(2006, 7, 8)},
            {"dtCheck", QDate(2007, 1, 2)},  {"dek_dat", QDate(2023, 1, 15)},  {"protDate", QDate(2005, 4, 5)},
        };
        for (const auto& [name, date] : dates)
            QVERIFY2(st->c<QDateEdit>(name)->date() == date, name);
        // Combo indexes equal the stored codes: GRUPA 2, L_DATA 2, L_REASON 1, KART 3 and STATUS
        // 1.
        const std::pair<const char*, int> combos[] = {
            {"cbGroup", 2}, {"cbLData", 2}, {"cbLReason", 1}, {"cbKart", 3}, {"cbStatus", 1}};
        for (const auto& [name, index] : combos)
            QVERIFY2(st->c<QComboBox>(name)->currentIndex() == index, name);
        QVERIFY(st->c<QCheckBox>("HardLife")->isChecked());
        QVERIFY(st->c<QCheckBox>("CheckBoxAloneParent")->isChecked());
        QCOMPARE(st->c<QPlainTextEdit>("mNotes")->toPlainText(), QStringLiteral("бележка по картона"));
        QVERIFY(st->c<QPlainTextEdit>("mSYSNotes")->toPlainText().startsWith(QStringLiteral("***(Мария/03.03.2006")));

        // Members by type; a null social group shows the first one.
        auto* grid = st->c<QTableWidget>("FamilyList");
        // Three rows, ordered by member type rather than by storage: the child, stored first,
        // shows last, after the holder (type 0) and the wife (type 2).
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->horizontalHeaderItem(6)->text(), QStringLiteral("Валидно до (дата)"));
        // Widths keep their proportions and a personal number fits its column.
        QVERIFY(grid->columnWidth(1) >= 211 && qAbs(grid->columnWidth(1) * 53 - grid->columnWidth(0) * 211) < 211);
        QVERIFY(grid->columnWidth(2) >= grid->fontMetrics().horizontalAdvance(kHolderA));
        // Columns are type, name, number, social group, notes, percentage, valid-to date and
        // decision number. The holder and the child show nothing in the three disability columns.
        const QStringList expected[] = {
            {QStringLiteral("Титуляр"), QStringLiteral("ИВАН ПЕТРОВ"), kHolderA, QStringLiteral("Безработен"),
             QStringLiteral("безработен"), {}, {}, {}},
            {QStringLiteral("Съпруга"), QStringLiteral("МАРИЯ ПЕТРОВА"), kWifeA, QStringLiteral("Лице с увреждане"), {},
             QStringLiteral("70"), QStringLiteral("01.02.2030"), QStringLiteral("ТЕЛК-5")},
            {QStringLiteral("Дете"), QStringLiteral("ИВА ПЕТРОВА"), kChildA, QStringLiteral("Работещ"), {}, {}, {}, {}},
        };
        for (int r = 1; r <= 3; ++r)
            for (int col = 0; col < 8; ++col)
                QCOMPARE(st->cell(r, col), expected[r - 1][col]);
        QVERIFY(st->c<QPushButton>("Modify")->isEnabled() && st->c<QPushButton>("Delete")->isEnabled());

        // The snapshot holds the loaded values, the same ones seeded in init.
        const CardSnapshot& s = w.snapshot();
        QCOMPARE(s.dekId, QStringLiteral("Д-5"));
        QCOMPARE(s.group, 2);
        QCOMPARE(s.status, 1);
        QVERIFY(s.aloneParent);
        // A text longer than its column stays whole in the field: the checks
        // name it, nothing cuts it unseen.
        for (const char* name : {"ebAdress", "dek_id", "PersonNotes", "PersonEGN", "pr", "ebRegNum"}) {
            auto* e = st->c<QLineEdit>(name);
            const QString before = e->text();
            e->setText(QString(201, QLatin1Char('7')));
            QVERIFY2(e->text().size() == 201, name);
            e->setText(before);
        }
    }

    void theWindowTakesTheProgramsFontAndFitsTheScreen() {
        // No font of its own: the controls follow the font the program runs with.
        QVERIFY(!st->window.testAttribute(Qt::WA_SetFont));
        // With WA_SetFont unset, the window inherits the application font. This is what lets
        // AppFont change the font for the layout tests below.
        QCOMPARE(st->window.font(), QApplication::font());
        // Both pages fit a 1366×768 screen beside a title bar and a task bar.
        st->open(CardMode::Show, true, 10);
        auto* pages = st->c<QTabWidget>("PageControl1");
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            const QSize need = st->window.minimumSizeHint();
            // Page size must leave 80 pixels for a title bar and a task bar: at most 1366 wide and
            // 688 high. Each page is measured separately because the tab widget's size hint
            // depends on the current page.
            QVERIFY2(need.width() <= 1366 && need.height() <= 768 - 80,
                     qPrintable(QStringLiteral("page %1: %2×%3").arg(page).arg(need.width()).arg(need.height())));
        }
    }

    void theWindowStaysOnTheScreenInEveryState() {
        // The screen is 1366×768 less a panel (see main); the title bar the
        // offscreen platform does not draw takes kTitleBar more.
        const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
        // The rectangle configured in initMain: 768 minus a 28-pixel panel, so 740 high.
        QCOMPARE(desk, QRect(0, 0, 1366, 740));
        {
            // A family of a dozen, whose list alone is taller than the screen allows.
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // Card 50 has one holder and eleven children, twelve members in all, so its member
            // list alone needs more height than the screen offers.
            const int big = addCard(tx, 50, {});
            addPerson(tx, big, 0, QStringLiteral("ГОЛЯМО СЕМЕЙСТВО"), egnFor(1970, 1, 1));
            for (int i = 1; i < 12; ++i)
                addPerson(tx, big, 3, QStringLiteral("ДЕТЕ %1").arg(i), egnFor(2005 + i, i, 10));
            tx.commit();
        }
        auto& w = st->window;
        auto problem = [&] {
            // When frame and geometry are the same, no frame was drawn and kTitleBar is added. For
            // example, a 720-high window plus 30 exceeds 740 and is reported. An empty string
            // means the window and its three buttons are all in place.
            const QRect frame = w.frameGeometry();
            const int title = frame == w.geometry() ? kTitleBar : 0;
            if (!desk.contains(frame) || frame.height() + title > desk.height())
                return QStringLiteral("the window %1,%2 %3×%4 leaves the screen")
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(frame.width())
                    .arg(frame.height());
            // Print, save and exit must be visible and lie wholly inside the window, in window
            // coordinates.
            for (const char* name : {"ButtonPrint", "OK", "Cancel"}) {
                const auto* b = st->c<QPushButton>(name);
                if (!b->isVisible() || !w.rect().contains(QRect(b->mapTo(&w, QPoint()), b->size())))
                    return QStringLiteral("%1 is out of sight").arg(QString::fromLatin1(name));
            }
            return QString();
        };
        auto* pages = st->c<QTabWidget>("PageControl1");
        // The application's own font plus two larger named fonts. Each is set through AppFont for
        // one pass over both cards.
        const QFont fonts[] = {QApplication::font(), QFont(QStringLiteral("DejaVu Sans"), 11),
                               QFont(QStringLiteral("Liberation Sans"), 10)};
        for (const QFont& font : fonts) {
            const AppFont inUse(font);
            for (int regNum : {10, 50}) {
                st->open(CardMode::Show, true, regNum);
                // The size the window opened with. After the member editor is closed, and after
                // reopening, the window must return to exactly this size.
                const QSize opened = w.size();
                const QString where =
                    QStringLiteral("%1 %2pt, card %3, ").arg(font.family()).arg(font.pointSize()).arg(regNum);
                for (int page : {0, 1}) {
                    pages->setCurrentIndex(page);
                    QVERIFY2(problem().isEmpty(), qPrintable(where + QStringLiteral("opened: ") + problem()));
                    st->click("sbShowHide");
                    QVERIFY2(problem().isEmpty(), qPrintable(where + QStringLiteral("member editor: ") + problem()));
                    // Picking row 2 and setting social group 3 shows the disability panel, which
                    // is the tallest state the editor reaches.
                    w.FamilyListSelectCell(2);
                    st->c<QComboBox>("cbSocGrupa")->setCurrentIndex(3);
                    QVERIFY(!st->c<QGroupBox>("gbInvalid")->isHidden());
                    QVERIFY2(problem().isEmpty(), qPrintable(where + QStringLiteral("disability panel: ") + problem()));
                    st->click("sbShowHide");
                    QCOMPARE(w.size(), opened); // back as it opened
                }
                // Grown low on the screen: moved up, not off it.
                pages->setCurrentIndex(0);
                // Places the window's bottom edge on the screen's bottom edge before the editor
                // grows it. problem() then requires the window to stay within the screen.
                w.move(w.x(), desk.bottom() - w.height());
                st->click("sbShowHide");
                QVERIFY2(problem().isEmpty(), qPrintable(where + QStringLiteral("grown low: ") + problem()));
                // Opened again, at the size it opens with.
                w.hide();
                st->open(CardMode::Show, true, regNum);
                QCOMPARE(w.size(), opened);
                w.hide();
            }
        }
    }

    void titlesEntriesAndValuesAreShownWhole() {
        const QFont fonts[] = {QApplication::font(), QFont(QStringLiteral("DejaVu Sans"), 11),
                               QFont(QStringLiteral("Liberation Sans"), 10)};
        for (const QFont& font : fonts) {
            const AppFont inUse(font);
            st->open(CardMode::Show, true, 10);
            st->click("sbShowHide");
            const QString where = QStringLiteral("%1 %2pt: ").arg(font.family()).arg(font.pointSize());
            QVERIFY2(st->window.frameGeometry().width() <= 1366, qPrintable(where));

            // Each title and each cell of the member list within its column.
            auto* grid = st->c<QTableWidget>("FamilyList");
            auto* header = grid->horizontalHeader();
            // Header titles are measured in bold, the widest form a title takes, so a title fits
            // even when its column is highlighted.
            QFont bold = header->font(); // the titles of a selected row's columns are bold
            bold.setBold(true);
            // Header margin on both sides of a title.
            const int titleMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            // Focus-frame margin plus one pixel on each side of a cell.
            const int cellMargin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
            // Each title, and each cell text in every row, must fit its column's width plus the
            // margins.
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QString title = grid->horizontalHeaderItem(c)->text();
                const int need = QFontMetrics(bold).horizontalAdvance(title) + titleMargin;
                QVERIFY2(header->sectionSize(c) >= need,
                         qPrintable(where +
                                    QStringLiteral("„%1“ %2 < %3").arg(title).arg(header->sectionSize(c)).arg(need)));
                for (int r = 0; r < grid->rowCount(); ++r) {
                    const QString text = grid->item(r, c)->text();
                    QVERIFY2(grid->columnWidth(c) >= grid->fontMetrics().horizontalAdvance(text) + cellMargin,
                             qPrintable(where + text));
                }
            }
            // Each drop-down list as wide as its longest entry.
            for (const char* name :
                 {"cbGroup", "cbStatus", "cbSocGrupa", "PersonType", "cbLData", "cbLReason", "cbKart"}) {
                auto* box = st->c<QComboBox>(name);
                // The edit-field rectangle the style gives for the combo's current size. It is the
                // space the selected entry's text actually gets.
                QStyleOptionComboBox opt;
                opt.initFrom(box);
                const QRect field =
                    box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
                QString longest;
                for (int i = 0; i < box->count(); ++i)
                    if (box->fontMetrics().horizontalAdvance(box->itemText(i)) >
                        box->fontMetrics().horizontalAdvance(longest))
                        longest = box->itemText(i);
                // The widest entry plus 2 pixels must fit the field. count() > 0 also fails an
                // empty list, which would otherwise pass with an empty "longest".
                QVERIFY2(box->count() > 0 && field.width() >= box->fontMetrics().horizontalAdvance(longest) + 2,
                         qPrintable(where + QString::fromLatin1(name) + QStringLiteral(": „%1“").arg(longest)));
            }
            st->window.hide();
        }
    }

    void nullsLoadAsTheirDefaults() {
        st->open(CardMode::Show, true, 10);
        // Card 20 has null optional columns. The null address date shows today, while the group
        // date keeps the 2006-07-08 left from card 10, so that field is not reset when its column
        // is null.
        st->click("nbNext"); // to card 20, whose optional columns are all null
        auto& w = st->window;
        QCOMPARE(w.CardId, cardB);
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("20"));
        QCOMPARE(st->c<QDateEdit>("dtAdress")->date(), kToday);
        QCOMPARE(st->c<QDateEdit>("dtGrupaDate")->date(), QDate(2006, 7, 8)); // left as it was
        for (const char* d : {"dtCheck", "dek_dat", "protDate"})
            QVERIFY2(st->c<QDateEdit>(d)->date() == kZero, d);
        // A null INCOME shows "0,00", with two decimals and the locale comma, where a new card
        // shows a bare "0".
        QCOMPARE(st->c<QLineEdit>("ebIncome")->text(), QStringLiteral("0,00"));
        for (const char* e : {"pr", "dek_id", "edYearsNoDeclr", "doctxt", "ebLCond", "ebGot"})
            QVERIFY2(st->c<QLineEdit>(e)->text().isEmpty(), e);
        for (const char* cb : {"cbLData", "cbLReason", "cbKart"})
            QVERIFY2(st->c<QComboBox>(cb)->currentIndex() == 0, cb);
        QVERIFY(!st->c<QCheckBox>("CheckBoxAloneParent")->isChecked() && !st->c<QCheckBox>("HardLife")->isChecked());
        // Card 20 has one member, its holder, and no children.
        QCOMPARE(st->c<QLineEdit>("FamilyCount")->text(), QStringLiteral("1"));
        QCOMPARE(st->c<QLineEdit>("FamilyKids")->text(), QStringLiteral("0"));
        QVERIFY(!w.Modified);
    }

    void aNewCardGetsItsDefaultsAndTheNextNumber() {
        // Opened read-only first, so the registration below also shows that the save button is
        // re-enabled when the same window is reused in an editable mode.
        st->open(CardMode::Show, false, 10); // read-only first: "Запис" is disabled
        QVERIFY(!st->c<QPushButton>("OK")->isEnabled());
        st->window.hide();
        st->open(CardMode::Register, true);
        auto& w = st->window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Картотекиране на рег. картон"));
        QVERIFY(st->c<QPushButton>("OK")->isEnabled());
        // 41 is the highest stored number, 40, plus one.
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("41"));
        // The grid holds one placeholder row labelled "Титуляр" with no name, yet the list counts
        // as empty and the member count shows 0.
        QVERIFY(w.ListEmpty());
        QCOMPARE(st->c<QTableWidget>("FamilyList")->rowCount(), 1);
        QCOMPARE(st->cell(1, 0), QStringLiteral("Титуляр"));
        QCOMPARE(st->cell(1, 1), QString());
        QCOMPARE(st->c<QLineEdit>("FamilyCount")->text(), QStringLiteral("0"));
        QCOMPARE(st->c<QLineEdit>("FamilyKids")->text(), QStringLiteral("0"));
        QVERIFY(!st->c<QPushButton>("Modify")->isEnabled() && !st->c<QPushButton>("Delete")->isEnabled());
        QCOMPARE(st->c<QDateEdit>("AddDate")->date(), kToday);
        // On a new card, only the registration date and the group date default to today. The other
        // dates show kZero.
        QCOMPARE(st->c<QDateEdit>("dtGrupaDate")->date(), kToday);
        for (const char* d : {"dtAdress", "dtCheck", "protDate", "dek_dat"})
            QVERIFY2(st->c<QDateEdit>(d)->date() == kZero, d);
        for (const char* e : {"ebAdress", "pr", "dek_id", "doctxt", "ebCheck", "ebLCond", "ebDeals", "ebAssets", "ebGot"})
            QVERIFY2(st->c<QLineEdit>(e)->text().isEmpty(), e);
        QVERIFY(st->c<QPlainTextEdit>("mNotes")->toPlainText().isEmpty());
        QVERIFY(st->c<QPlainTextEdit>("mSYSNotes")->toPlainText().isEmpty());
        QCOMPARE(st->c<QLineEdit>("edYearsNoDeclr")->text(), QStringLiteral("0"));
        // A new card's income shows "0", not the "0,00" a loaded null shows.
        QCOMPARE(st->c<QLineEdit>("ebIncome")->text(), QStringLiteral("0"));
        for (const char* cb : {"cbGroup", "cbKart", "cbLReason", "cbLData", "cbStatus", "cbSocGrupa"})
            QVERIFY2(st->c<QComboBox>(cb)->currentIndex() == 0, cb);
        QVERIFY(!st->c<QCheckBox>("HardLife")->isChecked() && !st->c<QCheckBox>("CheckBoxAloneParent")->isChecked());
        QVERIFY(!st->c<QWidget>("DBNavigator1")->isVisible() && !st->c<QPushButton>("Load")->isVisible());
        // Person type 5 is the expected child. The member editor test shows that choosing it fills
        // the number with zeros.
        QCOMPARE(st->c<QComboBox>("PersonType")->itemText(5), QStringLiteral("Дете на път"));
        st->window.hide();

        // An empty register starts at 1, whatever NOM holds.
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // With both tables emptied and the NOM counter at 77, the proposed number is 1. So the
            // proposal comes from the stored cards, not from the counter.
            fb::execute(tx, QStringLiteral("delete from RGS_PERSON"));
            fb::execute(tx, QStringLiteral("delete from RGS_CARD"));
            fb::execute(tx, QStringLiteral("update NOM set COUNTER = 77 where N = 1"));
            tx.commit();
        }
        st->open(CardMode::Register, true);
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("1"));
    }

    void loadFindsATypedNumberOrSaysItIsMissing() {
        st->open(CardMode::Show, true, 10);
        // Typing a number and pressing Load moves to card 30. FirstName stays empty because the
        // member editor was never opened.
        st->c<QLineEdit>("ebRegNum")->setText(QStringLiteral("30"));
        st->click("Load");
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("30"));
        QCOMPARE(st->window.cursor().field(QStringLiteral("REG_NUM")).toInt(), 30);
        QCOMPARE(st->c<QLineEdit>("FirstName")->text(), QString());
        QVERIFY(texts().isEmpty());

        // An unknown number shows an error and puts the last loaded number, 30, back into the box.
        st->c<QLineEdit>("ebRegNum")->setText(QStringLiteral("99"));
        st->click("Load");
        QCOMPARE(texts(), QStringList{QStringLiteral("Не същетсвува запис с този регистрационен номер")});
        QCOMPARE((**script).shown.back().caption, QStringLiteral("Грешка"));
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("30"));

        // A non-numeric entry is reported with the conversion's own message, compared word for
        // word here.
        st->c<QLineEdit>("ebRegNum")->setText(QStringLiteral("3x"));
        st->click("Load");
        QCOMPARE(texts().last(), QStringLiteral("'3x' is not a valid integer value"));

        // Enter in the number box loads the typed card of a shown card...
        st->c<QLineEdit>("ebRegNum")->setText(QStringLiteral("20"));
        // In Show mode, Enter in the number box loads card 20 and the window stays open.
        QTest::keyClick(st->c<QLineEdit>("ebRegNum"), Qt::Key_Return);
        QCOMPARE(st->window.CardId, cardB);
        QVERIFY(st->window.isVisible());
        st->window.hide();
        // ...and "Запис" while registering, as in every other single-line box.
        st->open(CardMode::Register, true);
        // In Register mode, Enter in the number box saves instead. With no family entered, the
        // save stops at its first check.
        const int before = int(texts().size());
        QTest::keyClick(st->c<QLineEdit>("ebRegNum"), Qt::Key_Return);
        QCOMPARE(texts().mid(before), QStringList{QStringLiteral("Моля въведете семейство")});
    }

    void theNavigatorMovesOverTheList() {
        st->open(CardMode::Show, true, 10);
        // The list is ordered by registration number: last is 40, prior is 30, first is card 10.
        // Next is disabled on the last row and Prior on the first.
        st->click("nbLast");
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("40"));
        QVERIFY(!st->c<QToolButton>("nbNext")->isEnabled());
        st->click("nbPrior");
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("30"));
        st->click("nbFirst");
        QCOMPARE(st->window.CardId, cardA);
        QVERIFY(!st->c<QToolButton>("nbPrior")->isEnabled());
        QCOMPARE(st->c<QTableWidget>("FamilyList")->rowCount(), 3);
    }

    void theClosingQuestionOnlyWhenEditableChangedAndShown() {
        // asked is true only in Show mode with editing allowed and a change made. Registering, or
        // a read-only card, closes without the question.
        struct Case {
            CardMode mode;
            bool canEdit;
            bool change;
            bool asked;
        } cases[] = {{CardMode::Show, true, false, false},
                     {CardMode::Show, true, true, true},
                     {CardMode::Show, false, true, false},
                     {CardMode::Register, true, true, false}};
        for (const Case& c : cases) {
            (**script).shown.clear();
            st->open(c.mode, c.canEdit, 10);
            if (c.change)
                st->type("ebGot", QStringLiteral("нова информация"));
            QCOMPARE(st->window.Modified, c.change);
            // With no scripted answer, No is taken, so card 10's GOT_HOUSE is checked afterwards
            // to still be the seeded value.
            st->click("Cancel"); // No is the default answer
            QVERIFY(!st->window.isVisible());
            QCOMPARE(texts(), c.asked ? QStringList{TViewKart::kCloseQuestion} : QStringList{});
            if (c.asked)
                QCOMPARE((**script).shown[0].caption, QStringLiteral("Потвърждение"));
        }
        QCOMPARE(Reader(db).scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where REG_NUM = 10")).toString(),
                 QStringLiteral("очаква"));

        // Yes saves; a change marker of each kind counts.
        st->open(CardMode::Show, true, 10);
        // A date change alone sets Modified. Answering Yes on close saves it, and CHECK_DATE is
        // read back.
        st->c<QDateEdit>("dtCheck")->setDate(QDate(2024, 1, 2));
        QVERIFY(st->window.Modified);
        (**script).answer(MsgButton::Yes);
        st->window.close();
        QVERIFY(!st->window.isVisible());
        QCOMPARE(Reader(db).scalar(QStringLiteral("select CHECK_DATE from RGS_CARD where REG_NUM = 10")).toDateTime().date(),
                 QDate(2024, 1, 2));

        // Changing the registration date or number is no change.
        st->open(CardMode::Show, true, 10);
        // Changing the registration date does not set Modified, while one typed character in the
        // notes does.
        st->c<QDateEdit>("AddDate")->setDate(QDate(2001, 1, 1));
        QVERIFY(!st->window.Modified);
        st->c<QPlainTextEdit>("mNotes")->insertPlainText(QStringLiteral("x"));
        QVERIFY(st->window.Modified);
    }

    void aCardThatCannotBeSavedTakesNoTyping() {
        auto& w = st->window;
        // Fields that must refuse typing when the card cannot be saved. They include the member
        // editor's fields and the disability panel's fields.
        const char* const fields[] = {"doctxt",    "ebAdress",    "ebGot",    "ebCheck", "dek_id", "edYearsNoDeclr",
                                      "ebIncome",  "ebDeals",     "ebAssets", "ebLCond", "pr",     "FirstName",
                                      "PersonEGN", "PersonNotes", "proc_inv", "re6_telk"};
        const char* const dates[] = {"AddDate", "dtGrupaDate", "dtCheck", "dek_dat", "dtAdress", "protDate", "val_do"};
        const char* const choices[] = {"cbGroup",    "cbStatus",   "cbLData",  "cbLReason",           "cbKart",
                                       "PersonType", "cbSocGrupa", "HardLife", "CheckBoxAloneParent", "pojiz"};
        // Buttons that would change data: save, add, modify, delete, exchange, fill from a number,
        // and the register check.
        const char* const changers[] = {"OK", "Add", "Modify", "Delete", "Button1", "ButtonFillPrs", "bLBD"};
        // Read-only, editable, read-only again: the window is reused.
        for (bool canEdit : {false, true, false}) {
            const QString how = canEdit ? QStringLiteral("editable: ") : QStringLiteral("read-only: ");
            st->open(CardMode::Show, canEdit, 10);
            // Real key events need an exposed and active window, so the test waits for both before
            // typing.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            // The member editor opens to show a member, the disability panel with it.
            st->click("sbShowHide");
            w.FamilyListSelectCell(2);
            QVERIFY(st->c<QGroupBox>("gbInvalid")->isVisible());

            for (const char* name : fields) {
                auto* e = st->c<QLineEdit>(name);
                const QString before = e->text();
                e->selectAll();
                // Selects all and types "7". The text changes only when the card is editable.
                QTest::keyClicks(e, QStringLiteral("7"));
                QVERIFY2((e->text() != before) == canEdit, qPrintable(how + QString::fromLatin1(name)));
            }
            auto* notes = st->c<QPlainTextEdit>("mNotes");
            QTest::keyClicks(notes, QStringLiteral("7"));
            QCOMPARE(notes->toPlainText() != QStringLiteral("бележка по картона"), canEdit);
            for (const char* name : dates) {
                auto* d = st->c<QDateEdit>(name);
                const QDate before = d->date();
                d->setFocus(Qt::TabFocusReason);
                // Types a whole date and then presses Up. Focus moves away afterwards so the typed
                // value is committed before it is compared.
                QTest::keyClicks(d, QStringLiteral("01.01.2001"));
                QTest::keyClick(d, Qt::Key_Up);
                st->c<QLineEdit>("ebRegNum")->setFocus(Qt::TabFocusReason);
                QVERIFY2((d->date() != before) == canEdit, qPrintable(how + QString::fromLatin1(name)));
            }
            for (const char* name : choices)
                QVERIFY2(st->c<QWidget>(name)->isEnabled() == canEdit, qPrintable(how + QString::fromLatin1(name)));
            for (const char* name : changers)
                QVERIFY2(st->c<QPushButton>(name)->isEnabled() == canEdit, qPrintable(how + QString::fromLatin1(name)));
            QCOMPARE(w.Modified, canEdit);

            // Looking and moving work either way; nothing is saved.
            (**script).shown.clear();
            // When editable, the typing above set Modified, so moving to card 20 asks first. The
            // default No drops the changes.
            st->click("nbNext"); // editable and changed: asked, No drops the changes
            QCOMPARE(w.CardId, cardB);
            QCOMPARE(texts(), canEdit ? QStringList{TViewKart::kCloseQuestion} : QStringList{});
            st->c<QLineEdit>("ebRegNum")->setText(QStringLiteral("10"));
            st->click("Load");
            QCOMPARE(w.CardId, cardA);
            // Printing and switching tabs work in read-only mode too. The closing check then
            // confirms that nothing reached card 10.
            const qsizetype before = printed.size();
            st->click("ButtonPrint");
            QCOMPARE(printed.size(), before + 1);
            auto* pages = st->c<QTabWidget>("PageControl1");
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
            QCOMPARE(pages->currentIndex(), 1);
            st->click("Cancel");
            QVERIFY(!w.isVisible());
            QCOMPARE(Reader(db).scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where REG_NUM = 10")).toString(),
                     QStringLiteral("очаква"));
        }
    }

    void registerCheckSaysWhenItIsMissing() {
        auto& w = st->window;
        st->open(CardMode::Show, true, 10);
        st->click("sbShowHide");
        // With no registerCheck installed, bLBD only shows an information message.
        st->click("bLBD");
        QCOMPARE(texts(), QStringList{QStringLiteral("Командата не е достъпна в тази версия.")});
        QVERIFY((**script).shown[0].icon == MsgIcon::Information);
        // Installed, it runs.
        int checked = 0;
        // Once a callback is installed, bLBD calls it once and shows no message.
        w.registerCheck = [&] { ++checked; };
        (**script).shown.clear();
        st->click("bLBD");
        QCOMPARE(checked, 1);
        QCOMPARE(texts(), QStringList{});
    }

    void enterPressesTheFocusedButton() {
        auto& w = st->window;
        // Every push button is autoDefault, which is what lets Enter press the focused button.
        for (const QPushButton* b : w.findChildren<QPushButton*>())
            QVERIFY2(b->autoDefault(), qPrintable(b->objectName()));
        auto enterOn = [&](QWidget* target) {
            target->setFocus(Qt::TabFocusReason);
            // Enter goes to whichever widget actually holds focus after setFocus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        auto gotHouse = [&] {
            return Reader(db).scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where REG_NUM = 10")).toString();
        };
        st->open(CardMode::Show, true, 10);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        st->type("ebGot", QStringLiteral("записано с Enter"));

        // On a button: that button.
        enterOn(st->c<QPushButton>("ButtonPrint"));
        QCOMPARE(printed.size(), 1);
        enterOn(st->c<QPushButton>("sbShowHide"));
        QVERIFY(st->c<QGroupBox>("gbFamilyMember")->isVisible());
        QCOMPARE(texts(), QStringList{});
        QCOMPARE(gotHouse(), QStringLiteral("очаква"));
        // In a text field: "Запис".
        enterOn(st->c<QLineEdit>("ebGot"));
        QCOMPARE(texts(), QStringList{QStringLiteral("Данните са актуализирани успешно!")});
        QCOMPARE(gotHouse(), QStringLiteral("записано с Enter"));
        // On "Изход": the window closes; No to the question keeps the card as stored.
        (**script).shown.clear();
        st->type("ebGot", QStringLiteral("не се записва"));
        // Enter on "Изход" closes the window. The default No to the question keeps the value saved
        // by the Enter save above.
        enterOn(st->c<QPushButton>("Cancel"));
        QVERIFY(!w.isVisible());
        QCOMPARE(texts(), QStringList{TViewKart::kCloseQuestion});
        QCOMPARE(gotHouse(), QStringLiteral("записано с Enter"));
    }

    void loadAndTheNavigatorAskBeforeDroppingChanges() {
        st->open(CardMode::Show, true, 10);
        st->type("ebGot", QStringLiteral("изгубено"));
        // Moving to the next card asks first. The default No drops the edit and card 20 is loaded.
        st->click("nbNext"); // No: the changes are dropped after the question
        QCOMPARE(texts(), QStringList{TViewKart::kCloseQuestion});
        QCOMPARE(st->window.CardId, cardB);

        st->type("ebGot", QStringLiteral("запазено"));
        st->c<QLineEdit>("ebRegNum")->setText(QStringLiteral("10"));
        (**script).answer(MsgButton::Yes);
        st->click("Load");
        QCOMPARE(st->window.CardId, cardA);
        Reader r(db);
        QCOMPARE(r.scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where REG_NUM = 20")).toString(),
                 QStringLiteral("запазено"));
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_CARD where REG_NUM = 10")).toInt(), 1);
        QVERIFY(r.scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where REG_NUM = 10")).toString() != QStringLiteral("изгубено"));
    }

    // ------------------------------------------------------------ members

    void theMemberEditor() {
        st->open(CardMode::Register, true);
        auto& w = st->window;
        st->click("sbShowHide");
        QVERIFY(st->c<QGroupBox>("gbFamilyMember")->isVisible());

        // The first member fills the placeholder and must be the holder.
        st->member(3, QStringLiteral("ИВАН"), egnFor(1980, 1, 1));
        st->click("Add");
        QCOMPARE(texts(), QStringList{QStringLiteral("Моля въведете валиден тип за член на домакинство")});
        QCOMPARE((**script).shown.back().caption, QStringLiteral("Грешка при промяна данни за лице"));
        QVERIFY(w.ListEmpty());
        st->member(0, QStringLiteral("ИВАН"), egnFor(1980, 1, 1));
        st->click("Add");
        QVERIFY(!w.ListEmpty());
        QCOMPARE(st->c<QTableWidget>("FamilyList")->rowCount(), 1);
        QCOMPARE(st->cell(1, 1), QStringLiteral("ИВАН"));
        // After an Add, the editor keeps the values it had. Delete stays disabled while the holder
        // is the only member.
        QCOMPARE(st->c<QLineEdit>("FirstName")->text(), QStringLiteral("ИВАН")); // the editor keeps its values
        QVERIFY(st->c<QPushButton>("Modify")->isEnabled() && !st->c<QPushButton>("Delete")->isEnabled());
        QVERIFY(w.Modified);

        // Adding: a second holder, a number of a live card, then a wife.
        st->member(0, QStringLiteral("ДРУГ"), egnFor(1981, 1, 1));
        st->click("Add");
        QCOMPARE(texts().last(), QStringLiteral("Моля въведете валиден тип"));
        QCOMPARE((**script).shown.back().caption, QStringLiteral("Грешка при добавяне"));
        // kLiveHolder belongs to card 40, whose STATUS is 2, so the number is refused as a
        // duplicate. kClosedHolder's card has STATUS 3 and is accepted.
        st->member(2, QStringLiteral("ЖИВКА"), kLiveHolder);
        st->click("Add");
        QCOMPARE(texts().last(), QStringLiteral("Дублиращо ЕГН"));
        st->member(2, QStringLiteral("СТОЯНКА"), kClosedHolder); // on a closed card: no duplicate
        st->click("Add");
        QCOMPARE(st->c<QTableWidget>("FamilyList")->rowCount(), 2);
        QVERIFY(w.RowJustAdded);
        // After an Add of a non-first member, the editor is cleared and the type box has no
        // selection.
        QVERIFY(st->c<QLineEdit>("FirstName")->text().isEmpty() && st->c<QComboBox>("PersonType")->currentIndex() == -1);
        QVERIFY(st->c<QPushButton>("Delete")->isEnabled());

        // The first pick after adding leaves the editor as it is.
        w.FamilyListSelectCell(1);
        QVERIFY(st->c<QLineEdit>("FirstName")->text().isEmpty());
        w.FamilyListSelectCell(1);
        QCOMPARE(st->c<QLineEdit>("FirstName")->text(), QStringLiteral("ИВАН"));

        // An expected child gets the placeholder number and counts as a child.
        st->member(-1, QStringLiteral("БЕБЕ"), QString());
        // Choosing type 5 fills the number with ten zeros. The expected child counts as a child,
        // so kids go from 0 to 1 and members from 2 to 3.
        st->choose("PersonType", 5);
        QCOMPARE(st->c<QLineEdit>("PersonEGN")->text(), QStringLiteral("0000000000"));
        st->click("Add");
        QCOMPARE(st->c<QLineEdit>("FamilyKids")->text(), QStringLiteral("1"));
        QCOMPARE(st->c<QLineEdit>("FamilyCount")->text(), QStringLiteral("3"));

        // The disability panel, its pair check and the lifelong box.
        w.FamilyListSelectCell(2);
        w.FamilyListSelectCell(2);
        QVERIFY(!st->c<QGroupBox>("gbInvalid")->isVisible());
        st->c<QComboBox>("cbSocGrupa")->setCurrentIndex(3);
        QVERIFY(st->c<QGroupBox>("gbInvalid")->isVisible());
        // A 95% disability with no decision number is refused on Modify with a message asking for
        // the decision.
        st->c<QLineEdit>("proc_inv")->setText(QStringLiteral("95"));
        st->click("Modify");
        QCOMPARE(texts().last(), QStringLiteral("Моля въвете решение на ТЕЛК"));
        st->c<QLineEdit>("re6_telk")->setText(QStringLiteral("ТЕЛК-9"));
        // pojiz sets the valid-to date 3000 years after today, 2024-06-10 to 5024-06-10, and
        // disables the date box. Unticking it sets the date back to today.
        st->click("pojiz");
        QCOMPARE(st->c<QDateEdit>("val_do")->date(), QDate(5024, 6, 10));
        QVERIFY(!st->c<QDateEdit>("val_do")->isEnabled());
        st->click("Modify");
        QCOMPARE(st->cell(2, 5), QStringLiteral("95"));
        QCOMPARE(st->cell(2, 6), QStringLiteral("10.06.5024"));
        QCOMPARE(st->cell(2, 3), QStringLiteral("Лице с увреждане"));
        st->click("pojiz"); // off: today again
        QCOMPARE(st->c<QDateEdit>("val_do")->date(), kToday);
        // Picking the row again shows the stored 10.06.5024 as ticked and the date box disabled.
        w.FamilyListSelectCell(2);
        QVERIFY(st->c<QCheckBox>("pojiz")->isChecked() && !st->c<QDateEdit>("val_do")->isEnabled());
        // Moving the panel away resets its values before the change.
        st->c<QComboBox>("cbSocGrupa")->setCurrentIndex(0);
        st->click("Modify");
        QCOMPARE(st->cell(2, 5), QString());
        QCOMPARE(st->cell(2, 6), QStringLiteral("10.06.2024"));

        // The holder stays; the exchange makes the former holder her husband.
        w.FamilyListSelectCell(1);
        // The holder cannot be deleted.
        st->click("Delete");
        QCOMPARE(texts().last(), QStringLiteral("Не е възможно да бъде изтрит титуляра"));
        QCOMPARE((**script).shown.back().caption, QStringLiteral("Грешка при премахването"));
        w.FamilyListSelectCell(2);
        // Exchange with row 2 makes СТОЯНКА, added as type 2, the holder in row 1. ИВАН moves to
        // row 2 as "Съпруг", the male form of her former type.
        st->click("Button1");
        QCOMPARE(st->cell(1, 1), QStringLiteral("СТОЯНКА"));
        QCOMPARE(st->cell(1, 0), QStringLiteral("Титуляр"));
        QCOMPARE(st->cell(2, 1), QStringLiteral("ИВАН"));
        QCOMPARE(st->cell(2, 0), QStringLiteral("Съпруг"));

        // Removing the last rows; with one member left the button is disabled.
        w.FamilyListSelectCell(3);
        st->click("Delete");
        w.FamilyListSelectCell(2);
        st->click("Delete");
        QCOMPARE(st->c<QTableWidget>("FamilyList")->rowCount(), 1);
        QVERIFY(!st->c<QPushButton>("Delete")->isEnabled());
        QCOMPARE(st->c<QLineEdit>("FamilyCount")->text(), QStringLiteral("1"));

        // "?" takes the name of a stored person with the number.
        st->c<QLineEdit>("PersonEGN")->setText(kWifeA);
        // "?" looks up a stored person by number and copies the name. For a number nobody has, the
        // name box keeps its previous text.
        st->click("ButtonFillPrs");
        QCOMPARE(st->c<QLineEdit>("FirstName")->text(), QStringLiteral("МАРИЯ ПЕТРОВА"));
        st->c<QLineEdit>("PersonEGN")->setText(egnFor(1999, 9, 9));
        st->click("ButtonFillPrs");
        QCOMPARE(st->c<QLineEdit>("FirstName")->text(), QStringLiteral("МАРИЯ ПЕТРОВА"));
    }

    void aMembersTextTheRegisterCannotStoreIsRefusedAtOnce() {
        st->open(CardMode::Show, true, 10);
        auto& w = st->window;
        st->click("sbShowHide");
        // Each case puts into one member field a character the register's code page cannot store.
        // The message must name the field by its label and quote the character.
        struct Case {
            const char* field;
            QString text;
            QString message; // naming the field and the character
        } cases[] = {
            {"FirstName", QStringLiteral("ИВА ☺"),
             QStringLiteral("„Име“ съдържа знак, който не може да бъде записан: „☺“")},
            {"PersonEGN", QStringLiteral("780506ő232"),
             QStringLiteral("„ЕГН“ съдържа знак, който не може да бъде записан: „ő“")},
            {"PersonNotes", QStringLiteral("вж. ✓"),
             QStringLiteral("„Бележки“ съдържа знак, който не може да бъде записан: „✓“")},
            {"re6_telk", QStringLiteral("ТЕЛК Ł-5"),
             QStringLiteral("„ТЕЛК“ съдържа знак, който не може да бъде записан: „Ł“")},
        };
        for (const Case& c : cases) {
            // Adding a child, and changing the wife (row 2, with the disability panel).
            for (const char* command : {"Add", "Modify"}) {
                const bool adding = QLatin1String(command) == QLatin1String("Add");
                // Two picks, because the first pick after an Add leaves the editor as it is.
                w.FamilyListSelectCell(2);
                w.FamilyListSelectCell(2);
                if (adding)
                    st->member(3, QStringLiteral("НОВО ДЕТЕ"), egnFor(2015, 1, 1), 3);
                st->c<QLineEdit>(c.field)->setText(c.text);
                (**script).shown.clear();
                st->click(command);
                const QString what = QString::fromLatin1(command) + QLatin1Char(' ') + QString::fromLatin1(c.field);
                QVERIFY2(texts().size() == 1 && texts()[0].contains(c.message),
                         qPrintable(what + QStringLiteral(": ") + texts().join(QLatin1Char('|'))));
                QCOMPARE((**script).shown[0].caption, adding ? QStringLiteral("Грешка при добавяне")
                                                             : QStringLiteral("Грешка при промяна данни за лице"));
                // A refused edit changes nothing: three members, the wife's row as loaded, and
                // Modified still false.
                QVERIFY2(w.members().rowCount() == 3, qPrintable(what));
                QVERIFY2(st->cell(2, 1) == QStringLiteral("МАРИЯ ПЕТРОВА") && st->cell(2, 2) == kWifeA &&
                             st->cell(2, 4).isEmpty() && st->cell(2, 7) == QStringLiteral("ТЕЛК-5"),
                         qPrintable(what));
                QVERIFY2(!w.Modified, qPrintable(what));
            }
        }
        // What Windows-1251 has is taken.
        w.FamilyListSelectCell(2);
        // №, the „“ quotes and € are all in Windows-1251, so this note is accepted and shown.
        st->c<QLineEdit>("PersonNotes")->setText(QStringLiteral("решение № 5, „такса“ 10 €"));
        st->click("Modify");
        QCOMPARE(st->cell(2, 4), QStringLiteral("решение № 5, „такса“ 10 €"));
    }

    void clickingARowPicksIt() {
        st->open(CardMode::Show, true, 10);
        QVERIFY(QTest::qWaitForWindowExposed(&st->window));
        auto* grid = st->c<QTableWidget>("FamilyList");
        // Grid row index 2, the third row, is the child, since members show by type.
        const QPoint p = grid->visualRect(grid->model()->index(2, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
        QCOMPARE(st->c<QLineEdit>("FirstName")->text(), QStringLiteral("ИВА ПЕТРОВА"));
        QCOMPARE(st->c<QComboBox>("PersonType")->currentText(), QStringLiteral("Дете"));
        // A click on a row opens the member editor and fills it, without marking the card changed.
        QVERIFY(st->c<QPushButton>("sbShowHide")->isChecked() && st->c<QGroupBox>("gbFamilyMember")->isVisible());
        QVERIFY(!st->window.Modified);
    }

    // ------------------------------------------------------------ typed dates

    void aDateIsTypedAsItIsWritten() {
        // Register mode gives empty dates to type over. The window must be active for key events
        // to reach the date boxes.
        st->open(CardMode::Register, true);
        st->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&st->window));
        const Qt::FocusReason tab = Qt::TabFocusReason;
        const Qt::FocusReason back = Qt::BacktabFocusReason;
        // Each case sets a start date, enters the box by Tab or Backtab, types the keys, then
        // moves focus away and compares both the date and the shown text.
        struct Case {
            const char* field;
            QDate before;
            Qt::FocusReason into;
            const char* keys;
            QDate after;
        } cases[] = {
            // Over the empty date, with the dots, without them, with short parts.
            {"dtAdress", kZero, tab, "15.06.2024", QDate(2024, 6, 15)},
            {"dtCheck", kZero, tab, "15062024", QDate(2024, 6, 15)},
            {"protDate", kZero, tab, "5.6.2024", QDate(2024, 6, 5)},
            {"dek_dat", kZero, back, "01.01.1900", QDate(1900, 1, 1)},
            {"dtAdress", kZero, tab, "1.11.2023", QDate(2023, 11, 1)},
            // Over a real date: a day the shown month lacks, a leap day over a plain year.
            {"dtGrupaDate", QDate(2023, 2, 15), tab, "31.01.2024", QDate(2024, 1, 31)},
            {"AddDate", QDate(2023, 3, 1), back, "29.02.2024", QDate(2024, 2, 29)},
            {"dtCheck", QDate(2001, 2, 1), tab, "15.06.2024", QDate(2024, 6, 15)},
            // Only the day typed: the month and the year stay.
            {"dtCheck", QDate(2001, 2, 1), tab, "15", QDate(2001, 2, 15)},
            // Backspace takes back a digit; letters are not taken.
            {"dtAdress", QDate(2001, 2, 1), tab, "15.07\b6.2x024", QDate(2024, 6, 15)},
            // A date that cannot be leaves the field as it was; so does a short year.
            {"dtCheck", QDate(2001, 2, 1), tab, "31.06.2024", QDate(2001, 2, 1)},
            {"dtCheck", kZero, tab, "01.01.1800", kZero},
            {"protDate", QDate(2001, 2, 1), tab, "15.06.24", QDate(2001, 2, 1)},
        };
        // Focus moves to doctxt after typing, which commits or reverts the typed text before the
        // checks read it.
        for (const Case& c : cases) {
            auto* d = st->c<QDateEdit>(c.field);
            d->setDate(c.before);
            d->setFocus(c.into);
            QTest::keyClicks(d, QString::fromLatin1(c.keys));
            st->c<QLineEdit>("doctxt")->setFocus(Qt::TabFocusReason);
            const QString what =
                QStringLiteral("%1 over %2: %3")
                    .arg(QString::fromLatin1(c.field), dateText(c.before), QString::fromLatin1(c.keys));
            QVERIFY2(d->date() == c.after, qPrintable(what + QStringLiteral(" gave ") + dateText(d->date())));
            QVERIFY2(d->text() == dateText(c.after), qPrintable(what + QStringLiteral(" shows ") + d->text()));
        }

        // A click on the year and four digits change only the year.
        auto* d = st->c<QDateEdit>("dtGrupaDate");
        d->setDate(QDate(2006, 7, 8));
        auto* text = d->findChild<QLineEdit*>();
        // A click point just past "08.07.20" in the box's font, which falls inside the year.
        // Typing four digits there changes 2006 to 2020 and leaves day and month.
        const QPoint year(text->fontMetrics().horizontalAdvance(QStringLiteral("08.07.20")) +
                              text->contentsRect().left() + 2,
                          text->height() / 2);
        QTest::mouseClick(text, Qt::LeftButton, {}, year);
        QTest::keyClicks(d, QStringLiteral("2020"));
        QCOMPARE(d->date(), QDate(2020, 7, 8));
        // Esc drops the typing and leaves the window open.
        d->setFocus(tab);
        // Esc during typing restores the shown text and leaves the window open. The date committed
        // earlier stays 2020-07-08.
        QTest::keyClicks(d, QStringLiteral("11.1"));
        QTest::keyClick(d, Qt::Key_Escape);
        QCOMPARE(d->text(), QStringLiteral("08.07.2020"));
        QVERIFY(st->window.isVisible());
        st->c<QLineEdit>("doctxt")->setFocus(Qt::TabFocusReason);
        QCOMPARE(d->date(), QDate(2020, 7, 8));
    }

    void typedDatesAreStored() {
        st->open(CardMode::Register, true);
        st->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&st->window));
        // Types into a date box, then moves focus to doctxt so the typed date is committed.
        auto typeDate = [&](const char* field, const char* keys) {
            auto* d = st->c<QDateEdit>(field);
            d->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(d, QString::fromLatin1(keys));
            st->c<QLineEdit>("doctxt")->setFocus(Qt::TabFocusReason);
        };
        fillNewFamily(*st);
        // A member with a disability decision valid to a typed date.
        st->member(3, QStringLiteral("АНА ИВАНОВА"), egnFor(2012, 2, 3), 3);
        st->c<QLineEdit>("proc_inv")->setText(QStringLiteral("50"));
        st->c<QLineEdit>("re6_telk")->setText(QStringLiteral("Т-7"));
        typeDate("val_do", "31.12.2030");
        st->click("Add");
        QCOMPARE(st->cell(3, 6), QStringLiteral("31.12.2030"));

        st->type("pr", QStringLiteral("12"));
        st->type("dek_id", QStringLiteral("Д-1"));
        // The empty dates typed over; the two dates of today as well.
        typeDate("dtAdress", "15.06.2014");
        typeDate("dtCheck", "02.05.2024");
        typeDate("dek_dat", "03.05.2024");
        typeDate("protDate", "04.05.2024");
        typeDate("dtGrupaDate", "01.05.2024");
        typeDate("AddDate", "09.06.2024");
        st->click("OK");
        QCOMPARE(texts(), QStringList{QStringLiteral("Данните са регистрирани успешно!")});

        Reader r(db);
        // The new card is number 41, one past the seeded 40.
        const QVariantMap c = r.row(QStringLiteral("select * from RGS_CARD where REG_NUM = 41"));
        const std::pair<const char*, QDate> stored[] = {
            {"ADRESS_DATE", QDate(2014, 6, 15)}, {"CHECK_DATE", QDate(2024, 5, 2)}, {"LASTDEK_DATE", QDate(2024, 5, 3)},
            {"PROT_DATE", QDate(2024, 5, 4)},    {"GRUPA_DATE", QDate(2024, 5, 1)}, {"REGDATE", QDate(2024, 6, 9)},
        };
        // Each stored date is compared to naive(date) for the typed day.
        for (const auto& [column, date] : stored)
            QVERIFY2(c[QString::fromLatin1(column)].toDateTime() == naive(date), column);
        // The person's INV_DATE is stored as the shown text, "31.12.2030".
        QCOMPARE(r.scalar(QStringLiteral("select INV_DATE from RGS_PERSON where NAME = 'АНА ИВАНОВА'")).toString(),
                 QStringLiteral("31.12.2030"));
    }

    // ------------------------------------------------------------ saving

    void registeringAFamilyStoresEveryColumn() {
        // Log position before the test, so only the registration's own entries are compared at the
        // end.
        const int logBefore = lastLogId();
        // A card shown before is not the registration's card.
        st->open(CardMode::Show, true, 10);
        QCOMPARE(st->window.CardId, cardA);
        st->window.hide();
        st->open(CardMode::Register, true);
        QCOMPARE(st->window.CardId, 0);
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("41"));
        st->click("sbShowHide");
        // The leading and trailing spaces in the holder's name, and the trailing space in the
        // notes, are expected to be trimmed on save.
        st->member(0, QStringLiteral(" ПЕТЪР ИВАНОВ "), egnFor(1980, 4, 5), 1);
        st->c<QLineEdit>("PersonNotes")->setText(QStringLiteral("бележка "));
        st->click("Add");
        st->member(2, QStringLiteral("ЕЛЕНА ИВАНОВА"), egnFor(1982, 6, 7));
        st->click("Add");
        st->member(3, QStringLiteral("АНА ИВАНОВА"), egnFor(2012, 2, 3));
        st->click("Add");
        st->member(3, QStringLiteral("ИВО ИВАНОВ"), egnFor(2015, 8, 9));
        st->click("Add");
        // Type 4 with social group 3, 95%, lifelong validity and a decision number. This is the
        // only member with disability data, so N_INVALIDS is 1.
        st->member(4, QStringLiteral("ДОБРИ ИВАНОВ"), egnFor(1940, 10, 11), 3);
        st->c<QLineEdit>("proc_inv")->setText(QStringLiteral("95"));
        st->c<QCheckBox>("pojiz")->click();
        st->c<QLineEdit>("re6_telk")->setText(QStringLiteral("ТЕЛК-123"));
        st->click("Add");
        // Two type-3 members count as children, so KIDS is stored as 2.
        QCOMPARE(st->c<QLineEdit>("FamilyKids")->text(), QStringLiteral("2"));

        st->c<QLineEdit>("doctxt")->setText(QStringLiteral(" В-99 "));
        st->choose("cbGroup", 1);
        st->c<QDateEdit>("dtGrupaDate")->setDate(QDate(2024, 5, 1));
        st->choose("cbStatus", 0);
        st->type("ebGot", QStringLiteral("чака"));
        st->c<QDateEdit>("dtCheck")->setDate(QDate(2024, 5, 2));
        st->type("ebCheck", QStringLiteral("инсп. Колев"));
        st->c<QCheckBox>("CheckBoxAloneParent")->click();
        st->c<QCheckBox>("HardLife")->click();
        st->type("dek_id", QStringLiteral("Д-1"));
        st->c<QDateEdit>("dek_dat")->setDate(QDate(2024, 5, 3));
        // A non-numeric entry for the years without a declaration stores 0.
        st->type("edYearsNoDeclr", QStringLiteral("x"));
        st->type("ebAdress", QStringLiteral("  гр. Варна, ул. Морска 5 "));
        st->c<QDateEdit>("dtAdress")->setDate(QDate(2010, 1, 1));
        st->choose("cbLData", 4);
        st->type("ebLCond", QStringLiteral(" влажно"));
        st->choose("cbLReason", 2);
        st->type("ebIncome", QStringLiteral("15000,75"));
        st->choose("cbKart", 1);
        // An empty assets text stores null. The test on changes shows that clearing a stored text
        // leaves its old value instead.
        st->type("ebAssets", QString());
        st->type("ebDeals", QStringLiteral("продал апартамент"));
        st->type("pr", QStringLiteral("12"));
        st->c<QDateEdit>("protDate")->setDate(QDate(2024, 5, 4));
        // The notes' surrounding spaces and newline are trimmed, while L_CONDITIONS keeps its
        // leading space, as the expected table shows.
        st->c<QPlainTextEdit>("mNotes")->setPlainText(QStringLiteral("  спешно \n"));
        st->click("OK");

        QCOMPARE(texts(), QStringList{QStringLiteral("Данните са регистрирани успешно!")});
        // Ready for the next family.
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("42"));
        QVERIFY(st->window.ListEmpty() && !st->window.Modified);

        Reader r(db);
        const QVariantMap c = r.row(QStringLiteral("select * from RGS_CARD where REG_NUM = 41"));
        QVERIFY(!c.isEmpty());
        const int id = c[QStringLiteral("CARD_ID")].toInt();
        // The window keeps the card just registered: "Печат" prints it (see CardPrintTest).
        QCOMPARE(st->window.CardId, id);
        auto date = [&](const char* col) { return c[QString::fromLatin1(col)].toDateTime(); };
        // cbGroup index 1 stores GRUPA 1 and GROUP1 2. Ticked boxes store ALONE_PARENT 2 and
        // HARD_LIFE -1. An invalid QVariant in the table means the column must be null.
        const std::pair<const char*, QVariant> expected[] = {
            {"REGDATE", naive(kToday)},           {"GROUP1", 2},
            {"GROUP2", 0},                        {"ADRESS", QStringLiteral("гр. Варна, ул. Морска 5")},
            {"ADRESS_DATE", naive(QDate(2010, 1, 1))}, {"CHECK_DATE", naive(QDate(2024, 5, 2))},
            {"GRUPA_DATE", naive(QDate(2024, 5, 1))},  {"GRUPA", 1},
            {"L_REASON", 2},                      {"KART", 1},
            {"L_DATA", 4},                        {"DEALS", QStringLiteral("продал апартамент")},
            {"ASSETS", QVariant()},               {"L_CONDITIONS", QStringLiteral(" влажно")},
            {"ALONE_PARENT", 2},                  {"NOTES", QStringLiteral("спешно")},
            {"SYS_NOTES", QVariant()},            {"CHECK_NAME", QStringLiteral("инсп. Колев")},
            {"GOT_HOUSE", QStringLiteral("чака")}, {"ADD_USER", QStringLiteral("Default")},
            {"STATUS", 0},                        {"INCOME", 15000.75},
            {"KIDS", 2},                          {"DOC_IDTXT", QStringLiteral("В-99")},
            {"N_INVALIDS", 1},
            {"PROT_ID", 12},                      {"PROT_DATE", naive(QDate(2024, 5, 4))},
            {"LASTDEK_ID", QStringLiteral("Д-1")}, {"LASTDEK_DATE", naive(QDate(2024, 5, 3))},
            {"YEARS_NO_DECLR", 0},                {"HARD_LIFE", -1},
        };
        for (const auto& [col, v] : expected) {
            const QVariant got = c[QString::fromLatin1(col)];
            // Compares as values, or else as text, so numbers returned as a different type still
            // match. Expected nulls must be null.
            QVERIFY2(got.isValid() == v.isValid() && (!v.isValid() || got == v || got.toString() == v.toString()),
                     qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(col), got.toString())));
        }
        Q_UNUSED(date);
        // The points are computed in the same save.
        QVERIFY(c[QStringLiteral("POINTS")].toInt() > 0 && !c[QStringLiteral("POINTS_DESCR")].toString().isEmpty());

        const auto persons = r.rows(QStringLiteral("select * from RGS_PERSON where CARD_ID = ? order by PERSON_ID"),
                                    {fb::val(id)});
        QCOMPARE(int(persons.size()), 5);
        auto p = [&](int i, const char* col) { return persons[size_t(i)][QString::fromLatin1(col)]; };
        QCOMPARE(p(0, "NAME").toString(), QStringLiteral("ПЕТЪР ИВАНОВ")); // trimmed
        QCOMPARE(p(0, "PERSON_TYPE").toInt(), 0);
        QCOMPARE(p(0, "SOCGRUPA").toInt(), 1);
        QCOMPARE(p(0, "NOTES").toString(), QStringLiteral("бележка"));
        // Without a percentage no disability data is stored, though the row shows a date.
        QVERIFY(!p(0, "INV_PROC").isValid() && !p(0, "INV_DATE").isValid() && !p(0, "TELK_NUM").isValid());
        QVERIFY(!p(1, "NOTES").isValid());
        QCOMPARE(p(1, "PERSON_TYPE").toInt(), 2);
        QCOMPARE(p(3, "EGN").toString(), egnFor(2015, 8, 9));
        QCOMPARE(p(4, "PERSON_TYPE").toInt(), 4);
        QCOMPARE(p(4, "SOCGRUPA").toInt(), 3);
        QCOMPARE(p(4, "INV_PROC").toInt(), 95);
        // The lifelong validity is stored as the text date 3000 years on, "10.06.5024".
        QCOMPARE(p(4, "INV_DATE").toString(), QStringLiteral("10.06.5024"));
        QCOMPARE(p(4, "TELK_NUM").toString(), QStringLiteral("ТЕЛК-123"));

        // A registration writes exactly one log entry, keyed by the new registration number. The
        // NOM counter then holds that number, 41.
        QCOMPARE(r.log(logBefore), QStringList{QStringLiteral("RGS_CARD|41|Създаване на картон с регистрационен номер 41")});
        const QVariantMap entry = r.row(QStringLiteral("select * from INF_LOG where LOG_ID > ?"), {fb::val(logBefore)});
        QCOMPARE(entry[QStringLiteral("U_NAME")].toString(), kUser);
        QCOMPARE(entry[QStringLiteral("USER_ID")].toInt(), 1);
        QCOMPARE(r.scalar(QStringLiteral("select COUNTER from NOM where N = 1")).toInt(), 41);
    }

    void changesToAStoredCardAreLogged() {
        const int logBefore = lastLogId();
        st->open(CardMode::Show, true, 10);
        auto& w = st->window;
        // Card edits whose log entries are checked below, in the order they are written: the
        // declaration number and date, the group and its date, the state, and the single-parent
        // box.
        st->type("dek_id", QStringLiteral("Д-6"));
        st->c<QDateEdit>("dek_dat")->setDate(QDate(2024, 2, 1));
        st->choose("cbGroup", 4);
        st->c<QDateEdit>("dtGrupaDate")->setDate(QDate(2024, 2, 2));
        st->choose("cbStatus", 2);
        st->c<QCheckBox>("CheckBoxAloneParent")->click();
        // Clearing DEALS does not write it: the stored "няма" stays, and no log entry appears for
        // it.
        st->type("ebDeals", QString()); // kept: only a text is written
        st->click("sbShowHide");
        // The wife (row 2) renamed with her notes cleared; the child (row 3) removed; a grandmother added.
        w.FamilyListSelectCell(2);
        st->c<QLineEdit>("FirstName")->setText(QStringLiteral("МАРИЯ ИВАНОВА"));
        st->click("Modify");
        w.FamilyListSelectCell(1);
        st->c<QLineEdit>("PersonNotes")->clear();
        st->click("Modify");
        // The child in row 3 is deleted and a type-4 member is added in the same save. The log
        // shows the child's record renamed, renumbered and retyped, so the deleted record is
        // reused for the new member.
        w.FamilyListSelectCell(3);
        st->click("Delete");
        st->member(4, QStringLiteral("ЙОРДАНКА ПЕТРОВА"), egnFor(1950, 3, 3));
        st->click("Add");
        st->click("OK");
        QCOMPARE(texts(), QStringList{QStringLiteral("Данните са актуализирани успешно!")});
        QVERIFY(!w.Modified);

        Reader r(db);
        const QString card = QStringLiteral("RGS_CARD|%1|").arg(cardA);
        // Card-level changes come first, then one entry per person. A person's entry lists each
        // changed field on its own line and ends with the card number, with CR LF line ends.
        const QStringList expected = {
            card + QStringLiteral("Промяна на последно подадена декларация от Д-5 на Д-6 на картон с номер : 10"),
            card + QStringLiteral("Промяна дата на последно подадена декларация от 15.01.2023 на 01.02.2024 на картон с "
                                  "номер : 10"),
            card + QStringLiteral("Промяна на група от 2. Семейства с член с увреждане на 4. Самотни родители на картон с "
                                  "номер : 10"),
            card + QStringLiteral("Промяна дата на група от 08.07.2006 на 02.02.2024 на картон с номер : 10"),
            card + QStringLiteral("Промяна на състояние от вписан в картотеката на временно спрян на картон с номер : 10"),
            card + QStringLiteral("Промяна на Самотен родител от Да на Не на картон с номер : 10"),
            QStringLiteral("RGS_PERSON|%1|Променено бележки от безработен на \r\nКартон номер :10\r\n").arg(holderA),
            QStringLiteral("RGS_PERSON|%1|Променено име от МАРИЯ ПЕТРОВА на МАРИЯ ИВАНОВА\r\nКартон номер :10\r\n")
                .arg(wifeA),
            QStringLiteral("RGS_PERSON|%1|Променено име от ИВА ПЕТРОВА на ЙОРДАНКА ПЕТРОВА\r\nПроменено ЕГН от %2 на %3\r\n"
                           "Променено тип от Дете на Друг\r\nКартон номер :10\r\n")
                .arg(childA)
                .arg(kChildA, egnFor(1950, 3, 3)),
        };
        QCOMPARE(r.log(logBefore), expected);
        const QVariantMap c = r.row(QStringLiteral("select * from RGS_CARD where CARD_ID = ?"), {fb::val(cardA)});
        QCOMPARE(c[QStringLiteral("DEALS")].toString(), QStringLiteral("няма"));
        QCOMPARE(c[QStringLiteral("GRUPA")].toInt(), 4);
        // After choosing cbGroup 4, GRUPA is 4 and GROUP1 is 5, following the same GRUPA + 1
        // pattern as the registration.
        QCOMPARE(c[QStringLiteral("GROUP1")].toInt(), 5);
        // Unticking the single-parent box stores 1, against 2 when ticked.
        QCOMPARE(c[QStringLiteral("ALONE_PARENT")].toInt(), 1);
        // With the child's record reused as type 4, no children remain and KIDS is 0.
        QCOMPARE(c[QStringLiteral("KIDS")].toInt(), 0);
        QVERIFY(c[QStringLiteral("SYS_NOTES")].toString().endsWith(QStringLiteral("картотеката\r\n")));
        QVERIFY(!r.scalar(QStringLiteral("select NOTES from RGS_PERSON where PERSON_ID = ?"), {fb::val(holderA)}).isValid());
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_PERSON where CARD_ID = ?"), {fb::val(cardA)}).toInt(), 3);

        // The window shows the card as stored; saving it again unchanged logs nothing.
        QCOMPARE(st->cell(2, 0), QStringLiteral("Съпруга"));
        // A second save with nothing changed writes no log entry.
        const int afterFirst = lastLogId();
        st->click("OK");
        QCOMPARE(Reader(db).log(afterFirst), QStringList{});

        // A removed member leaves its entry; an added one its own.
        st->click("sbShowHide");
        w.FamilyListSelectCell(3);
        st->click("Delete");
        const int beforeRemove = lastLogId();
        st->click("OK");
        QCOMPARE(Reader(db).log(beforeRemove),
                 QStringList{QStringLiteral("RGS_PERSON|%1|Изтриване на Друг с име ЙОРДАНКА ПЕТРОВА с картон номер :10")
                                 .arg(childA)});
        const int beforeAdd = lastLogId();
        st->member(3, QStringLiteral("НОВО ДЕТЕ"), egnFor(2020, 1, 1));
        st->click("Add");
        st->click("OK");
        QCOMPARE(Reader(db).log(beforeAdd),
                 QStringList{QStringLiteral("RGS_CARD|%1|Добавяне на член със име НОВО ДЕТЕ").arg(cardA)});
    }

    void theChecksOfASave() {
        st->open(CardMode::Register, true);
        // With no family entered, the save stops at the family check before it reaches the empty
        // income.
        st->type("ebIncome", QString());
        st->click("OK");
        QCOMPARE(texts(), QStringList{QStringLiteral("Моля въведете семейство")});
        QCOMPARE((**script).shown.back().caption, QStringLiteral("Грешка при запис"));
        fillNewFamily(*st);
        st->type("ebAdress", QString());
        st->click("OK");
        QCOMPARE(texts().last(), QStringLiteral("Моля въведете адреса на семейството"));

        // The address warning does not stop the save.
        st->type("ebAdress", QStringLiteral("гр. Шумен"));
        st->type("ebIncome", QStringLiteral("0"));
        st->choose("cbStatus", 1);
        // Two years at the address, from 2022-06-10 to the test's today, is under the five
        // required for STATUS 1. The warning is shown and the save still goes through.
        st->c<QDateEdit>("dtAdress")->setDate(kToday.addYears(-2));
        (**script).shown.clear();
        st->click("OK");
        QCOMPARE(texts(), (QStringList{QStringLiteral("Не можете да впишете картон в картотеката при регистрация на адрес "
                                                      "по-малко от 5 години"),
                                       QStringLiteral("Данните са регистрирани успешно!")}));
        QCOMPARE((**script).shown[0].caption, QStringLiteral("Warning"));
        QCOMPARE(Reader(db).scalar(QStringLiteral("select count(*) from RGS_CARD where REG_NUM = 41")).toInt(), 1);

        // A text the code page lacks is refused before anything is written.
        fillNewFamily(*st, QStringLiteral("ТРЕТИ"), 1990);
        st->type("ebCheck", QStringLiteral("Проверил ☺"));
        (**script).shown.clear();
        st->click("OK");
        QCOMPARE(texts().size(), 1);
        QVERIFY(texts()[0].contains(QStringLiteral("„Проверил“")));
        QCOMPARE(Reader(db).scalar(QStringLiteral("select count(*) from RGS_CARD where REG_NUM = 42")).toInt(), 0);
    }

    void aFailingSaveLeavesTheRegisterAsItWas() {
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // The exception and trigger make the server refuse any person named ОТКАЗАН, on insert
            // or on update. This fails a save partway through.
            fb::execute(tx, QStringLiteral("create exception E_REFUSED 'refused by the test'"));
            fb::execute(tx, QStringLiteral("create trigger T_REFUSE for RGS_PERSON active before insert or update as "
                                           "begin if (new.NAME = 'ОТКАЗАН') then exception E_REFUSED; end"));
            tx.commit();
        }
        Reader before(db);
        const int logBefore = lastLogId();
        const int persons = before.scalar(QStringLiteral("select count(*) from RGS_PERSON")).toInt();

        // A new card whose second member the server refuses.
        st->open(CardMode::Register, true);
        st->click("sbShowHide");
        st->member(0, QStringLiteral("ПЪРВИ"), egnFor(1980, 4, 5));
        st->click("Add");
        st->member(2, QStringLiteral("ОТКАЗАН"), egnFor(1982, 6, 7));
        st->click("Add");
        st->type("ebAdress", QStringLiteral("гр. Плевен"));
        // The holder is inserted first, then the refused wife. The whole save goes back: no card
        // 41, the same number of people, counter 0, no log, and the number box still shows 41.
        st->click("OK");
        QCOMPARE(texts().size(), 1);
        QVERIFY(texts()[0].contains(QStringLiteral("refused by the test")));
        Reader r(db);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_CARD where REG_NUM = 41")).toInt(), 0);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_PERSON")).toInt(), persons);
        QCOMPARE(r.scalar(QStringLiteral("select COUNTER from NOM where N = 1")).toInt(), 0);
        QCOMPARE(r.log(logBefore), QStringList{});
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("41"));
        st->window.hide();

        // A stored card: its changes, trail and member edits all go back.
        st->open(CardMode::Show, true, 10);
        st->choose("cbGroup", 5);
        st->type("dek_id", QStringLiteral("Д-9"));
        st->click("sbShowHide");
        // Renaming the child to the refused name makes the member step fail after the card's own
        // changes. The checks below show those card changes were undone as well.
        st->window.FamilyListSelectCell(3);
        st->c<QLineEdit>("FirstName")->setText(QStringLiteral("ОТКАЗАН"));
        st->click("Modify");
        (**script).shown.clear();
        st->click("OK");
        QCOMPARE(texts().size(), 1);
        QVERIFY2(texts()[0].contains(QStringLiteral("refused by the test")), qPrintable(texts()[0]));
        Reader after(db);
        QCOMPARE(after.scalar(QStringLiteral("select GRUPA from RGS_CARD where CARD_ID = ?"), {fb::val(cardA)}).toInt(), 2);
        QCOMPARE(after.scalar(QStringLiteral("select LASTDEK_ID from RGS_CARD where CARD_ID = ?"), {fb::val(cardA)}).toString(),
                 QStringLiteral("Д-5"));
        QCOMPARE(after.log(logBefore), QStringList{});
        // The edits are still there and still count as changes: closing asks.
        QVERIFY(st->window.Modified);
        QCOMPARE(st->c<QComboBox>("cbGroup")->currentIndex(), 5);
        // Yes to the closing question: the save fails again and the window stays open.
        (**script).shown.clear();
        (**script).answer(MsgButton::Yes);
        st->click("Cancel");
        QCOMPARE(texts().size(), 2);
        QCOMPARE(texts()[0], TViewKart::kCloseQuestion);
        QVERIFY(st->window.isVisible() && st->window.Modified);
        (**script).shown.clear();
        st->click("Cancel");
        QCOMPARE(texts(), QStringList{TViewKart::kCloseQuestion});
        QVERIFY(!st->window.isVisible());
        // A later save still writes the whole trail.
        st->open(CardMode::Show, true, 10);
        st->choose("cbGroup", 5);
        st->click("OK");
        QCOMPARE(Reader(db).log(logBefore).size(), 1);

        // A stored card renumbered to a number another card has: the server refuses it.
        const int logMiddle = lastLogId();
        // Renumbering card 10 to 20 breaks the unique index named in the message. REG_NUM stays 10
        // and no log entry is kept.
        st->c<QLineEdit>("ebRegNum")->setText(QStringLiteral("20"));
        st->choose("cbGroup", 6);
        (**script).shown.clear();
        st->click("OK");
        QCOMPARE(texts().size(), 1);
        QVERIFY2(texts()[0].contains(QStringLiteral("RGS_CARD_IDX1")), qPrintable(texts()[0]));
        Reader last(db);
        QCOMPARE(last.scalar(QStringLiteral("select REG_NUM from RGS_CARD where CARD_ID = ?"), {fb::val(cardA)}).toInt(), 10);
        QCOMPARE(last.log(logMiddle), QStringList{});

        // The points, the last step, cannot be computed for a card whose stored
        // disability validity is no date: the whole save goes back.
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // A person whose INV_DATE is not a date. The points are computed last in a save, so
            // this failure comes after everything else has been written.
            addPerson(tx, cardB, 4, QStringLiteral("ДЯДО"), egnFor(1941, 1, 1),
                      {{QStringLiteral("INV_PROC"), 95}, {QStringLiteral("INV_DATE"), QStringLiteral("безсрочно")}});
            tx.commit();
        }
        st->window.hide();
        st->open(CardMode::Show, true, 20);
        st->type("ebGot", QStringLiteral("няма да остане"));
        (**script).shown.clear();
        st->click("OK");
        QCOMPARE(texts().size(), 1);
        // The message quotes the value that could not be read, and GOT_HOUSE stays null.
        QVERIFY2(texts()[0].contains(QStringLiteral("\"безсрочно\"")), qPrintable(texts()[0]));
        Reader points(db);
        QVERIFY(!points.scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where CARD_ID = ?"), {fb::val(cardB)}).isValid());
        QCOMPARE(points.log(logMiddle), QStringList{});
        QVERIFY(st->window.Modified);
    }

    // ------------------------------------------------------------ two workstations

    void twoWorkstationsRegisteringOneNumber() {
        // A second workstation with its own attachment. Both stations propose 41.
        Station other(db);
        st->open(CardMode::Register, true);
        other.open(CardMode::Register, true);
        QCOMPARE(other.c<QLineEdit>("ebRegNum")->text(), QStringLiteral("41"));
        fillNewFamily(*st, QStringLiteral("ПЪРВА СТАНЦИЯ"));
        fillNewFamily(other, QStringLiteral("ВТОРА СТАНЦИЯ"));
        st->click("OK");
        const int logBefore = lastLogId();
        // The first station's save took 41, so the second is refused with the invalid-or-taken
        // message, and nothing of its family or log is written.
        other.click("OK"); // begins from a fresh view: the number is taken
        QCOMPARE(texts().last(), QStringLiteral("Регистрационният номер е невалиден или вече съществува!"));
        Reader r(db);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_PERSON where NAME = 'ВТОРА СТАНЦИЯ'")).toInt(), 0);
        QCOMPARE(r.log(logBefore), QStringList{});
        other.window.hide();
    }

    void theRaceOnARegistrationNumberIsSettledByTheServer() {
        // Another workstation has inserted card 41 but not yet committed when this one saves it.
        fb::Attachment att = fb::Attachment::connect(db);
        fb::Transaction tx(att);
        const int other = addCard(tx, 41, {});
        addPerson(tx, other, 0, QStringLiteral("ДРУГА СТАНЦИЯ"), egnFor(1970, 1, 1));
        st->open(CardMode::Register, true);
        QCOMPARE(st->c<QLineEdit>("ebRegNum")->text(), QStringLiteral("41"));
        fillNewFamily(*st, QStringLiteral("ТАЗИ СТАНЦИЯ"));
        const int logBefore = lastLogId();
        // Commits the other transaction after 1.5 s while this station's save is waiting on it.
        // join comes before the checks, so the other card is committed when the register is read.
        std::thread committer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            tx.commit();
        });
        st->click("OK");
        committer.join();
        QCOMPARE(texts(), QStringList{QStringLiteral("Регистрационният номер е невалиден или вече съществува!")});
        Reader r(db);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_CARD where REG_NUM = 41")).toInt(), 1);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_PERSON where NAME = 'ТАЗИ СТАНЦИЯ'")).toInt(), 0);
        // The save that lost the race leaves the NOM counter at 0, as this test's other
        // transaction never set it.
        QCOMPARE(r.scalar(QStringLiteral("select COUNTER from NOM where N = 1")).toInt(), 0);
        QCOMPARE(r.log(logBefore), QStringList{});
    }

    void twoRegistrationsOfDifferentNumbersBothGoThrough() {
        // Another workstation registers card 41 and books its number; it
        // commits while this one, registering 42, waits for the booking row.
        fb::Attachment att = fb::Attachment::connect(db);
        fb::Transaction tx(att);
        const int other = addCard(tx, 41, {});
        addPerson(tx, other, 0, QStringLiteral("ДРУГА СТАНЦИЯ"), egnFor(1970, 1, 1));
        // The other workstation also books 41 in NOM, so this save, for 42, waits on that row.
        // Both cards are stored and the counter ends at 42.
        fb::execute(tx, QStringLiteral("update NOM set COUNTER = 41 where N = 1"));
        st->open(CardMode::Register, true);
        fillNewFamily(*st, QStringLiteral("ТАЗИ СТАНЦИЯ"));
        st->type("ebRegNum", QStringLiteral("42"));
        std::thread committer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            tx.commit();
        });
        st->click("OK");
        committer.join();
        QCOMPARE(texts(), QStringList{QStringLiteral("Данните са регистрирани успешно!")});
        Reader r(db);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_CARD where REG_NUM in (41, 42)")).toInt(), 2);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_PERSON where NAME = 'ТАЗИ СТАНЦИЯ'")).toInt(), 1);
        QCOMPARE(r.scalar(QStringLiteral("select COUNTER from NOM where N = 1")).toInt(), 42);
    }

    void aSaveOverAnotherWindowsSaveIsAskedFor() {
        Station other(db);
        // Both windows load card 10. The first saves group 6, so the second's loaded values are
        // now stale.
        st->open(CardMode::Show, true, 10);
        other.open(CardMode::Show, true, 10);
        st->choose("cbGroup", 6);
        st->type("ebGot", QStringLiteral("първа"));
        st->click("OK");
        {
            // Meanwhile a state change elsewhere writes a trail line, which no card save undoes.
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // Prepends a trail line with a CR LF to SYS_NOTES. The save over below must keep it.
            fb::execute(tx, QStringLiteral("update RGS_CARD set SYS_NOTES = 'нов ред' || ascii_char(13) || ascii_char(10) "
                                           "|| SYS_NOTES where CARD_ID = ?"),
                        {fb::val(cardA)});
            tx.commit();
        }
        other.type("ebIncome", QStringLiteral("999"));
        other.type("ebGot", QStringLiteral("втора"));
        const int logBefore = lastLogId();
        (**script).answer(MsgButton::No);
        other.click("OK");
        // Three messages: the first window's success, the question, and the second window's
        // success after saving over.
        QCOMPARE(texts().size(), 3);
        QCOMPARE(texts()[0], QStringLiteral("Данните са актуализирани успешно!"));
        const test::ScriptedMessages::Shown& question = (**script).shown[1];
        QCOMPARE(question.icon, MsgIcon::Question);
        QCOMPARE(question.caption, QStringLiteral("Запитване"));
        QVERIFY(question.text.startsWith(TViewKart::kChangedElsewhere));
        QCOMPARE(question.buttons, (QStringList{TViewKart::kReload, TViewKart::kSaveOver, TViewKart::kBackToEditing}));
        QCOMPARE(texts()[2], QStringLiteral("Данните са актуализирани успешно!"));

        // Saved over: the later window's values, the trail line kept.
        const QVariantMap c = Reader(db).row(QStringLiteral("select * from RGS_CARD where CARD_ID = ?"), {fb::val(cardA)});
        QCOMPARE(c[QStringLiteral("GOT_HOUSE")].toString(), QStringLiteral("втора"));
        QCOMPARE(c[QStringLiteral("INCOME")].toDouble(), 999.0);
        // The later window still held GRUPA 2, so saving over writes 2 back and logs a change from
        // 6 to 2.
        QCOMPARE(c[QStringLiteral("GRUPA")].toInt(), 2); // as the later window held it
        QVERIFY(c[QStringLiteral("SYS_NOTES")].toString().startsWith(QStringLiteral("нов ред\r\n***(Мария")));
        // The group the other window saved is logged as changed back.
        const QStringList log = Reader(db).log(logBefore);
        QCOMPARE(log.size(), 1);
        QVERIFY2(log[0].startsWith(QStringLiteral("RGS_CARD|%1|Промяна на група от 6.").arg(cardA)) &&
                     log[0].contains(QStringLiteral(" на 2. Семейства с член с увреждане на картон")),
                 qPrintable(log[0]));
        other.window.hide();
    }

    // ------------------------------------------------------------ changes elsewhere

    // This window holds card 10 with unsaved changes (group 6, "тук" in
    // GOT_HOUSE) when another workstation commits a change to the card; the
    // save asks what to do, unless what changed is no part of what it writes.
    void aChangeElsewhereIsNotSavedOverUnasked_data() {
        // The SQL run elsewhere. :card, :wife and :child are replaced with the seeded ids before
        // it runs.
        QTest::addColumn<QString>("elsewhere"); // :card :wife :child stand for the ids
        // A MsgButton value. Yes reloads, No saves over and Cancel goes back to editing.
        QTest::addColumn<int>("answer");        // 0: no question
        QTest::addColumn<QString>("got");       // GOT_HOUSE afterwards
        QTest::addColumn<int>("members");       // the card's members afterwards
        QTest::addColumn<QString>("named");     // the member the question says a save over removes
        QTest::addColumn<QString>("entry");     // a log entry of the save besides the group's

        const QString got = QStringLiteral("update RGS_CARD set GOT_HOUSE = 'там' where CARD_ID = :card");
        const QString husband = QStringLiteral("insert into RGS_PERSON (CARD_ID, NAME, EGN, PERSON_TYPE) values "
                                               "(:card, 'НОВ СЪПРУГ', '%1', 1)")
                                    .arg(egnFor(1976, 3, 3));
        const QString none;
        const int yes = int(MsgButton::Yes), no = int(MsgButton::No), cancel = int(MsgButton::Cancel);
        // Changes limited to SYS_NOTES, CLASSINFO, POINTS, KIDS, POINTS_DESCR, KIDS_AGE and
        // N_INVALIDS bring no question, and the save goes through with the window's values.
        QTest::newRow("a trail line, a ranking place and points: saved")
            << QStringLiteral("update RGS_CARD set SYS_NOTES = 'ред', CLASSINFO = '7', POINTS = 99, KIDS = 5, "
                              "POINTS_DESCR = 'x', KIDS_AGE = 1, N_INVALIDS = 3 where CARD_ID = :card")
            << 0 << "тук" << 3 << none << none;
        // GOT_HOUSE changed elsewhere. The expected value afterwards depends on the answer: the
        // reload and back-to-editing rows expect "там", the save-over row expects "тук".
        QTest::newRow("a card column, reloaded") << got << yes << "там" << 3 << none << none;
        QTest::newRow("a card column, saved over") << got << no << "тук" << 3 << none << none;
        QTest::newRow("a card column, back to editing") << got << cancel << "там" << 3 << none << none;
        // Saving over a state changed elsewhere logs the state going back from 2 to 1, besides the
        // group change.
        QTest::newRow("the state, saved over")
            << QStringLiteral("update RGS_CARD set STATUS = 2 where CARD_ID = :card") << no << "тук" << 3 << none
            << QStringLiteral("RGS_CARD|:card|Промяна на състояние от временно спрян на вписан в картотеката на "
                              "картон с номер : 10");
        // A husband added elsewhere. Reloading shows four members, while saving over deletes him,
        // logs the deletion, and names him in the question.
        QTest::newRow("a member added, reloaded") << husband << yes << "очаква" << 4 << "НОВ СЪПРУГ" << none;
        QTest::newRow("a member added, saved over")
            << husband << no << "тук" << 3 << "НОВ СЪПРУГ"
            << QStringLiteral("RGS_PERSON|:new|Изтриване на Съпруг с име НОВ СЪПРУГ с картон номер :10");
        // Saving over a rename made elsewhere writes the loaded name back and logs it as a rename
        // from the other name.
        QTest::newRow("a member changed, saved over")
            << QStringLiteral("update RGS_PERSON set NAME = 'МАРИЯ ГЕОРГИЕВА' where PERSON_ID = :wife") << no << "тук"
            << 3 << none
            << QStringLiteral(
                   "RGS_PERSON|:wife|Променено име от МАРИЯ ГЕОРГИЕВА на МАРИЯ ПЕТРОВА\r\nКартон номер :10\r\n");
        // Saving over a member deleted elsewhere adds her back with a card-level entry. Going back
        // to editing leaves two stored members and three in the window.
        QTest::newRow("a member removed, saved over")
            << QStringLiteral("delete from RGS_PERSON where PERSON_ID = :child") << no << "тук" << 3 << none
            << QStringLiteral("RGS_CARD|:card|Добавяне на член със име ИВА ПЕТРОВА");
        QTest::newRow("a member removed, back to editing")
            << QStringLiteral("delete from RGS_PERSON where PERSON_ID = :child") << cancel << "очаква" << 2 << none
            << none;
    }
    void aChangeElsewhereIsNotSavedOverUnasked() {
        QFETCH(QString, elsewhere);
        QFETCH(int, answer);
        QFETCH(QString, got);
        QFETCH(int, members);
        QFETCH(QString, named);
        QFETCH(QString, entry);
        // Replaces each placeholder with the seeded id. The text is taken by value, so each call
        // starts from the data row's text.
        auto ids = [&](QString text) {
            return text.replace(QLatin1String(":card"), QString::number(cardA))
                .replace(QLatin1String(":wife"), QString::number(wifeA))
                .replace(QLatin1String(":child"), QString::number(childA));
        };

        st->open(CardMode::Show, true, 10);
        st->choose("cbGroup", 6);
        st->type("ebGot", QStringLiteral("тук"));
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            fb::execute(tx, ids(elsewhere));
            tx.commit();
        }
        const int logBefore = lastLogId();
        // The id of the husband added elsewhere, used for the expected deletion entry. With no
        // such person, max returns null, which toInt turns into 0.
        const int newMember =
            Reader(db)
                .scalar(QStringLiteral("select max(PERSON_ID) from RGS_PERSON where NAME = 'НОВ СЪПРУГ'"))
                .toInt();
        if (answer)
            (**script).answer(MsgButton(answer));
        st->click("OK");

        Reader r(db);
        const QStringList log = r.log(logBefore);
        QCOMPARE(
            r.scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where CARD_ID = ?"), {fb::val(cardA)}).toString(),
            got);
        QCOMPARE(
            r.scalar(QStringLiteral("select count(*) from RGS_PERSON where CARD_ID = ?"), {fb::val(cardA)}).toInt(),
            members);
        const QString saved = QStringLiteral("Данните са актуализирани успешно!");
        // A zero answer means no question was expected, so only the success message may appear.
        if (!answer) {
            QCOMPARE(texts(), QStringList{saved});
        } else {
            const test::ScriptedMessages::Shown& question = (**script).shown[0];
            QCOMPARE(question.caption, TViewKart::kChangedElsewhereCaption);
            QVERIFY(question.text.startsWith(TViewKart::kChangedElsewhere));
            QCOMPARE(question.buttons,
                     (QStringList{TViewKart::kReload, TViewKart::kSaveOver, TViewKart::kBackToEditing}));
            // The question mentions that a save over removes members only when one was added
            // elsewhere, and then it names that member.
            QCOMPARE(question.text.contains(QStringLiteral("премахва членовете")), !named.isEmpty());
            if (!named.isEmpty())
                QVERIFY2(question.text.contains(QStringLiteral(": %1.").arg(named)), qPrintable(question.text));
            // Saving over adds the success message after the question. Reload and back to editing
            // show only the question.
            QCOMPARE(texts().size(), answer == int(MsgButton::No) ? 2 : 1);
        }

        // Yes and Cancel write nothing. Only Yes reloads the stored values and clears Modified,
        // while Cancel keeps group 6 and "тук".
        if (answer == int(MsgButton::Yes) || answer == int(MsgButton::Cancel)) {
            // Nothing written; reloaded, the window shows the card as stored,
            // otherwise it keeps its changes.
            QCOMPARE(log, QStringList{});
            const bool reloaded = answer == int(MsgButton::Yes);
            QCOMPARE(st->window.Modified, !reloaded);
            QCOMPARE(st->c<QLineEdit>("ebGot")->text(), reloaded ? got : QStringLiteral("тук"));
            QCOMPARE(st->c<QComboBox>("cbGroup")->currentIndex(), reloaded ? 2 : 6);
            QCOMPARE(st->c<QTableWidget>("FamilyList")->rowCount(), reloaded ? members : 3);
            QVERIFY(st->window.isVisible());
            return;
        }
        // Saved: the window's card and members, each member kept in the
        // record it was loaded from, and the window shows what is stored.
        QCOMPARE(texts().last(), saved);
        QVERIFY(!st->window.Modified);
        // The group change is logged first, then at most one more entry from the data row.
        QVERIFY2(!log.isEmpty() && log[0].startsWith(QStringLiteral("RGS_CARD|%1|Промяна на група от 2.").arg(cardA)),
                 qPrintable(log.join(QLatin1Char('\n'))));
        if (!entry.isEmpty())
            QVERIFY2(log.contains(ids(entry).replace(QLatin1String(":new"), QString::number(newMember))),
                     qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(log.size(), entry.isEmpty() ? 1 : 2);
        const std::pair<int, QString> loadedMembers[] = {{holderA, QStringLiteral("ИВАН ПЕТРОВ")},
                                                         {wifeA, QStringLiteral("МАРИЯ ПЕТРОВА")},
                                                         {childA, QStringLiteral("ИВА ПЕТРОВА")}};
        // Each of the loaded members' records is either gone or holds the name it was loaded with,
        // so the save did not write one member's data into another's record.
        for (const auto& [id, name] : loadedMembers) {
            const QVariant stored =
                r.scalar(QStringLiteral("select NAME from RGS_PERSON where PERSON_ID = ?"), {fb::val(id)});
            QVERIFY(!stored.isValid() || stored.toString() == name);
        }
        QCOMPARE(st->c<QTableWidget>("FamilyList")->rowCount(), members);
    }

    void aCardDeletedElsewhereIsNotMadeAgain() {
        st->open(CardMode::Show, true, 10);
        st->type("ebGot", QStringLiteral("тук"));
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            // The members and the card are deleted and committed elsewhere while this window holds
            // unsaved changes.
            fb::execute(tx, QStringLiteral("delete from RGS_PERSON where CARD_ID = ?"), {fb::val(cardA)});
            fb::execute(tx, QStringLiteral("delete from RGS_CARD where CARD_ID = ?"), {fb::val(cardA)});
            tx.commit();
        }
        const int logBefore = lastLogId();
        st->click("OK");
        // The save is refused with the deleted-elsewhere message and does not recreate the card or
        // its members. The window stays open with its edits.
        QCOMPARE(texts(), QStringList{TViewKart::kDeletedElsewhere});
        QCOMPARE((**script).shown[0].caption, QStringLiteral("Грешка при запис"));
        Reader r(db);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RGS_CARD where REG_NUM = 10")).toInt(), 0);
        QCOMPARE(
            r.scalar(QStringLiteral("select count(*) from RGS_PERSON where CARD_ID = ?"), {fb::val(cardA)}).toInt(), 0);
        QCOMPARE(r.log(logBefore), QStringList{});
        QVERIFY(st->window.isVisible() && st->window.Modified);
        QCOMPARE(st->c<QLineEdit>("ebGot")->text(), QStringLiteral("тук"));

        // Closing: saving is asked for and refused again, and the window stays;
        // without saving it closes.
        (**script).shown.clear();
        (**script).answer(MsgButton::Yes);
        st->click("Cancel");
        QCOMPARE(texts(), (QStringList{TViewKart::kCloseQuestion, TViewKart::kDeletedElsewhere}));
        QVERIFY(st->window.isVisible());
        (**script).answer(MsgButton::No);
        st->click("Cancel");
        QVERIFY(!st->window.isVisible());
        QCOMPARE(Reader(db).scalar(QStringLiteral("select count(*) from RGS_CARD where REG_NUM = 10")).toInt(), 0);
    }

    // Another workstation holds the card row with a change not yet committed.
    void aHeldCardWaitsAtMostTheLockTimeout_data() {
        // false rolls the other change back and true commits it before the second save.
        QTest::addColumn<bool>("commits"); // what the other workstation does with its change afterwards
        QTest::newRow("given up") << false;
        QTest::newRow("committed") << true;
    }
    void aHeldCardWaitsAtMostTheLockTimeout() {
        QFETCH(bool, commits);
        fb::Attachment att = fb::Attachment::connect(db);
        fb::Transaction holder(att);
        // The other workstation's uncommitted update holds card 10's row for the whole first save.
        fb::execute(holder, QStringLiteral("update RGS_CARD set GOT_HOUSE = 'заето' where CARD_ID = ?"), {fb::val(cardA)});
        st->open(CardMode::Show, true, 10);
        st->type("ebGot", QStringLiteral("чакащо"));
        const int logBefore = lastLogId();
        QElapsedTimer t;
        t.start();
        st->click("OK");
        // The refusal must come within the data module's lock timeout plus 10 seconds of slack.
        QVERIFY(t.elapsed() < (TDataModule1::kLockTimeoutSeconds + 10) * 1000);
        QCOMPARE(texts(), QStringList{TViewKart::kCardHeld});
        const test::ScriptedMessages::Shown& held = (**script).shown[0];
        QCOMPARE(held.caption, QStringLiteral("Грешка при запис"));
        QCOMPARE(held.icon, MsgIcon::Error);
        // The server's own words go under the message.
        QVERIFY2(held.detail.contains(QStringLiteral("conflict"), Qt::CaseInsensitive) ||
                     held.detail.contains(QStringLiteral("deadlock"), Qt::CaseInsensitive),
                 qPrintable(held.detail));
        // Nothing written; the window keeps its changes and takes more.
        QCOMPARE(Reader(db).log(logBefore), QStringList{});
        QCOMPARE(Reader(db)
                     .scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where CARD_ID = ?"), {fb::val(cardA)})
                     .toString(),
                 QStringLiteral("очаква"));
        QVERIFY(st->window.isVisible() && st->window.Modified);
        QCOMPARE(st->c<QLineEdit>("ebGot")->text(), QStringLiteral("чакащо"));
        QVERIFY(st->c<QPushButton>("OK")->isEnabled());
        // The window still takes edits after the refusal, and this one must be stored by the later
        // save.
        st->type("ebCheck", QStringLiteral("инсп. Колев"));

        // Once the other workstation is done the save goes through; over a
        // change it committed only when the user says so.
        if (commits) {
            // A committed change elsewhere brings the changed-elsewhere question, answered No to
            // save over. After a rollback the save goes through with no question.
            holder.commit();
            (**script).answer(MsgButton::No);
        } else {
            holder.rollback();
        }
        (**script).shown.clear();
        st->click("OK");
        const QString saved = QStringLiteral("Данните са актуализирани успешно!");
        if (commits) {
            QCOMPARE(texts().size(), 2);
            QVERIFY(texts()[0].startsWith(TViewKart::kChangedElsewhere));
            QCOMPARE(texts()[1], saved);
        } else {
            QCOMPARE(texts(), QStringList{saved});
        }
        const QVariantMap c = Reader(db).row(
            QStringLiteral("select GOT_HOUSE, CHECK_NAME from RGS_CARD where CARD_ID = ?"), {fb::val(cardA)});
        // Both the edit that waited and the one made afterwards are stored.
        QCOMPARE(c[QStringLiteral("GOT_HOUSE")].toString(), QStringLiteral("чакащо"));
        QCOMPARE(c[QStringLiteral("CHECK_NAME")].toString(), QStringLiteral("инсп. Колев"));
    }

    // ------------------------------------------------------------ over a grid

    void overAGridItMovesTheGridsCurrentRow() {
        // As the program installs it over the main window: the list's current
        // row is the one its grid shows.
        QTableView grid;
        grid.setModel(&st->list);
        // The cursor reads and sets the current row through the grid. The getter gives -1 when the
        // grid has no current index, and the setter always selects column 1 of the target row.
        auto cursor = std::make_unique<CardListCursor>(
            st->list, [&grid] { return grid.currentIndex().isValid() ? grid.currentIndex().row() : -1; },
            [&grid](int row) { grid.setCurrentIndex(grid.model()->index(row, 1)); });
        TViewKart w(&st->dm, std::move(cursor));
        auto regNumOfGridRow = [&] {
            return st->list.field(grid.currentIndex().row(), QStringLiteral("REG_NUM")).toInt();
        };
        auto* regNum = w.findChild<QLineEdit*>(QStringLiteral("ebRegNum"));

        // The list is opened, and the grid's row for card 20 made current, before prepare. The
        // window then opens on the grid's current row, card 20.
        st->list.open(st->dm.Transaction());
        grid.setCurrentIndex(st->list.index(st->list.rowOfRegNum(20), 1));
        w.prepare(CardMode::Show, true);
        w.show();
        QCOMPARE(w.CardId, cardB);
        // Next and Load move the grid's current row, so the grid follows the window to 30 and then
        // to 10.
        w.findChild<QToolButton*>(QStringLiteral("nbNext"))->click();
        QCOMPARE(regNumOfGridRow(), 30);
        QCOMPARE(regNum->text(), QStringLiteral("30"));
        regNum->setText(QStringLiteral("10"));
        w.findChild<QPushButton*>(QStringLiteral("Load"))->click();
        QCOMPARE(regNumOfGridRow(), 10);
        QCOMPARE(w.CardId, cardA);

        // A save reopens the list; the grid shows the saved card again.
        auto* got = w.findChild<QLineEdit*>(QStringLiteral("ebGot"));
        got->setText(QStringLiteral("през таблицата"));
        emit got->textEdited(got->text());
        // The save reopens the list, and the grid's current row ends on card 10 again rather than
        // on whatever row the reopened list starts at.
        w.findChild<QPushButton*>(QStringLiteral("OK"))->click();
        QCOMPARE(texts(), QStringList{QStringLiteral("Данните са актуализирани успешно!")});
        QCOMPARE(regNumOfGridRow(), 10);
        QCOMPARE(w.CardId, cardA);
        w.hide();
    }
};

// QTEST_MAIN calls the static initMain before the application object is created, which is when the
// offscreen screen config must be in place.
QTEST_MAIN(ViewKartTest)
#include "ViewKartTest.moc"
