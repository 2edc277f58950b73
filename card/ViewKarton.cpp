/*
 * Runs the card window: it loads the cursor's current card or prepares a blank registration, lets
 * the clerk edit the card and its members, and saves through SaveCardUnit. renderMembers copies
 * members_ into the grid, and FamilyListSelectCell copies a picked row back into the member
 * editor, whose Add and Modify go through the checks of Members. loading_ and rendering_ are
 * raised while the program itself fills widgets, so change markers, row picks and resizing ignore
 * those fills. Modified records the clerk's edits and triggers the question before leaving a card.
 * A save loops while another workstation has changed the card meanwhile, asking whether to reload,
 * overwrite or go back.
 */
#include "ViewKarton.h"

#include <algorithm>

#include "CardPrintout.h"
#include "CardStore.h"
#include "ui_ViewKarton.h"

#include "data/DataModule.h"
#include "ident/Dates.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/Guarded.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableWidgetItem>

namespace pelvor {
namespace {

// Holds the first window constructed; only that window's destructor clears it.
TViewKart* g_viewKart = nullptr;

// Lays out a widget's children now, innermost first, so that their size
// hints tell what a child just shown or hidden asks for.
void settle(QWidget* w) {
    // Children are laid out before their parent, so the parent's layout sees the updated hints.
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        settle(child);
    if (QLayout* layout = w->layout())
        layout->activate();
}

// The least date of the card's date fields, and the date setDate shows when a stored date is
// absent or invalid.
const QDate kZeroDate(1899, 12, 30);

QDate today() { return Clock::now().date(); }

void setDate(QDateEdit* edit, const QDate& date) { edit->setDate(date.isValid() ? date : kZeroDate); }

// An index outside the box's entries gives -1, leaving the box with no selection.
int comboIndex(const QComboBox* box, int index) { return index >= 0 && index < box->count() ? index : -1; }

} // namespace

TViewKart* ViewKart() { return g_viewKart; }

TViewKart::TViewKart(TDataModule1* dm, std::unique_ptr<CardListCursor> cursor, QWidget* parent)
    : QDialog(parent), ui(new Ui::TViewKart), dm_(dm), cursor_(std::move(cursor)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // A later window does not replace the registered one.
    if (!g_viewKart)
        g_viewKart = this;

    // Fields take a text of any length, as pasted or filled from the
    // population register: one longer than its column is named at the
    // checks with its limit, rather than cut where the clerk cannot see it.
    auto* grid = ui->FamilyList;
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sizeColumns(true);
    // The viewport filter tracks mouse presses in the list. The number box filter turns Enter into
    // "Load".
    grid->viewport()->installEventFilter(this);
    ui->ebRegNum->installEventFilter(this);

    for (QDateEdit* d : {ui->AddDate, ui->dtGrupaDate, ui->dtCheck, ui->dek_dat, ui->dtAdress, ui->protDate, ui->val_do})
        d->setMinimumDate(kZeroDate);
    connectSignals();
    renderMembers();
}

TViewKart::~TViewKart() {
    if (g_viewKart == this)
        g_viewKart = nullptr;
    delete ui;
}

void TViewKart::connectSignals() {
    connect(ui->Load, &QPushButton::clicked, this, &TViewKart::LoadClick);
    connect(ui->nbFirst, &QToolButton::clicked, this, [this] { DBNavigator1Click(nbFirst); });
    connect(ui->nbPrior, &QToolButton::clicked, this, [this] { DBNavigator1Click(nbPrior); });
    connect(ui->nbNext, &QToolButton::clicked, this, [this] { DBNavigator1Click(nbNext); });
    connect(ui->nbLast, &QToolButton::clicked, this, [this] { DBNavigator1Click(nbLast); });
    connect(ui->sbShowHide, &QPushButton::clicked, this, &TViewKart::ShowClick);
    // Switching tabs refits the window without moving it to the centre.
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this] { fitToScreen(false); });
    connect(ui->Cancel, &QPushButton::clicked, this, &TViewKart::CancelClick);
    connect(ui->OK, &QPushButton::clicked, this, &TViewKart::OKClick);
    connect(ui->ButtonPrint, &QPushButton::clicked, this, &TViewKart::ButtonPrintClick);
    // A command whose window this build lacks says so.
    connect(ui->bLBD, &QPushButton::clicked, this, [this] {
        if (registerCheck)
            registerCheck();
        else
            showInfo(kNotAvailable);
    });

    connect(ui->Add, &QPushButton::clicked, this, &TViewKart::AddClick);
    connect(ui->Modify, &QPushButton::clicked, this, &TViewKart::ModifyClick);
    connect(ui->Delete, &QPushButton::clicked, this, &TViewKart::DeleteClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TViewKart::Button1Click);
    connect(ui->ButtonFillPrs, &QPushButton::clicked, this, &TViewKart::ButtonFillPrsClick);
    connect(ui->PersonType, &QComboBox::activated, this, &TViewKart::PersonTypeSelect);
    connect(ui->pojiz, &QCheckBox::clicked, this, &TViewKart::pojizClick);
    connect(ui->cbSocGrupa, &QComboBox::currentIndexChanged, this, &TViewKart::cbSocGrupaChange);
    // The filter sets mouseInList_ when the press reaches the viewport, before the view moves its
    // current cell. currentCellChanged therefore skips the press, and this handler picks the row
    // once.
    connect(ui->FamilyList, &QTableWidget::cellPressed, this, [this](int row, int) {
        mouseInList_ = false;
        FamilyListSelectCell(row + 1);
    });
    connect(ui->FamilyList, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // Moving with the keys picks the row; a mouse press picks it through cellPressed.
        if (!rendering_ && !mouseInList_ && row >= 0 && row != previous)
            FamilyListSelectCell(row + 1);
    });

    // Change markers.
    for (QLineEdit* e : {ui->doctxt, ui->ebAdress, ui->ebGot, ui->ebCheck, ui->dek_id, ui->edYearsNoDeclr, ui->ebIncome,
                         ui->ebDeals, ui->ebAssets, ui->ebLCond, ui->pr})
        connect(e, &QLineEdit::textEdited, this, &TViewKart::markModified);
    connect(ui->mNotes, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_)
            markModified();
    });
    for (QComboBox* c : {ui->cbGroup, ui->cbLData, ui->cbLReason, ui->cbKart, ui->cbStatus})
        connect(c, &QComboBox::activated, this, &TViewKart::markModified);
    for (QDateEdit* d : {ui->dtAdress, ui->dtCheck, ui->dek_dat, ui->protDate, ui->dtGrupaDate})
        connect(d, &QDateEdit::dateChanged, this, [this] {
            if (!loading_)
                markModified();
        });
    for (QCheckBox* c : {ui->HardLife, ui->CheckBoxAloneParent})
        connect(c, &QCheckBox::clicked, this, &TViewKart::markModified);
}

void TViewKart::markModified() { Modified = true; }

// Without a module of its own the window uses the shared DataModule1().
TDataModule1& TViewKart::dm() const { return dm_ ? *dm_ : DataModule1(); }

// ------------------------------------------------------------------ opening

void TViewKart::prepare(CardMode mode, bool canEdit) {
    Mode = mode;
    CanEdit = canEdit;
    // A registration has no card until its first save; the card shown last
    // is not its card.
    if (mode == CardMode::Register)
        CardId = 0;
    ui->PageControl1->setCurrentIndex(0);
    setWindowTitle(mode == CardMode::Register ? QStringLiteral("Картотекиране на рег. картон")
                                              : QStringLiteral("Разглеждане/промяна на рег.картон"));
}

void TViewKart::OpenCard(CardMode mode, bool canEdit) {
    prepare(mode, canEdit);
    exec();
}

void TViewKart::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A show sent by the window system, such as on restoring the window, does not reload the card.
    if (e->spontaneous())
        return;
    FormShow();
    fitToScreen(true);
}

void TViewKart::fitToScreen(bool centre) {
    // Loads call this many times through renderMembers and UpdateDisabilityPanel. It is skipped
    // until the load is over and showCard's scope guard runs it once.
    if (!isVisible() || loading_)
        return;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desk = screen->availableGeometry();
    // The frame the window manager puts around the window; guessed until it is known.
    QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                   frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    // The frame reads as null before the window manager has framed the window. Until then, 4
    // pixels per side and two text lines on top are assumed.
    if (frame.isNull())
        frame = QMargins(4, 2 * fontMetrics().height() + 4, 4, 4);
    const QSize room = desk.size().shrunkBy(frame);

    // What the pages ask for: both as wide as their content (the member list
    // as large as its rows and columns), and as tall as the first page's;
    // the second one's notes take the height there is. Switching pages
    // leaves the window as it is.
    ui->FamilyList->updateGeometry();
    for (QWidget* page : {ui->wGeneral, ui->wOthers})
        settle(page);
    const QScrollArea* area = ui->PageControl1->currentIndex() == 0 ? ui->saGeneral : ui->saOthers;
    const QSize view = area->maximumViewportSize();
    const QSize content = ui->wGeneral->sizeHint()
                              .expandedTo(QSize(ui->wOthers->sizeHint().width(), 0))
                              .expandedTo(ui->wOthers->minimumSizeHint());
    // The window grows by what the content needs beyond its viewport. An 800x600 window with a
    // 760x500 viewport and 900x450 content asks for 940x550.
    QSize want = size() + content - view;
    // A page that must scroll needs room for its scroll bar.
    if (want.height() > room.height())
        want.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    want = want.expandedTo(minimumSizeHint()).boundedTo(room);
    resize(want);

    // Opening: in the middle of the screen; growing: moved back onto it where it would leave it.
    QRect placed(pos(), want.grownBy(frame));
    if (centre)
        placed.moveCenter(desk.center());
    // The window was bounded to the room, so these steps only shift it. Left and top go last, so
    // its top-left corner is always on screen.
    placed.moveRight(std::min(placed.right(), desk.right()));
    placed.moveBottom(std::min(placed.bottom(), desk.bottom()));
    placed.moveLeft(std::max(placed.left(), desk.left()));
    placed.moveTop(std::max(placed.top(), desk.top()));
    move(placed.topLeft());
}

void TViewKart::FormShow() {
    {
        // Raised so that setting the dates does not mark the card as changed.
        QScopedValueRollback guard(loading_, true);
        ui->FamilyList->setHorizontalHeaderLabels(familyColumnTitles());
        ui->val_do->setDate(today());
        ui->dek_dat->setDate(today());
        ui->OK->setEnabled(CanEdit);
        fitToEntries(ui->PersonType);
    }
    // The lists are filled before LoadCard, because a card's stored codes select entries by index.
    guarded([this] {
        QScopedValueRollback guard(loading_, true);
        FillFromNom(ui->cbGroup, QStringLiteral("GROUP1"));
        FillFromNom(ui->cbLData, QStringLiteral("LDATA"));
        FillFromNom(ui->cbLReason, QStringLiteral("LREASON"));
        FillFromNom(ui->cbKart, QStringLiteral("KARTFOR"));
        FillFromNom(ui->cbSocGrupa, QStringLiteral("SOCGRUPA"));
        FillFromNom(ui->cbStatus, QStringLiteral("STATUS"));
    });
    guarded([this] { LoadCard(); });
}

void TViewKart::FillFromNom(QComboBox* box, const QString& column) {
    // The non-empty values of NOM rows 0..9 in one query; an item's index is the stored code.
    box->clear();
    box->addItems(dm().NomList(column));
    fitToEntries(box);
}

void TViewKart::fitToEntries(QComboBox* box) {
    // A list adjusting to its entries still reports the least width it had
    // while it was empty; the layout must not give it less than its longest
    // entry needs.
    box->setMinimumWidth(0);
    box->setMinimumWidth(box->sizeHint().width());
}

// ------------------------------------------------------------------ loading

void TViewKart::LoadCard() {
    // Show mode takes CARD_ID from the cursor's current row; a registration loads card 0, meaning
    // a blank form.
    showCard(Mode == CardMode::Show ? cursor_->field(QStringLiteral("CARD_ID")).toInt() : 0);
}

void TViewKart::showCard(int cardId) {
    // Once the card is loaded: what may be changed, and the window's size.
    const auto loaded = qScopeGuard([this] {
        applyEditRights();
        fitToScreen(false);
    });
    QScopedValueRollback guard(loading_, true);
    // Cleared so that a card that cannot be read leaves no version of a former card for the save
    // to compare with.
    loaded_.reset();
    fb::Transaction& tx = dm().Transaction();
    Modified = false;
    ui->cbsubGroup->hide();
    ui->SubGroupLabel->hide();
    // Both values are read through the module's transaction; the number is offered only to a new
    // card.
    MinAddressYears = minAddressYears(tx);
    const int nextRegNum = nextRegNumber(tx);

    ui->proc_inv->clear();
    ui->re6_telk->clear();
    ui->PersonEGN->clear();
    ui->FirstName->clear();
    ui->gbFamilyMember->hide();
    ui->sbShowHide->setChecked(false);
    UpdateDisabilityPanel();
    // The rows are new: the first pick loads the editor.
    RowJustAdded = false;

    if (Mode == CardMode::Show) {
        ui->DBNavigator1->show();
        ui->Load->show();
        // Kept so that a save and "Print" refer to the card shown.
        CardId = cardId;
        fillCard(cardId);
        ui->cbGroup->setFocus();
        updateNavigator();
        return;
    }

    members_.resetPlaceholder();
    renderMembers();
    selectRow(1);
    ui->FamilyCount->setText(QStringLiteral("0"));
    ui->FamilyKids->setText(QStringLiteral("0"));
    ui->Modify->setEnabled(false);
    ui->Delete->setEnabled(false);
    ui->PersonType->setCurrentIndex(0);

    ui->AddDate->setDate(today());
    ui->dtGrupaDate->setDate(today());
    for (QDateEdit* d : {ui->dtAdress, ui->dtCheck, ui->protDate, ui->dek_dat})
        d->setDate(kZeroDate);
    for (QLineEdit* e : {ui->ebAdress, ui->pr, ui->dek_id, ui->proc_inv, ui->re6_telk, ui->PersonEGN, ui->FirstName,
                         ui->doctxt, ui->ebCheck, ui->ebLCond, ui->ebDeals, ui->ebAssets, ui->ebGot})
        e->clear();
    ui->mNotes->clear();
    ui->mSYSNotes->clear();
    ui->edYearsNoDeclr->setText(QStringLiteral("0"));
    ui->ebIncome->setText(QStringLiteral("0"));
    ui->ebRegNum->setText(QString::number(nextRegNum));
    for (QComboBox* c : {ui->cbGroup, ui->cbKart, ui->cbLReason, ui->cbLData, ui->cbStatus, ui->cbSocGrupa})
        c->setCurrentIndex(c->count() > 0 ? 0 : -1);
    ui->HardLife->setChecked(false);
    ui->CheckBoxAloneParent->setChecked(false);
    ui->DBNavigator1->hide();
    ui->Load->hide();
    // The number of the card shown. LoadClick puts it back into the box before saving, so a typed
    // number does not replace it.
    loadedRegNum_ = ui->ebRegNum->text();
}

void TViewKart::fillCard(int cardId) {
    fb::Transaction& tx = dm().Transaction();

    // The members, by type.
    std::vector<StoredMember> members = readMembers(tx, cardId);
    std::vector<MemberRow> rows;
    for (const StoredMember& m : members) {
        MemberRow r;
        r[ColType] = TypeText(m.type.toInt());
        r[ColName] = m.name.toString();
        r[ColEgn] = m.egn.toString();
        // A member without a social group shows the list's first entry.
        r[ColSocGroup] = m.socGroup.isValid() ? ui->cbSocGrupa->itemText(m.socGroup.toInt()) : ui->cbSocGrupa->itemText(0);
        r[ColNotes] = m.notes.toString();
        r[ColInvProc] = m.invProc.isValid() ? QString::number(m.invProc.toLongLong()) : QString();
        r[ColInvDate] = m.invDate.toString();
        r[ColTelk] = m.telk.toString();
        rows.push_back(std::move(r));
    }
    // A card without stored members gets the placeholder row.
    members_.setMembers(std::move(rows));
    renderMembers();
    selectRow(1);
    CountMembers();
    CountChildren();
    ui->Modify->setEnabled(!ListEmpty());
    ui->Delete->setEnabled(!ListEmpty());
    ui->PersonType->setCurrentIndex(0);

    // The card.
    const std::optional<StoredCard> stored = readCard(tx, cardId);
    // A card that cannot be read keeps its members shown, its fields unfilled and loaded_ empty.
    if (!stored)
        return;
    // The values and members as read. A later save compares them with the database to see whether
    // another workstation changed the card.
    loaded_ = CardVersion{stored->values, std::move(members)};
    const CardForm& c = stored->card;
    if (c.regDate.isValid())
        ui->AddDate->setDate(c.regDate);
    ui->ebAdress->setText(c.address);
    ui->doctxt->setText(c.docIdTxt);
    ui->pr->setText(c.prot);
    setDate(ui->protDate, c.protDate);
    ui->dek_id->setText(c.dekId);
    ui->edYearsNoDeclr->setText(c.yearsNoDeclr);
    setDate(ui->dek_dat, c.dekDate);
    ui->CheckBoxAloneParent->setChecked(c.aloneParent);
    ui->dtAdress->setDate(c.addressDate.isValid() ? c.addressDate : today());
    ui->ebIncome->setText(c.income);
    ui->ebRegNum->setText(c.regNum);
    ui->cbGroup->setCurrentIndex(comboIndex(ui->cbGroup, c.group));
    if (c.groupDate.isValid())
        ui->dtGrupaDate->setDate(c.groupDate);
    ui->cbLReason->setCurrentIndex(comboIndex(ui->cbLReason, c.lReason));
    ui->cbLData->setCurrentIndex(comboIndex(ui->cbLData, c.lData));
    ui->cbKart->setCurrentIndex(comboIndex(ui->cbKart, c.kart));
    ui->cbStatus->setCurrentIndex(comboIndex(ui->cbStatus, c.status));
    ui->ebLCond->setText(c.lConditions);
    ui->ebDeals->setText(c.deals);
    ui->ebAssets->setText(c.assets);
    ui->ebGot->setText(c.gotHouse);
    ui->ebCheck->setText(c.checkName);
    ui->mNotes->setPlainText(c.notes);
    ui->mSYSNotes->setPlainText(stored->sysNotes);
    TakeSnapshot();
    ui->HardLife->setChecked(c.hardLife);
    setDate(ui->dtCheck, c.checkDate);
    loadedRegNum_ = ui->ebRegNum->text();
}

void TViewKart::TakeSnapshot() { snapshot_ = snapshotOf(cardForm()); }

// Builds the question asked when the card changed elsewhere. It names the members added elsewhere,
// since overwriting removes them.
QString TViewKart::changedElsewhereQuestion(const std::vector<StoredMember>& added) {
    QString text = kChangedElsewhere +
                   QStringLiteral("\n\nДа бъдат ли презаредени данните от базата (промените в този прозорец се губят), "
                                  "или картонът да бъде записан, както е в този прозорец, върху чуждите промени?");
    if (!added.empty()) {
        QStringList names;
        for (const StoredMember& m : added)
            names << m.name.toString().trimmed();
        text += QStringLiteral("\nЗаписът върху чуждите промени премахва членовете, добавени от другото работно "
                               "място: %1.")
                    .arg(names.join(QStringLiteral(", ")));
    }
    text += QStringLiteral("\n\n„%1“: картонът се показва, както е записан сега; промените тук се губят."
                           "\n„%2“: записва се картонът, както е в този прозорец."
                           "\n„%3“: връщане към редакцията, без нищо да се записва.")
                .arg(kReload, kSaveOver, kBackToEditing);
    return text;
}

void TViewKart::applyEditRights() {
    // A card that cannot be saved takes no typing: its fields only show
    // their values. The member list and editor, the navigator, the number
    // box with "Зареждане", "Печат", the pages and "Изход" work as ever.
    const bool editable = CanEdit;
    for (QLineEdit* e :
         {ui->doctxt, ui->ebAdress, ui->ebGot, ui->ebCheck, ui->dek_id, ui->edYearsNoDeclr, ui->ebIncome, ui->ebDeals,
          ui->ebAssets, ui->ebLCond, ui->pr, ui->FirstName, ui->PersonEGN, ui->PersonNotes, ui->proc_inv, ui->re6_telk})
        e->setReadOnly(!editable);
    ui->mNotes->setReadOnly(!editable);
    for (QDateEdit* d :
         {ui->AddDate, ui->dtGrupaDate, ui->dtCheck, ui->dek_dat, ui->dtAdress, ui->protDate, ui->val_do})
        d->setReadOnly(!editable);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->cbGroup, ui->cbStatus, ui->cbLData, ui->cbLReason, ui->cbKart,
                                         ui->PersonType, ui->cbSocGrupa, ui->HardLife, ui->CheckBoxAloneParent,
                                         ui->pojiz, ui->OK, ui->Add, ui->Button1, ui->ButtonFillPrs, ui->bLBD})
        w->setEnabled(editable);
    // With editing allowed the loaded members decide these two.
    if (!editable) {
        ui->Modify->setEnabled(false);
        ui->Delete->setEnabled(false);
    }
}

void TViewKart::updateNavigator() {
    const int row = cursor_->currentRow();
    // With no current row, row is -1 and every button is disabled. On the last row, only "first"
    // and "prior" stay enabled.
    const int last = cursor_->rowCount() - 1;
    ui->nbFirst->setEnabled(row > 0);
    ui->nbPrior->setEnabled(row > 0);
    ui->nbNext->setEnabled(row >= 0 && row < last);
    ui->nbLast->setEnabled(row >= 0 && row < last);
}

bool TViewKart::confirmLeavingCard() {
    // Only an editable card already on the list, with changes, asks before leaving; any other case
    // may leave at once.
    if (!(Mode == CardMode::Show && CanEdit && Modified))
        return true;
    const MsgButton answer = messages().show(MsgIcon::Question, QStringLiteral("Потвърждение"), kCloseQuestion,
                                             int(MsgButton::Yes) | int(MsgButton::No), MsgButton::No);
    // "No" leaves without saving. "Yes" leaves only if the save succeeds.
    if (answer != MsgButton::Yes)
        return true;
    return SaveCard();
}

void TViewKart::LoadClick() {
    const QString typed = ui->ebRegNum->text();
    // Text that is not a whole number is reported and nothing loads.
    const auto regNum = wholeNumber(typed);
    if (!regNum) {
        showError(QStringLiteral("'%1' is not a valid integer value").arg(typed));
        return;
    }
    if (cursor_->rowOfRegNum(*regNum) < 0) {
        showError(QStringLiteral("Не същетсвува запис с този регистрационен номер"));
        // An unknown number is replaced by the number of the cursor's current row.
        ui->ebRegNum->setText(cursor_->field(QStringLiteral("REG_NUM")).toString());
        return;
    }
    if (Mode == CardMode::Show && CanEdit && Modified) {
        // The typed number names the card to load; the changes being kept
        // belong to the card shown, under its own number.
        ui->ebRegNum->setText(loadedRegNum_);
        if (!confirmLeavingCard())
            return;
    }
    guarded([&] {
        // A save reopens the list: look the number up again.
        const int row = cursor_->rowOfRegNum(*regNum);
        if (row < 0)
            return;
        cursor_->setCurrentRow(row);
        LoadCard();
    });
}

bool TViewKart::ebRegNumKeyDown(int key) {
    // Returns true only when Enter was handled, so the filter consumes the key; other keys reach
    // the box.
    if (Mode != CardMode::Show || (key != Qt::Key_Return && key != Qt::Key_Enter))
        return false;
    LoadClick();
    return true;
}

// The current card is dealt with first. A refused save leaves the window on it.
void TViewKart::DBNavigator1Click(NavigateButton button) {
    if (!confirmLeavingCard())
        return;
    const int count = cursor_->rowCount();
    if (count == 0)
        return;
    const int row = cursor_->currentRow();
    int target = row;
    switch (button) {
    case nbFirst: target = 0; break;
    // Moves are bounded to the list: "prior" from row 0 stays on row 0.
    case nbPrior: target = std::max(row - 1, 0); break;
    case nbNext: target = std::min(row + 1, count - 1); break;
    case nbLast: target = count - 1; break;
    }
    cursor_->setCurrentRow(target);
    guarded([this] { LoadCard(); });
}

void TViewKart::ShowClick() {
    ui->gbFamilyMember->setVisible(ui->sbShowHide->isChecked());
    UpdateDisabilityPanel();
}

void TViewKart::CancelClick() { reject(); }

bool TViewKart::FormClose() {
    // The main window reopens its list when the window returns.
    return confirmLeavingCard();
}

void TViewKart::done(int result) {
    // A hidden window closes without asking. A refused leave, including a failed save, keeps it
    // open.
    if (isVisible() && !FormClose())
        return;
    QDialog::done(result);
}

bool TViewKart::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ui->ebRegNum && e->type() == QEvent::KeyPress && ebRegNumKeyDown(static_cast<QKeyEvent*>(e)->key()))
        return true;
    if (watched == ui->FamilyList->viewport()) {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            mouseInList_ = true;
        else if (e->type() == QEvent::MouseButtonRelease)
            mouseInList_ = false;
    }
    return QDialog::eventFilter(watched, e);
}

// ------------------------------------------------------------------ members

void TViewKart::renderMembers() {
    // Raised so that moving the current cell here does not load the editor through
    // currentCellChanged.
    QScopedValueRollback guard(rendering_, true);
    auto* grid = ui->FamilyList;
    const int current = grid->currentRow();
    grid->setRowCount(members_.rowCount());
    for (int r = 0; r < members_.rowCount(); ++r) {
        for (int c = 0; c < FamilyColumnCount; ++c) {
            QTableWidgetItem* item = grid->item(r, c);
            // Existing items are reused and only their texts change.
            if (!item) {
                item = new QTableWidgetItem;
                grid->setItem(r, c, item);
            }
            item->setText(members_.row(r + 1)[c]);
        }
    }
    // The current row is kept where it is still valid. When 5 rows shrink to 4 with row 5 current,
    // row 4 becomes current. With no current row, the first row does; the list always has a row,
    // so the bounds stay ordered.
    grid->setCurrentCell(std::clamp(current, 0, members_.rowCount() - 1), 0);
    // While a card loads, widths restart from their defaults; otherwise the user's widths are
    // kept.
    sizeColumns(loading_);
    fitToScreen(false);
}

void TViewKart::sizeColumns(bool fromStart) {
    auto* grid = ui->FamilyList;
    // The widths and the row height were chosen for an 8-point font; they
    // grow with the font in use so that a personal number stays whole.
    const int widths[] = {53, 211, 73, 67, 47, 64, 64, 64};
    // If ten digits measure 100 pixels, scale is (100 + 10) / 73, about 1.51, and the 211-pixel
    // name column starts at 318. A smaller font never shrinks the columns below their defaults.
    const double scale =
        std::max(1.0, (grid->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 10) / 73.0);
    // No column is narrower than its title or its longest cell; a column the
    // user widened keeps its width until the next card is loaded.
    const QAbstractItemView* view = grid;
    for (int c = 0; c < FamilyColumnCount; ++c) {
        const int from = fromStart ? int(widths[c] * scale) : grid->columnWidth(c);
        const int need = std::max(grid->horizontalHeader()->sectionSizeHint(c), view->sizeHintForColumn(c));
        grid->setColumnWidth(c, std::max(from, need));
    }
    // Rows are at least 17 pixels, or one text line plus 4 when that is taller.
    const int rowHeight = std::max(17, grid->fontMetrics().height() + 4);
    grid->verticalHeader()->setMinimumSectionSize(rowHeight);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
}

void TViewKart::selectRow(int row) {
    // Raised so that this programmatic move does not also pick the row.
    QScopedValueRollback guard(rendering_, true);
    if (row >= 1 && row <= members_.rowCount())
        ui->FamilyList->setCurrentCell(row - 1, std::max(ui->FamilyList->currentColumn(), 0));
}

int TViewKart::selectedRow() const {
    const int r = ui->FamilyList->currentRow();
    // With no current row, row 1 is taken as the one selected.
    return r < 0 ? 1 : r + 1;
}

MemberInput TViewKart::memberInput() const {
    MemberInput in;
    in.type = ui->PersonType->currentIndex() >= 0 ? ui->PersonType->currentText() : QString();
    in.name = ui->FirstName->text();
    in.egn = ui->PersonEGN->text();
    in.socGroup = ui->cbSocGrupa->currentIndex() >= 0 ? ui->cbSocGrupa->currentText() : QString();
    in.notes = ui->PersonNotes->text();
    in.invProc = ui->proc_inv->text();
    in.validTo = ui->val_do->date();
    in.telk = ui->re6_telk->text();
    return in;
}

void TViewKart::FamilyListSelectCell(int row) {
    if (row < 1 || row > members_.rowCount())
        return;
    selectRow(row);
    // Right after an add, the first pick leaves the cleared editor as it is and only resets the
    // flag.
    if (!RowJustAdded) {
        const MemberRow& m = members_.row(row);
        ui->FirstName->setText(m[ColName].trimmed());
        ui->PersonEGN->setText(m[ColEgn].trimmed());
        // A group text not in the list gives -1, so the box selects nothing.
        ui->cbSocGrupa->setCurrentIndex(ui->cbSocGrupa->findText(m[ColSocGroup], Qt::MatchExactly | Qt::MatchCaseSensitive));
        ui->PersonNotes->setText(m[ColNotes].trimmed());
        const int code = TypeCode(m[ColType]);
        // A code with no entry in the box leaves the type unselected.
        ui->PersonType->setCurrentIndex(code < ui->PersonType->count() ? code : -1);
        ui->proc_inv->setText(m[ColInvProc].trimmed());
        // An empty date cell leaves the validity date and the lifelong box as they were.
        if (!m[ColInvDate].isEmpty()) {
            const TDateTime d = ParseDateTimeText(m[ColInvDate].trimmed());
            // ParseDateTimeText giving 0 counts as no date, and today's date is shown.
            const QDate date = d != 0 ? fromTDateTime(d).date() : QDate();
            ui->val_do->setDate(date.isValid() ? date : today());
            ui->pojiz->setChecked(date.isValid() && date > lifelongThreshold());
            ui->val_do->setEnabled(!ui->pojiz->isChecked());
        }
        ui->re6_telk->setText(m[ColTelk].trimmed());
    }
    RowJustAdded = false;
    ui->gbFamilyMember->show();
    ui->sbShowHide->setChecked(true);
    UpdateDisabilityPanel();
}

void TViewKart::UpdateDisabilityPanel() {
    // The panel shows only while the member editor is open and the social group at index 3 is
    // chosen.
    ui->gbInvalid->setVisible(!ui->gbFamilyMember->isHidden() && ui->cbSocGrupa->currentIndex() == 3);
    fitToScreen(false);
}

void TViewKart::cbSocGrupaChange() { UpdateDisabilityPanel(); }

void TViewKart::PersonTypeSelect() {
    // An expected child with an empty number gets kExpectedChildNumber; a number already typed
    // stays.
    if (ui->PersonType->currentText() == TypeText(ExpectedChild) && ui->PersonEGN->text().isEmpty())
        ui->PersonEGN->setText(kExpectedChildNumber);
}

void TViewKart::pojizClick() {
    const bool lifelong = ui->pojiz->isChecked();
    ui->val_do->setEnabled(!lifelong);
    // Unticking shows today's date, not the date shown before.
    ui->val_do->setDate(lifelong ? lifelongDate(today()) : today());
}

int TViewKart::CountMembers() {
    const int n = members_.CountMembers();
    ui->FamilyCount->setText(QString::number(n));
    return n;
}

int TViewKart::CountChildren() {
    const int n = members_.CountChildren();
    ui->FamilyKids->setText(QString::number(n));
    return n;
}

void TViewKart::PutMemberRow(int row) {
    // The editor's values replace the row whole. Putting a row always clears listEmpty_, so the
    // placeholder becomes a member.
    members_.row(row) = memberRowFrom(memberInput());
    members_.setListEmpty(false);
    renderMembers();
    CountMembers();
    CountChildren();
    // Row 1 cannot be removed, so "Delete" needs a second row.
    ui->Delete->setEnabled(members_.rowCount() > 1);
    ui->Modify->setEnabled(true);
}

void TViewKart::ClearMemberEditor() {
    ui->PersonType->setCurrentIndex(-1);
    ui->cbSocGrupa->setCurrentIndex(-1);
    for (QLineEdit* e : {ui->FirstName, ui->PersonEGN, ui->PersonNotes, ui->proc_inv, ui->re6_telk})
        e->clear();
    ui->val_do->setDate(today());
    ui->val_do->setEnabled(true);
    ui->pojiz->setChecked(false);
}

void TViewKart::AddClick() {
    // The only row is the placeholder, so the first member fills it in place through the change
    // checks.
    if (ListEmpty()) {
        ModifyClick();
        return;
    }
    guarded([this] {
        const QString message = checkNewMember(members_, memberInput(), [this](const QString& number) {
            return IsPersonalNumberOnLiveCard(dm().Transaction(), number);
        });
        if (!message.isEmpty()) {
            showError(message, QStringLiteral("Грешка при добавяне"));
            return;
        }
        // Set before the row is put, so the next row pick keeps the editor cleared below.
        RowJustAdded = true;
        PutMemberRow(members_.appendRow());
        ClearMemberEditor();
        Modified = true;
    });
}

void TViewKart::ModifyClick() {
    // With the disability panel hidden, its fields are reset, so the row stores no disability
    // cells.
    if (ui->gbInvalid->isHidden()) {
        ui->proc_inv->clear();
        ui->re6_telk->clear();
        ui->pojiz->setChecked(false);
        ui->val_do->setEnabled(true);
        ui->val_do->setDate(today());
    }
    guarded([this] {
        const int sel = selectedRow();
        const QString message = checkChangedMember(members_, memberInput(), sel, [this](const QString& number) {
            return IsPersonalNumberOnLiveCard(dm().Transaction(), number);
        });
        if (!message.isEmpty()) {
            showError(message, QStringLiteral("Грешка при промяна данни за лице"));
            return;
        }
        PutMemberRow(sel);
        Modified = true;
    });
}

void TViewKart::DeleteClick() {
    const int sel = selectedRow();
    // The holder cannot be removed; makeHolder is the way to replace them.
    if (sel == 1) {
        showError(QStringLiteral("Не е възможно да бъде изтрит титуляра"), QStringLiteral("Грешка при премахването"));
        return;
    }
    members_.removeRow(sel);
    renderMembers();
    if (members_.rowCount() <= 1)
        ui->Delete->setEnabled(false);
    Modified = true;
    CountMembers();
    CountChildren();
    // The editor is emptied, since it may still show the removed row.
    ClearMemberEditor();
}

void TViewKart::Button1Click() {
    const int c = selectedRow();
    // Row 1 is already the holder; nothing changes.
    if (c == 1)
        return;
    members_.makeHolder(c);
    renderMembers();
    Modified = true;
}

void TViewKart::ButtonFillPrsClick() {
    guarded([this] {
        // The name is filled only when a person is found under the number typed.
        if (const auto name = StoredPersonName(dm().Transaction(), ui->PersonEGN->text()))
            ui->FirstName->setText(*name);
    });
}

// ----------------------------------------------------------------- printing

void TViewKart::ButtonPrintClick() {
    // What the register holds for the card, not what the window shows: a
    // change not saved yet is not printed, and a new card is printed once
    // it is registered.
    const CardPrintResult printed =
        PrintCard(dm(), CardId, templateFolders.isEmpty() ? cardTemplateFolders() : templateFolders,
                  UserFolderPath() + kCardOutputName);
    // The reason from the print goes with the message.
    if (!printed.ok)
        showError(kPrintFailed, QStringLiteral("Грешка"), printed.reason);
}

// ------------------------------------------------------------------- saving

CardForm TViewKart::cardForm() const {
    CardForm c;
    c.regNum = ui->ebRegNum->text();
    c.regDate = ui->AddDate->date();
    c.docIdTxt = ui->doctxt->text();
    // Each list's index is the code stored for its field.
    c.group = ui->cbGroup->currentIndex();
    c.groupDate = ui->dtGrupaDate->date();
    c.status = ui->cbStatus->currentIndex();
    c.gotHouse = ui->ebGot->text();
    c.checkDate = ui->dtCheck->date();
    c.checkName = ui->ebCheck->text();
    c.aloneParent = ui->CheckBoxAloneParent->isChecked();
    c.hardLife = ui->HardLife->isChecked();
    c.dekId = ui->dek_id->text();
    c.dekDate = ui->dek_dat->date();
    c.yearsNoDeclr = ui->edYearsNoDeclr->text();
    c.address = ui->ebAdress->text();
    c.addressDate = ui->dtAdress->date();
    c.lData = ui->cbLData->currentIndex();
    c.lConditions = ui->ebLCond->text();
    c.lReason = ui->cbLReason->currentIndex();
    c.income = ui->ebIncome->text();
    c.kart = ui->cbKart->currentIndex();
    c.assets = ui->ebAssets->text();
    c.deals = ui->ebDeals->text();
    c.prot = ui->pr->text();
    c.protDate = ui->protDate->date();
    c.notes = ui->mNotes->toPlainText();
    return c;
}

void TViewKart::OKClick() {
    const QString message = CheckCardForSave(ui->ebIncome->text(), ui->cbGroup->currentIndex(), ui->ebAdress->text(),
                                             CountMembers());
    // The warning does not stop the save; only the message from CheckCardForSave does, and "OK"
    // means it passed.
    if (ui->cbStatus->currentIndex() == 1 &&
        AddressRegisteredTooRecently(ui->dtAdress->date(), Clock::now(), MinAddressYears))
        ShowWarning(addressWarningText(MinAddressYears));
    if (message != QLatin1String("OK")) {
        showError(message, QStringLiteral("Грешка при запис"));
        return;
    }
    if (SaveCard())
        Modified = false;
}

void TViewKart::reopenList(int cardId) {
    guarded([&] { cursor_->reopen(dm().Transaction(), cardId); });
}

bool TViewKart::SaveCard() {
    // A card that may not be edited has nothing to save, so leaving goes on.
    if (!CanEdit && Mode == CardMode::Show)
        return true;
    CardSave s;
    s.newCard = Mode == CardMode::Register;
    s.cardId = CardId;
    s.card = cardForm();
    if (!ListEmpty())
        s.members = members_.rows();
    s.kids = members_.CountChildren();
    s.snapshot = snapshot_;
    for (int i = 0; i < ui->cbGroup->count(); ++i)
        s.groups << ui->cbGroup->itemText(i);
    for (int i = 0; i < ui->cbStatus->count(); ++i)
        s.states << ui->cbStatus->itemText(i);
    for (int i = 0; i < ui->cbSocGrupa->count(); ++i)
        s.socGroups << ui->cbSocGrupa->itemText(i);

    const QString bad = CheckCardTexts(s.card, s.newCard, s.members);
    if (!bad.isEmpty()) {
        showError(bad, QStringLiteral("Грешка при запис"));
        return false;
    }
    // After a registration, the list is reopened at the card it showed; after a change, at the
    // card saved.
    const int listedCard = s.newCard ? cursor_->field(QStringLiteral("CARD_ID")).toInt() : CardId;
    if (!s.newCard)
        s.loaded = loaded_;
    CardSaveResult result;
    for (;;) {
        try {
            // SaveCardUnit is called again after each "overwrite" answer, now with s.overwrite
            // set.
            result = SaveCardUnit(dm(), s);
        } catch (const fb::Error& e) {
            // Over a lost connection the list stays as it is: the next
            // command connects again, and this error is the one to show.
            if (!e.isConnectionLost())
                reopenList(listedCard);
            // A row another workstation holds: its save is under way, and
            // this one may go through once it is over.
            if (e.isLockConflict())
                showError(s.newCard ? kRegistrationHeld : kCardHeld, QStringLiteral("Грешка при запис"), e.message());
            else
                showError(e.message());
            return false;
        }
        if (!result.changedElsewhere)
            break;
        // The list is open again while the user decides, as after any save.
        reopenList(listedCard);
        // Members added elsewhere are counted from the version last overwritten, or else from the
        // version loaded.
        const MsgButton answer = messages().choose(
            MsgIcon::Question, kChangedElsewhereCaption,
            changedElsewhereQuestion(
                membersAddedSince(s.overwrite ? *s.overwrite : *s.loaded, *result.changedElsewhere)),
            {{MsgButton::Yes, kReload}, {MsgButton::No, kSaveOver}, {MsgButton::Cancel, kBackToEditing}},
            MsgButton::Cancel);
        // Any answer other than "overwrite", including closing the box, saves nothing.
        if (answer != MsgButton::No) {
            // Reloading drops this window's changes; going back keeps them.
            if (answer == MsgButton::Yes)
                guarded([this] { showCard(CardId); });
            return false;
        }
        // Saved over what the user was told about; changed once more
        // meanwhile, the save asks again.
        s.overwrite = std::move(result.changedElsewhere);
    }
    reopenList(listedCard);
    // A card removed or a number taken elsewhere fails the save after the list is reopened.
    if (result.deletedElsewhere) {
        showError(kDeletedElsewhere, QStringLiteral("Грешка при запис"));
        return false;
    }
    if (result.numberTaken) {
        showError(QStringLiteral("Регистрационният номер е невалиден или вече съществува!"),
                  QStringLiteral("Грешка при запис"));
        return false;
    }
    if (s.newCard) {
        // The card just registered stays the window's card: "Печат" prints it.
        CardId = result.cardId;
        showInfo(QStringLiteral("Данните са регистрирани успешно!"));
        guarded([this] { LoadCard(); });
    } else {
        showInfo(QStringLiteral("Данните са актуализирани успешно!"));
        // The window shows the card as stored: the members in the order a
        // later save pairs them with the stored records.
        guarded([this] { showCard(CardId); });
    }
    return true;
}

} // namespace pelvor
