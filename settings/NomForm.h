#pragma once
// The nomenclature editor: one grid over NOM showing the entry number and
// one of the seven lists at a time; rows are edited in place and stored when
// the cursor leaves them.
#include <QDialog>

namespace Ui {
class TNomForm;
}

namespace pelvor {

class NomTableModel;
class TDataModule1;

class TNomForm : public QDialog {
    Q_OBJECT
public:
    explicit TNomForm(TDataModule1& dm, QWidget* parent = nullptr);
    ~TNomForm() override;

    // Reads NOM and opens on "Група"; read-only for a user who may not
    // change cards. False after a database error was shown.
    bool FormShow(int rightsLevel);
    void bPrevClick();
    void bNextClick();
    void SpeedButton3Click();
    // Appends an empty row below the last and puts the cursor in it.
    void appendRow();
    // Deletes the current row after a confirmation.
    void deleteRow();
    // Stores the row the cursor leaves; false when it stays in edit.
    bool leaveRow(int row);

    int currentColumn() const { return column_; }
    NomTableModel& table() { return *model_; }

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showColumn(int column);

    Ui::TNomForm* ui;
    TDataModule1& dm_;
    NomTableModel* model_;
    int column_ = 1;
    bool readOnly_ = false;
    bool returning_ = false;
};

} // namespace pelvor
