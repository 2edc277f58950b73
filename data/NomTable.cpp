/*
 * Keeps the NOM table as an editable grid model. reload copies each entry into a row that holds
 * both the edited values and the values last read or stored, and revertRow, shiftedUses and
 * store's WHERE clause work from that stored copy. setData edits a row and marks it dirty. A
 * caller then checks the row with check, may ask shiftedUses before values are cleared, and stores
 * or removes the row through the data module's current transaction.
 */
#include "NomTable.h"

#include "DataModule.h"
#include "FieldCheck.h"

namespace pelvor {
namespace {

// Where the cards keep the code of each list: table and column.
struct CodeColumn {
    const char* table;
    const char* column;
};
// Indexed like listColumns: entry c names the card or member column that holds the codes of list
// c, and shiftedUses counts rows there.
const CodeColumn kCodes[NomTableModel::kListCount] = {
    {"RGS_CARD", "GROUP1"},     {"RGS_CARD", "GROUP2"}, {"RGS_CARD", "STATUS"}, {"RGS_PERSON", "SOCGRUPA"},
    {"RGS_CARD", "L_DATA"},     {"RGS_CARD", "L_REASON"}, {"RGS_CARD", "KART"},
};

// A value counts as filled only when it holds text other than blanks, so an invalid QVariant and "
// " are both empty, and store binds such values as NULL.
bool filled(const QVariant& v) { return v.isValid() && !v.toString().trimmed().isEmpty(); }

} // namespace

const QStringList& NomTableModel::listColumns() {
    // The order here ties everything together: list c is grid column c + 1, result column c + 1 of
    // reload's select and the placeholder after N in store's statements.
    static const QStringList columns{"GROUP1", "GROUP2", "STATUS", "SOCGRUPA", "LDATA", "LREASON", "KARTFOR"};
    return columns;
}

const QStringList& NomTableModel::titles() {
    // Eight titles: the first heads N and the rest head the lists in listColumns order; check
    // names a faulty column by them.
    static const QStringList t{QStringLiteral("Номер"),          QStringLiteral("Група"),
                               QStringLiteral("Особености"),     QStringLiteral("Състояние"),
                               QStringLiteral("Социална Група"), QStringLiteral("Данни за жилището"),
                               QStringLiteral("Основание за обитаване"), QStringLiteral("Картотекиран за ")};
    return t;
}

NomTableModel::NomTableModel(TDataModule1& dm, QObject* parent) : QAbstractTableModel(parent), dm_(dm) {}

void NomTableModel::reload() {
    std::vector<Row> rows;
    // Rows are built in a local vector and swapped in only after the query has run, so a throwing
    // read leaves the old rows and any views untouched.
    fb::Statement st(dm_.Transaction(),
                     QStringLiteral("select N, ") + listColumns().join(QLatin1Char(',')) + QStringLiteral(" from NOM order by N"));
    for (fb::ResultSet rs = st.open(); rs.next();) {
        Row r;
        // Each value is kept twice: the edited copy, and the stored copy that revertRow restores
        // and that shiftedUses and store compare against.
        r.n = r.storedN = rs.value(0);
        for (int c = 0; c < kListCount; ++c)
            r.values[c] = r.storedValues[c] = rs.value(c + 1);
        rows.push_back(std::move(r));
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int NomTableModel::appendRow() {
    const int row = int(rows_.size());
    beginInsertRows({}, row, row);
    Row r;
    // isNew makes store insert rather than update, and lets dropRow discard the row without
    // touching NOM.
    r.isNew = true;
    rows_.push_back(std::move(r));
    endInsertRows();
    return row;
}

bool NomTableModel::isBlank(int row) const {
    const Row& r = rows_.at(size_t(row));
    // Blank means N and all seven values are empty after trimming, so a row holding only spaces is
    // blank.
    if (filled(r.n))
        return false;
    for (const QVariant& v : r.values)
        if (filled(v))
            return false;
    return true;
}

void NomTableModel::dropRow(int row) {
    // Out-of-range indexes and stored rows are ignored: a stored row leaves the grid only through
    // remove, which also deletes it from NOM.
    if (row < 0 || row >= int(rows_.size()) || !rows_[size_t(row)].isNew)
        return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void NomTableModel::revertRow(int row) {
    if (row < 0 || row >= int(rows_.size()))
        return;
    Row& r = rows_[size_t(row)];
    if (r.isNew) {
        dropRow(row);
        return;
    }
    r.n = r.storedN;
    for (int c = 0; c < kListCount; ++c)
        r.values[c] = r.storedValues[c];
    r.dirty = false;
    // The range spans columns 0 to kListCount, which covers all eight grid columns.
    emit dataChanged(index(row, 0), index(row, kListCount));
}

QString NomTableModel::check(int row) const {
    const Row& r = rows_.at(size_t(row));
    bool ok = false;
    // N must parse as an integer once trimmed: " 12 " passes, while "", "1a" or a number beyond
    // int range fails.
    r.n.toString().trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("Колоната \"Номер\" трябва да съдържа цяло число.");
    for (int c = 0; c < kListCount; ++c) {
        // A value empty once trimmed is stored as no value.
        if (!filled(r.values[c]))
            continue;
        // N is checked first, then the filled values from left to right; only the first fault
        // found is returned.
        const QString bad =
            checkColumnText(titles()[c + 1].trimmed(), r.values[c].toString(), QStringLiteral("NOM"), listColumns()[c]);
        if (!bad.isEmpty())
            return bad;
    }
    return {};
}

int NomTableModel::shiftedUses(int row) const {
    const Row& r = rows_.at(size_t(row));
    // A new row, or one without a stored N, has no entry that cards can refer to yet, so nothing
    // can shift.
    if (r.isNew || !r.storedN.isValid())
        return 0;
    const int n = r.storedN.toInt();
    int uses = 0;
    for (int c = 0; c < kListCount; ++c) {
        // Only a value that was stored filled and is now empty counts; a value changed but kept
        // filled moves no later entry.
        if (!filled(r.storedValues[c]) || filled(r.values[c]))
            continue; // not a value being cleared
        // The entry's position in the list of rows 0..9, and whether a filled row follows it.
        int position = 0;
        bool later = false;
        for (const Row& other : rows_) {
            // Unstored rows and entries above 9 take no part, so clearing a value at an N above 9
            // never finds a later entry and counts nothing.
            if (other.isNew || !other.storedN.isValid() || other.storedN.toInt() > 9)
                continue;
            const int on = other.storedN.toInt();
            // Example: a column filled at N = 0, 1 and 2 and cleared at N = 1 gives position 1 and
            // later true, so cards holding a code above 1 are counted.
            if (on < n && filled(other.storedValues[c]))
                ++position;
            if (on > n && filled(other.storedValues[c]))
                later = true;
        }
        if (!later)
            continue;
        // Each cleared column runs its own count, and the counts are summed, so one card can be
        // counted once per column.
        uses += fb::scalar(dm_.Transaction(),
                           QStringLiteral("select count(*) from %1 where %2 > ?")
                               .arg(QLatin1String(kCodes[c].table), QLatin1String(kCodes[c].column)),
                           {fb::val(position)})
                    .toInt();
    }
    return uses;
}

void NomTableModel::store(int row) {
    Row& r = rows_.at(size_t(row));
    // Expects a row that passed check, since toInt on text that is not a number gives 0.
    fb::Params params{fb::val(r.n.toString().trimmed().toInt())};
    for (const QVariant& v : r.values)
        params.push_back(filled(v) ? fb::val(v.toString()) : fb::null());
    const QString columns = listColumns().join(QLatin1Char(','));
    if (r.isNew) {
        fb::execute(dm_.Transaction(),
                    QStringLiteral("insert into NOM (N,%1) values (?,?,?,?,?,?,?,?)").arg(columns), params);
    } else {
        // The old N is bound last, for the WHERE clause, so an update can also renumber the entry.
        params.push_back(fb::val(r.storedN.toInt()));
        QStringList sets{QStringLiteral("N = ?")};
        for (const QString& c : listColumns())
            sets << c + QStringLiteral(" = ?");
        fb::execute(dm_.Transaction(),
                    QStringLiteral("update NOM set %1 where N = ?").arg(sets.join(QStringLiteral(", "))), params);
    }
    // These lines run only after the statement succeeded. The stored copies then take the new
    // values, with N as an integer and blank values as invalid QVariants.
    r.n = r.storedN = r.n.toString().trimmed().toInt();
    for (int c = 0; c < kListCount; ++c)
        r.storedValues[c] = r.values[c] = filled(r.values[c]) ? r.values[c] : QVariant();
    r.dirty = false;
    r.isNew = false;
    emit dataChanged(index(row, 0), index(row, kListCount));
}

void NomTableModel::remove(int row) {
    if (row < 0 || row >= int(rows_.size()))
        return;
    // Only stored rows are deleted from NOM, by their stored N; if the delete throws, the row
    // stays in the grid.
    if (!rows_[size_t(row)].isNew)
        fb::execute(dm_.Transaction(), QStringLiteral("delete from NOM where N = ?"),
                    {fb::val(rows_[size_t(row)].storedN.toInt())});
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

int NomTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int NomTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kListCount + 1; }

QVariant NomTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row& r = rows_.at(size_t(index.row()));
    const QVariant& v = index.column() == 0 ? r.n : r.values[index.column() - 1];
    // Both roles show the trimmed text, and an empty value shows as an empty string.
    return v.isValid() ? QVariant(v.toString().trimmed()) : QVariant(QString());
}

bool NomTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || readOnly_)
        return false;
    Row& r = rows_.at(size_t(index.row()));
    QVariant& v = index.column() == 0 ? r.n : r.values[index.column() - 1];
    // An edit equal to the current trimmed text is accepted without marking the row dirty; for
    // example, "5" typed over " 5 " leaves the row clean. Other text is kept untrimmed.
    if (v.toString().trimmed() == value.toString())
        return true;
    v = value.toString();
    r.dirty = true;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags NomTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // readOnly_ removes editability from every cell, and setData also refuses edits while it is
    // set.
    if (!readOnly_)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant NomTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Only horizontal headers carry text; rows are shown unnumbered.
    if (orientation == Qt::Vertical)
        return QVariant();
    return section >= 0 && section < titles().size() ? QVariant(titles()[section]) : QVariant();
}

} // namespace pelvor
