#pragma once
// Fills a register with demo families.
#include "DemoData.h"
#include "platform/firebird/Firebird.h"

namespace pelvor::demo {

// Inserts `count` families after the greatest registration number, inside
// the caller's transaction (never committing), and books the last number
// in NOM row 1. No member gets a personal number the register holds
// already. `each` sees every family after it is written.
// Returns the number of families written.
int insertFamilies(fb::Transaction& tx, int count, unsigned seed,
                   const std::function<void(const DemoFamily&, int done)>& each = {});

} // namespace pelvor::demo
