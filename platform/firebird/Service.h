#pragma once
// The engine's services manager: backup, restore and taking a database off
// line, run by the engine itself (in this process for the embedded engine,
// on the server for a server). Paths are as the engine sees them; errors
// carry the engine's own text.
#include "Firebird.h"

#include <QString>

#include <functional>
#include <string>

namespace pelvor::fb {

// Each action attaches to the services manager by itself: one attachment
// runs one action at a time, and stays busy for a moment after the action's
// output has ended.
class ServiceManager {
public:
    // host empty: the embedded engine of this process; otherwise a server,
    // "host" or "host/port" as in "host:path". The user and password go to
    // the server; the embedded engine trusts the user name.
    ServiceManager(const QString& host, const QString& user, const QString& password);

    // Receives each line the running service writes, without its line end.
    using Output = std::function<void(const QString& line)>;

    // Writes a backup of `database` into `file`, replacing what the file holds.
    // `verbose` asks for a line per step.
    void backup(const QString& database, const QString& file, bool verbose = false, const Output& output = {}) const;
    // Makes `database` from the backup `file`. Without `replace` the engine
    // refuses a database that exists; with it, it overwrites one nobody uses.
    void restore(const QString& file, const QString& database, bool replace, bool verbose = false,
                 const Output& output = {}) const;
    // Takes `database` off line (full shutdown), so that nobody attaches to
    // it any more. Returns false, changing nothing, while anybody is attached.
    bool shutDown(const QString& database) const;
    // Brings a database that was shut down on line again.
    void bringOnline(const QString& database) const;

private:
    // Attaches, starts one action and reads its output until the action ends.
    void run(const std::string& spb, const Output& output) const;

    std::string name_;      // "service_mgr" or "host:service_mgr"
    std::string attachSpb_; // the user and the password
    bool embedded_;
};

} // namespace pelvor::fb
