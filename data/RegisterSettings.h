#pragma once
// The register-wide settings kept in NOM: the start number of registration
// (row 0 COUNTER), the owner institution (row 0 S_INFO), the current
// registration number (row 1 COUNTER) and the minimum years of address
// registration (row 3 COUNTER).
#include <QString>
#include <QVariant>

#include <optional>

namespace pelvor {

class TDataModule1;

struct RegisterSettings {
    QVariant startNumber;   // null → invalid
    QVariant owner;
    QVariant currentNumber;
    QVariant minYears;
};

// Reads the three rows in one query; throws fb::Error.
RegisterSettings ReadRegisterSettings(TDataModule1& dm);

// What the settings dialog stores; an absent value is left as it is.
struct RegisterSettingsChange {
    std::optional<int> currentNumber; // rows 1 and 0 COUNTER
    std::optional<QString> owner;     // row 0 S_INFO
    std::optional<int> minYears;      // row 3 COUNTER
    bool empty() const { return !currentNumber && !owner && !minYears; }
};

// Stores the change and commits it (retaining), so that it survives the
// run and other workstations see it. On a database error nothing of it
// stays and the error is thrown.
void StoreRegisterSettings(TDataModule1& dm, const RegisterSettingsChange& change);

} // namespace pelvor
