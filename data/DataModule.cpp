/*
 * Holds the program's one attachment and its one long-lived transaction, and notices lost
 * connections. checkConnection compares the library's loss counter with the count last seen, and
 * pings only when the counter has moved; a lost attachment is abandoned by letGoOfLostConnection,
 * which sets lost_. Transaction() then connects again on the saved parameters before it starts the
 * transaction, while commit and rollback do nothing after a loss. The NOM lookups check a column
 * name before it goes into their SQL, and WriteLog adds its row inside the same transaction.
 */
#include "DataModule.h"

#include "Schema.h"
#include "platform/Clock.h"

namespace pelvor {
namespace {
// Set by the first TDataModule1 made and cleared only when that one is destroyed; later instances
// never take its place.
TDataModule1* g_instance = nullptr;
}

TDataModule1& DataModule1() {
    Q_ASSERT(g_instance);
    return *g_instance;
}

// Only the space character counts: "a  b   c " becomes "a b c ", and tabs are kept as they are.
QString CollapseBlanks(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (QChar c : text) {
        if (c == QLatin1Char(' ')) {
            if (!inRun)
                out += c;
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

TDataModule1::TDataModule1() {
    if (!g_instance)
        g_instance = this;
}

TDataModule1::~TDataModule1() {
    // The ping in checkConnection and the commit can both throw, and a destructor must not let
    // that out.
    try {
        disconnect();
    } catch (const fb::Error&) {
        // The program is ending; the engine rolls back what could not be committed.
    }
    if (g_instance == this)
        g_instance = nullptr;
}

void TDataModule1::connect(const fb::ConnectParams& params) {
    // The previous connection's pending work is committed before the new one replaces it.
    disconnect();
    // Taking the count before connecting keeps a loss counted earlier from being taken for this
    // attachment's.
    lossesSeen_ = fb::connectionLosses();
    database_ = fb::Attachment::connect(params);
    params_ = params;
    transaction_ = std::make_unique<fb::Transaction>(database_, kLockTimeoutSeconds);
}

void TDataModule1::disconnect() {
    checkConnection();
    // After a loss the handles are already abandoned, so committing or detaching would talk to a
    // server that is gone.
    if (lost_) {
        // The server has rolled back what the lost connection left.
        lost_ = false;
        transaction_.reset();
        return;
    }
    if (transaction_ && transaction_->active())
        transaction_->commit();
    transaction_.reset();
    database_.detach();
}

void TDataModule1::checkConnection() {
    // The counter covers every attachment of the program, so a change does not say which one was
    // lost; the ping finds out.
    if (lost_ || !database_.isOpen() || fb::connectionLosses() == lossesSeen_)
        return;
    // A connection was lost since this one was last looked at: this one, or
    // another attachment of the program.
    lossesSeen_ = fb::connectionLosses();
    try {
        database_.ping();
    } catch (const fb::Error& e) {
        if (!e.isConnectionLost())
            throw;
        letGoOfLostConnection();
    }
}

void TDataModule1::letGoOfLostConnection() {
    // Nothing is said to a server that is gone; the handles are let go here.
    if (transaction_)
        transaction_->abandon();
    database_.abandon();
    lost_ = true;
    // Taking the count again keeps the loss just handled from causing another ping.
    lossesSeen_ = fb::connectionLosses();
}

void TDataModule1::reconnect() {
    // The same transaction object stays, so that whoever holds it holds the
    // new one; it starts on the new attachment at its next use.
    database_ = fb::Attachment::connect(params_);
    lost_ = false;
    lossesSeen_ = fb::connectionLosses();
}

fb::Transaction& TDataModule1::Transaction() {
    if (!transaction_)
        throw fb::Error(QStringLiteral("Няма връзка с базата данни."));
    checkConnection();
    if (lost_)
        reconnect();
    try {
        transaction_->ensureStarted();
    } catch (const fb::Error& e) {
        // A lost connection while starting leaves the module lost for the next call to reconnect;
        // the caller still gets the error.
        if (e.isConnectionLost())
            letGoOfLostConnection();
        throw;
    }
    return *transaction_;
}

void TDataModule1::commitRetaining() {
    fb::Transaction& tx = Transaction();
    try {
        tx.commitRetaining();
    } catch (const fb::Error& e) {
        if (e.isConnectionLost())
            letGoOfLostConnection();
        throw;
    }
}

void TDataModule1::commit() {
    checkConnection();
    if (lost_ || !transaction_)
        return;
    try {
        transaction_->commit();
    } catch (const fb::Error& e) {
        if (e.isConnectionLost())
            letGoOfLostConnection();
        throw;
    }
}

void TDataModule1::rollback() {
    checkConnection();
    if (lost_ || !transaction_)
        return;
    try {
        transaction_->rollback();
    } catch (const fb::Error& e) {
        if (e.isConnectionLost())
            letGoOfLostConnection();
        throw;
    }
}

QString TDataModule1::nomColumn(const QString& column) {
    const QString upper = column.toUpper();
    // The name is pasted into the SQL text, so only the NOM list columns, COUNTER and S_INFO are
    // let through, upper-cased.
    if (!nomListColumns().contains(upper) && upper != QLatin1String("COUNTER") && upper != QLatin1String("S_INFO"))
        throw fb::Error(QStringLiteral("Column unknown: NOM.%1").arg(column));
    return upper;
}

QString TDataModule1::NomText(const QString& column, int n) {
    const QString col = nomColumn(column);
    fb::Statement st(Transaction(), QStringLiteral("select %1 from NOM where N = ?").arg(col));
    fb::ResultSet rs = st.open({fb::val(n)});
    // A missing row and a null value both give "false".
    if (!rs.next() || rs.isNull(0))
        return QStringLiteral("false");
    return rs.text(0);
}

QStringList TDataModule1::NomTexts(const QString& column) {
    const QString col = nomColumn(column);
    // Ten slots preset to "false" and indexed by N, so a missing or null row reads as NomText
    // gives it.
    QStringList out(10, QStringLiteral("false"));
    fb::Statement st(Transaction(), QStringLiteral("select N, %1 from NOM where N between 0 and 9").arg(col));
    fb::ResultSet rs = st.open();
    while (rs.next())
        if (!rs.isNull(1))
            out[int(rs.integer(0))] = rs.text(1);
    return out;
}

int TDataModule1::NomFindN(const QString& column, const QString& text) {
    const QString col = nomColumn(column);
    fb::Statement st(Transaction(), QStringLiteral("select N, %1 from NOM order by N").arg(col));
    fb::ResultSet rs = st.open();
    int found = -1;
    // Later matches overwrite earlier ones in N order, so equal texts at N 2 and 5 give 5.
    while (rs.next())
        if (!rs.isNull(1) && rs.text(1) == text)
            found = static_cast<int>(rs.integer(0));
    return found;
}

QStringList TDataModule1::NomList(const QString& column) {
    const QString col = nomColumn(column);
    fb::Statement st(Transaction(),
                     QStringLiteral("select %1 from NOM where N between 0 and 9 order by N").arg(col));
    fb::ResultSet rs = st.open();
    QStringList out;
    while (rs.next())
        if (!rs.isNull(0))
            out << rs.text(0);
    return out;
}

void TDataModule1::WriteLog(int number, const QString& table, const QString& text) {
    // The workstation's time as its text form holds it: whole seconds.
    QDateTime now = Clock::now();
    // Milliseconds are dropped so C_DATE holds whole seconds; S_DATE comes from the server's clock
    // instead.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    fb::Statement st(Transaction(),
                     QStringLiteral("insert into inf_log(U_NAME,USER_ID,TYPE_T,T_ID,T_TEXT,C_DATE,S_DATE)"
                                    "values(?,?,?,?,?,?,current_timestamp)"));
    st.execute({fb::val(user.name), fb::val(user.number), fb::val(table), fb::val(number),
                fb::val(CollapseBlanks(text)), fb::val(now)});
}

} // namespace pelvor
