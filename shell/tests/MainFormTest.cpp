// The main window driven offscreen: log-in steps, search, tabs, refresh, exit.
#include "shell/MainForm.h"
#include "shell/tests/ShownRows.h"

#include "data/DataModule.h"
#include "data/StatusForm.h"
#include "export/SaveRepForm.h"
#include "platform/print/ReportPreview.h"
#include "ranking/KlasForm.h"
#include "register/LbdNamesForm.h"
#include "register/tests/RegisterFiles.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/Opener.h"
#include "support/TestSupport.h"
#include "tools/demo/DemoRegister.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace pelvor;

namespace {
// The user name placed in the login info and in the USERS row; log entries and state trails are
// matched against this text.
const QString kUser = QStringLiteral("Мария Иванова");
}

// Each test gets a fresh register from init, builds the data module and main window with start,
// and is torn down by cleanup. Stored values are read through data modules of their own, connected
// to the same register apart from the window's transaction, so the tests see what the window has
// committed.
class MainFormTest : public QObject {
    Q_OBJECT

    QTemporaryDir profile;
    // Connection parameters of the register that init creates afresh for every test.
    fb::ConnectParams db;
    // USER_ID of the only user row inserted in init; the log-in test looks for it in INF_LOG.T_ID.
    int userId = 0;
    // Created in start before the window and reset in cleanup after it; some tests reset it early
    // to end the window's session before counting.
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TMainForm> form;
    // (**script) reaches its record of the message boxes shown (caption, text, icon) and the
    // answers queued for them.
    std::unique_ptr<test::MessageScript> script;
    // Every openCard request, as mode and edit right, in the order made; start replaces openCard
    // so no card window is built.
    std::vector<std::pair<CardMode, bool>> opened;
    int released = 0; // how often the login record was released

    // Used for actions, tabs, grids, fields and menus alike, all looked up by object name on the
    // main window.
    template <typename T>
    T* child(const char* name) {
        return test::control<T>(*form, name);
    }

    // Builds a new data module, message script and main window for the given user, role and login.
    // The role text decides the rights level, 'USER1' by default. The release callback only counts
    // how often the login record is let go, and openCard only records its arguments. Calling it
    // again without cleanup replaces the old objects.
    void start(const QString& user = kUser, const QString& role = QStringLiteral("USER1"),
               const QString& login = QStringLiteral("maria")) {
        dm = std::make_unique<TDataModule1>();
        script = std::make_unique<test::MessageScript>();
        released = 0;
        form = std::make_unique<TMainForm>(LoginInfo{db.database, {}, db.user, db.password, user, login, role},
                                           LoginServices{{}, [this] { ++released; }});
        opened.clear();
        form->openCard = [this](CardMode mode, bool canEdit) { opened.emplace_back(mode, canEdit); };
        form->show();
    }

    // Connects a data module for this one call, so each count reads the register as committed at
    // that moment.
    int count(const QString& sql) {
        TDataModule1 other;
        other.connect(db);
        return fb::scalar(other.Transaction(), sql).toInt();
    }

    QString status() { return form->statusPanel()->text(); }

    // STATUS and SYS_NOTES of a card as stored.
    std::pair<int, QString> storedState(int regNum) {
        TDataModule1 other;
        other.connect(db);
        fb::Statement st(other.Transaction(), QStringLiteral("select STATUS, SYS_NOTES from RGS_CARD where REG_NUM = ?"));
        fb::ResultSet rs = st.open({fb::val(regNum)});
        if (!rs.next())
            return {-1, {}};
        return {int(rs.integer(0)), rs.isNull(1) ? QString() : rs.text(1)};
    }

    // Reads REG_NUM from the list's current row; tests compare it before and after actions to
    // check the same card stays current.
    int currentRegNum() { return form->list().field(form->currentRow(), QStringLiteral("REG_NUM")).toInt(); }

    QList<int> shownRegNums() { return test::shownRegNums(*form); }

    // The demo mistypes a few holders' numbers; these tests want only their own.
    void makeHoldersValid() {
        TDataModule1 other;
        other.connect(db);
        auto& tx = other.Transaction();
        fb::Statement st(tx, QStringLiteral("select PERSON_ID, EGN from RGS_PERSON where PERSON_TYPE = 0"));
        std::vector<int> wrong;
        for (fb::ResultSet rs = st.open(); rs.next();)
            if (PersonalNumberDate(rs.text(1), 0) == 0)
                wrong.push_back(int(rs.integer(0)));
        fb::Statement fix(tx, QStringLiteral("update RGS_PERSON set EGN = ? where PERSON_ID = ?"));
        for (size_t i = 0; i < wrong.size(); ++i)
            fix.execute({fb::val(MakePersonalNumber(QDate(1931, 1, 1), int(i) * 2)), fb::val(wrong[i])});
        other.commit();
    }

    // The column name is pasted into the SQL with arg and must be a real column; the value and
    // REG_NUM are bound. Only the holder row of that card changes, and the change is committed at
    // once.
    void updateHolder(int regNum, const QString& column, const QString& value) {
        TDataModule1 other;
        other.connect(db);
        fb::execute(other.Transaction(),
                    QStringLiteral("update RGS_PERSON set %1 = ? where PERSON_TYPE = 0 and CARD_ID = (select CARD_ID "
                                   "from RGS_CARD where REG_NUM = ?)")
                        .arg(column),
                    {fb::val(value), fb::val(regNum)});
        other.commit();
    }

    // A commit trigger, as an administrator may install, that refuses every
    // commit while the generator COMMIT_HOLD is above zero: the commit fails
    // with the server's message and the transaction stays as it was.
    void installCommitHold() {
        TDataModule1 setup;
        setup.connect(db);
        const QString ddl[] = {
            QStringLiteral("create exception COMMITS_HELD 'Записите в регистъра са спрени'"),
            QStringLiteral("create generator COMMIT_HOLD"),
            QStringLiteral("create trigger HOLD_COMMITS active on transaction commit as begin "
                           "if (gen_id(COMMIT_HOLD, 0) > 0) then exception COMMITS_HELD; end"),
        };
        // Each statement is committed on its own, so the exception and the generator exist before
        // the trigger that uses them is created.
        for (const QString& sql : ddl) {
            fb::execute(setup.Transaction(), sql);
            setup.commit();
        }
    }

    // Switched from an attachment of its own: a generator is outside every
    // transaction, and a rollback runs no commit trigger.
    void holdCommits(bool on) {
        fb::Attachment other = fb::Attachment::connect(db);
        fb::Transaction tx(other);
        // gen_id with 1 or -1 steps the generator, so true and then false bring it back to 0. The
        // step stays in effect even though the transaction rolls back.
        fb::scalar(tx, QStringLiteral("select gen_id(COMMIT_HOLD, %1) from rdb$database").arg(on ? 1 : -1));
        tx.rollback();
    }

private slots:
    // The program's pelvor.ini goes to this temporary folder, so the tests read it, and break it
    // on purpose, without touching a real profile.
    void initTestCase() { qputenv("USERPROFILE", profile.path().toUtf8()); }

    // Runs before every test: a new register named mainform with 40 demo families, card 17's
    // holder renamed for the quote search, and one user whose login and role match start's
    // defaults. In the SQL literal the doubled quote stores a single apostrophe.
    void init() {
        db = test::freshRegister(QStringLiteral("mainform"));
        TDataModule1 setup;
        setup.connect(db);
        auto& tx = setup.Transaction();
        demo::insertFamilies(tx, 40, 7);
        fb::execute(tx, QStringLiteral("update RGS_PERSON set NAME = 'ДЖОН O''НИЙЛ' where PERSON_TYPE = 0 and CARD_ID = "
                                       "(select CARD_ID from RGS_CARD where REG_NUM = 17)"));
        fb::execute(tx, QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values (?, 'maria', "
                                       "'USER1', 'x')"),
                    {fb::val(kUser)});
        // The register holds this one user, so a select without a where clause returns its id.
        userId = fb::scalar(tx, QStringLiteral("select USER_ID from USERS")).toInt();
        setup.commit();
    }

    // The window is destroyed first, before the script and data module it uses. Tests also call
    // this midway so they can start again under another role.
    void cleanup() {
        form.reset();
        script.reset();
        dm.reset();
    }

    void logInShowsTheRegisterAndWritesTheEntry() {
        start();
        QVERIFY(form->loggedIn());
        QCOMPARE(status(), QStringLiteral("40 записа"));
        // The group drop-down offers 10 entries once the window is up.
        QCOMPARE(child<QComboBox>("sGroup")->count(), 10);
        QCOMPARE(child<QComboBox>("sStatus")->itemText(1), QStringLiteral("вписан в картотеката"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Velmar Pelvor"));
        QCOMPARE(IniFile(profile.filePath(QStringLiteral("pelvor.ini"))).readString(QStringLiteral("User"),
                                                                                    QStringLiteral("lastuser")),
                 QStringLiteral("maria"));
        // Hidden columns are defined but not shown.
        auto* grid = child<QTableView>("FamilyGrid");
        // 22 columns are defined; 14 and 21 are hidden, while 18 stays shown.
        QCOMPARE(grid->model()->columnCount(), 22);
        QVERIFY(grid->isColumnHidden(14) && grid->isColumnHidden(21) && !grid->isColumnHidden(18));
        QCOMPARE(grid->model()->data(grid->model()->index(0, 0)).toInt(), 1); // the row's position
        // Commits the window's pending work; the log-in entry sits in the window's transaction
        // until then, so count would not see it.
        DataModule1().commit();
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG where TYPE_T = 'SYSTEM' and T_ID = %1 and "
                                      "T_TEXT = 'Влизане на потребител с име Мария Иванова'")
                           .arg(userId)),
                 1);
    }

    // A user name with no USERS row: the window refuses the log-in, stays hidden and writes no log
    // entry.
    void unknownUserEndsTheProgramWithoutAnEntry() {
        start(QStringLiteral("Непознат"), QStringLiteral("USER1"), QStringLiteral("nepoznat"));
        QVERIFY(!form->loggedIn());
        QVERIFY(!form->isVisible());
        QVERIFY((**script).texts().contains(
            QStringLiteral("На потребителя не са предоставени коректни права! Моля предупредете администратора!")));
        // Ends the window's session before counting, so nothing of it can still be pending.
        dm.reset();
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG")), 0);
    }

    // Closing the window frame writes no log-out entry. The exit action writes one, disconnects
    // the data module and hides the window, and F12 is its shortcut.
    void exitWritesTheLogOutEntryButTheFrameDoesNot() {
        start();
        form->close();
        dm.reset();
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG where T_TEXT starting 'Излизане'")), 0);
        start();
        child<QAction>("mExit")->trigger();
        QVERIFY(!form->isVisible());
        QVERIFY(!DataModule1().connected());
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG where T_TEXT = 'Излизане на потребител с име "
                                      "Мария Иванова'")),
                 1);
        QCOMPARE(child<QAction>("mExit")->shortcut(), QKeySequence(Qt::Key_F12));
    }

    // An exit whose commit fails keeps the program running with its login
    // record and leaves nothing of its log-out entry behind, so the exit
    // that then succeeds commits exactly one, beside the log-in entry that
    // was pending all along.
    void failedExitKeepsTheProgramRunning() {
        installCommitHold();
        start();
        holdCommits(true);
        // Both exit actions are tried while commits are held. Each failed exit shows one error,
        // keeps the window and connection up, and does not release the login record.
        for (QAction* exit : {child<QAction>("tbExit"), child<QAction>("mExit")}) {
            exit->trigger();
            QVERIFY(form->isVisible());
            QVERIFY(DataModule1().connected());
            QCOMPARE(released, 0);
        }
        // Exactly one error per failed exit, both captioned 'Грешка' and carrying the trigger's
        // message.
        QCOMPARE((**script).shown.size(), size_t(2));
        for (const auto& shown : (**script).shown) {
            QCOMPARE(shown.caption, QStringLiteral("Грешка"));
            QVERIFY2(shown.text.contains(QStringLiteral("Записите в регистъра са спрени")), qPrintable(shown.text));
        }
        holdCommits(false);
        child<QAction>("tbRefresh")->trigger(); // commits what is pending
        const QString logOuts = QStringLiteral("select count(*) from INF_LOG where T_TEXT = 'Излизане на потребител "
                                               "с име Мария Иванова'");
        // Even after the refresh commit, no log-out entry from the failed exits is stored.
        QCOMPARE(count(logOuts), 0);
        child<QAction>("tbExit")->trigger();
        QVERIFY(!form->isVisible());
        QVERIFY(!DataModule1().connected());
        // The login record is released once, only by the exit that succeeded.
        QCOMPARE(released, 1);
        QCOMPARE(count(logOuts), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG where T_TEXT = 'Влизане на потребител с име "
                                      "Мария Иванова'")),
                 1);
        QCOMPARE((**script).shown.size(), size_t(2));
    }

    // Titles and drop-down entries fit in the fonts of this desktop: each
    // column keeps at least its width in CardListModel::columns() and is as
    // wide as its title drawn bold, as the header draws titles while a row
    // is selected; each drop-down's field holds its longest entry, even a
    // group name of nearly the fifty characters NOM allows.
    void titlesAndEntriesFit() {
        {
            TDataModule1 other;
            other.connect(db);
            // The group name is 49 characters, just below the fifty that NOM allows, to test the
            // widest drop-down entry.
            fb::execute(other.Transaction(), QStringLiteral("update NOM set GROUP1 = ? where N = 7"),
                        {fb::val(QStringLiteral("7. Семейства в тежко социално и жилищно положение"))});
            other.commit();
        }
        start();
        // Waits until the window is exposed, so the header and section sizes are the real laid-out
        // ones.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto* grid = child<QTableView>("FamilyGrid");
        QVERIFY(grid->selectionModel()->hasSelection());
        QHeaderView* header = grid->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics titleMetrics(bold);
        const auto& columns = CardListModel::columns();
        for (int c = 0; c < int(columns.size()); ++c) {
            const QString title = QString::fromUtf8(columns[size_t(c)].title);
            const bool hidden = grid->isColumnHidden(c);
            grid->setColumnHidden(c, false); // a hidden column is measured as it would be shown
            QStyleOptionHeader opt;
            opt.initFrom(header);
            // The label rectangle is computed as the header would draw this section, so the title
            // is measured against the room left inside the style's margins and not against the
            // whole section.
            opt.rect = QRect(0, 0, header->sectionSize(c), header->height());
            opt.orientation = Qt::Horizontal;
            opt.section = c;
            opt.text = title;
            const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
            QVERIFY2(titleMetrics.horizontalAdvance(title) <= label.width(), qPrintable(title));
            // The column must also stay at least as wide as its width in CardListModel::columns().
            QVERIFY2(grid->columnWidth(c) >= columns[size_t(c)].width, qPrintable(title));
            grid->setColumnHidden(c, hidden);
        }
        // At the window's smallest.
        form->resize(form->minimumSize());
        // QTRY_COMPARE waits for the resize to take effect, since the window system may apply it
        // later.
        QTRY_COMPARE(form->size(), form->minimumSize());
        // The minimum width is at least 760 and no smaller than what the layout itself asks for.
        QVERIFY(form->minimumWidth() >= 760);
        QVERIFY(form->minimumWidth() >= form->minimumSizeHint().width());
        for (const char* name : {"sGroup", "sStatus"}) {
            auto* box = child<QComboBox>(name);
            QVERIFY(box->count() >= 10);
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.editable = box->isEditable();
            opt.frame = box->hasFrame();
            opt.subControls = QStyle::SC_All;
            // The style draws the chosen entry one pixel inside the field on each side.
            const int room =
                box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box).width() - 2;
            for (int i = 0; i < box->count(); ++i)
                QVERIFY2(box->fontMetrics().horizontalAdvance(box->itemText(i)) <= room, qPrintable(box->itemText(i)));
        }
    }

    void searchByNameWithAQuoteFindsTheCard() {
        start();
        auto* name = child<QLineEdit>("sName");
        name->setText(QStringLiteral("o'нийл"));
        // setText emits no textEdited, so the signal is sent by hand; that signal ticks the name
        // criterion, as the next line checks.
        emit name->textEdited(name->text());
        QVERIFY(child<QCheckBox>("CheckBox2")->isChecked());
        QTest::mouseClick(child<QPushButton>("sbSearch"), Qt::LeftButton);
        auto* tabs = child<QTabBar>("TabSet1");
        QCOMPARE(tabs->currentIndex(), 1);
        // The tab title carries the search text in capitals: 'o'нийл' becomes O'НИЙЛ.
        QCOMPARE(tabs->tabText(1), QStringLiteral("Търсене:O'НИЙЛ"));
        QCOMPARE(form->list().rowCount(), 1);
        QCOMPARE(form->list().field(0, QStringLiteral("REG_NUM")).toInt(), 17);
        QCOMPARE(status(), QStringLiteral("1 записа"));
        // The search leaves its SQL on the clipboard. The apostrophe appears doubled inside the
        // LIKE pattern, and the pattern is in capitals.
        const QString clip = QGuiApplication::clipboard()->text();
        QCOMPARE(clip, form->list().query().sqlText());
        QVERIFY(clip.contains(QStringLiteral("P.NAME LIKE '%O''НИЙЛ%'")));
        QVERIFY((**script).shown.empty());
    }

    // F4 runs the search from anywhere in the window; the menu item it
    // belongs to stays hidden.
    void f4RunsTheSearch() {
        start();
        // A shortcut reaches only an active window, so the test waits for activation before
        // pressing F4.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto* name = child<QLineEdit>("sName");
        name->setText(QStringLiteral("o'нийл"));
        emit name->textEdited(name->text());
        QTest::keyClick(form.get(), Qt::Key_F4);
        QCOMPARE(child<QTabBar>("TabSet1")->currentIndex(), 1);
        QCOMPARE(form->list().rowCount(), 1);
        QCOMPARE(status(), QStringLiteral("1 записа"));
        auto* menuItem = child<QAction>("mSearch");
        // The action is never shown in the menu, yet its F4 shortcut still runs the search.
        QVERIFY(!menuItem->isVisible());
        QCOMPARE(menuItem->shortcut(), QKeySequence(Qt::Key_F4));
    }

    void checkBoxRules() {
        start();
        // CheckBox1 is the register-number criterion, CheckBox2 the name, CheckBox3 the EGN and
        // CheckBox4 the kids criterion.
        auto* reg = child<QCheckBox>("CheckBox1");
        auto* name = child<QCheckBox>("CheckBox2");
        auto* kids = child<QCheckBox>("CheckBox4");
        auto* egn = child<QCheckBox>("CheckBox3");
        name->click();
        kids->click();
        QVERIFY(name->isChecked() && kids->isChecked());
        // Ticking the register number clears name and kids. The active field's background then
        // takes the tooltip base colour from the application palette.
        reg->click();
        QVERIFY(reg->isChecked() && !name->isChecked() && !kids->isChecked());
        const QColor active = QApplication::palette().color(QPalette::ToolTipBase);
        QCOMPARE(child<QLineEdit>("sRegNum")->palette().color(QPalette::Base), active);
        QVERIFY(child<QLineEdit>("sName")->palette().color(QPalette::Base) != active);
        auto* sName = child<QLineEdit>("sName");
        // Typing in the name field ticks the name, clears the register-number and EGN criteria,
        // and takes the highlight off the register-number field.
        sName->setText(QStringLiteral("и"));
        emit sName->textEdited(sName->text());
        QVERIFY(name->isChecked() && !reg->isChecked() && !egn->isChecked());
        QVERIFY(child<QLineEdit>("sRegNum")->palette().color(QPalette::Base) != active);
    }

    void tabsFollowTheSearch() {
        start();
        auto* tabs = child<QTabBar>("TabSet1");
        // A search with nothing ticked shows tab 0 and the whole list of 40.
        QTest::mouseClick(child<QPushButton>("sbSearch"), Qt::LeftButton); // nothing checked, tab 0
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(status(), QStringLiteral("40 записа"));
        auto* from = child<QLineEdit>("sMemFrom");
        // A '2' typed into the kids-from field ticks the kids criterion, CheckBox4, which the test
        // clicks off later.
        from->setText(QStringLiteral("2"));
        emit from->textEdited(from->text());
        QTest::mouseClick(child<QPushButton>("sbSearch"), Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(tabs->tabText(1), QStringLiteral("Търсене:деца oт 2"));
        // The filter adds the holder condition and the kids bound taken from the field.
        QCOMPARE(form->list().query().filterLine, QStringLiteral("and P.PERSON_TYPE = 0 and C.KIDS >= 2"));
        tabs->setCurrentIndex(0);
        QCOMPARE(status(), QStringLiteral("40 записа"));
        tabs->setCurrentIndex(1); // the last search runs again
        QCOMPARE(form->list().query().filterLine, QStringLiteral("and P.PERSON_TYPE = 0 and C.KIDS >= 2"));
        child<QCheckBox>("CheckBox4")->click(); // off: a search without criteria goes back to tab 0
        QTest::mouseClick(child<QPushButton>("sbSearch"), Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 0);
        // Falling back to tab 0 also takes the criteria off the search tab's title.
        QCOMPARE(tabs->tabText(1), QStringLiteral("Търсене"));
    }

    // A name the register cannot store makes the search's query fail.
    void failedSearchShowsTheErrorAndFallsBack() {
        start();
        auto* tabs = child<QTabBar>("TabSet1");
        auto* name = child<QLineEdit>("sName");
        // A character the register cannot store; the query fails with the message below, in the
        // Грешка box.
        const QString unstorable = QStringLiteral("中");
        const QString error = QStringLiteral("Знакът „中“ не може да бъде записан в базата данни.");

        // From "Всички": the tab change is refused and the list reopens without a filter.
        name->setText(unstorable);
        emit name->textEdited(name->text());
        QTest::mouseClick(child<QPushButton>("sbSearch"), Qt::LeftButton);
        QCOMPARE((**script).texts(), QStringList{error});
        QCOMPARE((**script).shown[0].caption, QStringLiteral("Грешка"));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(form->list().query().filterLine.isEmpty());
        QCOMPARE(status(), QStringLiteral("40 записа"));

        // From another tab: the list falls back to the cards in state 0.
        child<QAction>("mInvalid")->trigger();
        QTest::mouseClick(child<QPushButton>("sbSearch"), Qt::LeftButton);
        // From the invalid-numbers tab the failed search stays on tab 2 and shows the cards in
        // state 0.
        QCOMPARE((**script).texts(), (QStringList{error, error}));
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(form->list().query().filterLine, QStringLiteral("and c.status=0"));
        QCOMPARE(form->list().rowCount(), count(QStringLiteral("select count(*) from RGS_CARD where STATUS = 0")));

        // On the search tab itself: the error is shown and the list stays closed.
        tabs->setCurrentIndex(0);
        auto* from = child<QLineEdit>("sMemFrom");
        from->setText(QStringLiteral("2"));
        emit from->textEdited(from->text());
        // Takes the name off, so this search has only the kids bound and succeeds on tab 1.
        child<QCheckBox>("CheckBox2")->click(); // the name off
        QTest::mouseClick(child<QPushButton>("sbSearch"), Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(form->list().isOpen());
        // Only the signal is sent again: the field still holds the unstorable name, and textEdited
        // ticks the name criterion once more.
        emit name->textEdited(name->text());
        QTest::mouseClick(child<QPushButton>("sbSearch"), Qt::LeftButton);
        QCOMPARE((**script).texts().size(), 3);
        QCOMPARE(tabs->currentIndex(), 1);
        // On the search tab a failed search leaves the list closed instead of falling back.
        QVERIFY(!form->list().isOpen());
        tabs->setCurrentIndex(0); // the next tab change opens it again
        QVERIFY(form->list().isOpen());
        QCOMPARE(status(), QStringLiteral("40 записа"));
    }

    void refreshKeepsTheCardAndShowsOtherWorkstations() {
        start();
        form->setCurrentRow(25);
        const int regNum = form->list().field(25, QStringLiteral("REG_NUM")).toInt();
        {
            TDataModule1 other;
            other.connect(db);
            // Two families added through another connection; the window shows them only after its
            // refresh.
            demo::insertFamilies(other.Transaction(), 2, 99);
            other.commit();
        }
        QCOMPARE(form->list().rowCount(), 40);
        child<QAction>("tbRefresh")->trigger();
        QCOMPARE(form->list().rowCount(), 42);
        QCOMPARE(status(), QStringLiteral("42 записа"));
        // After the refresh the same card is current again, although rows were added.
        QCOMPARE(form->list().field(form->currentRow(), QStringLiteral("REG_NUM")).toInt(), regNum);
    }

    void rightsDecideHowCardsOpen() {
        // Level 6 fails CanRegisterCards (which needs a level below 6), so registering is refused
        // with no card opened. Opening a card for show is still allowed, but read-only.
        start(kUser, QStringLiteral("USER6"));
        child<QAction>("tbRegister")->trigger();
        QVERIFY(opened.empty());
        QCOMPARE((**script).texts(), QStringList{QStringLiteral("Потребителят не разполага с достатъчно права")});
        QCOMPARE((**script).shown[0].caption, QStringLiteral("Грешка"));
        child<QAction>("tbModify")->trigger();
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(opened[0], std::make_pair(CardMode::Show, false));
        // Starts again as USER2: level 2 passes CanRegisterCards and CanEditCards, so both
        // openings are editable.
        cleanup();
        start(kUser, QStringLiteral("USER2"));
        child<QAction>("mRegister")->trigger();
        auto* grid = child<QTableView>("FamilyGrid");
        // Enter on the grid opens the current card in show mode.
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(opened.size(), size_t(2));
        QCOMPARE(opened[0], std::make_pair(CardMode::Register, true));
        QCOMPARE(opened[1], std::make_pair(CardMode::Show, true));
    }

    // The menu lists every named state twice: as radio items marked by the
    // current card's stored state, then as "За Всички - " items.
    void stateMenuChangesTheCurrentCard() {
        start();
        form->setCurrentRow(5);
        const int regNum = currentRegNum();
        const int before = storedState(regNum).first;
        // Pins the clock so the trail's timestamp, 03.03.2006 14:05:00, can be compared exactly.
        FixedClock clock(naive(QDate(2006, 3, 3), QTime(14, 5)));
        form->GetSTATUS();
        QList<QAction*> items = form->stateMenu()->actions();
        // 20 items: the 10 named states as radio items, then the same 10 prefixed 'За Всички - ',
        // so items[n] and items[10 + n] are both state n.
        QCOMPARE(items.size(), 20);
        QCOMPARE(items[1]->text(), QStringLiteral("вписан в картотеката"));
        QCOMPARE(items[11]->text(), QStringLiteral("За Всички - вписан в картотеката"));
        for (int n = 0; n < 10; ++n) {
            QVERIFY(items[n]->isCheckable());
            QCOMPARE(items[n]->isChecked(), n == before);
            QVERIFY(!items[10 + n]->isCheckable());
        }
        // Picks a state other than the stored one: 3, or 4 when the card is already in 3.
        const int target = before == 3 ? 4 : 3;
        items[target]->trigger();
        const auto [state, trail] = storedState(regNum);
        QCOMPARE(state, target);
        QStringList names;
        for (int n = 0; n < 10; ++n)
            names << items[n]->text();
        // Only the first line of SYS_NOTES is compared: the new entry comes first and ends with CR
        // LF, naming the old and the new state by their menu texts.
        QCOMPARE(trail.section(QStringLiteral("\r\n"), 0, 0) + QStringLiteral("\r\n"),
                 QStringLiteral("***(Мария Иванова/03.03.2006 14:05:00)-> Промяна на състояние от %1 на %2\r\n")
                     .arg(names[before], names[target]));
        // The list was refreshed on the same card, and the menu now marks the new state.
        QVERIFY(form->list().isOpen());
        QCOMPARE(currentRegNum(), regNum);
        form->GetSTATUS();
        QVERIFY(form->stateMenu()->actions()[target]->isChecked());
        // The context-menu request of the grid pops the menu up.
        auto* grid = child<QTableView>("FamilyGrid");
        // The grid asks for a custom context menu, the path by which right-clicking pops up this
        // menu.
        QCOMPARE(grid->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY((**script).shown.empty());
    }

    // "За Всички - " changes exactly the cards of a search result.
    void allStatesChangeTheListedCardsOnly() {
        // Three holders get the same name, so a name search returns exactly cards 4, 11 and 30.
        for (int regNum : {4, 11, 30})
            updateHolder(regNum, QStringLiteral("NAME"), QStringLiteral("ТРИМА СЕМЕЙСТВА"));
        start();
        child<QLineEdit>("sName")->setText(QStringLiteral("ТРИМА"));
        child<QCheckBox>("CheckBox2")->setChecked(true);
        form->SearchClick();
        QCOMPARE(form->list().rowCount(), 3);
        form->GetSTATUS();
        // allStates7 is the 'За Всички - ' item of state 7; its name is what the trail check below
        // looks for.
        form->findChild<QAction*>(QStringLiteral("allStates7"))->trigger();
        for (int regNum = 1; regNum <= 40; ++regNum) {
            const auto [state, trail] = storedState(regNum);
            const bool listed = regNum == 4 || regNum == 11 || regNum == 30;
            // Every card is checked: the trail line appears only on the three listed cards, so the
            // action did not reach the rest of the register.
            QCOMPARE(trail.contains(QStringLiteral(" на починал титуляр\r\n")), listed);
            if (listed)
                QCOMPARE(state, 7);
        }
        QCOMPARE(form->list().rowCount(), 3); // the search result again
        QVERIFY((**script).shown.empty());
    }

    // Only the holder's number is examined: a wrong check digit and an
    // impossible date are listed, a member's invalid number is not.
    void invalidNumbersView() {
        makeHoldersValid();
        updateHolder(3, QStringLiteral("EGN"), QStringLiteral("7502300010")); // 30 February
        QString egn9;
        {
            TDataModule1 other;
            other.connect(db);
            auto& tx = other.Transaction();
            egn9 = fb::scalar(tx, QStringLiteral("select EGN from RGS_PERSON P join RGS_CARD C on "
                                                 "C.CARD_ID = P.CARD_ID where REG_NUM = 9 and PERSON_TYPE = 0"))
                       .toString();
            // Card 9's holder number with only its last digit changed, raised by one modulo 10; a
            // last digit of 9, for example, becomes 0.
            const QString wrong = egn9.left(9) + QString::number((egn9.right(1).toInt() + 1) % 10);
            fb::execute(tx, QStringLiteral("update RGS_PERSON set EGN = ? where PERSON_TYPE = 0 and CARD_ID = "
                                           "(select CARD_ID from RGS_CARD where REG_NUM = 9)"),
                        {fb::val(wrong)});
            // Members of card 12, though not its holder, get an invalid number that the view must
            // leave out.
            fb::execute(tx, QStringLiteral("update RGS_PERSON set EGN = '1111111111' where PERSON_TYPE <> 0 and "
                                           "CARD_ID = (select CARD_ID from RGS_CARD where REG_NUM = 12)"));
            other.commit();
        }
        start();
        child<QAction>("mInvalid")->trigger();
        QCOMPARE(child<QAction>("mInvalid")->shortcut(), QKeySequence(Qt::Key_F9));
        auto* tabs = child<QTabBar>("TabSet1");
        // The invalid view is a third tab that exists only while it is shown; going back to tab 0
        // removes it and leaves two.
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(2), QStringLiteral("Невалидни ЕГН-та"));
        QCOMPARE(shownRegNums(), (QList<int>{3, 9}));
        QCOMPARE(status(), QStringLiteral("2 невалидни ЕГН-та"));
        // Corrected elsewhere: a refresh keeps the view and recounts.
        updateHolder(3, QStringLiteral("EGN"), QStringLiteral("7502280010"));
        child<QAction>("tbRefresh")->trigger();
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(shownRegNums(), (QList<int>{9}));
        QCOMPARE(status(), QStringLiteral("1 невалидни ЕГН-та"));
        tabs->setCurrentIndex(0);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(status(), QStringLiteral("40 записа"));
        // A register without invalid numbers.
        updateHolder(9, QStringLiteral("EGN"), egn9);
        // The slots called directly do what the actions do, on a register that now has no invalid
        // holder numbers.
        form->tbRefreshClick();
        form->mInvalidClick();
        QCOMPARE(shownRegNums(), QList<int>{});
        QCOMPARE(status(), QStringLiteral("0 невалидни ЕГН-та"));
    }

    // On the invalid view a click or Enter offers the correction to a clerk
    // who may edit cards; closed with its card button, the card opens and
    // the list, refreshed, no longer holds it. Level 3 gets no dialog.
    void correctionFromTheInvalidView() {
        makeHoldersValid();
        updateHolder(3, QStringLiteral("EGN"), QStringLiteral("7502300010"));
        updateHolder(9, QStringLiteral("EGN"), QStringLiteral("7502310010"));
        start();
        int offered = 0;
        bool openIt = false;
        // Counts each offer, stores a valid number for the current row's person and commits
        // retaining, then returns openIt, which tells the window whether to open the card.
        form->correctNumber = [&] {
            ++offered;
            // What the dialog's store does: the number stored, committed-retaining.
            fb::execute(DataModule1().Transaction(),
                        QStringLiteral("update RGS_PERSON set EGN = '7502280010' where PERSON_ID = ?"),
                        {fb::val(form->list().field(form->currentRow(), QStringLiteral("PERSON_ID")).toInt())});
            DataModule1().commitRetaining();
            return openIt;
        };
        form->mInvalidClick();
        QCOMPARE(status(), QStringLiteral("2 невалидни ЕГН-та"));
        auto* grid = child<QTableView>("FamilyGrid");
        // The click lands in column 3 of the first row; on the invalid view that makes it the
        // current card and offers the correction.
        const QRect cell = grid->visualRect(grid->model()->index(0, 3));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(offered, 1);
        QVERIFY(opened.empty()); // cancelled: nothing else happens
        openIt = true;
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(offered, 2);
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(opened[0], std::make_pair(CardMode::Show, true));
        // With the card opened, the list was refreshed without the corrected card, leaving one
        // invalid number.
        QCOMPARE(status(), QStringLiteral("1 невалидни ЕГН-та"));
        // Outside the view a click offers nothing.
        child<QTabBar>("TabSet1")->setCurrentIndex(0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(offered, 2);

        cleanup();
        // USER3 has level 3, which fails CanCorrectNumbers (a level below 3 is needed): neither
        // the click nor Enter offers the correction, and Enter opens the card read-only.
        start(kUser, QStringLiteral("USER3"));
        form->correctNumber = [&] { return ++offered, true; };
        form->mInvalidClick();
        QTest::mouseClick(grid = child<QTableView>("FamilyGrid"), Qt::LeftButton);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 3)).center());
        QCOMPARE(offered, 2);
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(offered, 2);
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(opened[0], std::make_pair(CardMode::Show, false));
    }

    // F8 with " - брой деца до 18 г." moved up: the points refreshed under
    // the progress window, then the ranking tab in that order.
    void rankingShowsItsTab() {
        // Level 3 passes CanRank, which needs a level below 4.
        start(kUser, QStringLiteral("USER3"));
        {
            // A stale value the refresh must replace.
            TDataModule1 other;
            other.connect(db);
            fb::execute(other.Transaction(), QStringLiteral("update RGS_CARD set POINTS = 999"));
            other.commit();
        }
        int shown = 0;
        // Selects the fourth entry of ClassList, moves it up with the dialog's own button and
        // accepts.
        form->chooseRanking = [&](TKlasForm& dialog) {
            ++shown;
            dialog.show();
            auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("ClassList"));
            list->setCurrentItem(list->topLevelItem(3));
            dialog.sbUpClick();
            return true;
        };
        QCOMPARE(child<QAction>("mClass")->shortcut(), QKeySequence(Qt::Key_F8));
        child<QAction>("mClass")->trigger();
        QCOMPARE(shown, 1);
        QVERIFY((**script).shown.empty());
        QVERIFY(form->progressWindow()->isHidden());
        // The progress window was painted during the points refresh and hidden once it ended.
        QVERIFY(form->progressWindow()->repaints() > 0);
        auto* tabs = child<QTabBar>("TabSet1");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(tabs->tabText(2), QStringLiteral("Класиране"));
        // On the ranking tab the report action reads 'Отпечатване'; it returns to 'Справка' when
        // the tab goes away.
        QCOMPARE(child<QAction>("tbSpravka")->text(), QStringLiteral("Отпечатване"));
        QCOMPARE(form->rankingOrder, QStringLiteral("order by GRUPA,POINTS DESC,KIDS DESC,REGDATE,ONLY_PARENT DESC,"
                                                    "N_INVALIDS DESC,YOUNG_FAMILY DESC,HARD_LIFE DESC,KIDS_AGE DESC"));
        QCOMPARE(form->list().query().orderLine, form->rankingOrder);
        QVERIFY(form->list().rowCount() > 0);
        for (int r = 0; r < form->list().rowCount(); ++r) {
            QCOMPARE(form->list().field(r, QStringLiteral("STATUS")).toInt(), 1);
            QVERIFY(form->list().field(r, QStringLiteral("GRUPA")).toInt() != 0);
            QVERIFY(form->list().field(r, QStringLiteral("POINTS")).toInt() != 999);
        }
        // Ordered by group, then points.
        for (int r = 1; r < form->list().rowCount(); ++r) {
            // The key pairs the group with the negated points, so a plain <= checks groups
            // ascending and then points descending; for example, (2, -15) <= (2, -12) for 15 and
            // then 12 points.
            const auto key = [&](int row) {
                return std::make_pair(form->list().field(row, QStringLiteral("GRUPA")).toInt(),
                                      -form->list().field(row, QStringLiteral("POINTS")).toInt());
            };
            QVERIFY(key(r - 1) <= key(r));
        }
        QCOMPARE(count(QStringLiteral("select count(*) from RGS_CARD where POINTS = 999")), 0); // committed
        // The places of the ranking shown, in its order.
        const int ranked = form->list().rowCount();
        const int second = form->list().field(1, QStringLiteral("REG_NUM")).toInt();
        // Stores a place in CLASSINFO for every ranked card. The second row's trail gets '2-о
        // място от ', and the list keeps its rows.
        form->SaveRankingPlaces();
        QCOMPARE(form->list().rowCount(), ranked);
        QVERIFY(form->progressWindow()->isHidden());
        QCOMPARE(count(QStringLiteral("select count(*) from RGS_CARD where CLASSINFO is not null")), ranked);
        QVERIFY(storedState(second).second.contains(QStringLiteral("2-о място от ")));
        // Another tab takes the ranking away.
        tabs->setCurrentIndex(0);
        // Leaving the ranking removes its tab and gives the report action its usual text.
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(child<QAction>("tbSpravka")->text(), QStringLiteral("Справка"));
    }

    // The list command outside the ranking exports the list the user sees:
    // every visible column listed, the row number unticked, today's date in
    // the title; the export leaves the list on its last row.
    void listCommandExportsTheList() {
        FixedClock clock(naive(QDate(2026, 12, 12), QTime(10, 30)));
        start();
        QCOMPARE(child<QAction>("mList")->shortcut(), QKeySequence(Qt::Key_F7));
        const QString path = profile.path() + QStringLiteral("/list.txt");
        QStringList captions;
        QString title;
        int runs = 0;
        // setSaveRepRunner replaces how the save dialog runs and returns the previous runner,
        // which the end of the test puts back.
        const SaveRepRunner previous = setSaveRepRunner([&](TfrmSaveRep& d) {
            ++runs;
            auto* clb = d.findChild<QListWidget*>(QStringLiteral("CLB"));
            captions.clear();
            for (int i = 0; i < clb->count(); ++i)
                captions << clb->item(i)->text();
            QCOMPARE(clb->item(0)->checkState(), Qt::Unchecked);
            QCOMPARE(clb->item(1)->checkState(), Qt::Checked);
            title = d.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
            QCOMPARE(d.CurrentViewPrefix(), QStringLiteral("VELMARView_MAINFORM_GROUPBOX1_FAMILYGRID_NONAME_maria_17_0"));
            d.findChild<QRadioButton*>(QStringLiteral("rbTextFile"))->click();
            // chooseFile returns the path directly, so no file dialog opens.
            d.chooseFile = [&](const SaveFileRequest&) { return path; };
            d.Save_SBClick();
        });
        child<QAction>("mList")->trigger();
        QCOMPARE(runs, 1);
        QCOMPARE(title, QStringLiteral("Списък на картотеката - 12.12.2026"));
        // 17 captions: the row-number column first, then each visible column; hidden columns such
        // as 'Подгрупа' are left out.
        QCOMPARE(captions.size(), 17);
        QCOMPARE(captions.first(), QStringLiteral("  №"));
        QVERIFY(!captions.contains(QStringLiteral("Подгрупа"))); // hidden columns are not listed
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), form->list().rowCount() + 2); // the header, the rows and the end after the last CR LF
        QCOMPARE(form->currentRow(), form->list().rowCount() - 1);
        // "Справки Картотека" exports whatever tab is shown.
        child<QAction>("mKart")->trigger();
        QCOMPARE(runs, 2);
        setSaveRepRunner(previous);
    }

    // The ranking prints through its preview; the places are offered only
    // after a print run, once, when the preview has closed.
    void printedRankingOffersThePlaces() {
        FixedClock clock(naive(QDate(2026, 12, 12), QTime(10, 30)));
        start(kUser, QStringLiteral("USER3"));
        // Accepts the ranking dialog unchanged, so the ranking tab appears with its default order.
        form->chooseRanking = [](TKlasForm&) { return true; };
        child<QAction>("mClass")->trigger();
        QCOMPARE(child<QTabBar>("TabSet1")->tabText(2), QStringLiteral("Класиране"));
        const int ranked = form->list().rowCount();
        const QString placed = QStringLiteral("select count(*) from RGS_CARD where CLASSINFO is not null");

        // Previewed and closed: nothing asked, nothing written. A settings
        // file that cannot be opened is told, and the print goes on.
        QFile::remove(profile.path() + QStringLiteral("/pelvor.ini"));
        // A folder named pelvor.ini means the settings file cannot be opened; the print reports
        // this and goes on to the preview.
        QVERIFY(QDir(profile.path()).mkdir(QStringLiteral("pelvor.ini")));
        int previews = 0;
        form->showPreview = [&](TReportPreview& preview) {
            ++previews;
            QCOMPARE(preview.windowTitle(), QStringLiteral("Класиране"));
        };
        child<QAction>("tbSpravka")->trigger();
        QVERIFY(QDir(profile.path()).rmdir(QStringLiteral("pelvor.ini")));
        QCOMPARE(previews, 1);
        QCOMPARE((**script).texts(), QStringList{"Файлът с настройки '" + UserFolderPath() +
                                                  "pelvor.ini' не може да бъде отворен или редактиран!"});
        QCOMPARE(count(placed), 0);

        // Printed twice from one preview: one question, after it closed.
        (**script).shown.clear();
        const QString pdf = profile.path() + QStringLiteral("/ranking.pdf");
        form->showPreview = [&](TReportPreview& preview) {
            preview.choosePdfFile = [&] { return pdf; };
            auto* button = preview.findChild<QAbstractButton*>(QStringLiteral("Pdf_B"));
            button->click();
            button->click();
            QVERIFY((**script).shown.empty());
        };
        (**script).answer(MsgButton::Yes);
        QCOMPARE(child<QAction>("mList")->shortcut(), QKeySequence(Qt::Key_F7));
        child<QAction>("mList")->trigger();
        QCOMPARE((**script).shown.size(), size_t(1));
        QCOMPARE((**script).shown[0].caption, QStringLiteral("Запитване"));
        QCOMPARE((**script).shown[0].text, QStringLiteral("Искате ли да запазите информацията за местата на класиране?"));
        QCOMPARE(count(placed), ranked);
        QProcess text;
        // The printed PDF is read back with the external pdftotext tool, which the test needs
        // installed; 60000 ms is the time it is given.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(printed.contains(QStringLiteral("КЛАСИРАНЕ ЗА TARNIS ОТ 12.12.2026")));
        QVERIFY(printed.contains(QStringLiteral("Точки")));
        // The footer counts the ranked households, the same number as the rows shown.
        QVERIFY(printed.contains(QStringLiteral("Класирани са %1 домакинства").arg(ranked)));
    }

    // F6 narrows the list to the current card while the certificate prints
    // and gives back the tab, the search and the card.
    void certificateOfTheCurrentCard() {
        FixedClock clock(naive(QDate(2026, 12, 12), QTime(10, 30)));
        start();
        // A search with CheckBox6 ticked and the group drop-down at entry 3 gives more than one
        // card, so narrowing to one card can be seen.
        child<QCheckBox>("CheckBox6")->setChecked(true);
        child<QComboBox>("sGroup")->setCurrentIndex(3);
        form->SearchClick();
        const int shown = form->list().rowCount();
        QVERIFY(shown > 1);
        form->setCurrentRow(1);
        const int regNum = currentRegNum();
        const QString filter = form->list().query().filterLine;
        QCOMPARE(child<QAction>("mSlBel")->shortcut(), QKeySequence(Qt::Key_F6));

        // Cancelled: nothing printed, the list as it was.
        int asked = 0;
        form->choosePrinter = [&](QPrinter&) {
            ++asked;
            // The inner lambda keeps QCOMPARE's early return inside a void function, because
            // choosePrinter itself must return bool. While the printer is chosen the list holds
            // only the current card.
            [&] { QCOMPARE(form->list().rowCount(), 1); }();
            return false;
        };
        child<QAction>("mSlBel")->trigger();
        QCOMPARE(asked, 1);
        QCOMPARE(form->list().rowCount(), shown);
        QCOMPARE(form->list().query().filterLine, filter);
        QCOMPARE(currentRegNum(), regNum);
        QCOMPARE(child<QTabBar>("TabSet1")->currentIndex(), 1);

        // Printed; the heading read afresh at every print.
        const QString pdf = profile.path() + QStringLiteral("/certificate.pdf");
        form->choosePrinter = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        const auto printedText = [&] {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            text.waitForFinished(60000);
            return QString::fromUtf8(text.readAllStandardOutput());
        };
        child<QAction>("mSlBel")->trigger();
        QString printed = printedText();
        QVERIFY2(printed.contains(QStringLiteral("Общинска администрация")), qPrintable(printed));
        QVERIFY(printed.contains(form->list().field(form->currentRow(), QStringLiteral("NAME")).toString().left(40)));
        QCOMPARE(currentRegNum(), regNum);
        // Changes S_INFO of NOM row 0 in the window's own transaction; the new heading in the next
        // print shows it is read at every print.
        fb::execute(DataModule1().Transaction(),
                    QStringLiteral("update NOM set S_INFO = 'Служба \"Жилища\" при ОбНС \"Русе\"' where N = 0"));
        child<QAction>("mSlBel")->trigger();
        printed = printedText();
        QVERIFY(printed.contains(QStringLiteral("Служба \"Жилища\" при ОбНС \"Русе\" дава настоящата служебна")));
        QVERIFY((**script).shown.empty());

        // An empty list: an error, nothing printed.
        form->list().close();
        asked = 0;
        child<QAction>("mSlBel")->trigger();
        QCOMPARE(asked, 0);
        QCOMPARE((**script).shown.size(), size_t(1));
        QCOMPARE((**script).shown[0].icon, MsgIcon::Error);
    }

    // F1 and the toolbar show the about box; "Помощ" opens the manual beside
    // the program, or says it cannot.
    void aboutAndHelp() {
        start();
        int abouts = 0;
        form->showAbout = [&](QDialog& about) {
            ++abouts;
            QCOMPARE(about.windowTitle(), QStringLiteral("За Velmar Pelvor"));
        };
        QCOMPARE(child<QAction>("mAbout")->shortcut(), QKeySequence(Qt::Key_F1));
        child<QAction>("mAbout")->trigger();
        child<QAction>("ToolButton1")->trigger();
        QCOMPARE(abouts, 2);

        // The manual is looked for beside the executable. When the build has none, the first help
        // shows the error; an empty file is then made for the second try and removed after it.
        const QString manual = QCoreApplication::applicationDirPath() + QStringLiteral("/VelmarPelvor.pdf");
        const bool built = QFile::exists(manual);
        QStringList opened;
        // Records each path asked to be opened and returns a default result; the empty handler
        // given afterwards ends the recording.
        setOpenHandler([&](const QString& path) {
            opened << path;
            return OpenResult{};
        });
        if (!built) {
            child<QAction>("hlpbtn")->trigger();
            QCOMPARE((**script).shown.size(), size_t(1));
            // This error's caption and text are in English, unlike the program's own messages.
            QCOMPARE((**script).shown[0].caption, QStringLiteral("Error"));
            QCOMPARE((**script).shown[0].text, QStringLiteral("Couldn't execute the application"));
            QVERIFY(opened.isEmpty());
            QFile f(manual);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        (**script).shown.clear();
        child<QAction>("hlpbtn")->trigger();
        if (!built)
            QFile::remove(manual);
        setOpenHandler({});
        QCOMPARE(opened, QStringList{manual});
        QVERIFY((**script).shown.empty());
    }

    // F11: a cancelled settings dialog leaves the settings file as it was;
    // OK stores what it shows.
    void settingsDialogCancelAndOk() {
        start();
        const QString ini = profile.path() + QStringLiteral("/pelvor.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        QCOMPARE(child<QAction>("mOptions")->shortcut(), QKeySequence(Qt::Key_F11));
        // showOptions decides the dialog's outcome; false takes the cancel path even though a
        // field was edited.
        form->showOptions = [](QDialog& options) {
            options.findChild<QLineEdit*>(QStringLiteral("PrHeader"))->setText(QStringLiteral("отказано"));
            return false;
        };
        child<QAction>("mOptions")->trigger();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        f.close();
        form->showOptions = [](QDialog& options) {
            options.findChild<QLineEdit*>(QStringLiteral("PrHeader"))->setText(QStringLiteral("Класиране от"));
            return true;
        };
        child<QAction>("mOptions")->trigger();
        // On OK the header field lands in pelvor.ini under User/pageheader.
        QCOMPARE(IniFile(ini).readString("User", "pageheader"), QStringLiteral("Класиране от"));
        QVERIFY((**script).shown.empty());
    }

    // Level 4 is refused before the dialog; a cancelled dialog changes nothing;
    // a failing refresh adds no tab and leaves no card changed.
    void rankingRefusalsAndFailures() {
        // Level 4 fails CanRank (a level below 4 is needed), so tbStatus refuses before any dialog
        // is shown.
        start(kUser, QStringLiteral("USER4"));
        int shown = 0;
        form->chooseRanking = [&](TKlasForm&) { return ++shown, true; };
        child<QAction>("tbStatus")->trigger();
        QCOMPARE(shown, 0);
        QCOMPARE((**script).texts(), QStringList{QStringLiteral("Потребителят не разполага с достатъчно права")});
        cleanup();

        start();
        form->chooseRanking = [&](TKlasForm&) { return ++shown, false; };
        child<QAction>("mClass")->trigger();
        QCOMPARE(shown, 1);
        QCOMPARE(child<QTabBar>("TabSet1")->count(), 2);
        // A cancelled dialog adds no tab and leaves rankingOrder empty.
        QCOMPARE(form->rankingOrder, QString());

        {
            TDataModule1 other;
            other.connect(db);
            fb::execute(other.Transaction(), QStringLiteral("update RGS_CARD set POINTS = 999"));
            // Card 20 loses GRUPA_DATE, which makes the points refresh fail; the error shown names
            // card 20.
            fb::execute(other.Transaction(), QStringLiteral("update RGS_CARD set GRUPA_DATE = null where REG_NUM = 20"));
            other.commit();
        }
        form->chooseRanking = [&](TKlasForm&) { return ++shown, true; };
        child<QAction>("mClass")->trigger();
        QCOMPARE((**script).shown.size(), size_t(1));
        QVERIFY2((**script).shown[0].text.contains(QStringLiteral(" 20")), qPrintable((**script).shown[0].text));
        QCOMPARE(child<QTabBar>("TabSet1")->count(), 2);
        QVERIFY(form->progressWindow()->isHidden());
        QVERIFY(form->list().isOpen()); // the register is shown again
        // No POINTS value moved away from 999, so the failed refresh kept none of its changes.
        QCOMPARE(count(QStringLiteral("select count(*) from RGS_CARD where POINTS <> 999")), 0);
    }

    // F10: refused from level 3 on; otherwise the comparison window, and the
    // list shows the corrected holder's name after it.
    void namesFromTheRegister() {
        // The same number is given to card 17's holder and to the one resident line, so the
        // comparison finds exactly one pair.
        const QString egn = QStringLiteral("9912319999");
        updateHolder(17, QStringLiteral("EGN"), egn);
        // The residents' file gives the middle name ПОЛ that the register's holder, ДЖОН O'НИЙЛ,
        // lacks.
        test::RegisterConfig config(
            QStringLiteral("mainform"),
            test::RegisterConfig::substitute(test::writeResidents(
                QStringLiteral("mainform.txt"),
                {test::residentLine(egn, {{"FirstName", "ДЖОН"}, {"MiddleName", "ПОЛ"}, {"LastName", "O'НИЙЛ"}})})));
        int shown = 0;
        // Level 3 fails CanCompareNames, which needs a level below 3, so F10 is refused before the
        // window.
        start(kUser, QStringLiteral("USER3"));
        form->showLbdNames = [&](TLbdNamesForm&) { ++shown; };
        auto* item = child<QAction>("mLBDNames");
        QCOMPARE(item->shortcut(), QKeySequence(Qt::Key_F10));
        QVERIFY(child<QMenu>("mReports")->actions().contains(item));
        item->trigger();
        QCOMPARE(shown, 0);
        QCOMPARE((**script).texts(), QStringList{QStringLiteral("Потребителят не разполага с достатъчно права")});
        QCOMPARE((**script).shown[0].caption, QStringLiteral("Грешка"));

        cleanup();
        start();
        form->showLbdNames = [&](TLbdNamesForm& w) {
            ++shown;
            w.show();
            QCOMPARE(w.rows().rowCount(), 1);
            // Saving the one row stores the resident's name. The messages shown are the
            // name-changed notice, then TLbdNamesForm::kNoDifferences.
            test::control<QPushButton>(w, "bSave")->click();
            w.close();
        };
        child<QAction>("mLBDNames")->trigger();
        QCOMPARE(shown, 1);
        QCOMPARE((**script).texts(), (QStringList{"Името е променено!", TLbdNamesForm::kNoDifferences}));
        QVERIFY(form->progressWindow()->repaints() > 0);
        // The list shows the holder's new name once the comparison window has closed.
        QCOMPARE(form->list().field(form->list().rowOfRegNum(17), QStringLiteral("NAME")).toString(),
                 QStringLiteral("ДЖОН ПОЛ O'НИЙЛ"));
    }
};

// QTEST_MAIN creates the application and runs the private slots in order. The moc include is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
