// The personal number correction window over a list held in memory, driven
// offscreen: the three outcomes of "Редактиране", the keys and the closing.
#include "ident/EgnRepair.h"

#include "platform/firebird/Firebird.h"
#include "support/BadInput.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace pelvor;

namespace {

// Text carried by every fb::Error the fake list throws; the dialog is expected to show it after
// "Грешка | ".
const QString kServerText = QStringLiteral("lock conflict on no wait transaction");

// The main list as the dialog sees it.
class FakeList : public EgnRepairSource {
public:
    struct Row {
        QString name;
        QString number;
    };
    std::vector<Row> rows;
    // Row the main list stands on; the dialog reads it and moves it through currentRow and
    // setCurrentRow.
    int current = 0;
    // When set, reading a row's number throws fb::Error with kServerText.
    bool failRead = false;
    // When set, storing a number throws, and the row keeps its old number.
    bool failStore = false;

    int rowCount() const override { return int(rows.size()); }
    // An empty list reports -1, so the dialog has no row to show.
    int currentRow() const override { return rows.empty() ? -1 : current; }
    void setCurrentRow(int row) override { current = row; }
    // rows.at throws std::out_of_range for a row outside the list, so a dialog that reads past
    // either end fails the test.
    QString holderName(int row) const override { return rows.at(size_t(row)).name; }
    QString storedNumber(int row) override {
        if (failRead)
            throw fb::Error(kServerText);
        return rows.at(size_t(row)).number;
    }
    void storeNumber(int row, const QString& text) override {
        if (failStore)
            throw fb::Error(kServerText);
        rows.at(size_t(row)).number = text;
    }
};

// The middle holder's stored number has only nine digits, and the first one's ends in the wrong
// check digit.
const std::vector<FakeList::Row> kHolders = {
    {QStringLiteral("Иван Петров Иванов"), QStringLiteral("7501020017")},
    {QStringLiteral("Мария Георгиева Петрова"), QStringLiteral("820615432")},
    {QStringLiteral("Петър Стоянов Колев"), QStringLiteral("6912310050")},
};

} // namespace

class EgnRepairTest : public QObject {
    Q_OBJECT

    FakeList list;
    // Records every message box the dialog shows, read through (*script)->shown, and hands out
    // answers queued with answer.
    std::unique_ptr<test::MessageScript> script;
    // Built in init over `list`, after the script, and destroyed in cleanup before it.
    std::unique_ptr<TEGNRepair> dialog;

    template <typename T>
    T* child(const char* name) {
        return test::control<T>(*dialog, name);
    }
    QLineEdit* edit() { return child<QLineEdit>("EgnEdit"); }
    QString shownName() { return child<QLabel>("DBText1")->text(); }

    // Shows the dialog with the main list standing on `row`.
    bool open(int row) {
        // Set before show, so the dialog loads the row the main list stands on as it appears.
        list.current = row;
        dialog->show();
        // Returns false when the window never becomes active, and the callers turn that into a
        // failed QVERIFY.
        return QTest::qWaitForWindowActive(dialog.get());
    }
    // What the boxes said, as "caption | text".
    QStringList said() {
        QStringList out;
        for (const auto& s : (*script)->shown)
            out << s.caption + QStringLiteral(" | ") + s.text;
        return out;
    }
    // The number is ready to be typed over.
    void verifyNumberSelected() {
        QVERIFY(edit()->hasFocus());
        QCOMPARE(edit()->selectedText(), edit()->text());
    }

private slots:
    void init() {
        // A fresh fake for every test function, so fail flags and stored numbers never carry over.
        list = FakeList();
        list.rows = kHolders;
        script = std::make_unique<test::MessageScript>();
        dialog = std::make_unique<TEGNRepair>(list);
    }
    void cleanup() {
        // The dialog goes first, so it never outlives the message script.
        dialog.reset();
        script.reset();
    }

    // Each row gives the text typed, the answers queued for question boxes, whether storing
    // throws, Enter instead of SpeedButton1, the boxes expected in order, and whether row 1 ends
    // up holding the typed text.
    void editClick_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("failStore");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QStringList>("expectedSaid");
        QTest::addColumn<bool>("stored");

        const QString notTen = QStringLiteral("Невалидно ЕГН | ЕГН-то не е 10 цифри!");
        const QString question =
            QStringLiteral("Невалидно ЕГН | ЕГН-то не отговаря на валидна дата.Желаете ли го запишете?");
        const QString changed = QStringLiteral("Редактиране на ЕГН | ЕГН-то е сменено.");
        const int yes = int(MsgButton::Yes);

        QTest::newRow("nine digits") << "750102001" << QList<int>{} << false << false << QStringList{notTen} << false;
        QTest::newRow("a letter among ten") << "750102001a" << QList<int>{} << false << false << QStringList{notTen}
                                            << false;
        // The trailing blank makes eleven characters, so the text is refused as not ten digits
        // before any check digit is looked at.
        QTest::newRow("a blank after ten digits")
            << "7501020018 " << QList<int>{} << false << false << QStringList{notTen} << false;
        // Unanswered, the question takes its default button: No.
        QTest::newRow("wrong check digit, left as it was")
            << "7501020019" << QList<int>{} << false << false << QStringList{question} << false;
        QTest::newRow("wrong check digit, stored anyway")
            << "7501020019" << QList<int>{yes} << false << false << QStringList{question, changed} << true;
        // Month code 13 gives no date, so the question is asked; answered Yes through Enter, the
        // number is stored as typed.
        QTest::newRow("thirteenth month, stored anyway")
            << "7513010016" << QList<int>{yes} << false << true << QStringList{question, changed} << true;
        QTest::newRow("valid number") << "8206154324" << QList<int>{} << false << false << QStringList{changed} << true;
        QTest::newRow("valid number, Enter") << "8206154324" << QList<int>{} << false << true << QStringList{changed}
                                             << true;
        // A store that throws shows only the server's text under "Грешка". No "changed" box
        // follows, and the row keeps its number.
        QTest::newRow("the database refuses")
            << "8206154324" << QList<int>{} << true << false << QStringList{QStringLiteral("Грешка | ") + kServerText}
            << false;
        // Awkward text is no number: said so, nothing stored. Ten digits of
        // another script are no number either.
        for (const test::BadInput& in : test::badInputs(10))
            QTest::addRow("awkward: %s", in.name)
                << in.text << QList<int>{} << false << false << QStringList{notTen} << false;
        // These are digits in Unicode but not '0'-'9', so the dialog must refuse them as not ten
        // digits.
        QTest::newRow("awkward: Arabic-Indic digits")
            << QStringLiteral("٨٢٠٦١٥٤٣٢٤") << QList<int>{} << false << false << QStringList{notTen} << false;
        QTest::newRow("awkward: full-width digits")
            << QStringLiteral("８２０６１５４３２４") << QList<int>{} << false << false << QStringList{notTen} << false;
    }

    void editClick() {
        QFETCH(QString, typed);
        QFETCH(QList<int>, answers);
        QFETCH(bool, failStore);
        QFETCH(bool, byEnter);
        QFETCH(QStringList, expectedSaid);
        QFETCH(bool, stored);

        QVERIFY(open(1));
        QCOMPARE(edit()->text(), kHolders[1].number);
        // Answers are queued before the click, so the question box finds its answer waiting.
        for (int a : answers)
            (*script)->answer(MsgButton(a));
        list.failStore = failStore;
        // The text is set directly, with no key events, so only Enter or the button triggers the
        // edit.
        edit()->setText(typed);
        if (byEnter)
            QTest::keyClick(edit(), Qt::Key_Return);
        else
            QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);

        QCOMPARE(said(), expectedSaid);
        // Only row 1 may change, and only in the stored cases; the other rows and the current row
        // stay as they were.
        QCOMPARE(list.rows[1].number, stored ? typed : kHolders[1].number);
        for (size_t other : {size_t(0), size_t(2)})
            QCOMPARE(list.rows[other].number, kHolders[other].number);
        QCOMPARE(list.current, 1);
        // In every outcome the window stays open, keeps the typed text and selects all of it for
        // retyping.
        QVERIFY(dialog->isVisible());
        QCOMPARE(edit()->text(), typed);
        verifyNumberSelected();
    }

    void navigation_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expected");

        // Down and Up move one row and stop at the ends. "<" moves to the next row whether pressed
        // in the number edit or on the window. The Nav buttons go to the first, prior, next or
        // last row.
        QTest::newRow("Down") << 1 << "Down" << 2;
        QTest::newRow("Down at the last row") << 2 << "Down" << 2;
        QTest::newRow("Up") << 1 << "Up" << 0;
        QTest::newRow("Up at the first row") << 0 << "Up" << 0;
        QTest::newRow("< in the number") << 0 << "<" << 1;
        QTest::newRow("< at the last row") << 2 << "<" << 2;
        QTest::newRow("< to the window") << 0 << "window <" << 1;
        QTest::newRow("first") << 2 << "NavFirst" << 0;
        QTest::newRow("prior") << 2 << "NavPrior" << 1;
        QTest::newRow("next") << 0 << "NavNext" << 1;
        QTest::newRow("last") << 0 << "NavLast" << 2;
        QTest::newRow("next at the last row") << 2 << "NavNext" << 2;
    }

    void navigation() {
        QFETCH(int, start);
        QFETCH(QString, action);
        QFETCH(int, expected);

        QVERIFY(open(start));
        QCOMPARE(shownName(), kHolders[size_t(start)].name);
        // Typed text that must be thrown away once the row changes.
        edit()->setText(QStringLiteral("12"));
        if (action == QLatin1String("Down"))
            QTest::keyClick(edit(), Qt::Key_Down);
        else if (action == QLatin1String("Up"))
            QTest::keyClick(edit(), Qt::Key_Up);
        else if (action == QLatin1String("<"))
            QTest::keyClick(edit(), '<');
        else if (action == QLatin1String("window <"))
            QTest::keyClick(dialog.get(), '<');
        else
            QTest::mouseClick(child<QToolButton>(action.toLatin1().constData()), Qt::LeftButton);

        QCOMPARE(list.current, expected);
        QCOMPARE(shownName(), kHolders[size_t(expected)].name);
        // The stored number replaces what was typed; "<" is never typed.
        QCOMPARE(edit()->text(), kHolders[size_t(expected)].number);
        verifyNumberSelected();
        // Moving never asks about the unsaved "12".
        QVERIFY((*script)->shown.empty());
        QVERIFY(dialog->isVisible());
    }

    // Only SpeedButton2 ends the dialog Accepted, leaving the main list on the holder whose card
    // opens. Esc and the title bar's close end it Rejected.
    void acceptedOnlyToOpenTheCard() {
        QVERIFY(open(1));
        QTest::mouseClick(child<QToolButton>("SpeedButton2"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(list.current, 1);

        const std::pair<const char*, std::function<void()>> closers[] = {
            {"Esc in the number", [this] { QTest::keyClick(edit(), Qt::Key_Escape); }},
            {"Esc to the window", [this] { QTest::keyClick(dialog.get(), Qt::Key_Escape); }},
            {"the title bar's close", [this] { dialog->close(); }},
        };
        int row = 0;
        for (const auto& [how, close] : closers) {
            // Every showing starts where the main list stands now.
            QVERIFY2(open(row), how);
            QCOMPARE(shownName(), kHolders[size_t(row)].name);
            QCOMPARE(edit()->text(), kHolders[size_t(row)].number);
            // Set to Accepted first, so the check after closing proves that the close itself
            // rejected it.
            dialog->setResult(QDialog::Accepted);
            close();
            QVERIFY2(!dialog->isVisible(), how);
            QVERIFY2(dialog->result() == QDialog::Rejected, how);
            // Each closer opens on the next row, which checks that every showing reloads the name
            // and number from the list.
            row = (row + 1) % int(kHolders.size());
        }
        QVERIFY((*script)->shown.empty());
    }

    // A failing read shows the server text once but still shows the holder's name, leaves the
    // number empty and puts focus on the edit.
    void databaseErrorOnReading() {
        list.failRead = true;
        QVERIFY(open(2));
        QCOMPARE(said(), QStringList{QStringLiteral("Грешка | ") + kServerText});
        QCOMPARE(shownName(), kHolders[2].name);
        QCOMPARE(edit()->text(), QString());
        QVERIFY(edit()->hasFocus());
    }

    // With no rows the current row is -1. Down, NavLast and Enter with a valid number then do
    // nothing: no box, no row added.
    void emptyList() {
        list.rows.clear();
        QVERIFY(open(-1));
        QCOMPARE(shownName(), QString());
        QCOMPARE(edit()->text(), QString());
        QTest::keyClick(edit(), Qt::Key_Down);
        QTest::mouseClick(child<QToolButton>("NavLast"), Qt::LeftButton);
        edit()->setText(QStringLiteral("7501020018"));
        QTest::keyClick(edit(), Qt::Key_Return);
        QVERIFY((*script)->shown.empty());
        QVERIFY(list.rows.empty());
    }

    // A 100-character name must wrap inside DBText1, and the whole window, with every visible
    // named child inside it, must fit on a 1366×768 screen.
    void longNameFitsASmallScreen() {
        // NAME is char(100).
        list.rows[0].name = QStringLiteral("Анастасия-Александра Константинова ").repeated(3).left(100);
        QVERIFY(open(0));
        QVERIFY(dialog->frameGeometry().width() <= 1366);
        QVERIFY(dialog->frameGeometry().height() <= 768);
        auto* name = child<QLabel>("DBText1");
        // The label is at least as tall as its wrapped text needs at its width, so no line is cut
        // off.
        QVERIFY(name->height() >= name->heightForWidth(name->width()));
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->objectName().isEmpty())
                continue;
            // The child's rectangle mapped into the dialog's own coordinates, so it can be tested
            // against dialog->rect().
            const QRect r(w->mapTo(dialog.get(), QPoint(0, 0)), w->size());
            QVERIFY2(dialog->rect().contains(r), qPrintable(w->objectName()));
        }
    }
};

// Builds the application object the offscreen window needs and runs every private slot, calling
// init before and cleanup after each one.
QTEST_MAIN(EgnRepairTest)
#include "EgnRepairTest.moc"
