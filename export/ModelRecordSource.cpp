/*
 * Serves a table model's rows as records: rows() caps the model's row count at rowLimit_ when it
 * is not negative, and values() reads the chosen columns' display texts at row_.
 */
#include "ModelRecordSource.h"

namespace pelvor {

ModelRecordSource::ModelRecordSource(const QAbstractItemModel& model, std::vector<int> columns, int rowLimit)
    : model_(model), columns_(std::move(columns)), rowLimit_(rowLimit) {}

int ModelRecordSource::rows() const {
    const int n = model_.rowCount();
    return rowLimit_ >= 0 ? std::min(n, rowLimit_) : n;
}

void ModelRecordSource::values(QStringList& out) {
    out.clear();
    for (int c : columns_)
        out << model_.data(model_.index(row_, c), Qt::DisplayRole).toString();
}

} // namespace pelvor
