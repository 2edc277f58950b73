#pragma once
// A thin RAII layer over fbclient's object API, as the register uses it:
// SQL dialect 1, lc_ctype WIN1251, one long read-write snapshot transaction
// with commit, commit-retaining and rollback, prepared statements with
// parameters and text blobs. Texts cross here between Unicode and
// Windows-1251; a database error carries the server's own text.
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
class IStatus;
} // namespace Firebird

namespace pelvor::fb {

// A database error with the server's message, readable in Unicode.
class Error : public std::runtime_error {
public:
    Error(QString message, std::vector<long> codes = {});
    const QString& message() const { return message_; }
    const std::vector<long>& codes() const { return codes_; }
    bool hasCode(long code) const;
    // Another transaction holds the row (also after the lock timeout ran out).
    bool isLockConflict() const;
    // Another transaction changed the row since this one's view began (also
    // reported when the lock timeout runs out).
    bool isUpdateConflict() const;
    // A unique or primary key already holds the value.
    bool isUniqueViolation() const;
    // The connection to the server went away (the server stopped, the
    // network failed, the attachment was shut down): the attachment and its
    // transaction are dead and what they had not committed is lost.
    bool isConnectionLost() const;

private:
    QString message_;
    std::vector<long> codes_;
};

// A parameter value. Null keeps the parameter's own type.
using Value = std::variant<std::monostate, qint64, double, QString, QDateTime>;
inline Value null() { return std::monostate{}; }
inline Value val(int v) { return qint64(v); }
inline Value val(qint64 v) { return v; }
inline Value val(double v) { return v; }
inline Value val(const QString& v) { return v; }
inline Value val(const char* v) { return QString::fromUtf8(v); }
inline Value val(const QDateTime& v) { return v; }
using Params = std::vector<Value>;

// The line added under the server's text when a working connection is lost,
// and when a connection cannot be made at all.
inline const QString kConnectionLostText =
    QStringLiteral("Връзката със сървъра на базата данни е прекъсната. Промените, които не бяха записани, са "
                   "загубени; следващото действие ще свърже програмата отново.");
inline const QString kServerUnreachableText = QStringLiteral("Няма връзка със сървъра на базата данни.");

// How many errors so far said that a connection was lost, on any attachment.
// Whoever holds an attachment compares it with the count it saw last and, when
// it grew, asks its own attachment (Attachment::ping).
unsigned long connectionLosses();

// How long an attachment to a server waits for the server to answer.
inline constexpr int kConnectTimeoutSeconds = 15;

struct ConnectParams {
    QString database; // a file path for the embedded engine, "host:path" for a server
    QString user;
    QString password;
};

// Makes the client ready for use: on first call it points the embedded engine
// at a private configuration that lets several programs on one machine open
// the same register file at once. Called by every attachment.
void prepareClient();

// The client library installs handlers for SIGINT and SIGTERM at its first
// call into its dispatcher, once per process (they shut the engine down and
// end every attachment). Makes that call now, one that asks no engine
// anything, so that handlers the program installs afterwards replace them.
void settleClientSignalHandlers();

class Transaction;

class Attachment {
public:
    Attachment() = default;
    ~Attachment();
    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&& other) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    static Attachment connect(const ConnectParams& params);
    // Creates a dialect 1 database with default character set WIN1251.
    static Attachment create(const ConnectParams& params, int pageSize = 8192);

    bool isOpen() const { return handle_ != nullptr; }
    // One round trip to the server; throws when the connection is gone.
    void ping();
    // Lets go of an attachment whose connection is gone, without a word to
    // the server.
    void abandon();
    void detach();
    // Deletes the database (used to undo a failed creation).
    void dropDatabase();
    Firebird::IAttachment* handle() const { return handle_; }

private:
    explicit Attachment(Firebird::IAttachment* h) : handle_(h) {}
    Firebird::IAttachment* handle_ = nullptr;
};

class Transaction {
public:
    // lockTimeoutSeconds: how long a write waits for a row another
    // transaction holds before it fails with the server's message.
    explicit Transaction(Attachment& attachment, int lockTimeoutSeconds = 5);
    ~Transaction(); // rolls back what was not committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool active() const { return handle_ != nullptr; }
    void start();
    void commit();
    void commitRetaining();
    void rollback();
    // Lets go of a transaction whose connection is gone, without a word to
    // the server (which has rolled it back).
    void abandon();
    // Starts the transaction when it is not running.
    void ensureStarted() {
        if (!active())
            start();
    }
    Attachment& attachment() const { return attachment_; }
    Firebird::ITransaction* handle() const { return handle_; }

private:
    Attachment& attachment_;
    int lockTimeout_;
    Firebird::ITransaction* handle_ = nullptr;
};

class ResultSet;

// A prepared statement, executed as many times as needed.
class Statement {
public:
    Statement(Transaction& transaction, const QString& sql);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void execute(const Params& params = {});
    // Runs a statement that returns one row (insert ... returning); the row's values.
    QVariantList executeReturning(const Params& params = {});
    ResultSet open(const Params& params = {});
    int parameterCount() const;
    const QString& sql() const { return sql_; }

private:
    friend class ResultSet;
    struct Input;
    std::unique_ptr<Input> bind(const Params& params);

    Transaction& transaction_;
    QString sql_;
    Firebird::IStatement* handle_ = nullptr;
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
};

// Identifies a blob; valid while the transaction that read it lives.
struct BlobId {
    quint32 high = 0;
    quint32 low = 0;
    bool isNull() const { return high == 0 && low == 0; }
};
// Reads a text blob whole.
QString readBlobText(Transaction& transaction, const BlobId& id);

// Describes one column of a result.
struct Column {
    QString name;  // alias, upper case as the server gives it
    int type = 0;  // SQL_* without the null bit
    int subType = 0;
    int scale = 0;
    int length = 0; // bytes
    int charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    // A column of a floating-point type (FLOAT or DOUBLE PRECISION).
    bool floating() const;
};

// Read access to one fetched row. Texts come back as Unicode; CHAR values
// without their trailing blanks; text blobs read whole on request.
class Record {
public:
    Record(const std::vector<Column>* columns, const unsigned char* data, Transaction* transaction)
        : columns_(columns), data_(data), transaction_(transaction) {}

    int columnCount() const { return static_cast<int>(columns_->size()); }
    const Column& column(int i) const { return (*columns_)[size_t(i)]; }
    int indexOf(const QString& name) const; // -1 when absent, case-insensitive
    int index(const QString& name) const;   // throws when absent

    bool isNull(int i) const;
    QString text(int i) const;   // numbers and dates as text too
    qint64 integer(int i) const; // 0 when null
    double number(int i) const;  // 0 when null
    QDateTime dateTime(int i) const; // invalid when null
    QVariant value(int i) const; // null → invalid QVariant; blob → its text
    std::string bytes(int i) const; // raw Windows-1251 bytes of a text or text blob
    BlobId blobId(int i) const;

    bool isNull(const QString& n) const { return isNull(index(n)); }
    QString text(const QString& n) const { return text(index(n)); }
    qint64 integer(const QString& n) const { return integer(index(n)); }
    double number(const QString& n) const { return number(index(n)); }
    QDateTime dateTime(const QString& n) const { return dateTime(index(n)); }
    QVariant value(const QString& n) const { return value(index(n)); }

protected:
    const unsigned char* field(int i) const { return data_ + column(i).offset; }
    std::string readBlob(int i) const;

    const std::vector<Column>* columns_;
    const unsigned char* data_;
    Transaction* transaction_;
};

// An open cursor; the accessors read its current row.
class ResultSet : public Record {
public:
    ResultSet(ResultSet&&) noexcept;
    ResultSet& operator=(ResultSet&&) = delete;
    ResultSet(const ResultSet&) = delete;
    ~ResultSet();

    bool next(); // false at the end; the cursor then closes
    // Fetches the next row into a buffer of rowSize() bytes instead of the own one.
    bool nextInto(unsigned char* buffer);
    void close();
    const std::vector<Column>& columns() const { return *ownColumns_; }
    size_t rowSize() const { return buffer_.size(); }
    const unsigned char* rowData() const { return buffer_.data(); }

private:
    friend class Statement;
    ResultSet(Statement& statement, Firebird::IResultSet* cursor);

    Firebird::IResultSet* cursor_;
    std::unique_ptr<std::vector<Column>> ownColumns_;
    std::vector<unsigned char> buffer_;
};

// Every row of a result, held as the engine's own row images: compact, and
// decoded only when a value is asked for.
class Rows {
public:
    Rows() = default;
    // Fetches every remaining row of the cursor.
    explicit Rows(ResultSet& cursor, Transaction* transaction);

    int size() const { return count_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    const std::vector<Column>& columns() const { return columns_; }
    int indexOf(const QString& name) const;
    Record at(int row) const {
        const auto r = static_cast<size_t>(row);
        return Record(&columns_, chunks_[r / kChunkRows].get() + (r % kChunkRows) * rowSize_, transaction_);
    }

private:
    static constexpr size_t kChunkRows = 2048;
    std::vector<Column> columns_;
    // Rows are fetched straight into fixed chunks: nothing is copied or moved.
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    size_t rowSize_ = 0;
    int count_ = 0;
    Transaction* transaction_ = nullptr;
};

// Runs a statement once (no result).
void execute(Transaction& transaction, const QString& sql, const Params& params = {});
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(Transaction& transaction, const QString& sql, const Params& params = {});

} // namespace pelvor::fb
