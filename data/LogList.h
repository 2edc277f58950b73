#pragma once
// The action log as the history window lists it: INF_LOG oldest first,
// fetched a thousand entries at a time as the list is scrolled, each entry's
// text cut to its first 150 characters by the server; the whole text is
// read only for the entry asked for. The entries are kept as the engine's
// row images and decoded only for the cells shown.
//
// The server cuts each text from a varchar copy of its blob: a substring of
// the blob itself makes a temporary blob per entry read, as much memory
// again as the list, and the engine keeps that memory after the list is
// closed. A text longer than kVarcharBytes stops that query; the list then
// goes on from the same entry with the substring of the blob.
#include "platform/firebird/Firebird.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace pelvor {

class LogListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kShownChars = 150;
    static constexpr int kBatch = 1000;
    enum Column { UserColumn, TextColumn, ClientTimeColumn, ServerTimeColumn, ColumnCount };

    explicit LogListModel(QObject* parent = nullptr);
    ~LogListModel() override;

    // The query the list reads the log with; `longTexts` for a log holding
    // a text longer than kVarcharBytes.
    static QString sqlText(bool longTexts = false);
    static constexpr int kVarcharBytes = 8000;

    // Opens the log on the transaction and fetches its first entries; throws fb::Error.
    void open(fb::Transaction& transaction);
    void close();
    // The whole text of an entry; throws fb::Error.
    QString fullText(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    enum Field { LogIdField, UserField, TextField, ClientTimeField, ServerTimeField };
    void openCursor(bool longTexts);
    void fetch(int count);
    bool nextInto(size_t row);
    fb::Record entry(int row) const;

    fb::Transaction* transaction_ = nullptr;
    std::unique_ptr<fb::Statement> statement_;
    std::unique_ptr<fb::ResultSet> cursor_;
    bool atEnd_ = true;
    bool longTexts_ = false;
    // The row images, kBatch to a chunk, filled in fetch order.
    std::vector<fb::Column> columns_;
    size_t rowSize_ = 0;
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    int count_ = 0;
};

} // namespace pelvor
