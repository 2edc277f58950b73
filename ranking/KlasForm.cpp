/*
 * Runs the ranking dialog. A two-column tree lists the RankingOrder entries, showing each text and
 * keeping each expression in a hidden column. The arrow buttons ask order_ to move the selected
 * row and then redraw the list with the returned row selected. orderClause reads the hidden
 * expressions back in the order shown. Each show requested by the program recentres the window,
 * resets the order and selects the first movable row.
 */
#include "KlasForm.h"

#include "ui_KlasForm.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

namespace pelvor {

namespace {
// Column 0 is what the clerk reads; column 1 holds the expression for orderClause and stays
// hidden.
constexpr int kTextColumn = 0;
constexpr int kExpressionColumn = 1;
} // namespace

TKlasForm::TKlasForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::KlasForm>()) {
    ui->setupUi(this);
    setWindowTitle(kCaption);

    QTreeWidget* list = ui->ClassList;
    list->setColumnHidden(kExpressionColumn, true);
    // Items are made once here, one per entry; showOrder only rewrites their texts, so the list
    // must keep exactly kCount rows.
    for (int row = 0; row < RankingOrder::kCount; ++row)
        new QTreeWidgetItem(list);
    // The chosen criterion stays marked while the clerk reaches for the arrows.
    QPalette p = list->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    list->setPalette(p);

    ui->sbUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    ui->sbDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    connect(ui->sbUp, &QToolButton::clicked, this, &TKlasForm::sbUpClick);
    connect(ui->sbDown, &QToolButton::clicked, this, &TKlasForm::sbDownClick);
    connect(ui->bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Filled before fitList, so the column is measured on the real texts.
    showOrder(RankingOrder::kFirstMovable);
    fitList();
    // The layout fixes the window's size to what its controls need.
    adjustSize();
}

TKlasForm::~TKlasForm() = default;

void TKlasForm::FormShow() {
    // Every opening starts from the default order, on the first criterion
    // the clerk may move.
    order_ = RankingOrder();
    showOrder(RankingOrder::kFirstMovable);
    ui->ClassList->setFocus();
}

// selectedRow gives -1 when nothing is selected. Whatever index the move returns goes to
// showOrder, which clears the selection for any index outside the list.
void TKlasForm::sbUpClick() { showOrder(order_.moveUp(selectedRow())); }

void TKlasForm::sbDownClick() { showOrder(order_.moveDown(selectedRow())); }

// The expressions are read from the list, not from order_, so the clause follows exactly what the
// clerk sees.
QString TKlasForm::orderClause() const {
    QStringList expressions;
    for (int row = 0; row < ui->ClassList->topLevelItemCount(); ++row)
        expressions << ui->ClassList->topLevelItem(row)->text(kExpressionColumn);
    return RankingOrder::orderClause(expressions);
}

int TKlasForm::selectedRow() const {
    const QList<QTreeWidgetItem*> selected = ui->ClassList->selectedItems();
    return selected.isEmpty() ? -1 : ui->ClassList->indexOfTopLevelItem(selected.first());
}

void TKlasForm::showOrder(int selected) {
    QTreeWidget* list = ui->ClassList;
    for (int row = 0; row < RankingOrder::kCount; ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        item->setText(kTextColumn, order_.at(row).text);
        item->setText(kExpressionColumn, order_.at(row).expression);
    }
    // An index outside the list, such as -1 or kCount, clears the selection instead of failing.
    if (selected >= 0 && selected < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(selected));
    else
        list->clearSelection();
}

void TKlasForm::fitList() {
    // As large as its nine rows and its longest text: nothing to scroll, so
    // the list has no scroll bars (the .ui turns them off).
    QTreeWidget* list = ui->ClassList;
    list->resizeColumnToContents(kTextColumn);
    // Two average character widths of slack keep the longest text off the border.
    const int spare = 2 * list->fontMetrics().averageCharWidth();
    list->setColumnWidth(kTextColumn, list->columnWidth(kTextColumn) + spare);
    int rows = 0;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        rows += list->sizeHintForRow(row);
    const int frame = 2 * list->frameWidth();
    // The frame counts on both sides. For example, nine rows of 20 px inside a 1 px frame give a
    // height of 180 + 2 = 182 px.
    list->setFixedSize(list->columnWidth(kTextColumn) + frame, rows + frame);
}

void TKlasForm::centreOnScreen() {
    // The parent's screen is used first, so the dialog opens where its parent is; otherwise its
    // own screen, then the primary one. With no screen at all, the position is left as it is.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // frameGeometry includes the window frame, so the whole window is centred in the available
    // area.
    QRect placed(QPoint(), frameGeometry().size());
    placed.moveCenter(screen->availableGeometry().center());
    move(placed.topLeft());
}

void TKlasForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, as when the window is restored from
    // minimised. Only a show requested by the program recentres it and resets the order.
    if (event->spontaneous())
        return;
    centreOnScreen();
    FormShow();
}

} // namespace pelvor
