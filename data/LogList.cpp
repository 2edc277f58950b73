/*
 * A table model that fetches the log in batches as the view asks. open tries the varchar query and
 * falls back to the blob substring when that fails, then reads the first batch; fetchMore reads
 * the next ones. Each row goes in as a raw image into chunks of kBatch rows, and data() wraps one
 * image in an fb::Record to decode only the cell shown. The column layout and row size are taken
 * once at open and must stay the same if nextInto switches queries partway through.
 */
#include "LogList.h"

#include "platform/DateTime.h"
#include "platform/Messages.h"

namespace pelvor {

LogListModel::LogListModel(QObject* parent) : QAbstractTableModel(parent) {}

LogListModel::~LogListModel() = default;

QString LogListModel::sqlText(bool longTexts) {
    const QString text = longTexts ? QStringLiteral("T_TEXT")
                                   : QStringLiteral("cast(T_TEXT as varchar(%1))").arg(kVarcharBytes);
    return QStringLiteral("select LOG_ID, U_NAME, cast(substring(%1 from 1 for %2) as varchar(%2)), "
                          "C_DATE, S_DATE from INF_LOG order by LOG_ID")
        .arg(text)
        .arg(kShownChars);
}

void LogListModel::open(fb::Transaction& transaction) {
    close();
    transaction_ = &transaction;
    try {
        openCursor(false);
    } catch (const fb::Error&) { // a plan that reads every text at once met a long one
        // If the long-text query fails too, its error goes to the caller.
        openCursor(true);
    }
    columns_ = cursor_->columns();
    rowSize_ = cursor_->rowSize();
    // close left atEnd_ set; clearing it lets fetch read.
    atEnd_ = false;
    fetch(kBatch);
}

void LogListModel::close() {
    beginResetModel();
    cursor_.reset();
    statement_.reset();
    chunks_.clear();
    count_ = 0;
    atEnd_ = true;
    endResetModel();
}

void LogListModel::fetch(int count) {
    // Fetched straight into the chunk the rows belong to; the model shows
    // them once they are announced.
    int fetched = 0;
    while (fetched < count && !atEnd_) {
        const size_t row = size_t(count_ + fetched);
        // Row 1000 with kBatch 1000 is the first row of the second chunk, so that chunk is added
        // here.
        if (row / kBatch >= chunks_.size())
            chunks_.push_back(std::make_unique<unsigned char[]>(kBatch * rowSize_));
        if (!nextInto(row)) {
            atEnd_ = true;
            break;
        }
        ++fetched;
    }
    if (fetched == 0)
        return;
    // All rows of the call are announced together, after their images are filled.
    beginInsertRows({}, count_, count_ + fetched - 1);
    count_ += fetched;
    endInsertRows();
}

void LogListModel::openCursor(bool longTexts) {
    // The old cursor goes before the statement it came from is replaced.
    cursor_.reset();
    longTexts_ = longTexts;
    statement_ = std::make_unique<fb::Statement>(*transaction_, sqlText(longTexts));
    cursor_ = std::make_unique<fb::ResultSet>(statement_->open());
}

bool LogListModel::nextInto(size_t row) {
    // Row 2500 is slot 500 of chunk 2.
    unsigned char* image = chunks_[row / kBatch].get() + (row % kBatch) * rowSize_;
    try {
        return cursor_->nextInto(image);
    } catch (const fb::Error&) {
        // Only the varchar query falls back; an error in the long-text query goes to the caller.
        if (longTexts_)
            throw;
    }
    // A text too long for the varchar: the same entries again with the
    // blob's substring, past the `row` ones held.
    openCursor(true);
    // The images already held use the old layout, so a different row size would mix two layouts in
    // one list.
    if (cursor_->rowSize() != rowSize_)
        throw fb::Error(QStringLiteral("The action log's rows changed their layout."));
    // The first `row` entries are read again into the same slot, each overwriting the last, so the
    // next read leaves entry `row` there; false when the log now has fewer entries.
    for (size_t skipped = 0; skipped < row; ++skipped)
        if (!cursor_->nextInto(image))
            return false;
    return cursor_->nextInto(image);
}

fb::Record LogListModel::entry(int row) const {
    const auto r = size_t(row);
    return fb::Record(&columns_, chunks_[r / kBatch].get() + (r % kBatch) * rowSize_, transaction_);
}

QString LogListModel::fullText(int row) const {
    // A row out of range, or a model never opened, gives an empty text.
    if (row < 0 || row >= count_ || !transaction_)
        return {};
    const QVariant text = fb::scalar(*transaction_, QStringLiteral("select T_TEXT from INF_LOG where LOG_ID = ?"),
                                     {fb::val(int(entry(row).integer(LogIdField)))});
    return text.toString();
}

int LogListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int LogListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    // Rows past count_ have not been announced yet.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= count_)
        return {};
    const fb::Record e = entry(index.row());
    auto time = [&e](Field f) {
        const QDateTime t = e.dateTime(f);
        return t.isValid() ? dateTimeText(t) : QString();
    };
    switch (index.column()) {
    case UserColumn: return e.text(UserField);
    case TextColumn: return e.text(TextField);
    case ClientTimeColumn: return time(ClientTimeField);
    case ServerTimeColumn: return time(ServerTimeField);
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

// Only the top level fetches, until a read reaches the end or fails.
bool LogListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !atEnd_; }

void LogListModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid())
        return;
    try {
        fetch(kBatch);
    } catch (const fb::Error& e) { // the list ends where the log could not be read
        // Fetching stops here; the rows announced before the failure stay in the list.
        atEnd_ = true;
        showError(e.message());
    }
}

} // namespace pelvor
