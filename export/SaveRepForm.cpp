/*
 * Runs the export dialog for a table view. FillFromGrid lists the grid's visible columns in
 * on-screen order as tickable items that can be dragged into a new order. Save_SBClick asks for a
 * path and calls one writer through runExport, which builds an ExportJob from the ticked items,
 * the title and footer memos, the separator and the page options, with the rows read through a
 * ModelRecordSource over the grid's model. Saved views keep tick sets per grid and user in the
 * file SaveRepIniFile names. SaveRepFromGrid is the entry point, and while a writer runs busy_
 * blocks input, keys and closing.
 */
#include "SaveRepForm.h"
#include "ui_SaveRepForm.h"

#include "ModelRecordSource.h"
#include "SavedViews.h"

#include "platform/FieldText.h"
#include "platform/GridRoles.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>

namespace pelvor {
namespace {

constexpr int kFieldRole = Qt::UserRole;          // the grid column an item stands for
constexpr int kFloatingRole = Qt::UserRole + 1;   // the column holds floating-point numbers
// A private MIME format: the list accepts a drag or drop only when it carries this format and
// comes from the list itself.
const QString kDragType = QStringLiteral("application/x-pelvor-column");
// The first entry of the saved-views box; its item data is -1 and choosing it ticks every column.
const QString kNoView = QStringLiteral("Няма");

// filter holds "description|pattern" pairs that nameFilters turns into Qt name filters; ext is
// added to a chosen name that has no suffix.
struct Kind {
    QString filter, ext;
};
const Kind kWord{QStringLiteral("Документи(MSWord)|*.docx|Всички|*.*"), QStringLiteral("docx")};
const Kind kExcel{QStringLiteral("Таблица(MSExcel)|*.xlsx|Всички|*.*"), QStringLiteral("xlsx")};
const Kind kText{QStringLiteral("Текстов файл|*.txt|Всички|*.*"), QStringLiteral("txt")};

// Empty by default, in which case SaveRepFromGrid runs the dialog with exec(). setSaveRepRunner
// replaces it.
SaveRepRunner& runner() {
    static SaveRepRunner r;
    return r;
}

// The folder of the last export of the run; the user's documents at first.
QString& lastFolder() {
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

// The items of a column list with their ticks, in list order.
std::vector<ViewColumn> viewColumns(const QListWidget* list) {
    std::vector<ViewColumn> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back({list->item(i)->text(), list->item(i)->checkState() == Qt::Checked});
    return out;
}

// Starts in lastFolder() and remembers the chosen file's folder for the next export in this run.
// It returns an empty string when the user cancels or selects nothing.
QString showSaveDialog(QWidget* parent, const SaveFileRequest& request) {
    QFileDialog dialog(parent, QString(), lastFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(request.filter));
    dialog.setDefaultSuffix(request.defaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    lastFolder() = QFileInfo(path).absolutePath();
    return path;
}

} // namespace

// An empty path, the state until a caller sets one, gives the dialog no saved views: FormCreate
// then creates no view settings and disables the view controls.
QString& SaveRepIniFile() {
    static QString path;
    return path;
}

// The user whose views are offered and recorded. It goes into each new view and into the view
// section prefix.
QString& SaveRepUser() {
    static QString user;
    return user;
}

// Example: "Text|*.txt;*.log|All|*.*" gives ["Text (*.txt *.log)", "All (*.*)"]. A trailing
// description without a pattern is dropped.
QStringList nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
    return out;
}

// "1;2;3;" gives ["1","2","3"], and an empty text gives an empty list. A last value with no
// semicolon after it, as in "1;2", is dropped, giving ["1"].
QStringList totalsValues(const QString& totalsText) {
    QStringList values = totalsText.split(QLatin1Char(';'));
    values.removeLast(); // the text after the last semicolon
    return values;
}

TfrmSaveRep::TfrmSaveRep(QWidget* parent) : QDialog(parent), ui(new Ui::TfrmSaveRep) {
    ui->setupUi(this);
    FormCreate();
}

TfrmSaveRep::~TfrmSaveRep() { delete ui; }

// Runs once per dialog, after setupUi, so every ui member exists when it is wired here.
void TfrmSaveRep::FormCreate() {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->Quit_SB->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    ui->NewView_SB->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ui->SaveView_SB->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ui->EraseView_SB->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ui->Layout_CB->setCurrentText(kLandscapeText);
    ui->Font_CB->setCurrentIndex(0);
    ui->pcColList->setCurrentWidget(ui->tsMasterColList);

    ui->CLB->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->CLB->viewport()->setAcceptDrops(true);
    ui->CLB->viewport()->installEventFilter(this);

    connect(ui->SelectAll_SB, &QPushButton::clicked, this, &TfrmSaveRep::SelectAll_SBClick);
    connect(ui->DeselectAll_SB, &QPushButton::clicked, this, &TfrmSaveRep::DeselectAll_SBClick);
    connect(ui->InvertSel_SB, &QPushButton::clicked, this, &TfrmSaveRep::InvertSel_SBClick);
    connect(ui->Quit_SB, &QToolButton::clicked, this, &TfrmSaveRep::Quit_SBClick);
    for (QRadioButton* rb : {ui->MSWord_RB, ui->MSExcel_RB, ui->rbTextFile})
        connect(rb, &QRadioButton::clicked, this, &TfrmSaveRep::DocTypeRBClick);
    connect(ui->Save_SB, &QPushButton::clicked, this, &TfrmSaveRep::Save_SBClick);
    connect(ui->cbSavedViews, &QComboBox::activated, this, &TfrmSaveRep::cbSavedViewsChange);
    connect(ui->NewView_SB, &QToolButton::clicked, this, &TfrmSaveRep::NewView_SBClick);
    connect(ui->SaveView_SB, &QToolButton::clicked, this, &TfrmSaveRep::SaveView_SBClick);
    connect(ui->EraseView_SB, &QToolButton::clicked, this, &TfrmSaveRep::EraseView_SBClick);
    // Called once by hand so request_ and the visible options match whichever radio button the
    // form starts with.
    DocTypeRBClick();

    // The default chooser is the file dialog; chosenFile calls whatever chooseFile holds and adds
    // nothing when it is empty.
    chooseFile = [this](const SaveFileRequest& request) { return showSaveDialog(this, request); };

    // The saved views: read afresh at every opening.
    if (!SaveRepIniFile().isEmpty()) {
        // Each dialog reads the views file anew, so views saved from an earlier dialog are
        // offered.
        views_ = std::make_unique<TSaveRepViewSettings>(SaveRepIniFile());
        views_->load();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ui->NewView_SB, ui->SaveView_SB, ui->EraseView_SB,
                                                      ui->cbSavedViews})
        w->setEnabled(views_ != nullptr);
}

// headerText fills the title memo. The totals are taken in the order the list will have, one per
// list row, and runExport reads them by row.
void TfrmSaveRep::FillFromGrid(QTableView* grid, const QString& headerText, const QString& totalsText) {
    ui->Memo1->setPlainText(headerText);
    FGrid = grid;
    FTotals = totalsValues(totalsText);
    ui->CLB->clear();
    // Only the master column list is shown; the detail list stays empty, and views record it as
    // such.
    ui->pcColList->setTabVisible(ui->pcColList->indexOf(ui->tsDetailColList), false);
    ui->rbTextFile->setVisible(true);
    // Without a grid the column list stays empty, and every export has no columns.
    if (!grid)
        return;
    const QAbstractItemModel* model = grid->model();
    const QHeaderView* header = grid->horizontalHeader();
    const QColor gridColour = grid->palette().color(QPalette::Base);
    // Walks visual positions, so the list follows the columns as the user sees them. A hidden
    // column gets no item, and a null model gives an empty list.
    for (int visual = 0; model && visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (grid->isColumnHidden(column))
            continue;
        auto* item = new QListWidgetItem(model->headerData(column, Qt::Horizontal).toString(), ui->CLB);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The logical column goes with the item, so reordering the list never loses which model
        // column it reads.
        item->setData(kFieldRole, column);
        item->setData(kFloatingRole, model->headerData(column, Qt::Horizontal, FloatingColumnRole).toBool());
        // A column coloured apart from the grid (the row number) starts unticked.
        const QVariant colour = model->headerData(column, Qt::Horizontal, ColumnColourRole);
        const bool own = colour.isValid() && colour.value<QColor>() != gridColour;
        item->setCheckState(own ? Qt::Unchecked : Qt::Checked);
    }
}

// Applies as many ticks as both the list and the vector have; items past the end of the vector
// keep their state.
void TfrmSaveRep::setTicks(const std::vector<bool>& ticks) {
    for (int i = 0; i < ui->CLB->count() && size_t(i) < ticks.size(); ++i)
        ui->CLB->item(i)->setCheckState(ticks[size_t(i)] ? Qt::Checked : Qt::Unchecked);
}

std::vector<bool> TfrmSaveRep::ticks() const {
    std::vector<bool> out;
    for (int i = 0; i < ui->CLB->count(); ++i)
        out.push_back(ui->CLB->item(i)->checkState() == Qt::Checked);
    return out;
}

void TfrmSaveRep::SelectAll_SBClick() { setTicks(std::vector<bool>(size_t(ui->CLB->count()), true)); }

void TfrmSaveRep::DeselectAll_SBClick() { setTicks(std::vector<bool>(size_t(ui->CLB->count()), false)); }

void TfrmSaveRep::InvertSel_SBClick() {
    std::vector<bool> t = ticks();
    t.flip();
    setTicks(t);
}

void TfrmSaveRep::Quit_SBClick() { close(); }

void TfrmSaveRep::DocTypeRBClick() {
    const bool text = ui->rbTextFile->isChecked();
    // Word is the choice whenever neither the text file nor Excel is checked.
    const Kind& kind = text ? kText : ui->MSExcel_RB->isChecked() ? kExcel : kWord;
    request_ = {kind.filter, kind.ext};
    // The separator and the page options share one place on the panel.
    ui->Delim_L->setVisible(text);
    ui->Delim_ed->setVisible(text);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->Layout_L, ui->Layout_CB, ui->Font_L, ui->Font_CB})
        w->setVisible(!text);
}

// Moves an item and selects it at its new row. A row out of range, or no move at all, leaves the
// list and the totals alone.
void TfrmSaveRep::moveItem(int from, int to) {
    if (from < 0 || from >= ui->CLB->count() || to < 0 || to >= ui->CLB->count() || from == to)
        return;
    QListWidgetItem* item = ui->CLB->takeItem(from);
    ui->CLB->insertItem(to, item);
    ui->CLB->setCurrentItem(item);
    // A totals value stays with its column.
    if (!FTotals.isEmpty() && from < FTotals.size())
        FTotals.insert(std::min<qsizetype>(to, FTotals.size() - 1), FTotals.takeAt(from));
}

// The item being dragged is the current one, which the press selected.
void TfrmSaveRep::CLBDragDrop(const QPoint& pos) {
    QListWidgetItem* selected = ui->CLB->currentItem();
    if (!selected)
        return;
    // Dropped below the last item: the top of the list.
    QListWidgetItem* target = ui->CLB->itemAt(pos);
    moveItem(ui->CLB->row(selected), target ? ui->CLB->row(target) : 0);
}

// While an export runs, every event on the list goes to the default handling, so no drag can start
// or land during the walk.
bool TfrmSaveRep::eventFilter(QObject* watched, QEvent* e) {
    if (watched != ui->CLB->viewport() || busy_)
        return QDialog::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: { // CLBMouseDown: a drag starts after 3 pixels
        auto* me = static_cast<QMouseEvent*>(e);
        // A drag may only start from a left press on an item; a press on empty space never starts
        // one.
        pressed_ = me->button() == Qt::LeftButton && ui->CLB->itemAt(me->position().toPoint());
        pressedAt_ = me->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (!pressed_ || !(me->buttons() & Qt::LeftButton) || !ui->CLB->currentItem() ||
            (me->position().toPoint() - pressedAt_).manhattanLength() < 3)
            break;
        pressed_ = false;
        auto* drag = new QDrag(ui->CLB);
        auto* mime = new QMimeData;
        mime->setData(kDragType, QByteArray());
        drag->setMimeData(mime);
        // exec blocks until the drop or cancel. Returning true keeps the list from treating the
        // same move as a selection drag.
        drag->exec(Qt::MoveAction);
        return true;
    }
    case QEvent::MouseButtonRelease: pressed_ = false; break;
    case QEvent::DragEnter:
    case QEvent::DragMove: { // CLBDragOver: the list takes its own items
        auto* de = static_cast<QDragMoveEvent*>(e);
        if (de->mimeData()->hasFormat(kDragType) && de->source() == ui->CLB) {
            de->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(e);
        if (de->mimeData()->hasFormat(kDragType) && de->source() == ui->CLB) {
            CLBDragDrop(de->position().toPoint());
            de->acceptProposedAction();
            return true;
        }
        break;
    }
    default: break;
    }
    return QDialog::eventFilter(watched, e);
}

// A name without a suffix gets the kind's extension: "report" becomes "report.docx" when Word is
// chosen. An empty result means the export is called off.
QString TfrmSaveRep::chosenFile() {
    QString path = chooseFile ? chooseFile(request_) : QString();
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + request_.defaultExt;
    return path;
}

// Only direct children are toggled, and the progress bar stays enabled so it keeps its normal look
// while it moves.
void TfrmSaveRep::setBusy(bool busy) {
    busy_ = busy;
    // The commands stay inert while the records are walked: the walk lets the
    // dialog repaint but takes no input.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != ui->FillProgress)
            w->setEnabled(!busy);
    // Re-enabling everything would also enable the saved-view controls, so without a views file
    // they are turned off again.
    if (!busy && !views_)
        for (QWidget* w : std::initializer_list<QWidget*>{ui->NewView_SB, ui->SaveView_SB, ui->EraseView_SB,
                                                          ui->cbSavedViews})
            w->setEnabled(false);
}

ExportResult TfrmSaveRep::runExport(ExportResult (*writer)(const ExportJob&), const QString& path) {
    ExportJob job;
    job.fileName = path;
    std::vector<int> fields;
    std::optional<QStringList> totals;
    // Totals only when every listed column has its value.
    if (!FTotals.isEmpty() && FTotals.size() >= ui->CLB->count())
        totals.emplace();
    for (int i = 0; i < ui->CLB->count(); ++i) {
        const QListWidgetItem* item = ui->CLB->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        job.columns.push_back({item->text(), item->data(kFloatingRole).toBool()});
        fields.push_back(item->data(kFieldRole).toInt());
        if (totals)
            *totals << FTotals[i];
    }
    job.totals = std::move(totals);
    job.title = textLines(ui->Memo1->toPlainText());
    job.footer = ui->Footer_M->toPlainText();
    job.separator = ui->Delim_ed->text();
    job.orientation = orientationFromText(ui->Layout_CB->currentText());
    job.fontSize = fontSizeFromText(ui->Font_CB->currentText());

    // The record source is a local that lives through the writer call only; job.records points
    // into it and is null when there is no model.
    std::optional<ModelRecordSource> records;
    if (FGrid && FGrid->model())
        records.emplace(*FGrid->model(), fields);
    job.records = records ? &*records : nullptr;

    gaugePercent_ = -1;
    ui->FillProgress->setValue(0);
    job.progress = [this](qint64 done, qint64 total) {
        walked_ = true;
        // The gauge moves by whole percents: at most about a hundred repaints.
        const int percent = total > 0 ? int(done * 100 / total) : 0;
        if (percent != gaugePercent_) {
            gaugePercent_ = percent;
            ui->FillProgress->setMaximum(100);
            ui->FillProgress->setValue(percent);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return true;
    };
    setBusy(true);
    ExportResult result;
    // busy_ is cleared on every way out, including an exception, which is passed on to the caller.
    try {
        result = writer(job);
    } catch (...) {
        setBusy(false);
        throw;
    }
    setBusy(false);
    return result;
}

// A click during an export does nothing; busy_ also covers a click queued before the walk began.
void TfrmSaveRep::Save_SBClick() {
    if (busy_)
        return;
    if (ui->MSExcel_RB->isChecked()) {
        // The spreadsheet closes the dialog whatever came of it.
        const QString path = chosenFile();
        if (!path.isEmpty())
            presentExportResult(runExport(&WriteExcelWorkbook, path), path);
        close();
        return;
    }
    // For Word and text files the dialog stays open after a cancelled choice, a failure or no
    // columns, so the user can try again. It closes only once the file is written.
    const QString path = chosenFile();
    if (path.isEmpty())
        return;
    const ExportResult result =
        runExport(ui->rbTextFile->isChecked() ? &WriteTextLines : &WriteWordDocument, path);
    presentExportResult(result, path);
    if (result.status == ExportStatus::Written)
        close();
}

// Saved views.

QString TfrmSaveRep::CurrentViewPrefix() const {
    // The names of the grid, its window and its parent, together with the sizes of both column
    // lists, pick the views that belong to this grid. "NONAME" matches the detail name given to
    // new views.
    QString form, container, grid;
    if (FGrid) {
        grid = FGrid->objectName();
        form = FGrid->window()->objectName();
        if (FGrid->parentWidget())
            container = FGrid->parentWidget()->objectName();
    }
    return ViewSectionPrefix(form, container, grid, QStringLiteral("NONAME"), SaveRepUser(), ui->CLB->count(),
                             ui->CLBD_LB->count());
}

// Entry 0 is always the "no view" entry. The others carry their view numbers as item data, which
// find() and erase() take.
void TfrmSaveRep::offerViews() {
    ui->cbSavedViews->clear();
    ui->cbSavedViews->addItem(kNoView, -1);
    if (views_)
        for (const TSaveRepView* view : views_->offered(CurrentViewPrefix(), SaveRepUser()))
            ui->cbSavedViews->addItem(view->viewName, view->viewNumber);
    ui->cbSavedViews->setCurrentIndex(0);
}

void TfrmSaveRep::FormShow() { offerViews(); }

// Index 0, the "no view" entry, ticks every column. Otherwise the view's ticks are applied to the
// current captions, and the list changes only when ApplyViewTicks reports success.
void TfrmSaveRep::cbSavedViewsChange(int index) {
    if (index <= 0) {
        SelectAll_SBClick();
        return;
    }
    const TSaveRepView* view = views_ ? views_->find(ui->cbSavedViews->itemData(index).toInt()) : nullptr;
    if (!view)
        return;
    QStringList captions;
    for (int i = 0; i < ui->CLB->count(); ++i)
        captions << ui->CLB->item(i)->text();
    std::vector<bool> t = ticks();
    if (ApplyViewTicks(*view, captions, t))
        setTicks(t);
}

// The typed name is offered again at each ask. A blank name is asked again without a message, a
// name checkFieldText rejects is asked again after its error, and cancelling creates nothing.
void TfrmSaveRep::NewView_SBClick() {
    if (!views_)
        return;
    // Asked until the name is one the views file can keep as typed: one
    // line in its code page.
    QString name;
    for (;;) {
        const std::optional<QString> typed =
            messages().askText(QStringLiteral("Създаване на нов изглед"), QStringLiteral("Име на изглед"), name);
        if (!typed)
            return;
        name = *typed;
        if (name.trimmed().isEmpty())
            continue;
        const QString bad = checkFieldText(QStringLiteral("Име на изглед"), name, 0);
        if (bad.isEmpty())
            break;
        showError(bad);
    }

    TSaveRepView view;
    if (FGrid) {
        view.formName = FGrid->window()->objectName();
        view.containerName = FGrid->parentWidget() ? FGrid->parentWidget()->objectName() : QString();
        view.gridName = FGrid->objectName();
    }
    view.detailName = QStringLiteral("NONAME");
    view.viewName = name;
    view.user = SaveRepUser();
    view.masterColumns = viewColumns(ui->CLB);
    view.detailColumns = viewColumns(ui->CLBD_LB);
    bool written = false;
    // The new view is added to the box and selected even when the file write failed, so it is
    // usable until the dialog closes.
    const TSaveRepView& created = views_->create(std::move(view), &written);
    ui->cbSavedViews->addItem(created.viewName, created.viewNumber);
    ui->cbSavedViews->setCurrentIndex(ui->cbSavedViews->count() - 1);
    if (!written)
        showError(QStringLiteral("Изгледът не може да бъде записан във файла '") + views_->path() +
                  QStringLiteral("'!\nТой ще е на разположение само докато този прозорец е отворен."));
}

void TfrmSaveRep::SaveView_SBClick() {
    if (!views_)
        return;
    const int index = ui->cbSavedViews->currentIndex();
    // With "no view" selected there is nothing to update, so saving creates a new view instead.
    if (index <= 0) {
        NewView_SBClick();
        return;
    }
    storeView(ui->cbSavedViews->itemData(index).toInt());
}

// Replaces the view's tick sets with the lists' current state and writes that view back. A failed
// write keeps the change in memory only.
void TfrmSaveRep::storeView(int viewNumber) {
    TSaveRepView* view = views_->find(viewNumber);
    if (!view)
        return;
    view->masterColumns = viewColumns(ui->CLB);
    view->detailColumns = viewColumns(ui->CLBD_LB);
    if (!views_->write(*view))
        showError(QStringLiteral("Изгледът не може да бъде записан във файла '") + views_->path() +
                  QStringLiteral("'!\nПромяната ще е на разположение само докато този прозорец е отворен."));
}

void TfrmSaveRep::EraseView_SBClick() {
    if (!views_)
        return;
    const int index = ui->cbSavedViews->currentIndex();
    if (index <= 0)
        return;
    // Only a Yes erases: Escape and the title-bar button answer No.
    if (messages().show(MsgIcon::Question, QStringLiteral("Потвърждение"),
                        QStringLiteral("Сигурнили сте, че изкате да изтриете избрания поглед?"),
                        int(MsgButton::Yes) | int(MsgButton::No), MsgButton::No) != MsgButton::Yes)
        return;
    if (!views_->erase(ui->cbSavedViews->itemData(index).toInt())) {
        showError(QStringLiteral("Изгледът не може да бъде изтрит от файла '") + views_->path() + QStringLiteral("'!"));
        return;
    }
    // After the erase the box is rebuilt and every column ticked, as if "no view" had been chosen.
    offerViews();
    cbSavedViewsChange(0);
}

// Life of the window.

void TfrmSaveRep::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A show event sent by the window system is spontaneous; only the dialog's own showing sizes,
    // centres and fills the views box.
    if (e->spontaneous())
        return;
    // The size is fixed at the layout's hint, but at least 560 by 560.
    setFixedSize(sizeHint().expandedTo(QSize(560, 560)));
    if (const QScreen* screen = QApplication::primaryScreen()) // centred on the desktop
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TfrmSaveRep::closeEvent(QCloseEvent* e) {
    // Closing is refused while a writer runs, since the job reads the dialog's list and memos.
    if (busy_) // an export is being written
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TfrmSaveRep::keyPressEvent(QKeyEvent* e) {
    // Keys are dropped while busy, so Escape cannot close the dialog during the walk.
    if (busy_)
        return;
    QDialog::keyPressEvent(e);
}

// Returns the runner it replaces, so a caller can put it back afterwards.
SaveRepRunner setSaveRepRunner(SaveRepRunner r) {
    SaveRepRunner previous = std::move(runner());
    runner() = std::move(r);
    return previous;
}

void SaveRepFromGrid(QTableView* grid, const QString& headerText, const QString& footerText,
                     const QString& totalsText) {
    // The dialog is parented to the grid's window, so it opens over that window.
    TfrmSaveRep dialog(grid ? grid->window() : nullptr);
    // The grid does not follow the record walk of an export.
    if (grid)
        grid->setUpdatesEnabled(false);
    try {
        dialog.FillFromGrid(grid, headerText, totalsText);
        // The footer memo is found by its object name and filled after FillFromGrid.
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("Footer_M"))->setPlainText(footerText);
        if (runner())
            runner()(dialog);
        else
            dialog.exec();
    } catch (const std::exception& e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
    if (!grid)
        return;
    grid->setUpdatesEnabled(true);
    // An export leaves the list on its last record.
    if (dialog.walked() && grid->model() && grid->model()->rowCount() > 0) {
        const QModelIndex current = grid->currentIndex();
        // The current column is kept, and column 0 is used when there was no current cell.
        grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, current.isValid() ? current.column() : 0));
    }
}

} // namespace pelvor
