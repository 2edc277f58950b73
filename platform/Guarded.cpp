/*
 * Runs a command and turns a thrown fb::Error into an error box; other exceptions pass through
 * unchanged.
 */
#include "Guarded.h"

#include "Messages.h"
#include "firebird/Firebird.h"

namespace pelvor {

bool guarded(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const fb::Error& e) {
        showError(e.message());
        return false;
    }
}

} // namespace pelvor
