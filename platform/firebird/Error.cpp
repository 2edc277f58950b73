// Errors: the server's status turned into fb::Error, and what the codes it
// carries mean to the register.
#include "Internal.h"

#include "../Win1251.h"

#include <ibase.h>

#include <algorithm>

using namespace Firebird;

namespace pelvor::fb {

Error::Error(QString message, std::vector<long> codes)
    : std::runtime_error(message.toStdString()), message_(std::move(message)), codes_(std::move(codes)) {}

bool Error::hasCode(long code) const { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); }

bool Error::isLockConflict() const {
    return hasCode(isc_lock_conflict) || hasCode(isc_update_conflict) || hasCode(isc_deadlock) ||
           hasCode(isc_lock_timeout);
}

bool Error::isUpdateConflict() const { return hasCode(isc_update_conflict); }

bool Error::isUniqueViolation() const { return hasCode(isc_unique_key_violation) || hasCode(isc_no_dup); }

void Status::raise() {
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
    throw Error(fromWin1251(buffer).trimmed(), std::move(codes));
}

QString encodingMessage(const EncodingError& e) {
    return QStringLiteral("Знакът „%1“ не може да бъде записан в базата данни.").arg(e.character);
}

} // namespace pelvor::fb
