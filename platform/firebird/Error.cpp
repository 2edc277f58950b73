// Errors: the server's status turned into fb::Error, and what the codes it
// carries mean to the register.
#include "Internal.h"

#include "../Win1251.h"

#include <ibase.h>

#include <algorithm>
#include <atomic>

using namespace Firebird;

namespace pelvor::fb {
namespace {

// The codes with which the client reports a connection that is gone: the
// network failed or the server closed it, stopping or shutting the
// attachment down.
constexpr long kLostCodes[] = {isc_network_error,      isc_net_read_err, isc_net_write_err,      isc_conn_lost,
                               isc_lost_db_connection, isc_att_shutdown, isc_net_server_shutdown};

bool anyLostCode(const std::vector<long>& codes) {
    return std::any_of(codes.begin(), codes.end(), [](long c) {
        return std::find(std::begin(kLostCodes), std::end(kLostCodes), c) != std::end(kLostCodes);
    });
}

std::atomic<unsigned long> g_losses{0};

} // namespace

unsigned long connectionLosses() { return g_losses.load(); }

Error::Error(QString message, std::vector<long> codes)
    : std::runtime_error(message.toStdString()), message_(std::move(message)), codes_(std::move(codes)) {}

bool Error::hasCode(long code) const { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); }

bool Error::isLockConflict() const {
    return hasCode(isc_lock_conflict) || hasCode(isc_update_conflict) || hasCode(isc_deadlock) ||
           hasCode(isc_lock_timeout);
}

bool Error::isUpdateConflict() const { return hasCode(isc_update_conflict); }

bool Error::isUniqueViolation() const { return hasCode(isc_unique_key_violation) || hasCode(isc_no_dup); }

bool Error::isConnectionLost() const { return anyLostCode(codes_); }

void Status::raise(bool connecting) {
    char buffer[2048];
    master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, &wrapper_);
    std::vector<long> codes;
    const intptr_t* v = wrapper_.getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == isc_arg_gds)
            codes.push_back(static_cast<long>(v[1]));
        v += (kind == isc_arg_cstring) ? 3 : 2;
    }
    wrapper_.init();
    QString message = fromWin1251(buffer).trimmed();
    // The server's text is in English and speaks of sockets; a line of our
    // own says what it means to the user.
    if (anyLostCode(codes)) {
        message += QLatin1Char('\n') + (connecting ? kServerUnreachableText : kConnectionLostText);
        if (!connecting)
            ++g_losses;
    }
    throw Error(message, std::move(codes));
}

QString encodingMessage(const EncodingError& e) {
    return QStringLiteral("Знакът „%1“ не може да бъде записан в базата данни.").arg(e.character);
}

} // namespace pelvor::fb
