// Prepared statements: parameters bound by the value each one gets (texts
// encoded to Windows-1251, those for blob columns written as blobs), and the
// statement run with or without a result.
#include "Internal.h"

#include "../Win1251.h"

#include <ibase.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace Firebird;

namespace pelvor::fb {
namespace {

// The character set id given to each text parameter, matching the Windows-1251 bytes
// toWin1251OrThrow produces.
constexpr unsigned kWin1251 = 52;

// The reverse of decodeTimestamp: days since 17.11.1858, and the time in tenths of a millisecond,
// so 10:00:00 is 36000000 ms and is stored as 360000000. An invalid time counts as midnight.
ISC_TIMESTAMP encodeTimestamp(const QDateTime& dt) {
    ISC_TIMESTAMP ts;
    const QDate epoch(1858, 11, 17);
    ts.timestamp_date = static_cast<ISC_DATE>(epoch.daysTo(dt.date()));
    ts.timestamp_time = static_cast<ISC_TIME>(dt.time().isValid() ? dt.time().msecsSinceStartOfDay() * 10 : 0);
    return ts;
}

} // namespace

// The message one execution sends: metadata built for the bound values, released with it, and the
// buffer laid out by that metadata. Without parameters meta stays null and buffer empty, and the
// callers fall back to inMeta_ and a null buffer.
struct Statement::Input {
    IMessageMetadata* meta = nullptr;
    std::vector<unsigned char> buffer;
    ~Input() {
        if (meta)
            meta->release();
    }
};

// The transaction is started first because prepare needs its handle. The SQL text must fit
// Windows-1251, or an Error with the encoding message is thrown.
Statement::Statement(Transaction& transaction, const QString& sql) : transaction_(transaction), sql_(sql) {
    transaction_.ensureStarted();
    std::string text;
    try {
        text = toWin1251OrThrow(sql);
    } catch (const EncodingError& e) {
        throw Error(encodingMessage(e));
    }
    Status st;
    handle_ = transaction_.attachment().handle()->prepare(&st, transaction_.handle(), static_cast<unsigned>(text.size()),
                                                          text.c_str(), kDialect, IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    inMeta_ = handle_->getInputMetadata(&st);
    // Output metadata is asked for only while the status is still clear.
    if (!(st.failed()))
        outMeta_ = handle_->getOutputMetadata(&st);
    // On failure everything got so far is released and the statement freed before raising, since
    // the destructor does not run for a constructor that throws; an error from freeing is dropped
    // in favour of the first one.
    if (st.failed()) {
        if (inMeta_)
            inMeta_->release();
        inMeta_ = nullptr;
        Status freeStatus;
        finish(std::exchange(handle_, nullptr), &IStatement::free, freeStatus);
        st.raise();
    }
}

// Errors while freeing are ignored; finish releases the statement either way.
Statement::~Statement() {
    if (outMeta_)
        outMeta_->release();
    if (inMeta_)
        inMeta_->release();
    if (handle_) {
        Status st;
        finish(handle_, &IStatement::free, st);
    }
    outMeta_ = inMeta_ = nullptr;
    handle_ = nullptr;
}

// The source is left with a null handle and null metadata, so its destructor releases nothing.
Statement::Statement(Statement&& o) noexcept
    : transaction_(o.transaction_), sql_(std::move(o.sql_)), handle_(std::exchange(o.handle_, nullptr)),
      inMeta_(std::exchange(o.inMeta_, nullptr)), outMeta_(std::exchange(o.outMeta_, nullptr)) {}

int Statement::parameterCount() const {
    return static_cast<int>(call([&](CheckStatusWrapper* s) { return inMeta_->getCount(s); }));
}

// Builds the input message in two passes. First each parameter's type is reset to suit the value
// it gets, and the server converts to the declared type; a NULL keeps the declared type. Then a
// buffer laid out by the new metadata is filled. A count mismatch throws with the SQL text; no
// parameters yields an empty Input.
std::unique_ptr<Statement::Input> Statement::bind(const Params& params) {
    auto input = std::make_unique<Input>();
    Status st;
    const unsigned count = inMeta_->getCount(&st);
    st.check();
    if (params.size() != count)
        throw Error(QStringLiteral("Statement expects %1 parameters, %2 given: %3")
                        .arg(count)
                        .arg(params.size())
                        .arg(sql_));
    if (count == 0)
        return input;

    // Describe each parameter by the value it gets; the server converts.
    IMetadataBuilder* builder = inMeta_->getBuilder(&st);
    st.check();
    struct Pending {
        std::string bytes;
        ISC_QUAD blob{};
    };
    std::vector<Pending> pending(count);
    try {
        for (unsigned i = 0; i < count; ++i) {
            const Value& v = params[i];
            const unsigned ownType = inMeta_->getType(&st, i);
            if (std::holds_alternative<std::monostate>(v))
                continue;
            if (const auto* n = std::get_if<qint64>(&v)) {
                // Values that fit 32 bits go as INTEGER, wider ones as DOUBLE; the second pass
                // mirrors this by writing an ISC_LONG or a double.
                if (*n >= INT32_MIN && *n <= INT32_MAX) {
                    builder->setType(&st, i, SQL_LONG);
                    builder->setLength(&st, i, sizeof(ISC_LONG));
                } else {
                    builder->setType(&st, i, SQL_DOUBLE);
                    builder->setLength(&st, i, sizeof(double));
                }
                builder->setScale(&st, i, 0);
            } else if (std::holds_alternative<double>(v)) {
                builder->setType(&st, i, SQL_DOUBLE);
                builder->setLength(&st, i, sizeof(double));
                builder->setScale(&st, i, 0);
            } else if (const auto* s = std::get_if<QString>(&v)) {
                try {
                    pending[i].bytes = toWin1251OrThrow(*s);
                } catch (const EncodingError& e) {
                    throw Error(encodingMessage(e));
                }
                // A blob column keeps its type and gets a blob written now in this transaction;
                // only its id goes into the message.
                if (ownType == SQL_BLOB) {
                    pending[i].blob = writeBlob(transaction_.attachment().handle(), transaction_.handle(), pending[i].bytes);
                } else {
                    builder->setType(&st, i, SQL_VARYING);
                    // The length is the encoded byte count, at least one, so an empty string still
                    // gets a one-byte field.
                    builder->setLength(&st, i, static_cast<unsigned>(std::max<size_t>(pending[i].bytes.size(), 1)));
                    builder->setCharSet(&st, i, kWin1251);
                    builder->setSubType(&st, i, 0);
                    builder->setScale(&st, i, 0);
                }
            } else if (std::holds_alternative<QDateTime>(v)) {
                builder->setType(&st, i, SQL_TIMESTAMP);
                builder->setLength(&st, i, sizeof(ISC_TIMESTAMP));
                builder->setScale(&st, i, 0);
            }
            // Errors of the getter and setters above are checked once per parameter.
            st.check();
        }
        input->meta = builder->getMetadata(&st);
        st.check();
    } catch (...) {
        builder->release();
        throw;
    }
    builder->release();

    IMessageMetadata* m = input->meta;
    input->buffer.assign(m->getMessageLength(&st), 0);
    st.check();
    unsigned char* buf = input->buffer.data();
    // Offsets come from the new metadata, not from inMeta_. Each null flag is set to 0, or to -1
    // for NULL.
    for (unsigned i = 0; i < count; ++i) {
        const unsigned off = m->getOffset(&st, i);
        const unsigned nullOff = m->getNullOffset(&st, i);
        st.check();
        auto* nullFlag = reinterpret_cast<short*>(buf + nullOff);
        const Value& v = params[i];
        *nullFlag = 0;
        if (std::holds_alternative<std::monostate>(v)) {
            *nullFlag = -1;
        } else if (const auto* n = std::get_if<qint64>(&v)) {
            if (*n >= INT32_MIN && *n <= INT32_MAX) {
                const ISC_LONG x = static_cast<ISC_LONG>(*n);
                std::memcpy(buf + off, &x, sizeof x);
            } else {
                const double x = static_cast<double>(*n);
                std::memcpy(buf + off, &x, sizeof x);
            }
        } else if (const auto* d = std::get_if<double>(&v)) {
            std::memcpy(buf + off, d, sizeof *d);
        } else if (std::holds_alternative<QString>(v)) {
            if (m->getType(&st, i) == SQL_BLOB) {
                std::memcpy(buf + off, &pending[i].blob, sizeof(ISC_QUAD));
            } else {
                const auto len = static_cast<ISC_USHORT>(pending[i].bytes.size());
                // Text over 32765 bytes is refused before anything is copied, so the length
                // narrowed to ISC_USHORT is never written.
                if (pending[i].bytes.size() > 32765)
                    throw Error(QStringLiteral("Text parameter too long"));
                std::memcpy(buf + off, &len, sizeof len);
                std::memcpy(buf + off + sizeof len, pending[i].bytes.data(), len);
            }
        } else if (const auto* t = std::get_if<QDateTime>(&v)) {
            const ISC_TIMESTAMP ts = encodeTimestamp(*t);
            std::memcpy(buf + off, &ts, sizeof ts);
        }
    }
    st.check();
    return input;
}

// The transaction is started before bind, which may write blobs in it. The output buffer is at
// least one byte so its pointer is valid when the statement returns nothing; what it receives is
// dropped.
void Statement::execute(const Params& params) {
    transaction_.ensureStarted();
    auto input = bind(params);
    Status st;
    std::vector<unsigned char> out;
    unsigned outLen = outMeta_->getMessageLength(&st);
    st.check();
    out.resize(std::max(outLen, 1u));
    handle_->execute(&st, transaction_.handle(), input->meta ? input->meta : inMeta_,
                     input->buffer.empty() ? nullptr : input->buffer.data(), outMeta_, out.data());
    st.check();
}

// Runs a statement that yields one output row and decodes that row through a Record over the local
// column list and buffer, which live until the values are copied out.
QVariantList Statement::executeReturning(const Params& params) {
    transaction_.ensureStarted();
    auto input = bind(params);
    Status st;
    const unsigned outLen = outMeta_->getMessageLength(&st);
    st.check();
    std::vector<unsigned char> out(std::max(outLen, 1u));
    handle_->execute(&st, transaction_.handle(), input->meta ? input->meta : inMeta_,
                     input->buffer.empty() ? nullptr : input->buffer.data(), outMeta_, out.data());
    st.check();
    const std::vector<Column> columns = describeColumns(outMeta_, st);
    st.check();
    const Record row(&columns, out.data(), &transaction_);
    QVariantList values;
    for (int i = 0; i < row.columnCount(); ++i)
        values << row.value(i);
    return values;
}

// The ResultSet describes its columns from outMeta_ and keeps a pointer to this statement's
// transaction.
ResultSet Statement::open(const Params& params) {
    transaction_.ensureStarted();
    auto input = bind(params);
    Status st;
    IResultSet* cursor = handle_->openCursor(&st, transaction_.handle(), input->meta ? input->meta : inMeta_,
                                             input->buffer.empty() ? nullptr : input->buffer.data(), outMeta_, 0);
    st.check();
    return ResultSet(*this, cursor);
}

// ------------------------------------------------------------------- helpers

void execute(Transaction& transaction, const QString& sql, const Params& params) {
    // Prepares, runs and frees a statement in one go; any result is dropped.
    Statement(transaction, sql).execute(params);
}

// The first column of the first row, or an empty QVariant when there is none. rs is declared after
// st, so the cursor closes before the statement is freed.
QVariant scalar(Transaction& transaction, const QString& sql, const Params& params) {
    Statement st(transaction, sql);
    ResultSet rs = st.open(params);
    if (!rs.next())
        return {};
    return rs.value(0);
}

} // namespace pelvor::fb
