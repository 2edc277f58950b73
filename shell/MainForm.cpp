/*
 * Main window of the card register: on first show it connects with the login's data, fills the
 * search lists, opens the card list and records the login, then hands the actions of the menu and
 * toolbar to their dialogs. Search checkboxes build a filter that the second tab runs, and a third
 * tab added on demand shows the invalid personal numbers or a ranking. Each dialog is run through
 * a member function object that the constructor sets to a modal exec. Most commands close the list
 * model, do their work inside guarded(), and finish in refreshList, which commits, reopens the
 * list and goes back to the same card by its registration number.
 */
#include "MainForm.h"

#include "Rights.h"
#include "ui_MainForm.h"

#include "data/CardStates.h"
#include "data/DataModule.h"
#include "data/Session.h"
#include "data/HolderNumbers.h"
#include "data/LogForm.h"
#include "data/Ranking.h"
#include "data/StatusForm.h"
#include "export/SaveRepForm.h"
#include "ident/EgnRepair.h"
#include "ranking/KlasForm.h"
#include "ranking/PrintForm.h"
#include "ranking/SlBelForm.h"
#include "register/LbdNamesForm.h"
#include "settings/AboutForm.h"
#include "settings/MemoForm.h"
#include "settings/NomForm.h"
#include "settings/OptionsForm.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Guarded.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/Opener.h"
#include "platform/ProgramFiles.h"
#include "platform/print/ReportPreview.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>

namespace pelvor {
namespace {
// The first main window constructed; its destructor clears it, and MainForm() returns it, or null
// when no window exists.
TMainForm* g_mainForm = nullptr;
}

TMainForm* MainForm() { return g_mainForm; }

namespace {
// The card list as the correction dialog walks it: the holder of each row,
// its number read from and stored into the holder's member record.
class HolderNumbers : public EgnRepairSource {
public:
    explicit HolderNumbers(TMainForm& form) : form_(form) {}
    int rowCount() const override { return form_.list().rowCount(); }
    // -1 tells the correction dialog that the list is empty.
    int currentRow() const override { return rowCount() > 0 ? form_.currentRow() : -1; }
    void setCurrentRow(int row) override { form_.setCurrentRow(row); }
    QString holderName(int row) const override { return form_.list().field(row, QStringLiteral("NAME")).toString(); }
    QString storedNumber(int row) override { return StoredPersonNumber(DataModule1(), personId(row)); }
    void storeNumber(int row, const QString& text) override { StorePersonNumber(DataModule1(), personId(row), text); }

private:
    // The holder's member record is reached through the row's PERSON_ID; the stored and the
    // written number both go through it.
    int personId(int row) const { return form_.list().field(row, QStringLiteral("PERSON_ID")).toInt(); }
    TMainForm& form_;
};
} // namespace

TMainForm::TMainForm(LoginInfo login, LoginServices services, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TMainForm), login_(std::move(login)), services_(std::move(services)),
      model_(new CardListModel(this)) {
    ui->setupUi(this);
    pm_s = new QMenu(this);
    pm_s->setObjectName(QStringLiteral("pm_s"));
    statusForm_ = new TStatusForm(this);
    // holderNumbers_ has to exist before egnRepair_, which receives a reference to it.
    holderNumbers_ = std::make_unique<HolderNumbers>(*this);
    egnRepair_ = std::make_unique<TEGNRepair>(*holderNumbers_, this);
    // True only when the correction dialog closes accepted, which offerCorrection takes as the
    // signal to open the card.
    correctNumber = [this] { return egnRepair_->exec() == QDialog::Accepted; };
    chooseRanking = [](TKlasForm& dialog) { return dialog.exec() == QDialog::Accepted; };
    showPreview = [](TReportPreview& preview) { preview.exec(); };
    showLbdNames = [](TLbdNamesForm& window) { window.exec(); };
    choosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
    printForm_ = std::make_unique<TPrintForm>();
    showAbout = [](QDialog& about) { about.exec(); };
    optionsForm_ = new TOptionsForm(this);
    showOptions = [](QDialog& options) { return options.exec() == QDialog::Accepted; };
    showNoms = [](QDialog& editor) { editor.exec(); };
    QApplication::setWindowIcon(ProgramIcon());
    // Only the first window becomes the global one; the destructor clears the pointer only when it
    // points to that window.
    if (!g_mainForm)
        g_mainForm = this;

    const std::pair<QAction*, QStyle::StandardPixmap> icons[] = {
        {ui->tbRegister, QStyle::SP_FileIcon},           {ui->tbModify, QStyle::SP_FileDialogDetailedView},
        {ui->tbRefresh, QStyle::SP_BrowserReload},       {ui->tbStatus, QStyle::SP_FileDialogListView},
        {ui->tbSpravka, QStyle::SP_FileDialogContentsView}, {ui->ToolButton1, QStyle::SP_MessageBoxInformation},
        {ui->tbExit, QStyle::SP_DialogCloseButton}};
    for (auto [action, pixmap] : icons)
        action->setIcon(style()->standardIcon(pixmap));

    ui->TabSet1->addTab(QStringLiteral("Всички"));
    ui->TabSet1->addTab(kSearchCaption);
    ui->TabSet1->setCurrentIndex(kAllCardsTab);
    ui->TabSet1->setShape(QTabBar::RoundedSouth);
    ui->TabSet1->setExpanding(false);

    ui->FamilyGrid->setModel(model_);
    // Each column at least as wide as its title in the header's font, which
    // turns bold while a row is selected (sectionSizeHint measures it so),
    // and no narrower than its width in columns(), which is too narrow for
    // some titles in the fonts of a Linux desktop. A hidden column keeps its
    // width for when it is shown.
    QHeaderView* header = ui->FamilyGrid->horizontalHeader();
    header->ensurePolished();
    for (size_t c = 0; c < CardListModel::columns().size(); ++c) {
        const GridColumn& column = CardListModel::columns()[c];
        // For example, a column declared 60 wide whose title measures 85 gets 85, and one declared
        // 120 with a title of 70 keeps 120.
        ui->FamilyGrid->setColumnWidth(int(c), std::max(column.width, header->sectionSizeHint(int(c))));
        ui->FamilyGrid->setColumnHidden(int(c), !column.shown);
    }
    header->setSectionResizeMode(QHeaderView::Interactive);
    ui->FamilyGrid->verticalHeader()->setVisible(false);
    // Rows are 6 pixels taller than a line of the window's font.
    ui->FamilyGrid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The grid's Enter key goes through eventFilter, where it opens the card or offers the
    // correction.
    ui->FamilyGrid->installEventFilter(this);
    // The state menu pops up on a right click and on the context-menu key.
    ui->FamilyGrid->setContextMenuPolicy(Qt::CustomContextMenu);

    // Two panels; the first shows the row count, the second stays empty.
    statusCount_ = new QLabel(this);
    statusCount_->setObjectName(QStringLiteral("StatusPanel0"));
    statusCount_->setFixedWidth(150);
    auto* second = new QLabel(this);
    second->setObjectName(QStringLiteral("StatusPanel1"));
    second->setFixedWidth(50);
    ui->StatusBar1->addWidget(statusCount_);
    ui->StatusBar1->addWidget(second);

    // The third value marks a criterion as exclusive; only the registration number (CheckBox1) and
    // the personal number (CheckBox3) are exclusive, and applyCheckRule reads this flag.
    criteria_ = {
        {ui->CheckBox1, {ui->sRegNum}, true},
        {ui->CheckBox2, {ui->sName}, false},
        {ui->CheckBox3, {ui->sEGN}, true},
        {ui->CheckBox4, {ui->sMemFrom, ui->sMemTo}, false},
        {ui->CheckBox5, {ui->sDateFrom, ui->sDateTo}, false},
        {ui->CheckBox6, {ui->sGroup}, false},
        {ui->CheckBox8, {ui->sStatus}, false},
        {ui->CheckBox9, {ui->dFrom, ui->dTo}, false},
    };
    // Enter in either list runs the search, through eventFilter.
    for (auto* w : {static_cast<QWidget*>(ui->sGroup), static_cast<QWidget*>(ui->sStatus)})
        w->installEventFilter(this);
    connectSignals();

    // Centred on the desktop.
    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// ui is a raw pointer created in the constructor, so it is deleted here.
TMainForm::~TMainForm() {
    if (g_mainForm == this)
        g_mainForm = nullptr;
    delete ui;
}

QTabBar* TMainForm::tabs() const { return ui->TabSet1; }

void TMainForm::connectSignals() {
    connect(ui->sbSearch, &QPushButton::clicked, this, &TMainForm::SearchClick);
    connect(ui->mSearch, &QAction::triggered, this, &TMainForm::SearchClick);
    // The menu item is hidden, and Qt disables a hidden action together with
    // its shortcut: its key gets a shortcut of its own on the window.
    auto* searchKey = new QShortcut(ui->mSearch->shortcut(), this);
    connect(searchKey, &QShortcut::activated, this, &TMainForm::SearchClick);
    for (QLineEdit* e : {ui->sRegNum, ui->sName, ui->sEGN, ui->sMemFrom, ui->sMemTo})
        connect(e, &QLineEdit::returnPressed, this, &TMainForm::SearchClick);
    // Clicking a box applies the exclusion rule; typing in a line edit, choosing in a list or
    // changing a date checks the box and applies the rule. textEdited fires only on user edits, so
    // text set by code checks nothing.
    for (const Criterion& c : criteria_) {
        QCheckBox* box = c.box;
        connect(box, &QCheckBox::clicked, this, [this, box] { applyCheckRule(box); });
        for (QWidget* w : c.inputs) {
            if (auto* e = qobject_cast<QLineEdit*>(w))
                connect(e, &QLineEdit::textEdited, this, [this, box] { criterionEdited(box); });
            else if (auto* cb = qobject_cast<QComboBox*>(w))
                connect(cb, &QComboBox::activated, this, [this, box] { criterionEdited(box); });
            else if (auto* d = qobject_cast<QDateEdit*>(w))
                connect(d, &QDateEdit::dateChanged, this, [this, box] { criterionEdited(box); });
        }
    }
    connect(ui->TabSet1, &QTabBar::currentChanged, this, &TMainForm::tabChanged);
    connect(ui->FamilyGrid, &QTableView::doubleClicked, this, [this] { FamilyGridDblClick(); });
    connect(ui->FamilyGrid, &QTableView::clicked, this, [this] { FamilyGridCellClick(); });
    // The menu is rebuilt on each request so its checked item is the current row's stored state;
    // with no states it does not pop up.
    connect(ui->FamilyGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        GetSTATUS();
        if (!pm_s->isEmpty())
            pm_s->popup(ui->FamilyGrid->viewport()->mapToGlobal(pos));
    });
    connect(ui->tbModify, &QAction::triggered, this, &TMainForm::FamilyGridDblClick);
    connect(ui->mModify, &QAction::triggered, this, &TMainForm::FamilyGridDblClick);
    connect(ui->tbRegister, &QAction::triggered, this, &TMainForm::tbRegisterClick);
    connect(ui->mRegister, &QAction::triggered, this, &TMainForm::tbRegisterClick);
    connect(ui->tbRefresh, &QAction::triggered, this, &TMainForm::tbRefreshClick);
    connect(ui->mRefresh, &QAction::triggered, this, &TMainForm::tbRefreshClick);
    connect(ui->tbExit, &QAction::triggered, this, &TMainForm::tbExitClick);
    connect(ui->mExit, &QAction::triggered, this, &TMainForm::tbExitClick);
    connect(ui->mPassChange, &QAction::triggered, this, &TMainForm::mPassChangeClick);
    connect(ui->mUsers, &QAction::triggered, this, &TMainForm::mUsersClick);
    connect(ui->mInvalid, &QAction::triggered, this, &TMainForm::mInvalidClick);
    connect(ui->mClass, &QAction::triggered, this, &TMainForm::mClassClick);
    connect(ui->tbStatus, &QAction::triggered, this, &TMainForm::mClassClick);
    connect(ui->mList, &QAction::triggered, this, &TMainForm::ListClick);
    connect(ui->tbSpravka, &QAction::triggered, this, &TMainForm::ListClick);
    connect(ui->mKart, &QAction::triggered, this, &TMainForm::mKartClick);
    connect(ui->mSlBel, &QAction::triggered, this, &TMainForm::mSlBelClick);
    connect(ui->loginf, &QAction::triggered, this, &TMainForm::loginfClick);
    connect(ui->mAbout, &QAction::triggered, this, &TMainForm::mAboutClick);
    connect(ui->ToolButton1, &QAction::triggered, this, &TMainForm::mAboutClick);
    connect(ui->hlpbtn, &QAction::triggered, this, &TMainForm::hlpbtnClick);
    connect(ui->mOptions, &QAction::triggered, this, &TMainForm::mOptionsClick);
    connect(ui->mNomen, &QAction::triggered, this, &TMainForm::mNomsClick);
    connect(ui->mLBDNames, &QAction::triggered, this, &TMainForm::mLBDNamesClick);
}

// ------------------------------------------------------------------ log-in

void TMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The window can be shown more than once; only the first show connects and logs in.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    TDataModule1& dm = DataModule1();
    // The date and time formats need no setting: every date is shown, parsed
    // and written as dd.mm.yyyy and hh:mm:ss (platform/DateTime.h).
    dm.disconnect();
    const fb::ConnectParams params{login_.dbName, login_.dbUser, login_.dbPassword};
    searchFilter_ = CardListQuery::kHoldersFilter;
    model_->query().showStartList();
    rankingOrder.clear();
    // On a failed connection the window stays open without a connection, and every command that
    // checks connected() does nothing.
    if (!guarded([&] { dm.connect(params); }))
        return;
    dm.user.login = login_.loginName;
    dm.user.name = login_.userName;
    // Saved export views: the user's own file, under the login name.
    SaveRepIniFile() = UserFolderPath() + QStringLiteral("pelvor-views.ini");
    SaveRepUser() = login_.loginName;
    rights_ = RightsLevelFromRole(login_.roleName);
    dm.user.rights = rights_;

    // A settings file that cannot be written is only reported; the login goes on.
    if (!WriteLastUser(login_.loginName))
        showError(QStringLiteral("Файлът с настройки '") + UserSettingsPath() +
                  QStringLiteral("' не може да бъде отворен или редактиран!"));

    bool knownUser = false;
    // Filling the lists, opening the list, building the state menu and logging in share one
    // guarded call, so a failure in any step leaves loggedIn_ false and the window open.
    if (!guarded([&] {
            fillSearchLists();
            openList();
            GetSTATUS();
            knownUser = LogIn(dm);
        }))
        return;
    if (knownUser) {
        loggedIn_ = true;
        return;
    }
    showInfo(QStringLiteral("На потребителя не са предоставени коректни права! Моля предупредете администратора!"));
    // A role the login does not accept closes the window after the message.
    close();
}

void TMainForm::fillSearchLists() {
    // The non-empty names of NOM rows 0..9, one query per list.
    TDataModule1& dm = DataModule1();
    ui->sGroup->clear();
    ui->sGroup->addItems(dm.NomList(QStringLiteral("GROUP1")));
    ui->sStatus->clear();
    ui->sStatus->addItems(dm.NomList(QStringLiteral("STATUS")));
    // Each list at least as wide as its longest entry (its size hint measures
    // the entries), and the window no narrower than the search panel needs.
    for (QComboBox* box : {ui->sGroup, ui->sStatus})
        box->setMinimumWidth(box->sizeHint().width());
    // The minimum width only grows, to the larger of the current minimum and the window's size
    // hint.
    setMinimumWidth(std::max(minimumWidth(), minimumSizeHint().width()));
}

// The log-out entry and the pending work are committed before anything is let
// go: when the commit fails, the server's message is shown and the program
// keeps running with its login record, without the entry (LogOut takes it
// back), so that the next exit writes the one entry. Closing the window by
// its frame instead writes no log-out entry; the pending work is committed
// when the program ends.
void TMainForm::tbExitClick() {
    TDataModule1& dm = DataModule1();
    // Without a connection nothing is committed, and the window goes straight to releasing the
    // login and closing.
    if (dm.connected() && !guarded([&] {
            // LogOut commits the log-out entry together with the pending work; before a successful
            // login there is no entry to write, so only the commit runs.
            if (loggedIn_)
                LogOut(dm);
            else
                dm.commit();
        }))
        return;
    guarded([&] { dm.disconnect(); }); // nothing is left to commit
    // Each login service is optional and is called only when set.
    if (services_.release)
        services_.release();
    close();
}

void TMainForm::mPassChangeClick() {
    if (services_.changePassword)
        services_.changePassword();
}

// ------------------------------------------------------------------ search

void TMainForm::setActiveLook(QWidget* w, bool active) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, active ? QApplication::palette().color(QPalette::ToolTipBase)
                                      : QApplication::palette().color(QPalette::Base));
    w->setPalette(p);
}

// Checking CheckBox2 (name) while CheckBox1 is checked unchecks CheckBox1, because CheckBox1 is
// exclusive, and leaves CheckBox5 checked; checking CheckBox1 unchecks every other box. The
// recursive call on an unchecked box only resets its look and returns at the isChecked test, so it
// goes one level deep at most.
void TMainForm::applyCheckRule(QCheckBox* box) {
    const auto it = std::find_if(criteria_.begin(), criteria_.end(), [&](const Criterion& c) { return c.box == box; });
    if (it == criteria_.end())
        return;
    // Every input of the box loses the active look first and gets it back only when the box stays
    // checked.
    for (QWidget* w : it->inputs)
        setActiveLook(w, false);
    if (!box->isChecked())
        return;
    for (const Criterion& other : criteria_) {
        if (other.box == box)
            continue;
        // Registration and personal numbers exclude every other criterion;
        // the others exclude only those two.
        const bool uncheck = it->exclusive || other.exclusive;
        if (uncheck && other.box->isChecked()) {
            other.box->setChecked(false);
            applyCheckRule(other.box);
        }
    }
    for (QWidget* w : it->inputs)
        setActiveLook(w, true);
}

void TMainForm::criterionEdited(QCheckBox* box) {
    box->setChecked(true);
    applyCheckRule(box);
}

// The group and the state codes are looked up in NOM only when their boxes are checked; otherwise
// they keep their defaults.
SearchCriteria TMainForm::criteria() const {
    TDataModule1& dm = DataModule1();
    SearchCriteria c;
    c.byRegNum = ui->CheckBox1->isChecked();
    c.regNum = ui->sRegNum->text();
    c.byName = ui->CheckBox2->isChecked();
    c.name = ui->sName->text();
    c.byEgn = ui->CheckBox3->isChecked();
    c.egn = ui->sEGN->text();
    c.byChildren = ui->CheckBox4->isChecked();
    c.childrenFrom = ui->sMemFrom->text();
    c.childrenTo = ui->sMemTo->text();
    c.byRegDate = ui->CheckBox5->isChecked();
    c.regDateFrom = ui->sDateFrom->date();
    c.regDateTo = ui->sDateTo->date();
    c.byGroup = ui->CheckBox6->isChecked();
    c.groupText = ui->sGroup->currentText();
    if (c.byGroup)
        c.groupCode = dm.NomFindN(QStringLiteral("GROUP1"), c.groupText);
    c.byStatus = ui->CheckBox8->isChecked();
    c.statusText = ui->sStatus->currentText();
    if (c.byStatus)
        c.statusCode = dm.NomFindN(QStringLiteral("STATUS"), c.statusText);
    c.byNoDeclaration = ui->CheckBox9->isChecked();
    c.declFrom = ui->dFrom->date();
    c.declTo = ui->dTo->date();
    return c;
}

// When BuildSearch fails, the filter, the caption and the tab stay as they were.
void TMainForm::SearchClick() {
    if (!DataModule1().connected())
        return;
    SearchResult r;
    if (!guarded([&] { r = BuildSearch(criteria()); }))
        return;
    searchFilter_ = r.filter;
    model_->setInvalidFilter(false);
    searchCaption_ = r.caption;
    ui->TabSet1->setTabText(kSearchTab, searchCaption_);
    // On the search tab the search runs at once; from another tab, the switch itself runs it
    // through tabChanged and TabSet1Change, so it runs once only.
    if (r.anyCriterion) {
        if (ui->TabSet1->currentIndex() == kSearchTab) {
            guarded([this] { RunSearch(); });
        } else {
            ui->TabSet1->setCurrentIndex(kSearchTab);
        }
    } else if (ui->TabSet1->currentIndex() != kAllCardsTab) {
        ui->TabSet1->setCurrentIndex(kAllCardsTab);
    }
}

void TMainForm::RunSearch() {
    model_->close();
    model_->query().filterLine = searchFilter_;
    // The query text of each search is put on the clipboard.
    QGuiApplication::clipboard()->setText(model_->query().sqlText());
    model_->setInvalidFilter(false);
    openList();
}

void TMainForm::openList() {
    // The first row becomes current, so currentRow() and the state menu have a row to use.
    model_->open(DataModule1().Transaction());
    if (model_->rowCount() > 0)
        setCurrentRow(0);
    showRowCount();
}

void TMainForm::showRowCount() { statusCount_->setText(QString::number(model_->rowCount()) + QStringLiteral(" записа")); }

void TMainForm::showInvalidCount() {
    statusCount_->setText(QString::number(model_->rowCount()) + QStringLiteral(" невалидни ЕГН-та"));
}

// -------------------------------------------------------------------- tabs

void TMainForm::tabChanged(int index) {
    // changingTab_ stops code that changes tabs from running TabSet1Change again; a refused change
    // moves back to previousTab_ under the same guard.
    if (changingTab_)
        return;
    const bool accepted = TabSet1Change(index);
    if (!accepted) {
        changingTab_ = true;
        ui->TabSet1->setCurrentIndex(previousTab_);
        changingTab_ = false;
    } else {
        previousTab_ = ui->TabSet1->currentIndex();
    }
}

bool TMainForm::TabSet1Change(int newIndex) {
    if (!DataModule1().connected())
        return true;
    bool accepted = true;
    auto& q = model_->query();
    guarded([&] {
        // A caption that still equals kSearchCaption means no search has been built, and the
        // search tab then shows all cards.
        if (newIndex == kSearchTab && searchCaption_ != kSearchCaption) {
            if (!guarded([this] { RunSearch(); })) {
                model_->close();
                // After a failed search the list reopens with a filter that marks the search as
                // failed; coming from the all-cards tab, it reopens unfiltered, and the tab change
                // is refused.
                q.filterLine = previousTab_ != kAllCardsTab ? CardListQuery::kFailedSearchFilter : QString();
                model_->setInvalidFilter(false);
                openList();
                accepted = false;
            }
        } else if (newIndex == kAllCardsTab || searchCaption_ == kSearchCaption) {
            model_->close();
            model_->setInvalidFilter(false);
            q.showAllCards();
            openList();
        }
        // Leaving the added tab removes it, unless the change was refused; this return leaves only
        // the lambda.
        if (newIndex != kAddedTab) {
            if (ui->TabSet1->count() > kAddedTab && accepted) {
                changingTab_ = true;
                ui->TabSet1->removeTab(kAddedTab);
                changingTab_ = false;
            }
            ui->tbSpravka->setText(QStringLiteral("Справка"));
            return;
        }
        // Only a ranking is reopened here; the invalid numbers view is opened by mInvalidClick,
        // which sets its tab without reaching this code.
        if (ui->TabSet1->tabText(kAddedTab) == kRankingCaption) {
            model_->close();
            model_->setInvalidFilter(false);
            q.showRanking(rankingOrder);
            openList();
            ui->tbSpravka->setText(QStringLiteral("Отпечатване"));
        }
    });
    return accepted;
}

bool TMainForm::invalidViewSelected() const {
    const int i = ui->TabSet1->currentIndex();
    // currentIndex is -1 when the bar has no tabs.
    return i >= 0 && ui->TabSet1->tabText(i) == kInvalidCaption;
}

// -------------------------------------------------------------------- list

int TMainForm::currentRow() const {
    const QModelIndex i = ui->FamilyGrid->currentIndex();
    // With no current index, the first row counts as current when the list has rows, and -1 is
    // returned when it is empty.
    return i.isValid() ? i.row() : (model_->rowCount() > 0 ? 0 : -1);
}

void TMainForm::setCurrentRow(int row) {
    // Rows out of range are ignored, so callers can pass the result of a failed lookup.
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex i = model_->index(row, 1);
    ui->FamilyGrid->setCurrentIndex(i);
    ui->FamilyGrid->scrollTo(i);
}

// The list is refreshed after the card closes, even when no card was opened, so changes made in
// the card show and the cursor returns to it.
void TMainForm::FamilyGridDblClick() {
    if (model_->isOpen() && model_->rowCount() > 0 && openCard)
        openCard(CardMode::Show, CanEditCards(rights_));
    tbRefreshClick();
}

void TMainForm::FamilyGridKeyPress(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    // On the invalid numbers view the correction dialog takes the place of the card.
    if (offerCorrection())
        return;
    if (model_->isOpen() && model_->rowCount() > 0 && openCard)
        openCard(CardMode::Show, CanEditCards(rights_));
    tbRefreshClick();
}

void TMainForm::FamilyGridCellClick() { offerCorrection(); }

// On the invalid numbers view a clerk who may edit cards gets the correction
// dialog for the current row; closed with its card button, the card opens.
bool TMainForm::offerCorrection() {
    if (!invalidViewSelected() || !CanCorrectNumbers(rights_) || !model_->isOpen() || model_->rowCount() == 0)
        return false;
    if (correctNumber && correctNumber()) {
        if (openCard)
            openCard(CardMode::Show, CanEditCards(rights_));
        tbRefreshClick();
    }
    // True whenever the dialog was offered, accepted or not, so the caller opens no card of its
    // own.
    return true;
}

void TMainForm::tbRegisterClick() {
    // A clerk without the right gets the refusal; the list is refreshed in either case.
    if (!CanRegisterCards(rights_))
        RefuseForRights();
    else if (openCard)
        openCard(CardMode::Register, true);
    tbRefreshClick();
}

void TMainForm::tbRefreshClick() {
    if (DataModule1().connected())
        refreshList(currentRegNum());
}

QVariant TMainForm::currentRegNum() const {
    const int row = currentRow();
    // Invalid when the list is closed or empty, which tells refreshList not to move the cursor.
    return row >= 0 && model_->isOpen() ? model_->field(row, QStringLiteral("REG_NUM")) : QVariant();
}

// Commits, reopens the list as it stands and goes back to the card `regNum`.
void TMainForm::refreshList(const QVariant& regNum) {
    TDataModule1& dm = DataModule1();
    guarded([&] {
        model_->close();
        // The commit comes after the list closes and before it reopens, so the reopened list reads
        // what the commit left.
        dm.commit();
        openList();
        if (invalidViewSelected())
            showInvalidCount();
        if (regNum.isValid()) {
            // A card no longer in the list gives -1, and the cursor then stays on the first row.
            const int back = model_->rowOfRegNum(regNum.toInt());
            if (back >= 0)
                setCurrentRow(back);
        }
    });
}

// ------------------------------------------------------------------ states

QStringList TMainForm::stateNames() const {
    // Taken from the state list filled by fillSearchLists, in NOM order.
    QStringList names;
    for (int i = 0; i < ui->sStatus->count(); ++i)
        names << ui->sStatus->itemText(i);
    return names;
}

void TMainForm::GetSTATUS() {
    pm_s->clear();
    TDataModule1& dm = DataModule1();
    if (!dm.connected())
        return;
    QStringList names;
    std::optional<int> current;
    const int row = currentRow();
    if (!guarded([&] {
            names = dm.NomTexts(QStringLiteral("STATUS"));
            if (row >= 0 && model_->isOpen())
                current = CardStates(dm).storedState(model_->field(row, QStringLiteral("CARD_ID")).toInt());
        }))
        return;
    auto* group = new QActionGroup(pm_s);
    for (int n = 0; n < names.size(); ++n) {
        // Entries equal to "false" are skipped, but n still counts them, so each item's code stays
        // equal to the state's position in NOM; with names {"a", "false", "c"} the items are
        // state0 and state2, and state2 calls SetSTATUS(2).
        if (names[n] == QLatin1String("false"))
            continue;
        // Ampersands are doubled so that a state's name shows as written rather than as a shortcut
        // mark.
        QAction* item = pm_s->addAction(QString(names[n]).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setObjectName(QStringLiteral("state%1").arg(n));
        item->setCheckable(true);
        // An empty optional matches no n, so with no row or no stored state no item is checked.
        item->setChecked(current == n);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, n] { SetSTATUS(n); });
    }
    for (int n = 0; n < names.size(); ++n) {
        if (names[n] == QLatin1String("false"))
            continue;
        // The second half of the menu applies a state to every card in the list.
        QAction* item = pm_s->addAction(QStringLiteral("За Всички - ") +
                                        QString(names[n]).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setObjectName(QStringLiteral("allStates%1").arg(n));
        connect(item, &QAction::triggered, this, [this, n] { SetALLSTATUS(n); });
    }
}

void TMainForm::SetSTATUS(int code) {
    if (!DataModule1().connected() || !model_->isOpen() || model_->rowCount() == 0)
        return;
    const int row = currentRow();
    // Only the current row's card changes.
    changeStates({model_->field(row, QStringLiteral("CARD_ID")).toInt()}, code, false);
}

void TMainForm::SetALLSTATUS(int code) {
    if (!DataModule1().connected() || !model_->isOpen() || model_->rowCount() == 0)
        return;
    std::vector<int> ids;
    ids.reserve(size_t(model_->rowCount()));
    for (int r = 0; r < model_->rowCount(); ++r)
        ids.push_back(model_->field(r, QStringLiteral("CARD_ID")).toInt());
    // From kProgressFrom cards on, the status window shows the progress.
    changeStates(ids, code, ids.size() >= kProgressFrom);
}

// The list is let go before the change commits and reopened after it, on the
// same card, whether the change went through or not.
void TMainForm::changeStates(const std::vector<int>& cardIds, int code, bool withProgress) {
    const QVariant regNum = currentRegNum();
    const QStringList names = stateNames();
    model_->close();
    guarded([&] { CardStates(DataModule1()).setStates(cardIds, code, names, withProgress ? statusForm_ : nullptr); });
    refreshList(regNum);
}

void TMainForm::mInvalidClick() {
    if (!DataModule1().connected())
        return;
    // The tab is renamed or added and selected under changingTab_, so TabSet1Change does not run
    // for it; previousTab_ is set by hand so that a later refused change returns here.
    changingTab_ = true;
    if (ui->TabSet1->count() > kAddedTab)
        ui->TabSet1->setTabText(kAddedTab, kInvalidCaption);
    else
        ui->TabSet1->addTab(kInvalidCaption);
    ui->TabSet1->setCurrentIndex(kAddedTab);
    previousTab_ = kAddedTab;
    changingTab_ = false;
    guarded([this] {
        model_->close();
        // The view shows only the invalid numbers, with no search filter.
        model_->query().filterLine.clear();
        model_->setInvalidFilter(true);
        openList();
        showInvalidCount();
    });
}

// ----------------------------------------------------------------- ranking

void TMainForm::mClassClick() {
    TDataModule1& dm = DataModule1();
    if (!dm.connected())
        return;
    TKlasForm dialog(this);
    // The dialog is built before the rights are checked, so a refusal also passes through its
    // construction.
    if (!CanRank(rights_)) {
        RefuseForRights();
        return;
    }
    if (!chooseRanking || !chooseRanking(dialog))
        return;
    rankingOrder = dialog.orderClause();
    // Switching to the all-cards tab drops an added tab when the switch happens, so the ranking
    // tab added below takes its place at kAddedTab.
    ui->TabSet1->setCurrentIndex(kAllCardsTab);
    // Every card's points to today's date; the list stays closed meanwhile.
    const QVariant regNum = currentRegNum();
    model_->close();
    if (!guarded([&] { RefreshRankingData(dm, statusForm_); })) {
        refreshList(regNum); // the run left nothing behind; the register is shown again
        return;
    }
    // Selecting the new tab runs TabSet1Change, which opens the list in rankingOrder.
    ui->TabSet1->addTab(kRankingCaption);
    ui->TabSet1->setCurrentIndex(kAddedTab);
}

void TMainForm::mLBDNamesClick() {
    if (!DataModule1().connected())
        return;
    if (!CanCompareNames(rights_)) {
        RefuseForRights();
        return;
    }
    // The comparison also needs the person register; without it only the error is shown.
    if (!PersonRegister()->Connected()) {
        showError(kNoRegisterConnection);
        return;
    }
    // The window is made once and kept for later calls.
    if (!lbdNames_)
        lbdNames_ = std::make_unique<TLbdNamesForm>(nullptr, statusForm_, this);
    // The comparison starts from a fresh view of the register, so that a
    // correction meets no member changed meanwhile elsewhere; the list is let
    // go for it and shows the corrected holders' names after it.
    const QVariant regNum = currentRegNum();
    model_->close();
    // When the commit fails the window is not shown, but the list is reopened all the same.
    if (guarded([] { DataModule1().commit(); }))
        showLbdNames(*lbdNames_);
    refreshList(regNum);
}

void TMainForm::SaveRankingPlaces() {
    if (!DataModule1().connected() || !model_->isOpen())
        return;
    // Registration numbers are taken in the list's order, which is the ranking's order, before the
    // list closes.
    std::vector<int> regNums;
    regNums.reserve(size_t(model_->rowCount()));
    for (int r = 0; r < model_->rowCount(); ++r)
        regNums.push_back(model_->field(r, QStringLiteral("REG_NUM")).toInt());
    const QVariant regNum = currentRegNum();
    // Painting stops while the model is closed and is turned back on only after the list has
    // reopened.
    ui->FamilyGrid->setUpdatesEnabled(false);
    model_->close();
    guarded([&] { pelvor::SaveRankingPlaces(DataModule1(), regNums, statusForm_); });
    refreshList(regNum);
    ui->FamilyGrid->setUpdatesEnabled(true);
}

// ----------------------------------------------------------------- reports

bool TMainForm::rankingShown() const {
    return ui->TabSet1->currentIndex() == kAddedTab && ui->TabSet1->tabText(kAddedTab) == kRankingCaption;
}

// On the ranking tab the same action prints, and the toolbar text then reads "Отпечатване", as set
// in TabSet1Change.
void TMainForm::ListClick() {
    if (rankingShown())
        printRanking();
    else
        mKartClick();
}

void TMainForm::printRanking() {
    PageTexts texts{printForm_->Title, printForm_->Footer};
    // The texts from the settings file replace those kept in the print form; when the file cannot
    // be read, the error is shown and the previous texts are printed.
    if (ReadPageTexts(UserSettingsPath(), texts)) {
        printForm_->Title = texts.header;
        printForm_->Footer = texts.footer;
    } else {
        showError(SettingsUnreadableText());
    }
    printForm_->setSixthColumn(QStringLiteral("Точки"), QStringLiteral("POINTS"));
    // printed is set only by the preview's printFinished signal, so closing the preview without
    // printing brings no question.
    printForm_->printed = false;
    {
        const BandedReport report = printForm_->report(*model_);
        TReportPreview preview(report, this);
        preview.setWindowTitle(QStringLiteral("Класиране"));
        connect(&preview, &TReportPreview::printFinished, this, [this] { printForm_->printed = true; });
        if (showPreview)
            showPreview(preview);
    }
    // The default answer is No, so the places are saved only on an explicit Yes.
    if (printForm_->printed &&
        messages().show(MsgIcon::Question, QStringLiteral("Запитване"),
                        QStringLiteral("Искате ли да запазите информацията за местата на класиране?"),
                        int(MsgButton::Yes) | int(MsgButton::No), MsgButton::No) == MsgButton::Yes)
        SaveRankingPlaces();
}

void TMainForm::mSlBelClick() {
    TDataModule1& dm = DataModule1();
    const QVariant regNum = currentRegNum();
    // An invalid registration number means no card is current, whether or not the list is open.
    if (!dm.connected() || !regNum.isValid()) {
        showError(QStringLiteral("Няма избран картон за служебна бележка!"));
        return;
    }
    CardListQuery& query = model_->query();
    const QString savedFilter = query.filterLine;
    ui->FamilyGrid->setUpdatesEnabled(false);
    guarded([&] {
        // The list narrowed to the one card, read afresh.
        model_->close();
        // The condition on the card's registration number is appended to the saved filter, so the
        // card is read afresh inside the view it was shown in.
        query.filterLine = savedFilter + QStringLiteral(" and REG_NUM = ") + QString::number(regNum.toInt());
        model_->open(dm.Transaction());
        if (model_->rowCount() == 0) { // gone from the list since it was shown
            showError(QStringLiteral("Картонът вече не е в списъка."));
            return;
        }
        // The printer is made once and kept, so its settings carry over to the next certificate.
        if (!printer_)
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // A cancelled printer dialog leaves the lambda; the list is restored below all the same.
        if (!choosePrinter || !choosePrinter(*printer_))
            return;
        CertificateData data;
        const QString owner = dm.NomText(QStringLiteral("S_INFO"), 0);
        // An owner text equal to "false" gives the certificate no heading.
        data.heading = owner == QLatin1String("false") ? QString() : owner;
        data.name = model_->field(0, QStringLiteral("NAME")).toString();
        data.address = model_->field(0, QStringLiteral("ADRESS")).toString();
        data.regNum = model_->field(0, QStringLiteral("REG_NUM")).toString();
        const QVariant groupDate = model_->field(0, QStringLiteral("GRUPA_DATE"));
        data.groupDate = groupDate.isValid() ? dateTimeText(groupDate.toDateTime()) : QString();
        data.group = model_->field(0, QStringLiteral("GROUP1")).toString();
        data.today = Clock::now().date();
        QString error;
        if (!TSlBelForm().report(data).print(*printer_, 0, 0, {}, &error))
            showError(QStringLiteral("Служебната бележка не може да бъде отпечатана.\n") + error);
    });
    // In every case the list as it was, on the same card.
    ui->FamilyGrid->setUpdatesEnabled(true);
    // The saved filter comes back in every case, including a failed or cancelled print.
    query.filterLine = savedFilter;
    guarded([&] {
        model_->close();
        openList();
        if (invalidViewSelected())
            showInvalidCount();
        const int back = model_->rowOfRegNum(regNum.toInt());
        if (back >= 0)
            setCurrentRow(back);
    });
}

void TMainForm::mKartClick() {
    // A closed list has nothing to export.
    if (!model_->isOpen())
        return;
    // The export takes the grid as it is shown, titled with today's date.
    SaveRepFromGrid(ui->FamilyGrid, QStringLiteral("Списък на картотеката - ") + dateText(Clock::now().date()),
                    QString(), QString());
}

void TMainForm::loginfClick() {
    if (!DataModule1().connected())
        return;
    TLogF window(this);
    // The viewer opens over the log window, which it holds by reference; the lambda is used only
    // while exec runs.
    window.showText = [&window](const QString& text) { ShowTextViewer(text, &window); };
    window.exec();
}

void TMainForm::mAboutClick() {
    TAboutForm about(this);
    if (showAbout)
        showAbout(about);
}

void TMainForm::mOptionsClick() {
    TDataModule1& dm = DataModule1();
    // Nothing is shown when the dialog cannot load; its values are stored only when it closes
    // accepted.
    if (!dm.connected() || !optionsForm_->load(dm, rights_, UserSettingsPath()))
        return;
    if (showOptions && showOptions(*optionsForm_))
        optionsForm_->store(dm, UserSettingsPath());
}

void TMainForm::mNomsClick() {
    TDataModule1& dm = DataModule1();
    if (!dm.connected())
        return;
    // The editor is made once, parented to the window, and kept; FormShow, given the user's
    // rights, decides whether it opens.
    if (!nomForm_)
        nomForm_ = new TNomForm(dm, this);
    if (nomForm_->FormShow(rights_) && showNoms)
        showNoms(*nomForm_);
}

void TMainForm::hlpbtnClick() {
    const QString manual = programDataFile(QStringLiteral("VelmarPelvor.pdf"));
    // A manual that is missing and one that cannot be opened both give the same warning.
    if (manual.isEmpty() || !openWithSystem(manual).ok)
        messages().show(MsgIcon::Warning, QStringLiteral("Error"), QStringLiteral("Couldn't execute the application"),
                        int(MsgButton::Ok), MsgButton::Ok);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter on the grid is consumed here, so the table's own handling of the key does not also
        // run.
        if (enter && watched == ui->FamilyGrid) {
            FamilyGridKeyPress(key);
            return true;
        }
        if (enter && (watched == ui->sGroup || watched == ui->sStatus)) {
            SearchClick();
            return true;
        }
    }
    // Every other key and event goes on to the default handling.
    return QMainWindow::eventFilter(watched, e);
}

} // namespace pelvor
