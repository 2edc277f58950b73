#pragma once
// Runs a command and shows a database error with the server's text: the one
// way a window reports a failed read or write it does not handle itself.
#include <functional>

namespace pelvor {

// True when the command ran to its end; false after the error was shown.
bool guarded(const std::function<void()>& command);

} // namespace pelvor
