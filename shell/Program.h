#pragma once
// The program's run: the login, the windows created once in their order,
// and the message loop.
#include <functional>

#include <QStringList>

class QApplication;
class QTranslator;

namespace pelvor {

class TMainForm;

// Creates the windows that hang on the main window (the card window and
// the others), after the main window and the data module.
using WindowInstaller = std::function<void(TMainForm&)>;

// The program's name and Bulgarian locale, with Qt's own texts in Bulgarian
// ("Да", "Не", "Отказ") through `translator`, which must outlive the run.
void prepareApplication(QApplication& app, QTranslator& translator);

// Where Qt's Bulgarian texts are looked for, the first folder first: the
// copy that comes with the program (translations/ in its data folders),
// then Qt's own folder.
QStringList translationFolders();

// Logs the user in and runs the program until the main window closes.
// Returns the process exit code: 0 after a normal end or a cancelled
// login, 1 when the login library is missing.
int runProgram(QApplication& app, const WindowInstaller& installWindows = {});

} // namespace pelvor
