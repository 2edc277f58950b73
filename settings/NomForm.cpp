/*
 * Edits NOM through a grid over NomTableModel that shows column 0 and one list column at a time.
 * Rows are stored one at a time: when the current row changes, leaveRow checks, confirms and
 * stores the row being left, and on failure the cursor is sent back by a queued call. The
 * returning_ flag marks cursor moves the form makes itself, so the row-change handler ignores
 * them. FormShow sets the read-only state and loads the data. Closing commits any open editor,
 * tries the current row again and then calls the data module's commitRetaining.
 */
#include "NomForm.h"
#include "ui_NomForm.h"

#include "data/DataModule.h"
#include "data/NomTable.h"
#include "platform/Guarded.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

namespace pelvor {

TNomForm::TNomForm(TDataModule1& dm, QWidget* parent)
    : QDialog(parent), ui(new Ui::TNomForm), dm_(dm), model_(new NomTableModel(dm, this)) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->NomGrid->setModel(model_);
    ui->NomGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui->NomGrid->setColumnWidth(0, 70);
    ui->NomGrid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    // Columns 1 to kListCount are the lists; all get the same width, though only one is visible at
    // a time.
    for (int c = 1; c <= NomTableModel::kListCount; ++c)
        ui->NomGrid->setColumnWidth(c, 380);
    // The filter catches Down on the last row, Insert and Ctrl+Delete before the grid handles
    // them.
    ui->NomGrid->installEventFilter(this);
    connect(ui->bPrev, &QPushButton::clicked, this, &TNomForm::bPrevClick);
    connect(ui->bNext, &QPushButton::clicked, this, &TNomForm::bNextClick);
    connect(ui->SpeedButton3, &QPushButton::clicked, this, &TNomForm::SpeedButton3Click);
    connect(ui->NomGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // The handler skips moves the form makes itself, the first selection and moves
                // within one row.
                if (returning_ || !previous.isValid() || previous.row() == current.row())
                    return;
                const int row = previous.row();
                if (!leaveRow(row)) { // the row stays in edit: back to it
                    returning_ = true;
                    // The move back is queued rather than made inside the selection model's own
                    // signal; returning_ stays set until it runs, so the move back is not checked
                    // as a new leave.
                    QTimer::singleShot(0, this, [this, row, column = previous.column()] {
                        ui->NomGrid->setCurrentIndex(model_->index(row, column));
                        returning_ = false;
                    });
                }
            });
    setFixedSize(size());
}

TNomForm::~TNomForm() { delete ui; }

bool TNomForm::FormShow(int rightsLevel) {
    // The lists every card's codes point into: only a user who may change cards edits them.
    readOnly_ = rightsLevel >= 3;
    model_->setReadOnly(readOnly_);
    if (!guarded([this] { model_->reload(); }))
        return false;
    // Every showing starts again on the first list, whatever column was shown before.
    column_ = 1;
    showColumn(column_);
    if (model_->rowCount() > 0)
        ui->NomGrid->setCurrentIndex(model_->index(0, column_));
    return true;
}

void TNomForm::showColumn(int column) {
    for (int c = 1; c <= NomTableModel::kListCount; ++c)
        ui->NomGrid->setColumnHidden(c, c != column);
    ui->NomGrid->setColumnHidden(0, false);
}

void TNomForm::bNextClick() {
    // The column stops at the ends without wrapping: Next on the last list leaves it there, and
    // Prev on the first list does the same.
    if (column_ < NomTableModel::kListCount)
        ++column_;
    showColumn(column_);
}

void TNomForm::bPrevClick() {
    if (column_ > 1)
        --column_;
    showColumn(column_);
}

void TNomForm::SpeedButton3Click() { close(); }

void TNomForm::appendRow() {
    if (readOnly_)
        return;
    const int current = ui->NomGrid->currentIndex().row();
    // The row being left is stored first; if it stays in edit, no row is added.
    if (current >= 0 && !leaveRow(current))
        return;
    const int row = model_->appendRow();
    // The move to the new row is the form's own, so the row-change handler must not try to leave
    // the old row a second time.
    returning_ = true;
    ui->NomGrid->setCurrentIndex(model_->index(row, 0));
    returning_ = false;
    // Editing starts in column 0, whichever list column is showing.
    ui->NomGrid->edit(model_->index(row, 0));
}

void TNomForm::deleteRow() {
    const int row = ui->NomGrid->currentIndex().row();
    if (readOnly_ || row < 0)
        return;
    if (messages().show(MsgIcon::Question, QStringLiteral("Потвърждение"), QStringLiteral("Изтриване на записа?"),
                        int(MsgButton::Yes) | int(MsgButton::No), MsgButton::No) != MsgButton::Yes)
        return;
    // Removing the row moves the current index, which the handler would otherwise treat as leaving
    // a row.
    returning_ = true;
    guarded([&] { model_->remove(row); });
    returning_ = false;
}

bool TNomForm::leaveRow(int row) {
    if (readOnly_ || row < 0 || row >= model_->rowCount())
        return true;
    // A new row left blank is dropped without a check or a store.
    if (model_->isNew(row) && model_->isBlank(row)) {
        returning_ = true;
        model_->dropRow(row); // an empty new row is not kept
        returning_ = false;
        return true;
    }
    if (!model_->isDirty(row))
        return true;
    // check returns an empty string for a valid row, otherwise the message to show.
    const QString wrong = model_->check(row);
    if (!wrong.isEmpty()) {
        showError(wrong);
        return false;
    }
    // shiftedUses counts the card records whose codes would point at other values after this
    // change; a count of zero stores without asking.
    int shifted = 0;
    if (!guarded([&] { shifted = model_->shiftedUses(row); }))
        return false;
    if (shifted > 0 &&
        messages().show(MsgIcon::Question, QStringLiteral("Потвърждение"),
                        QStringLiteral("Изтритата стойност оставя празно място в списъка: кодовете на следващите "
                                       "стойности ще сочат други стойности в %1 записа на картотеката. "
                                       "Да бъде ли записана промяната?")
                            .arg(shifted),
                        int(MsgButton::Yes) | int(MsgButton::No), MsgButton::No) != MsgButton::Yes)
        return false;
    // A database error (a number already used) leaves the row in edit.
    return guarded([&] { model_->store(row); });
}

void TNomForm::done(int result) {
    const int row = ui->NomGrid->currentIndex().row();
    // A value still being typed counts as typed.
    QWidget* typing = QApplication::focusWidget();
    // Only an editor widget inside the grid is committed; focus on the grid itself, or outside it,
    // commits nothing.
    if (typing && typing != ui->NomGrid && ui->NomGrid->isAncestorOf(typing))
        QMetaObject::invokeMethod(ui->NomGrid, "commitData", Q_ARG(QWidget*, typing));
    // When the row cannot be stored, No keeps the dialog open and Yes reverts the row and closes.
    if (!leaveRow(row)) {
        if (messages().show(MsgIcon::Question, QStringLiteral("Потвърждение"),
                            QStringLiteral("Редът не може да бъде записан. Да бъдат ли отменени промените в него?"),
                            int(MsgButton::Yes) | int(MsgButton::No), MsgButton::No) != MsgButton::Yes)
            return;
        model_->revertRow(row);
    }
    // What was confirmed here is kept even if the program ends abnormally.
    if (!readOnly_)
        guarded([this] { dm_.commitRetaining(); });
    QDialog::done(result);
}

bool TNomForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ui->NomGrid && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        const int row = ui->NomGrid->currentIndex().row();
        // Down on the last row appends only when the grid is editable; in read-only mode the key
        // falls through to the grid.
        if (key->key() == Qt::Key_Down && row == model_->rowCount() - 1 && !readOnly_) {
            appendRow();
            return true;
        }
        // Insert and Ctrl+Delete are consumed even in read-only mode, where appendRow and
        // deleteRow return at once.
        if (key->key() == Qt::Key_Insert) {
            appendRow();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() & Qt::ControlModifier) {
            deleteRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace pelvor
