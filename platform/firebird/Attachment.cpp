// Attachments and transactions: connecting to a register or creating one
// (dialect 1, lc_ctype WIN1251), and the long read-write snapshot transaction
// with its commit, commit-retaining and rollback.
#include "Internal.h"

#include "../Win1251.h"

#include <ibase.h>

#include <string>
#include <utility>

using namespace Firebird;

namespace pelvor::fb {
namespace {

// The database's file name goes as UTF-8, said so in the block: sent in the
// connection's WIN1251 the engine cannot turn a Cyrillic name into the file
// system's.
std::string utf8FileName(const QString& database) { return database.toUtf8().toStdString(); }

// The block for attaching, or with a page size for creating.
std::string dpbFor(const ConnectParams& p, IXpbBuilder* dpb, Status& st, int pageSize) {
    const std::string user = toWin1251OrThrow(p.user);
    const std::string password = toWin1251OrThrow(p.password);
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    if (pageSize > 0) {
        // Creating: the page size and the database's default character set.
        dpb->insertInt(&st, isc_dpb_page_size, pageSize);
        dpb->insertString(&st, isc_dpb_set_db_charset, "WIN1251");
    }
    if (!user.empty())
        dpb->insertString(&st, isc_dpb_user_name, user.c_str());
    if (!password.empty())
        dpb->insertString(&st, isc_dpb_password, password.c_str());
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1251");
    dpb->insertInt(&st, isc_dpb_sql_dialect, kDialect);
    // A server that does not answer (a host switched off) fails the
    // connection in bounded time instead of leaving the program waiting.
    dpb->insertInt(&st, isc_dpb_connect_timeout, kConnectTimeoutSeconds);
    st.check();
    return std::string(reinterpret_cast<const char*>(dpb->getBuffer(&st)), dpb->getBufferLength(&st));
}

// The parameter block of an attachment or a creation; its dispose on every path.
std::string parameterBlock(const ConnectParams& p, int pageSize) {
    Status st;
    IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    st.check();
    try {
        std::string buffer = dpbFor(p, dpb, st, pageSize);
        dpb->dispose();
        return buffer;
    } catch (const EncodingError& e) {
        dpb->dispose();
        throw Error(encodingMessage(e));
    } catch (...) {
        dpb->dispose();
        throw;
    }
}

} // namespace

// ---------------------------------------------------------------- Attachment

Attachment::~Attachment() {
    if (handle_) {
        Status st;
        finish(handle_, &IAttachment::detach, st);
    }
}

Attachment::Attachment(Attachment&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}

Attachment& Attachment::operator=(Attachment&& o) noexcept {
    if (this != &o) {
        Attachment old(std::move(*this));
        handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
}

Attachment Attachment::connect(const ConnectParams& p) {
    const std::string name = utf8FileName(p.database);
    const std::string buffer = parameterBlock(p, 0);
    Status st;
    IAttachment* att = master()->getDispatcher()->attachDatabase(
        &st, name.c_str(), static_cast<unsigned>(buffer.size()), reinterpret_cast<const unsigned char*>(buffer.data()));
    if (st.failed())
        st.raise(true);
    return Attachment(att);
}

Attachment Attachment::create(const ConnectParams& p, int pageSize) {
    const std::string name = utf8FileName(p.database);
    const std::string buffer = parameterBlock(p, pageSize);
    Status st;
    IAttachment* att = master()->getDispatcher()->createDatabase(
        &st, name.c_str(), static_cast<unsigned>(buffer.size()), reinterpret_cast<const unsigned char*>(buffer.data()));
    if (st.failed())
        st.raise(true);
    return Attachment(att);
}

void Attachment::ping() {
    if (handle_)
        call([&](CheckStatusWrapper* s) { handle_->ping(s); });
}

void Attachment::abandon() {
    if (handle_)
        std::exchange(handle_, nullptr)->release();
}

void Attachment::detach() {
    if (!handle_)
        return;
    Status st;
    handle_->detach(&st);
    st.check(); // detach releases the interface when it succeeds
    handle_ = nullptr;
}

void Attachment::dropDatabase() {
    if (!handle_)
        return;
    Status st;
    handle_->dropDatabase(&st);
    st.check();
    handle_ = nullptr;
}

// --------------------------------------------------------------- Transaction

Transaction::Transaction(Attachment& attachment, int lockTimeoutSeconds)
    : attachment_(attachment), lockTimeout_(lockTimeoutSeconds) {}

Transaction::~Transaction() {
    if (handle_) {
        Status st;
        finish(handle_, &ITransaction::rollback, st);
    }
}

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

void Transaction::commit() {
    if (!handle_)
        return;
    Status st;
    handle_->commit(&st);
    st.check();
    handle_ = nullptr;
}

void Transaction::commitRetaining() {
    if (!handle_) {
        start();
        return;
    }
    call([&](CheckStatusWrapper* s) { handle_->commitRetaining(s); });
}

void Transaction::abandon() {
    if (handle_)
        std::exchange(handle_, nullptr)->release();
}

void Transaction::rollback() {
    if (!handle_)
        return;
    Status st;
    finish(std::exchange(handle_, nullptr), &ITransaction::rollback, st); // gone either way
    st.check();
}

} // namespace pelvor::fb
