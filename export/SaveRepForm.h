#pragma once
// The report export dialog: the columns of a grid to tick and order, the
// output kind with its options, the title and footer, and the saved views of
// the ticked columns.
#include "export/ReportWriters.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QTableView;

namespace Ui {
class TfrmSaveRep;
}

namespace pelvor {

class TSaveRepViewSettings;

// Where saved views are kept and whose they are; the program sets both at
// log-in. An empty file disables the saved views.
QString& SaveRepIniFile();
QString& SaveRepUser();

// What the save-file dialog is asked for: its filter in the "text|pattern|..."
// form and the extension a name typed without one gets.
struct SaveFileRequest {
    QString filter;
    QString defaultExt;
};
// The filter's pairs as Qt's name filters: "Текстов файл (*.txt)", ...
QStringList nameFilters(const QString& filter);
// The totals text "12;4;" as its values: each one ends with a semicolon and
// text after the last semicolon is ignored.
QStringList totalsValues(const QString& totalsText);

class TfrmSaveRep : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSaveRep(QWidget* parent = nullptr);
    ~TfrmSaveRep() override;

    // Chooses the output file; an empty name cancels. The default shows the
    // save-file dialog, which asks before overwriting a file; tests replace it.
    std::function<QString(const SaveFileRequest&)> chooseFile;

    void FillFromGrid(QTableView* grid, const QString& headerText, const QString& totalsText);

    // Handlers, named after their controls.
    void SelectAll_SBClick();
    void DeselectAll_SBClick();
    void InvertSel_SBClick();
    void Quit_SBClick();
    void DocTypeRBClick();
    void CLBDragDrop(const QPoint& pos); // moves the selected item to the item under pos
    void Save_SBClick();
    void FormShow();
    void cbSavedViewsChange(int index);
    void NewView_SBClick();
    void SaveView_SBClick();
    void EraseView_SBClick();

    QString CurrentViewPrefix() const;
    const QStringList& totals() const { return FTotals; }
    const SaveFileRequest& fileRequest() const { return request_; }
    // True once an export has walked the records of the grid.
    bool walked() const { return walked_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreate();
    void moveItem(int from, int to);
    void offerViews();
    std::vector<bool> ticks() const;
    void setTicks(const std::vector<bool>& ticks);
    void storeView(int viewNumber);
    QString chosenFile();
    ExportResult runExport(ExportResult (*writer)(const ExportJob&), const QString& path);
    void setBusy(bool busy);

    Ui::TfrmSaveRep* ui;
    QTableView* FGrid = nullptr;
    QStringList FTotals;
    std::unique_ptr<TSaveRepViewSettings> views_;
    SaveFileRequest request_;
    QPoint pressedAt_;
    bool pressed_ = false;
    bool busy_ = false;
    bool walked_ = false;
    int gaugePercent_ = -1;
};

// Runs the dialog for a grid (modal); tests replace how it runs.
using SaveRepRunner = std::function<void(TfrmSaveRep& dialog)>;
SaveRepRunner setSaveRepRunner(SaveRepRunner runner);

// Exports the rows of a grid through the export dialog. The grid's display
// is suspended while the dialog is open; after an export the grid's current
// row is its last row.
void SaveRepFromGrid(QTableView* grid, const QString& headerText, const QString& footerText,
                     const QString& totalsText);

} // namespace pelvor
