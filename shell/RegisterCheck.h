#pragma once
// The card window's "ЛБД" button wired to the register check window: the
// member's and the card's texts read from the card window's controls, and
// what the clerk took from the register written back into them.
namespace pelvor {

class TViewKart;
class TLBDForm;

// Installs the check as the card window's registerCheck; `window` is the
// run's one check window and outlives the card window's use of it.
void installRegisterCheck(TViewKart& card, TLBDForm& window);

} // namespace pelvor
