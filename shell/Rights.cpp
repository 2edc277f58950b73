/*
 * Maps the login role to a rights level and shows the refusal message.
 */
#include "Rights.h"

#include "platform/Messages.h"
#include "platform/login/LoginSession.h"

namespace pelvor {

int RightsLevelFromRole(const QString& role) { return login::rightsLevel(role); }

bool RefuseForRights() {
    showError(kNoRightsMessage);
    return false;
}

} // namespace pelvor
