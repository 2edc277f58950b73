/*
 * Lists the members whose stored name differs from the register's name and writes the register's
 * name for the member the clerk picks. LbdNamesModel holds the NameDifference rows for the slNames
 * grid. TLbdNamesForm fills it through CompareNames in FormShow, which runs when the window is
 * shown and again after each correction. bSaveClick passes the selected row's PERSON_ID and EGN to
 * CorrectName. "Запис" stays disabled while the grid is empty, which also keeps a double click
 * from correcting anything.
 */
#include "LbdNamesForm.h"

#include "ui_LbdNamesForm.h"

#include "data/DataModule.h"
#include "platform/Guarded.h"
#include "platform/Messages.h"

#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>

namespace pelvor {

// ------------------------------------------------------------------- rows

const QStringList& LbdNamesModel::titles() {
    static const QStringList t{QStringLiteral("#"), QStringLiteral("ЕГН"), QStringLiteral("Име от базата дани"),
                               QStringLiteral("Име от ЛБД")};
    return t;
}

void LbdNamesModel::setRows(std::vector<NameDifference> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Only the invisible root has children, as in any flat table model.
int LbdNamesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int LbdNamesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant LbdNamesModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const NameDifference& d = rows_[size_t(index.row())];
    switch (index.column()) {
    // The number column counts from 1: the first row, index 0, shows "1".
    case ColNumber: return QString::number(index.row() + 1);
    case ColEgn: return d.egn;
    case ColStoredName: return d.storedName;
    case ColRegisterName: return d.registerName;
    default: return {};
    }
}

QVariant LbdNamesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return titles()[section];
    // Vertical headers and other roles get the base class's default.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ----------------------------------------------------------------- window

TLbdNamesForm::TLbdNamesForm(TDataModule1* dm, ProgressReport* progress, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TLbdNamesForm>()), dm_(dm), progress_(progress),
      model_(new LbdNamesModel(this)) {
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    ui->slNames->setModel(model_);
    QHeaderView* header = ui->slNames->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Every row one line high: the view need not measure thousands of rows.
    QHeaderView* rowsHeader = ui->slNames->verticalHeader();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(fontMetrics().height() + 6);
    // Widths in pixels for "#", "ЕГН" and the two name columns, in column order.
    const int widths[] = {48, 100, 320, 320};
    for (int c = 0; c < LbdNamesModel::ColumnCount; ++c)
        ui->slNames->setColumnWidth(c, widths[c]);

    connect(ui->bSave, &QPushButton::clicked, this, &TLbdNamesForm::bSaveClick);
    connect(ui->bExit, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->slNames, &QAbstractItemView::doubleClicked, this, &TLbdNamesForm::bSaveClick);
}

TLbdNamesForm::~TLbdNamesForm() = default;

TDataModule1& TLbdNamesForm::dm() const { return dm_ ? *dm_ : DataModule1(); }

void TLbdNamesForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; only a show by the program reruns the comparison.
    if (!e->spontaneous())
        FormShow();
}

void TLbdNamesForm::FormShow() {
    // The grid is emptied and "Запис" disabled first, so a failed or empty comparison leaves
    // nothing to correct.
    model_->setRows({});
    ui->bSave->setEnabled(false);
    std::vector<NameDifference> found;
    try {
        const std::shared_ptr<TPersonInfo> reg = PersonRegister();
        // When guarded returns false, the window is left empty with "Запис" disabled.
        if (!guarded([&] { found = CompareNames(dm().Transaction(), *reg, progress_); }))
            return;
    } catch (const PersonInfoError& e) {
        showError(e.message());
        return;
    }
    if (found.empty()) {
        showError(kNoDifferences, kNoDifferencesCaption);
        return;
    }
    model_->setRows(std::move(found));
    ui->slNames->selectRow(0);
    ui->bSave->setEnabled(true);
}

void TLbdNamesForm::bSaveClick() {
    // Double clicks reach here too, so the button's state guards both ways in.
    if (!ui->bSave->isEnabled())
        return;
    const QModelIndexList selected = ui->slNames->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Only the first of the selected rows is used.
    const NameDifference chosen = model_->row(selected.front().row());
    NameCorrection done = NameCorrection::NoMember;
    try {
        const std::shared_ptr<TPersonInfo> reg = PersonRegister();
        if (!guarded([&] { done = CorrectName(dm(), *reg, chosen.personId, chosen.egn); }))
            return;
    } catch (const PersonInfoError& e) {
        showError(e.message());
        return;
    }
    // NoMember and NotInRegister give no message; the refresh below shows the list as it now
    // stands.
    if (done == NameCorrection::Written)
        showInfo(kChanged, kChangedCaption);
    FormShow();
}

} // namespace pelvor
