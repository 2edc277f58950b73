#pragma once
// The action log as the history window lists it: INF_LOG oldest first,
// fetched a thousand entries at a time as the list is scrolled, each entry's
// text cut to its first 150 characters by the server; the whole text is
// read only for the entry asked for.
#include "platform/firebird/Firebird.h"

#include <QAbstractTableModel>
#include <QDateTime>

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
    struct Entry {
        int logId = 0;
        QString user, text;
        QDateTime client, server;
    };
    void fetch(int count);

    fb::Transaction* transaction_ = nullptr;
    std::unique_ptr<fb::Statement> statement_;
    std::unique_ptr<fb::ResultSet> cursor_;
    bool atEnd_ = true;
    std::vector<Entry> entries_;
};

} // namespace pelvor
