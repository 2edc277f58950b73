/*
 * Records a user's entry to and exit from the register. LogIn finds the USERS row by login, keeps
 * its USER_ID as the user number and writes the log-in entry without committing. LogOut writes the
 * log-out entry and hard-commits it, using a savepoint so a failed commit takes back only that
 * entry. The settings path appends the file name to UserFolderPath with no separator added.
 */
#include "Session.h"

#include "DataModule.h"
#include "platform/IniFile.h"

namespace pelvor {

QString UserSettingsPath() { return UserFolderPath() + QStringLiteral("pelvor.ini"); }

bool WriteLastUser(const QString& loginName) {
    return IniFile(UserSettingsPath()).writeString(QStringLiteral("User"), QStringLiteral("lastuser"), loginName);
}

bool LogIn(TDataModule1& dm) {
    // By the login, which is unique: two accounts may share a display name.
    fb::Statement users(dm.Transaction(), QStringLiteral("select * from users where LOGIN = ?"));
    fb::ResultSet rs = users.open({fb::val(dm.user.login)});
    // No row, or a row without USER_ID, returns false and writes nothing.
    if (!rs.next() || rs.isNull(QStringLiteral("USER_ID")))
        return false;
    dm.user.number = rs.text(QStringLiteral("USER_ID"));
    // The cursor is closed before WriteLog writes in the same transaction.
    rs.close();
    dm.WriteLog(dm.user.number.toInt(), QStringLiteral("SYSTEM"),
                QStringLiteral("Влизане на потребител с име ") + dm.user.name);
    return true;
}

void LogOut(TDataModule1& dm) {
    fb::Transaction& tx = dm.Transaction();
    // The savepoint marks where the entry starts, so a failure can take back the entry alone.
    fb::execute(tx, QStringLiteral("savepoint LOG_OUT"));
    try {
        dm.WriteLog(dm.user.number.toInt(), QStringLiteral("SYSTEM"),
                    QStringLiteral("Излизане на потребител с име ") + dm.user.name);
        dm.commit();
    } catch (const fb::Error&) {
        try {
            fb::execute(tx, QStringLiteral("rollback to savepoint LOG_OUT"));
        } catch (const fb::Error&) {
            // The transaction is gone with the connection, and the entry with it.
        }
        throw;
    }
}

} // namespace pelvor
