/*
 * Reads and writes the register-wide settings kept in COUNTER and S_INFO of NOM rows 0, 1 and 3,
 * through the data module's transaction. Reading is one query. Writing sets a savepoint so the
 * change is all or nothing, then commits it with whatever work was already pending.
 */
#include "RegisterSettings.h"

#include "DataModule.h"

namespace pelvor {

RegisterSettings ReadRegisterSettings(TDataModule1& dm) {
    RegisterSettings s;
    fb::Statement st(dm.Transaction(),
                     QStringLiteral("select N, COUNTER, S_INFO from NOM where N in (0, 1, 3) order by N"));
    // A row that is missing leaves its fields as default QVariants, which are invalid.
    for (fb::ResultSet rs = st.open(); rs.next();) {
        switch (rs.integer(0)) {
        case 0:
            s.startNumber = rs.value(1);
            s.owner = rs.value(2);
            break;
        case 1: s.currentNumber = rs.value(1); break;
        case 3: s.minYears = rs.value(1); break;
        default: break;
        }
    }
    return s;
}

void StoreRegisterSettings(TDataModule1& dm, const RegisterSettingsChange& change) {
    // An empty change sets no savepoint and does not commit.
    if (change.empty())
        return;
    fb::Transaction& tx = dm.Transaction();
    // One unit: what the dialog confirmed is stored whole or not at all.
    fb::execute(tx, QStringLiteral("savepoint REGISTER_SETTINGS"));
    try {
        // The statement is prepared once and reused for rows 1, 0 and 3.
        fb::Statement counter(tx, QStringLiteral("update NOM set COUNTER = ? where N = ?"));
        // The current number is written to row 1 and row 0 alike. Storing 120 makes the start
        // number read back afterwards 120 as well.
        if (change.currentNumber) {
            counter.execute({fb::val(*change.currentNumber), fb::val(1)});
            counter.execute({fb::val(*change.currentNumber), fb::val(0)});
        }
        if (change.owner)
            fb::execute(tx, QStringLiteral("update NOM set S_INFO = ? where N = 0"), {fb::val(*change.owner)});
        if (change.minYears)
            counter.execute({fb::val(*change.minYears), fb::val(3)});
        fb::execute(tx, QStringLiteral("release savepoint REGISTER_SETTINGS only"));
    } catch (...) {
        fb::execute(tx, QStringLiteral("rollback to savepoint REGISTER_SETTINGS"));
        throw;
    }
    // Reached only when every update succeeded. It also commits any pending work from before the
    // call.
    dm.commitRetaining();
}

} // namespace pelvor
