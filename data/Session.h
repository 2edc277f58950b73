#pragma once
// The logged-in user's session with the register: the user's row in USERS,
// the log-in and log-out entries of the action log, and the login name kept
// as the last user in the per-user settings file.
#include <QString>

namespace pelvor {

class TDataModule1;

// The per-user settings file: "pelvor.ini" in UserFolderPath.
QString UserSettingsPath();

// Keeps the login name under "User"/"lastuser" of the settings file; false
// when the file cannot be opened or written.
bool WriteLastUser(const QString& loginName);

// Looks the data module's user up in USERS by login name. When the row found
// has a USER_ID, stores it as the user number and writes the log-in entry;
// otherwise writes nothing and returns false. Does not commit; throws
// fb::Error when the register cannot be read or written.
bool LogIn(TDataModule1& dm);

// Writes the log-out entry of the data module's user and commits it with all
// pending work (a hard commit). When the commit fails, the entry is taken
// back, the rest of the pending work stays in the transaction and the error
// is thrown: an exit tried again writes its entry anew, and only the exit
// that commits leaves one in the log.
void LogOut(TDataModule1& dm);

} // namespace pelvor
