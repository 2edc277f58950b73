#include "LogForm.h"
#include "ui_LogForm.h"

#include "DataModule.h"
#include "LogList.h"

#include "platform/Guarded.h"

#include <QHeaderView>

#include <algorithm>

namespace pelvor {

TLogF::TLogF(QWidget* parent) : QDialog(parent), ui(new Ui::TLogF), model_(new LogListModel(this)) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->DBGrid1->setModel(model_);
    ui->DBGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The widths of a narrower font at least, and room for the titles and a
    // whole date and time in this one; the text takes what is left.
    QHeaderView* header = ui->DBGrid1->horizontalHeader();
    const int stamp = fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 12;
    const auto fit = [&](int column, int least) {
        const int width = std::max({least, header->sectionSizeHint(column), column >= LogListModel::ClientTimeColumn ? stamp : 0});
        ui->DBGrid1->setColumnWidth(column, width);
        return width;
    };
    const int taken = fit(LogListModel::UserColumn, 140) + fit(LogListModel::ClientTimeColumn, 114) +
                      fit(LogListModel::ServerTimeColumn, 119);
    ui->DBGrid1->setColumnWidth(LogListModel::TextColumn, std::max(148, width() - taken - 24));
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
