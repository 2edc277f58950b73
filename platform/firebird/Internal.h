#pragma once
// What the files of the Firebird layer share, and nothing outside it uses:
// the master interface, the status vector that turns an error into
// fb::Error, and helpers more than one file needs.
#include "Firebird.h"

#include <firebird/Interface.h>

#include <string>
#include <type_traits>
#include <vector>

namespace pelvor {
struct EncodingError;
} // namespace pelvor

namespace pelvor::fb {

// Every statement is prepared, and every attachment made, in SQL dialect 1.
inline constexpr unsigned kDialect = 1;

// fbclient's master interface, asked for once the engine is prepared.
Firebird::IMaster* master();

// A status vector that turns any error into fb::Error.
class Status {
public:
    Status() : raw_(master()->getStatus()), wrapper_(raw_) {}
    ~Status() { raw_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    bool failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check() {
        if (failed())
            raise();
    }
    // connecting: the error came from making a connection, so a network
    // error means the server cannot be reached, not that a connection was lost.
    [[noreturn]] void raise(bool connecting = false);

private:
    Firebird::IStatus* raw_;
    Firebird::CheckStatusWrapper wrapper_;
};

// Runs one call with a status of its own and throws on its error.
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
void finish(I* handle, void (I::*end)(Firebird::CheckStatusWrapper*), Status& st) {
    (handle->*end)(&st);
    if (st.failed())
        handle->release();
}

// The message for a text that Windows-1251 cannot hold.
QString encodingMessage(const EncodingError& e);

// Describes the columns of a message; an error, if any, stays in st.
std::vector<Column> describeColumns(Firebird::IMessageMetadata* m, Status& st);

// Writes bytes into a new blob; its id.
ISC_QUAD writeBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const std::string& bytes);

} // namespace pelvor::fb
