/*
 * Wraps the Firebird client interfaces for the register. Status turns any failed call into
 * fb::Error. Attachment and Transaction own the connection and a write snapshot transaction.
 * Statement prepares SQL in Windows-1251, dialect 1, and binds Params by rebuilding the input
 * metadata from the values themselves. ResultSet, Record and Rows read rows straight out of the
 * raw message buffers by column offset. Every interface is ended through finish(), so each owning
 * object holds either a live handle or null. Statements, cursors and records reach their
 * Transaction by reference or pointer, so they must not outlive it.
 */
#include "Firebird.h"
#include "SqlLiteral.h"

#include "../Win1251.h"
#include "../DateTime.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <cmath>
#include <cstring>
#include <mutex>

using namespace Firebird;

namespace pelvor::fb {
namespace {

// The character set number given to the metadata of text parameters; a column whose charSet equals
// kOctets is decoded byte for byte as Latin-1, not as Windows-1251.
constexpr unsigned kWin1251 = 52;
constexpr unsigned kOctets = 1;
constexpr unsigned kDialect = 1;

// Built once, on first use. prepareClient() runs before fb_get_master_interface(), so the
// FIREBIRD, FIREBIRD_LOCK and locale settings are in place before the client library is first
// entered.
IMaster* master() {
    static IMaster* m = [] {
        prepareClient();
        return fb_get_master_interface();
    }();
    return m;
}

// A status vector that turns any error into fb::Error.
class Status {
public:
    // Each Status owns its own IStatus and disposes of it on destruction, which is why copying is
    // deleted.
    Status() : raw_(master()->getStatus()), wrapper_(raw_) {}
    ~Status() { raw_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    // The overloaded address-of makes `&st` yield the CheckStatusWrapper that the API calls
    // expect, not a Status*; std::addressof is needed for the object's real address.
    CheckStatusWrapper* operator&() { return &wrapper_; }
    // Only the error bit counts; a status that carries only warnings is not a failure.
    bool failed() const { return (wrapper_.getState() & IStatus::STATE_ERRORS) != 0; }
    void check() {
        if (failed())
            raise();
    }
    [[noreturn]] void raise() {
        // formatStatus truncates text longer than the 2048-byte buffer; the codes below come from
        // the vector itself, so they are complete either way.
        char buffer[2048];
        master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, &wrapper_);
        std::vector<long> codes;
        // The vector is a run of (kind, value) pairs ended by isc_arg_end, except isc_arg_cstring,
        // which takes three slots (length and pointer). For example {isc_arg_gds, code,
        // isc_arg_string, ptr, isc_arg_end} yields exactly one code.
        const intptr_t* v = wrapper_.getErrors();
        while (v && *v != isc_arg_end) {
            const intptr_t kind = v[0];
            if (kind == isc_arg_gds)
                codes.push_back(static_cast<long>(v[1]));
            v += (kind == isc_arg_cstring) ? 3 : 2;
        }
        // Clears the wrapper before throwing, so the object carries no stale errors if its owner
        // catches the exception and keeps using it.
        wrapper_.init();
        // The text is decoded from Windows-1251 because every attachment is made with lc_ctype
        // WIN1251.
        throw Error(fromWin1251(buffer).trimmed(), std::move(codes));
    }

private:
    IStatus* raw_;
    CheckStatusWrapper wrapper_;
};

// Runs f with a fresh Status and raises on failure; when f returns a value, that value is handed
// back only if the call succeeded.
template <typename F>
auto call(F&& f) {
    Status st;
    if constexpr (std::is_void_v<decltype(f(&st))>) {
        f(&st);
        st.check();
    } else {
        auto r = f(&st);
        st.check();
        return r;
    }
}

// close(), free(), detach(), rollback() and cancel() release an interface when
// they succeed and leave it when they fail. Ends the interface with one of them
// and releases it if the call failed, so that it is gone either way; the error,
// if any, stays in st for the caller to raise or to ignore.
template <typename I>
void finish(I* handle, void (I::*end)(CheckStatusWrapper*), Status& st) {
    (handle->*end)(&st);
    if (st.failed())
        handle->release();
}

// ISC dates count days from 17.11.1858; the register's from 30.12.1899.
constexpr int kIscEpochShift = 15018;

// Days are counted from the ISC epoch, so 30.12.1899 gives 15018. The time is stored in tenths of
// a millisecond: 12:00:00 is 43,200,000 ms, which becomes 432,000,000. An invalid time becomes
// midnight.
ISC_TIMESTAMP encodeTimestamp(const QDateTime& dt) {
    ISC_TIMESTAMP ts;
    const QDate epoch(1858, 11, 17);
    ts.timestamp_date = static_cast<ISC_DATE>(epoch.daysTo(dt.date()));
    ts.timestamp_time = static_cast<ISC_TIME>(dt.time().isValid() ? dt.time().msecsSinceStartOfDay() * 10 : 0);
    return ts;
}

// Reverses encodeTimestamp. The time is divided by 10 back to milliseconds, so the last tenth of a
// millisecond is dropped.
QDateTime decodeTimestamp(ISC_DATE date, ISC_TIME time) {
    const QDate d = QDate(1858, 11, 17).addDays(date);
    return naive(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(time / 10)));
}

// Reads segment by segment into one string. RESULT_SEGMENT means only part of a segment fitted
// into the buffer, and the rest comes on the next call, so it is appended like RESULT_OK.
// RESULT_NO_DATA ends the loop. Any other result releases the blob and raises.
std::string readWholeBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id) {
    Status st;
    IBlob* blob = att->openBlob(&st, tra, &id, 0, nullptr);
    st.check();
    std::string out;
    char buffer[16384];
    for (;;) {
        unsigned got = 0;
        int rc = blob->getSegment(&st, sizeof buffer, buffer, &got);
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            out.append(buffer, got);
            continue;
        }
        if (rc == IStatus::RESULT_NO_DATA)
            break;
        blob->release();
        st.raise();
    }
    finish(blob, &IBlob::close, st);
    st.check();
    return out;
}

// Creates a blob in the transaction and writes at most 32000 bytes per segment: 70000 bytes go as
// 32000, 32000 and 6000. Empty input writes no segment and still returns the id of an empty blob.
ISC_QUAD writeBlob(IAttachment* att, ITransaction* tra, const std::string& bytes) {
    Status st;
    ISC_QUAD id{};
    IBlob* blob = att->createBlob(&st, tra, &id, 0, nullptr);
    st.check();
    size_t pos = 0;
    while (pos < bytes.size()) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - pos, 32000));
        blob->putSegment(&st, chunk, bytes.data() + pos);
        // The cancel gets its own Status so that the putSegment error in st is the one raised.
        if (st.failed()) {
            Status cancelStatus;
            finish(blob, &IBlob::cancel, cancelStatus);
            st.raise();
        }
        pos += chunk;
    }
    finish(blob, &IBlob::close, st);
    st.check();
    return id;
}

// User and password are encoded before anything goes into the block, so an EncodingError leaves
// the builder untouched. Empty values are left out entirely, and lc_ctype makes the server
// exchange text in Windows-1251.
std::string dpbFor(const ConnectParams& p, IXpbBuilder* dpb, Status& st) {
    const std::string user = toWin1251OrThrow(p.user);
    const std::string password = toWin1251OrThrow(p.password);
    if (!user.empty())
        dpb->insertString(&st, isc_dpb_user_name, user.c_str());
    if (!password.empty())
        dpb->insertString(&st, isc_dpb_password, password.c_str());
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1251");
    dpb->insertInt(&st, isc_dpb_sql_dialect, kDialect);
    st.check();
    return std::string(reinterpret_cast<const char*>(dpb->getBuffer(&st)), dpb->getBufferLength(&st));
}

// Describes the columns of a message; an error, if any, stays in st.
std::vector<Column> describeColumns(IMessageMetadata* m, Status& st) {
    // Errors from the getters build up in st and are not checked here; the caller checks once
    // after the call.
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

// The column of that name, case-insensitive; -1 when absent.
int columnIndex(const std::vector<Column>& columns, const QString& name) {
    // Linear search; with two columns of the same alias, the first one wins.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QString encodingMessage(const EncodingError& e) {
    return QStringLiteral("Знакът „%1“ не може да бъде записан в базата данни.").arg(e.character);
}

} // namespace

// The message is kept twice: as a std::string for what(), and as a QString for the program.
Error::Error(QString message, std::vector<long> codes)
    : std::runtime_error(message.toStdString()), message_(std::move(message)), codes_(std::move(codes)) {}

bool Error::hasCode(long code) const { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); }

// Groups together every code that reports a row or lock held by another transaction, including a
// lock wait that ran out.
bool Error::isLockConflict() const {
    return hasCode(isc_lock_conflict) || hasCode(isc_update_conflict) || hasCode(isc_deadlock) ||
           hasCode(isc_lock_timeout);
}

bool Error::isUpdateConflict() const { return hasCode(isc_update_conflict); }

bool Error::isUniqueViolation() const { return hasCode(isc_unique_key_violation) || hasCode(isc_no_dup); }

// ---------------------------------------------------------------- Attachment

Attachment::~Attachment() {
    // Errors from the detach are dropped, since a destructor must not throw; finish() releases the
    // interface either way.
    if (handle_) {
        Status st;
        finish(handle_, &IAttachment::detach, st);
    }
}

Attachment::Attachment(Attachment&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}

// The current handle moves into `old`, whose destructor detaches it at the end of the block, after
// handle_ has taken o's. Self-assignment changes nothing.
Attachment& Attachment::operator=(Attachment&& o) noexcept {
    if (this != &o) {
        Attachment old(std::move(*this));
        handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
}

// The database name goes to the engine in Windows-1251. A name with a character outside the code
// page ends in Error before any client call is made.
Attachment Attachment::connect(const ConnectParams& p) {
    std::string name;
    try {
        name = toWin1251OrThrow(p.database);
    } catch (const EncodingError& e) {
        throw Error(encodingMessage(e));
    }
    Status st;
    // The parameter block is disposed on every path: after the buffer is copied out, and on each
    // exception.
    IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    st.check();
    std::string buffer;
    try {
        buffer = dpbFor(p, dpb, st);
    } catch (const EncodingError& e) {
        dpb->dispose();
        throw Error(encodingMessage(e));
    } catch (...) {
        dpb->dispose();
        throw;
    }
    dpb->dispose();
    IAttachment* att = master()->getDispatcher()->attachDatabase(
        &st, name.c_str(), static_cast<unsigned>(buffer.size()), reinterpret_cast<const unsigned char*>(buffer.data()));
    // The attachment is wrapped only on success, so a failed attach leaves nothing to detach.
    st.check();
    return Attachment(att);
}

Attachment Attachment::create(const ConnectParams& p, int pageSize) {
    // Builds a CREATE DATABASE statement from sqlLiteral-quoted values. The user and password
    // clauses appear only when those values are non-empty, and the page size is written in as a
    // number, for example page_size 8192.
    QString text = QStringLiteral("create database ") + sqlLiteral(p.database);
    if (!p.user.isEmpty())
        text += QStringLiteral(" user ") + sqlLiteral(p.user);
    if (!p.password.isEmpty())
        text += QStringLiteral(" password ") + sqlLiteral(p.password);
    text += QStringLiteral(" page_size %1 default character set WIN1251").arg(pageSize);
    std::string sql;
    try {
        sql = toWin1251OrThrow(text);
    } catch (const EncodingError& e) {
        throw Error(encodingMessage(e));
    }
    Status st;
    // Filled in by the call but not read afterwards.
    FB_BOOLEAN isCreate = 0;
    IAttachment* att = master()->getUtilInterface()->executeCreateDatabase(
        &st, static_cast<unsigned>(sql.size()), sql.c_str(), kDialect, &isCreate);
    st.check();
    // Wrapped before the detach, so if detach() throws, the destructor still ends the interface.
    Attachment created(att);
    // executeCreateDatabase attaches with the connection charset NONE; reattach
    // as every workstation does.
    created.detach();
    // A fresh attachment through the ordinary parameter block, with lc_ctype WIN1251 and the
    // connection timeout settings of connect().
    return connect(p);
}

void Attachment::detach() {
    if (!handle_)
        return;
    Status st;
    handle_->detach(&st);
    st.check(); // detach releases the interface when it succeeds
    // Cleared only on success. A failed detach keeps the handle, so the destructor tries once more
    // and then releases it.
    handle_ = nullptr;
}

void Attachment::dropDatabase() {
    if (!handle_)
        return;
    Status st;
    // As with detach(): on failure the attachment stays held and usable.
    handle_->dropDatabase(&st);
    st.check();
    handle_ = nullptr;
}

// --------------------------------------------------------------- Transaction

Transaction::Transaction(Attachment& attachment, int lockTimeoutSeconds)
    : attachment_(attachment), lockTimeout_(lockTimeoutSeconds) {}

// A transaction still open at destruction is rolled back, and any error is dropped.
Transaction::~Transaction() {
    if (handle_) {
        Status st;
        finish(handle_, &ITransaction::rollback, st);
    }
}

// Does nothing when a transaction is already running. The block asks for a read-write snapshot
// that waits at most lockTimeout_ seconds on a lock. Errors from the inserts build up in st, so
// startTransaction is tried only if there were none. The block is disposed before the check, so it
// is freed on failure too.
void Transaction::start() {
    if (handle_)
        return;
    Status st;
    IXpbBuilder* tpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    st.check();
    tpb->insertTag(&st, isc_tpb_write);
    tpb->insertTag(&st, isc_tpb_concurrency);
    tpb->insertTag(&st, isc_tpb_wait);
    tpb->insertInt(&st, isc_tpb_lock_timeout, lockTimeout_);
    ITransaction* t = nullptr;
    if (!(st.failed()))
        t = attachment_.handle()->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    tpb->dispose();
    st.check();
    handle_ = t;
}

// The handle is cleared only on success. After a failed commit the transaction stays open for
// rollback() or the destructor.
void Transaction::commit() {
    if (!handle_)
        return;
    Status st;
    handle_->commit(&st);
    st.check();
    handle_ = nullptr;
}

// With no transaction it starts one instead. Otherwise it commits but keeps the same transaction
// and handle open.
void Transaction::commitRetaining() {
    if (!handle_) {
        start();
        return;
    }
    call([&](CheckStatusWrapper* s) { handle_->commitRetaining(s); });
}

// The handle is taken out before the call, so the object is empty even when the rollback fails and
// the error is raised.
void Transaction::rollback() {
    if (!handle_)
        return;
    Status st;
    finish(std::exchange(handle_, nullptr), &ITransaction::rollback, st); // gone either way
    st.check();
}

// ----------------------------------------------------------------- Statement

struct Statement::Input {
    // Owns the metadata that bind() builds; it stays null when the statement has no parameters.
    IMessageMetadata* meta = nullptr;
    std::vector<unsigned char> buffer;
    ~Input() {
        if (meta)
            meta->release();
    }
};

// The transaction is started first because prepare() needs its handle. SQL text that does not fit
// Windows-1251 becomes Error before anything is sent to the server.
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
    if (!(st.failed()))
        outMeta_ = handle_->getOutputMetadata(&st);
    // When fetching the metadata fails, the statement is freed under a separate Status, so the
    // first error is the one raised and no handle is left behind.
    if (st.failed()) {
        if (inMeta_)
            inMeta_->release();
        inMeta_ = nullptr;
        Status freeStatus;
        finish(std::exchange(handle_, nullptr), &IStatement::free, freeStatus);
        st.raise();
    }
}

// The metadata is released before the statement is freed. The fields are nulled afterwards, so
// nothing is released twice.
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

// The moved-from statement keeps only null handles, so its destructor does nothing.
Statement::Statement(Statement&& o) noexcept
    : transaction_(o.transaction_), sql_(std::move(o.sql_)), handle_(std::exchange(o.handle_, nullptr)),
      inMeta_(std::exchange(o.inMeta_, nullptr)), outMeta_(std::exchange(o.outMeta_, nullptr)) {}

int Statement::parameterCount() const {
    return static_cast<int>(call([&](CheckStatusWrapper* s) { return inMeta_->getCount(s); }));
}

// The value count must match the prepared markers exactly; for example, three values for two
// markers throw an Error that quotes the SQL. With no markers, the returned Input has no metadata
// and an empty buffer, and the callers then pass inMeta_ and a null buffer.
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
            // The prepared type is used only to decide whether a string goes in as a blob. A NULL
            // value leaves the builder untouched and keeps the prepared type.
            const unsigned ownType = inMeta_->getType(&st, i);
            if (std::holds_alternative<std::monostate>(v))
                continue;
            if (const auto* n = std::get_if<qint64>(&v)) {
                // Integers inside 32 bits go as SQL_LONG. Wider ones, such as 3000000000, go as
                // SQL_DOUBLE, and the server converts them to the column's type.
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
                    // Each string is encoded once here. The bytes are kept in pending for the
                    // second pass, which fills the buffer.
                    pending[i].bytes = toWin1251OrThrow(*s);
                } catch (const EncodingError& e) {
                    throw Error(encodingMessage(e));
                }
                // A blob parameter keeps its prepared blob type. The text is written now into a
                // new blob in the same transaction, and only its id goes into the message.
                if (ownType == SQL_BLOB) {
                    pending[i].blob = writeBlob(transaction_.attachment().handle(), transaction_.handle(), pending[i].bytes);
                } else {
                    builder->setType(&st, i, SQL_VARYING);
                    // Length is at least 1, so an empty string still gets a valid varying field;
                    // the actual length 0 is written in the second pass.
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
            st.check();
        }
        // The builder is released on every path. The new metadata belongs to input and is released
        // by its destructor.
        input->meta = builder->getMetadata(&st);
        st.check();
    } catch (...) {
        builder->release();
        throw;
    }
    builder->release();

    IMessageMetadata* m = input->meta;
    // A zero-filled buffer sized for the rebuilt message; each offset below comes from that new
    // metadata, not from the prepared one.
    input->buffer.assign(m->getMessageLength(&st), 0);
    st.check();
    unsigned char* buf = input->buffer.data();
    for (unsigned i = 0; i < count; ++i) {
        const unsigned off = m->getOffset(&st, i);
        const unsigned nullOff = m->getNullOffset(&st, i);
        st.check();
        // Every null indicator starts at 0 (a value is present); NULL parameters set it to -1 and
        // write nothing else.
        auto* nullFlag = reinterpret_cast<short*>(buf + nullOff);
        const Value& v = params[i];
        *nullFlag = 0;
        if (std::holds_alternative<std::monostate>(v)) {
            *nullFlag = -1;
        } else if (const auto* n = std::get_if<qint64>(&v)) {
            // The same range test as in the first pass, so the bytes written match the type that
            // was declared for the parameter.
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
                // Strings longer than 32765 bytes are refused here. The length goes into a 2-byte
                // prefix, followed by the bytes.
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
    // Catches errors from the getType calls in the loop, which were not checked one by one.
    st.check();
    return input;
}

// The output buffer is at least 1 byte, so data() is never null even for a statement with no
// output; whatever comes back is discarded.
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

// For a statement that returns a single row. The row is decoded through a temporary Record over
// the local buffer and columns, both of which live until the loop ends. Blob columns are read
// right away, inside this transaction.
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

// The input message is needed only during openCursor and is freed when open() returns; the cursor
// holds the statement by reference.
ResultSet Statement::open(const Params& params) {
    transaction_.ensureStarted();
    auto input = bind(params);
    Status st;
    IResultSet* cursor = handle_->openCursor(&st, transaction_.handle(), input->meta ? input->meta : inMeta_,
                                             input->buffer.empty() ? nullptr : input->buffer.data(), outMeta_, 0);
    st.check();
    return ResultSet(*this, cursor);
}

// ----------------------------------------------------------------- ResultSet

ResultSet::ResultSet(Statement& statement, IResultSet* cursor)
    : Record(nullptr, nullptr, &statement.transaction_), cursor_(cursor),
      ownColumns_(std::make_unique<std::vector<Column>>()) {
    // The Record base starts with null pointers and is then pointed at this object's own columns
    // and buffer. If describing the columns fails, the cursor is closed before the error is
    // raised.
    Status st;
    IMessageMetadata* m = statement.outMeta_;
    *ownColumns_ = describeColumns(m, st);
    buffer_.assign(m->getMessageLength(&st), 0);
    columns_ = ownColumns_.get();
    data_ = buffer_.data();
    if (st.failed()) {
        close();
        st.raise();
    }
}

// The base is copied from o and then re-pointed at the moved storage, so the record never refers
// to the source object.
ResultSet::ResultSet(ResultSet&& o) noexcept
    : Record(o), cursor_(std::exchange(o.cursor_, nullptr)), ownColumns_(std::move(o.ownColumns_)),
      buffer_(std::move(o.buffer_)) {
    columns_ = ownColumns_.get();
    data_ = buffer_.data();
}

// Closes a cursor that is still open and drops any error, since a destructor must not throw.
ResultSet::~ResultSet() {
    if (cursor_) {
        Status st;
        finish(std::exchange(cursor_, nullptr), &IResultSet::close, st);
    }
}

void ResultSet::close() {
    if (!cursor_)
        return;
    Status st;
    finish(std::exchange(cursor_, nullptr), &IResultSet::close, st);
    st.check();
}

bool ResultSet::next() { return nextInto(buffer_.data()); }

// Fetches into the buffer the caller gives. Any result other than RESULT_OK, which includes the
// end of data, closes the cursor, so every later call returns false without asking the server. A
// fetch error is thrown before the close, and the destructor then ends the cursor.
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

int Record::indexOf(const QString& name) const { return columnIndex(*columns_, name); }

// Unlike indexOf(), which returns -1, an unknown name here is an Error.
int Record::index(const QString& name) const {
    const int i = indexOf(name);
    if (i < 0)
        throw Error(QStringLiteral("Column unknown: %1").arg(name));
    return i;
}

bool Record::isNull(int i) const {
    // Any non-zero indicator means NULL; the engine marks NULL with -1.
    return *reinterpret_cast<const short*>(data_ + column(i).nullOffset) != 0;
}

std::string Record::readBlob(int i) const {
    ISC_QUAD id;
    std::memcpy(&id, field(i), sizeof id);
    transaction_->ensureStarted();
    return readWholeBlob(transaction_->attachment().handle(), transaction_->handle(), id);
}

BlobId Record::blobId(int i) const {
    if (isNull(i) || column(i).type != SQL_BLOB)
        return {};
    ISC_QUAD id;
    std::memcpy(&id, field(i), sizeof id);
    return {static_cast<quint32>(id.gds_quad_high), static_cast<quint32>(id.gds_quad_low)};
}

QString readBlobText(Transaction& transaction, const BlobId& id) {
    if (id.isNull())
        return {};
    ISC_QUAD quad;
    quad.gds_quad_high = static_cast<ISC_LONG>(id.high);
    quad.gds_quad_low = id.low;
    transaction.ensureStarted();
    return fromWin1251(readWholeBlob(transaction.attachment().handle(), transaction.handle(), quad));
}

// Returns raw bytes, not decoded text. SQL_TEXT arrives padded to its declared length, so trailing
// spaces are cut: "AB  " gives "AB", and all spaces give an empty string, because npos + 1 is 0.
// SQL_VARYING reads its 2-byte length prefix. Other types go through text().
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

// NULL gives 0. Scaled values are rounded to the nearest integer, with halves rounded away from
// zero: raw 12345 at scale -2 is 123.45, which gives 123, and 2.5 in a double column gives 3. Text
// is trimmed and parsed, and text that does not parse throws.
qint64 Record::integer(int i) const {
    if (isNull(i))
        return 0;
    const Column& c = column(i);
    const unsigned char* p = field(i);
    qint64 raw = 0;
    switch (c.type) {
    case SQL_SHORT: {
        ISC_SHORT x;
        std::memcpy(&x, p, sizeof x);
        raw = x;
        break;
    }
    case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, p, sizeof x);
        raw = x;
        break;
    }
    case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, p, sizeof x);
        raw = x;
        break;
    }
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

// NULL gives 0. A scaled integer is its raw value times 10^scale, so 12345 at scale -2 gives
// 123.45. Unscaled integers go through integer(), and the default case throws for types that are
// not numbers.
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
        qint64 raw = 0;
        if (c.type == SQL_SHORT) {
            ISC_SHORT x;
            std::memcpy(&x, p, sizeof x);
            raw = x;
        } else if (c.type == SQL_LONG) {
            ISC_LONG x;
            std::memcpy(&x, p, sizeof x);
            raw = x;
        } else {
            std::memcpy(&raw, p, sizeof raw);
        }
        return double(raw) * std::pow(10.0, c.scale);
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

// A DATE comes back at midnight. A TIME gets the day 30.12.1899, because kIscEpochShift days after
// the ISC epoch fall on that date.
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

// NULL gives an empty string. Octets columns other than blobs map byte for byte to Latin-1, and
// all other text and blobs are decoded from Windows-1251. Scaled integers keep exactly -scale
// decimals: 12345 at scale -2 gives "123.45". Floating-point values give up to 15 significant
// digits, and unknown types give an empty string.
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

// NULL gives an invalid QVariant. Scaled integers become double and unscaled ones qint64; dates
// and times become QDateTime. Text, blobs and every other type become QString through text().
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
    // Row n is kept in chunk n / kChunkRows, at slot n % kChunkRows. A new chunk is allocated
    // before the fetch that fills its first slot, so the last chunk can be allocated only to find
    // the end of the rows. The memory is left uninitialized, and each fetch writes a whole row
    // over it.
    for (;;) {
        const size_t slot = size_t(count_) % kChunkRows;
        if (slot == 0)
            chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kChunkRows * rowSize_));
        if (!cursor.nextInto(chunks_.back().get() + slot * rowSize_))
            break;
        ++count_;
    }
}

int Rows::indexOf(const QString& name) const { return columnIndex(columns_, name); }

// ------------------------------------------------------------------- helpers

void execute(Transaction& transaction, const QString& sql, const Params& params) {
    // The temporary statement is freed as soon as this line ends.
    Statement(transaction, sql).execute(params);
}

// Returns the first column of the first row, or a null QVariant when there are no rows. No further
// rows are fetched; the cursor is closed by rs's destructor.
QVariant scalar(Transaction& transaction, const QString& sql, const Params& params) {
    Statement st(transaction, sql);
    ResultSet rs = st.open(params);
    if (!rs.next())
        return {};
    return rs.value(0);
}

} // namespace pelvor::fb
