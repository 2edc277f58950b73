#pragma once
// How the card window opens.
namespace pelvor {

enum class CardMode {
    Register = 0, // a new card, with the next registration number proposed
    Show = 1,     // the card list's current card
};

} // namespace pelvor
