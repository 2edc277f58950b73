// Blobs: bytes written into a new blob, a blob read whole, the blob id a row holds.
#include "Internal.h"

#include "../Win1251.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>

using namespace Firebird;

namespace pelvor::fb {
namespace {

// Reads the blob segment by segment into one string. RESULT_SEGMENT means only part of a segment
// fitted into the 16 KB buffer, so it is appended and the loop goes on; RESULT_NO_DATA ends the
// loop. Any other result releases the blob and raises.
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

} // namespace

// Fills id through createBlob and writes at most 32000 bytes per segment: 70000 bytes go as 32000,
// 32000 and 6000. Empty input yields an empty blob.
ISC_QUAD writeBlob(IAttachment* att, ITransaction* tra, const std::string& bytes) {
    Status st;
    ISC_QUAD id{};
    IBlob* blob = att->createBlob(&st, tra, &id, 0, nullptr);
    st.check();
    size_t pos = 0;
    while (pos < bytes.size()) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - pos, 32000));
        blob->putSegment(&st, chunk, bytes.data() + pos);
        if (st.failed()) {
            // The cancel gets its own Status so that the putSegment error is the one raised.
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

// The field is copied out with memcpy. The transaction is started before its handle is taken,
// since commit() and rollback() leave that handle null.
std::string Record::readBlob(int i) const {
    ISC_QUAD id;
    std::memcpy(&id, field(i), sizeof id);
    transaction_->ensureStarted();
    return readWholeBlob(transaction_->attachment().handle(), transaction_->handle(), id);
}

BlobId Record::blobId(int i) const {
    // A NULL or non-blob column gives an empty BlobId.
    if (isNull(i) || column(i).type != SQL_BLOB)
        return {};
    ISC_QUAD id;
    std::memcpy(&id, field(i), sizeof id);
    return {static_cast<quint32>(id.gds_quad_high), static_cast<quint32>(id.gds_quad_low)};
}

QString readBlobText(Transaction& transaction, const BlobId& id) {
    // A null id returns an empty string without touching the transaction.
    if (id.isNull())
        return {};
    ISC_QUAD quad;
    quad.gds_quad_high = static_cast<ISC_LONG>(id.high);
    quad.gds_quad_low = id.low;
    transaction.ensureStarted();
    return fromWin1251(readWholeBlob(transaction.attachment().handle(), transaction.handle(), quad));
}

} // namespace pelvor::fb
