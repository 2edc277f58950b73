#pragma once
// The roles of a card's members, as RGS_PERSON.PERSON_TYPE stores them.
namespace pelvor {

enum MemberType { Holder = 0, Husband = 1, Wife = 2, Child = 3, Other = 4, ExpectedChild = 5 };

} // namespace pelvor
