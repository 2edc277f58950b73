#pragma once
// The personal number of one member, read and corrected on its own: the
// number correction window changes nothing else of the card.
#include <QString>

namespace pelvor {

class TDataModule1;

// RGS_PERSON.EGN of the member, without CHAR padding; empty when there is no
// such member.
QString StoredPersonNumber(TDataModule1& dm, int personId);
// Stores the number and commits retaining. Throws fb::Error with the
// server's text, or with our own when `egn` is not ten digits (the column
// holds exactly ten).
void StorePersonNumber(TDataModule1& dm, int personId, const QString& egn);

} // namespace pelvor
