#include "LogList.h"

#include "platform/DateTime.h"
#include "platform/Messages.h"

namespace pelvor {

LogListModel::LogListModel(QObject* parent) : QAbstractTableModel(parent) {}

LogListModel::~LogListModel() = default;

void LogListModel::open(fb::Transaction& transaction) {
    close();
    transaction_ = &transaction;
    statement_ = std::make_unique<fb::Statement>(
        transaction, QStringLiteral("select LOG_ID, U_NAME, cast(substring(T_TEXT from 1 for %1) as varchar(%1)), "
                                    "C_DATE, S_DATE from INF_LOG order by LOG_ID")
                         .arg(kShownChars));
    cursor_ = std::make_unique<fb::ResultSet>(statement_->open());
    atEnd_ = false;
    fetch(kBatch);
}

void LogListModel::close() {
    beginResetModel();
    cursor_.reset();
    statement_.reset();
    entries_.clear();
    atEnd_ = true;
    endResetModel();
}

void LogListModel::fetch(int count) {
    std::vector<Entry> batch;
    batch.reserve(size_t(count));
    while (int(batch.size()) < count && !atEnd_) {
        if (!cursor_->next()) {
            atEnd_ = true;
            break;
        }
        batch.push_back({int(cursor_->integer(0)), cursor_->text(1), cursor_->text(2), cursor_->dateTime(3),
                         cursor_->dateTime(4)});
    }
    if (batch.empty())
        return;
    beginInsertRows({}, int(entries_.size()), int(entries_.size() + batch.size()) - 1);
    entries_.insert(entries_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    endInsertRows();
}

QString LogListModel::fullText(int row) const {
    if (row < 0 || row >= int(entries_.size()) || !transaction_)
        return {};
    const QVariant text = fb::scalar(*transaction_, QStringLiteral("select T_TEXT from INF_LOG where LOG_ID = ?"),
                                     {fb::val(entries_[size_t(row)].logId)});
    return text.toString();
}

int LogListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

int LogListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= int(entries_.size()))
        return {};
    const Entry& e = entries_[size_t(index.row())];
    switch (index.column()) {
    case UserColumn: return e.user;
    case TextColumn: return e.text;
    case ClientTimeColumn: return e.client.isValid() ? dateTimeText(e.client) : QString();
    case ServerTimeColumn: return e.server.isValid() ? dateTimeText(e.server) : QString();
    default: return {};
    }
}

QVariant LogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const titles[] = {"Потребител", "Извършено действие", "Час/Дата на клиента",
                                         "Час/Дата на Сървъра"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(titles[section]);
}

bool LogListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !atEnd_; }

void LogListModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid())
        return;
    try {
        fetch(kBatch);
    } catch (const fb::Error& e) { // the list ends where the log could not be read
        atEnd_ = true;
        showError(e.message());
    }
}

} // namespace pelvor
