#pragma once
// Creating a register and checking that a database is one.
#include "platform/firebird/Firebird.h"

namespace pelvor {

// Creates the database with the schema and the starter nomenclature and
// settings. A failure removes what was created and rethrows.
void createRegister(const fb::ConnectParams& params);

// Writes NOM rows 0..9 with the starter lists and the settings of rows 0, 1 and 3.
void seedNomenclature(fb::Transaction& transaction);

// True when the database holds the register's tables.
bool isRegister(fb::Transaction& transaction);

} // namespace pelvor
