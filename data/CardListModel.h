#pragma once
// The card list shown in the main window's grid: the list query's rows, with
// the row's position in the "  №" column and, while the invalid-number view
// is on, only the cards whose holder has an invalid personal number.
#include "data/CardList.h"

#include <QAbstractTableModel>
#include <vector>

namespace pelvor {

struct GridColumn {
    const char* title;
    const char* field;
    bool shown;
    int width; // pixels at first; the user resizes
};

class CardListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The grid's columns in order; hidden ones are defined too.
    static const std::vector<GridColumn>& columns();

    explicit CardListModel(QObject* parent = nullptr);

    CardListQuery& query() { return query_; }
    const CardListQuery& query() const { return query_; }

    // Opens the query on the transaction and shows its rows.
    void open(fb::Transaction& tx);
    void close();
    bool isOpen() const { return query_.isOpen(); }

    // Lets through only rows whose holder's personal number is invalid.
    void setInvalidFilter(bool on);
    bool invalidFilter() const { return invalidOnly_; }

    // The query row of a shown row.
    int sourceRow(int row) const { return invalidOnly_ ? rows_[size_t(row)] : row; }
    // Shown row of a registration number, or -1.
    int rowOfRegNum(int regNum) const;
    QVariant field(int row, const QString& name) const { return query_.value(sourceRow(row), name); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void applyFilter();

    CardListQuery query_;
    bool invalidOnly_ = false;
    std::vector<int> rows_; // query rows passing the invalid-number filter
    std::vector<int> fieldOf_; // query field of each column
};

} // namespace pelvor
