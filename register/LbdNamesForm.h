#pragma once
// The name comparison window "Имена от Локална База Данни Население": the
// members whose stored name differs from the population register's, and the
// correction of the chosen one to the register's name.
#include "NameComparison.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class TLbdNamesForm;
}

namespace pelvor {

class TDataModule1;
class ProgressReport;

// The rows of slNames: "#", "ЕГН", "Име от базата дани", "Име от ЛБД". Each
// row keeps its member's PERSON_ID out of sight.
class LbdNamesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColNumber, ColEgn, ColStoredName, ColRegisterName, ColumnCount };
    static const QStringList& titles();

    using QAbstractTableModel::QAbstractTableModel;
    // Replaces every row at once.
    void setRows(std::vector<NameDifference> rows);
    const NameDifference& row(int r) const { return rows_[size_t(r)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<NameDifference> rows_;
};

class TLbdNamesForm : public QDialog {
    Q_OBJECT
public:
    static inline const QString kNoDifferences =
        QStringLiteral("Не са намерени никакви съвпадащи ЕГН-та с различаващи се имена от ЛБД");
    static inline const QString kNoDifferencesCaption = QStringLiteral("Греша");
    static inline const QString kChanged = QStringLiteral("Името е променено!");
    static inline const QString kChangedCaption = QStringLiteral("Потвърждение");

    // `dm` null: the shared data module, looked up at each use.
    TLbdNamesForm(TDataModule1* dm, ProgressReport* progress, QWidget* parent = nullptr);
    ~TLbdNamesForm() override;

    // The comparison, run each time the window is shown and after each
    // correction: the grid filled anew, "Запис" enabled when it lists a member.
    void FormShow();
    // Gives the member of the grid's selected row the register's name; on
    // "Запис" and on a double click in the grid.
    void bSaveClick();

    const LbdNamesModel& rows() const { return *model_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    TDataModule1& dm() const;

    std::unique_ptr<Ui::TLbdNamesForm> ui;
    TDataModule1* dm_;
    ProgressReport* progress_;
    LbdNamesModel* model_;
};

} // namespace pelvor
