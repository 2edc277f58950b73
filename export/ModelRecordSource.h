#pragma once
// Feeds the writers from a table model: the display texts of chosen columns,
// row by row, as a grid shows them.
#include "ReportWriters.h"

#include <QAbstractItemModel>
#include <vector>

namespace pelvor {

class ModelRecordSource : public RecordSource {
public:
    // `columns`: the model's columns to export, in export order.
    ModelRecordSource(const QAbstractItemModel& model, std::vector<int> columns, int rowLimit = -1);

    void last() override { row_ = std::max(0, rows() - 1); }
    void first() override { row_ = 0; }
    qint64 recordCount() override { return rows(); }
    bool eof() override { return row_ >= rows(); }
    void next() override { ++row_; }
    void values(QStringList& out) override;

private:
    int rows() const;

    const QAbstractItemModel& model_;
    std::vector<int> columns_;
    int rowLimit_;
    int row_ = 0;
};

} // namespace pelvor
