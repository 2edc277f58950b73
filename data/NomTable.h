#pragma once
// The nomenclatures as the editor shows them: one row per NOM entry number
// N with the seven list columns side by side, edited in place and stored a
// row at a time.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace pelvor {

class TDataModule1;

class NomTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Grid column 0 is N; 1..7 are these NOM columns.
    static const QStringList& listColumns();
    static const QStringList& titles();
    static constexpr int kListCount = 7;

    explicit NomTableModel(TDataModule1& dm, QObject* parent = nullptr);

    // Reads NOM afresh; throws fb::Error.
    void reload();
    void setReadOnly(bool on) { readOnly_ = on; }

    // A new empty row below the last; its row index.
    int appendRow();
    bool isDirty(int row) const { return rows_.at(size_t(row)).dirty; }
    bool isNew(int row) const { return rows_.at(size_t(row)).isNew; }
    bool isBlank(int row) const;
    // Drops a new row that was never stored.
    void dropRow(int row);
    // Gives a changed row back its stored values (a new row is dropped).
    void revertRow(int row);

    // Checks a row before it is stored: the empty text when it may be,
    // otherwise what is wrong with it (N missing, a value too long or with a
    // character the register cannot hold).
    QString check(int row) const;
    // How many cards (or members, for the social group) hold a code that a
    // cleared value of this row would shift to another entry; 0 when the
    // change makes no gap.
    int shiftedUses(int row) const;
    // Stores a changed or new row; throws fb::Error (the row stays changed).
    void store(int row);
    // Deletes a stored row; throws fb::Error.
    void remove(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QVariant n;
        QVariant values[kListCount];
        QVariant storedN;
        QVariant storedValues[kListCount];
        bool dirty = false;
        bool isNew = false;
    };
    TDataModule1& dm_;
    std::vector<Row> rows_;
    bool readOnly_ = false;
};

} // namespace pelvor
