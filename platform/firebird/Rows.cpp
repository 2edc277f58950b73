// Reading results: the columns of a result, the open cursor, the values of
// one row decoded from the engine's row image, and every row of a result kept
// as those images.
#include "Internal.h"

#include "../Win1251.h"
#include "../DateTime.h"

#include <ibase.h>

#include <cmath>
#include <cstring>

using namespace Firebird;

namespace pelvor::fb {

// True only for the three binary floating-point types, which number() reads as float or double
// instead of as scaled integers.
bool Column::floating() const { return type == SQL_DOUBLE || type == SQL_FLOAT || type == SQL_D_FLOAT; }

namespace {

// Character set 1 marks raw octets: text() maps such CHAR and VARCHAR bytes one to one through
// Latin-1 instead of decoding them as Windows-1251.
constexpr unsigned kOctets = 1;

// ISC dates count days from 17.11.1858; the register's from 30.12.1899.
constexpr int kIscEpochShift = 15018;

// The date counts days from 17.11.1858 and the time counts tenths of a millisecond, hence the
// division by ten: a time of 360000000 is 36000000 ms, that is 10:00:00.
QDateTime decodeTimestamp(ISC_DATE date, ISC_TIME time) {
    const QDate d = QDate(1858, 11, 17).addDays(date);
    return naive(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(time / 10)));
}

// The column of that name, case-insensitive; -1 when absent.
int columnIndex(const std::vector<Column>& columns, const QString& name) {
    // A linear scan; if two columns share a name apart from case, the first one wins.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// All getters share st and none is checked here, so the caller tests st afterwards. The offsets
// locate each value and its null indicator inside the message buffer that rows are fetched into;
// the alias, not the field name, becomes the column's name.
std::vector<Column> describeColumns(IMessageMetadata* m, Status& st) {
    std::vector<Column> columns(m->getCount(&st));
    for (unsigned i = 0; i < columns.size(); ++i) {
        Column& c = columns[i];
        c.name = fromWin1251(m->getAlias(&st, i));
        c.type = static_cast<int>(m->getType(&st, i));
        c.subType = m->getSubType(&st, i);
        c.scale = m->getScale(&st, i);
        c.length = static_cast<int>(m->getLength(&st, i));
        c.charSet = static_cast<int>(m->getCharSet(&st, i));
        c.offset = m->getOffset(&st, i);
        c.nullOffset = m->getNullOffset(&st, i);
    }
    return columns;
}

// ----------------------------------------------------------------- ResultSet

ResultSet::ResultSet(Statement& statement, IResultSet* cursor)
    : Record(nullptr, nullptr, &statement.transaction_), cursor_(cursor),
      ownColumns_(std::make_unique<std::vector<Column>>()) {
    Status st;
    IMessageMetadata* m = statement.outMeta_;
    *ownColumns_ = describeColumns(m, st);
    buffer_.assign(m->getMessageLength(&st), 0);
    // Record was built with null pointers because the column list and buffer were only filled
    // above; it is aimed at them now.
    columns_ = ownColumns_.get();
    data_ = buffer_.data();
    // A failure in describing or sizing is raised only after the cursor is closed, since a
    // throwing constructor never runs the destructor that would close it.
    if (st.failed()) {
        close();
        st.raise();
    }
}

// Record(o) copies o's pointers, which still point at o's members; they are aimed again at the
// column list and buffer just taken over.
ResultSet::ResultSet(ResultSet&& o) noexcept
    : Record(o), cursor_(std::exchange(o.cursor_, nullptr)), ownColumns_(std::move(o.ownColumns_)),
      buffer_(std::move(o.buffer_)) {
    columns_ = ownColumns_.get();
    data_ = buffer_.data();
}

// Errors while closing are dropped here; finish releases the cursor whether or not close
// succeeded.
ResultSet::~ResultSet() {
    if (cursor_) {
        Status st;
        finish(std::exchange(cursor_, nullptr), &IResultSet::close, st);
    }
}

// cursor_ is cleared before closing, so a second close() is a no-op even when this one throws.
void ResultSet::close() {
    if (!cursor_)
        return;
    Status st;
    finish(std::exchange(cursor_, nullptr), &IResultSet::close, st);
    st.check();
}

// Fetches into the record's own buffer, so the accessors below then read the new row.
bool ResultSet::next() { return nextInto(buffer_.data()); }

// Fetches into any buffer of rowSize() bytes. A fetch error throws with the cursor still open; the
// end of the data closes the cursor, and every later call returns false without touching the
// engine.
bool ResultSet::nextInto(unsigned char* buffer) {
    if (!cursor_)
        return false;
    Status st;
    const int rc = cursor_->fetchNext(&st, buffer);
    st.check();
    if (rc == IStatus::RESULT_OK)
        return true;
    close();
    return false;
}

// -------------------------------------------------------------------- Record

int Record::indexOf(const QString& name) const { return columnIndex(*columns_, name); }

int Record::index(const QString& name) const {
    const int i = indexOf(name);
    if (i < 0)
        throw Error(QStringLiteral("Column unknown: %1").arg(name));
    return i;
}

// The indicator is a short at nullOffset, nonzero for NULL; each accessor tests it first and
// returns an empty or zero value.
bool Record::isNull(int i) const {
    return *reinterpret_cast<const short*>(data_ + column(i).nullOffset) != 0;
}

// CHAR arrives padded with blanks to its full length and loses the trailing ones; an all-blank
// value gives npos + 1 = 0 and so an empty string. VARCHAR carries a two-byte length before its
// bytes. Other types go through text() and come back as UTF-8.
std::string Record::bytes(int i) const {
    if (isNull(i))
        return {};
    const Column& c = column(i);
    const unsigned char* p = field(i);
    switch (c.type) {
    case SQL_TEXT: {
        std::string s(reinterpret_cast<const char*>(p), size_t(c.length));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    case SQL_VARYING: {
        ISC_USHORT len;
        std::memcpy(&len, p, sizeof len);
        return std::string(reinterpret_cast<const char*>(p + sizeof len), len);
    }
    case SQL_BLOB:
        return readBlob(i);
    default:
        return text(i).toStdString();
    }
}

namespace {
// A SMALLINT, INTEGER or BIGINT as the message buffer holds it, before its scale.
qint64 storedInteger(int type, const unsigned char* p) {
    // Any type other than SMALLINT and INTEGER is read as eight bytes; memcpy copies from the
    // buffer whatever its alignment.
    if (type == SQL_SHORT) {
        ISC_SHORT x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    if (type == SQL_LONG) {
        ISC_LONG x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    ISC_INT64 x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
} // namespace

// Scaled values are divided down and rounded half away from zero: stored 12350 with scale -2 is
// 123.5 and gives 124. Booleans give 0 or 1, floats are rounded, texts are parsed after trimming,
// and any other type throws.
qint64 Record::integer(int i) const {
    if (isNull(i))
        return 0;
    const Column& c = column(i);
    const unsigned char* p = field(i);
    qint64 raw = 0;
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        raw = storedInteger(c.type, p);
        break;
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return std::llround(number(i));
    case SQL_TEXT:
    case SQL_VARYING: {
        bool ok = false;
        const qint64 v = text(i).trimmed().toLongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("Conversion error from string \"%1\"").arg(text(i)));
        return v;
    }
    default:
        throw Error(QStringLiteral("Column %1 is not a number").arg(c.name));
    }
    if (c.scale < 0) {
        double v = double(raw);
        for (int k = 0; k < -c.scale; ++k)
            v /= 10;
        return std::llround(v);
    }
    return raw;
}

// A scaled integer is the stored value times ten to the scale: 12345 with scale -2 gives 123.45.
// Texts are parsed after trimming; every other type goes through integer(), so booleans give 0 or
// 1 and the rest throw.
double Record::number(int i) const {
    if (isNull(i))
        return 0;
    const Column& c = column(i);
    const unsigned char* p = field(i);
    switch (c.type) {
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        if (c.scale >= 0)
            return double(integer(i));
        return double(storedInteger(c.type, p)) * std::pow(10.0, c.scale);
    }
    case SQL_TEXT:
    case SQL_VARYING: {
        bool ok = false;
        const double v = text(i).trimmed().toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("Conversion error from string \"%1\"").arg(text(i)));
        return v;
    }
    default:
        return double(integer(i));
    }
}

// A DATE becomes midnight of its day, and a bare TIME is put on day 15018, 30.12.1899, the
// register's day zero, so only its clock part carries meaning; any other type throws.
QDateTime Record::dateTime(int i) const {
    if (isNull(i))
        return {};
    const Column& c = column(i);
    const unsigned char* p = field(i);
    switch (c.type) {
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        return decodeTimestamp(ts.timestamp_date, ts.timestamp_time);
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        return decodeTimestamp(d, 0);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        return decodeTimestamp(kIscEpochShift, t);
    }
    default:
        throw Error(QStringLiteral("Column %1 is not a date").arg(c.name));
    }
}

// OCTETS text is taken byte for byte as Latin-1; every other text, and every blob whatever its
// character set, is decoded from Windows-1251. A scaled integer keeps exactly -scale decimals:
// 12345 with scale -2 reads "123.45". Floats show 15 significant digits, and types not listed give
// an empty string.
QString Record::text(int i) const {
    if (isNull(i))
        return {};
    const Column& c = column(i);
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: {
        const std::string b = bytes(i);
        if (c.charSet == int(kOctets) && c.type != SQL_BLOB)
            return QString::fromLatin1(b.data(), qsizetype(b.size()));
        return fromWin1251(b);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (c.scale < 0)
            return QString::number(number(i), 'f', -c.scale);
        return QString::number(integer(i));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QString::number(number(i), 'g', 15);
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
        return dateTimeText(dateTime(i));
    case SQL_TYPE_TIME:
        return dateTime(i).time().toString(QStringLiteral("hh:mm:ss"));
    case SQL_BOOLEAN:
        return integer(i) ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// Scaled integers come back as double and the rest as qint64; dates and times as QDateTime; text,
// blobs and any other type as the string text() makes.
QVariant Record::value(int i) const {
    if (isNull(i))
        return {};
    switch (column(i).type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (column(i).scale < 0)
            return number(i);
        return integer(i);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return number(i);
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return dateTime(i);
    case SQL_BOOLEAN:
        return bool(integer(i));
    default:
        return text(i);
    }
}

// ---------------------------------------------------------------------- Rows

Rows::Rows(ResultSet& cursor, Transaction* transaction)
    : columns_(cursor.columns()), rowSize_(cursor.rowSize()), transaction_(transaction) {
    // Rows are fetched straight into chunks of kChunkRows rows, a new chunk being allocated
    // whenever count_ reaches a multiple of kChunkRows, so rows already stored never move. The
    // fetch that finds no row leaves its slot unused, and when the count is an exact multiple the
    // last chunk holds no row. Chunk memory is left uninitialised.
    for (;;) {
        const size_t slot = size_t(count_) % kChunkRows;
        if (slot == 0)
            chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kChunkRows * rowSize_));
        if (!cursor.nextInto(chunks_.back().get() + slot * rowSize_))
            break;
        ++count_;
    }
}

// Looks a name up in the column list taken from the cursor, the same way Record does.
int Rows::indexOf(const QString& name) const { return columnIndex(columns_, name); }

} // namespace pelvor::fb
