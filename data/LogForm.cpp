#include "LogForm.h"
#include "ui_LogForm.h"

#include "DataModule.h"
#include "LogList.h"

#include "platform/Guarded.h"

#include <QHeaderView>

namespace pelvor {

TLogF::TLogF(QWidget* parent) : QDialog(parent), ui(new Ui::TLogF), model_(new LogListModel(this)) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->DBGrid1->setModel(model_);
    ui->DBGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui->DBGrid1->setColumnWidth(LogListModel::TextColumn, 148);
    ui->DBGrid1->setColumnWidth(LogListModel::ClientTimeColumn, 114);
    ui->DBGrid1->setColumnWidth(LogListModel::ServerTimeColumn, 119);
    connect(ui->DBGrid1, &QTableView::doubleClicked, this, &TLogF::DBGrid1DblClick);
    FormCreate();
}

TLogF::~TLogF() { delete ui; }

void TLogF::FormCreate() {
    // The log as this workstation's transaction sees it, its own entries included.
    guarded([this] { model_->open(DataModule1().Transaction()); });
}

void TLogF::FormClose() { model_->close(); }

void TLogF::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TLogF::DBGrid1DblClick() {
    const QModelIndex current = ui->DBGrid1->currentIndex();
    if (!current.isValid() || current.column() != LogListModel::TextColumn || !showText)
        return;
    QString text;
    if (guarded([&] { text = model_->fullText(current.row()); }))
        showText(text);
}

} // namespace pelvor
