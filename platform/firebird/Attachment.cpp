// Attachments and transactions: connecting to a register or creating one
// (dialect 1, lc_ctype WIN1251), and the long read-write snapshot transaction
// with its commit, commit-retaining and rollback.
#include "Internal.h"
#include "SqlLiteral.h"

#include "../Win1251.h"

#include <ibase.h>

#include <string>
#include <utility>

using namespace Firebird;

namespace pelvor::fb {
namespace {

std::string dpbFor(const ConnectParams& p, IXpbBuilder* dpb, Status& st) {
    const std::string user = toWin1251OrThrow(p.user);
    const std::string password = toWin1251OrThrow(p.password);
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
    std::string name;
    try {
        name = toWin1251OrThrow(p.database);
    } catch (const EncodingError& e) {
        throw Error(encodingMessage(e));
    }
    Status st;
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
    if (st.failed())
        st.raise(true);
    return Attachment(att);
}

Attachment Attachment::create(const ConnectParams& p, int pageSize) {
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
    FB_BOOLEAN isCreate = 0;
    IAttachment* att = master()->getUtilInterface()->executeCreateDatabase(
        &st, static_cast<unsigned>(sql.size()), sql.c_str(), kDialect, &isCreate);
    if (st.failed())
        st.raise(true);
    Attachment created(att);
    // executeCreateDatabase attaches with the connection charset NONE; reattach
    // as every workstation does.
    created.detach();
    return connect(p);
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
