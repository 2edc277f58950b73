#pragma once
// The program's run: the login, the windows created once in their order,
// and the message loop.
class QApplication;

namespace pelvor {

// Logs the user in and runs the program until the main window closes.
// Returns the process exit code: 0 after a normal end or a cancelled
// login, 1 when the login library is missing.
int runProgram(QApplication& app);

} // namespace pelvor
