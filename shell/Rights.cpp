#include "Rights.h"

#include "platform/Messages.h"

namespace pelvor {

int RightsLevelFromRole(const QString& role) {
    static const std::pair<const char*, int> roles[] = {
        {"USER1", 1}, {"USER2", 2}, {"USER3", 3}, {"USER4", 4}, {"USER6", 6}};
    for (auto [text, level] : roles)
        if (role == QLatin1String(text))
            return level;
    return 0;
}

bool RefuseForRights() {
    showError(kNoRightsMessage);
    return false;
}

} // namespace pelvor
