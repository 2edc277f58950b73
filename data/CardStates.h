#pragma once
// A card's state in the register (RGS_CARD.STATUS) and the change-trail line
// each change writes at the top of the card's SYS_NOTES.
#include "DataModule.h"
#include "Progress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pelvor {

// "***(user/date-time)-> Промяна на състояние от OLD на NEW", without the
// line break that ends it in the trail.
QString StateTrailLine(const QString& user, const QDateTime& now, const QString& oldName, const QString& newName);

// The name at position `code` of a state list, its runs of blanks collapsed;
// empty when the list has no such position.
QString StateName(const QStringList& names, int code);

class CardStates {
public:
    static inline const QString kProgressCaption = QStringLiteral("Промяна на състоянието");
    static constexpr int kProgressWidth = 160;

    explicit CardStates(TDataModule1& dm) : dm_(dm) {}

    // The card's state as stored, or nothing when there is no such card.
    std::optional<int> storedState(int cardId);

    // Gives every card of `cardIds` (in that order) the state `code` and puts
    // a trail line at the top of its trail as stored at that moment. Pending
    // work is committed first, so the change starts from a fresh view of the
    // register; the change is committed whole at its end or, when one card
    // fails, rolled back whole and the error rethrown naming that card. Cards
    // no longer in the register are skipped. State names come from `names`
    // (StateName). Returns how many cards were changed.
    int setStates(const std::vector<int>& cardIds, int code, const QStringList& names,
                  ProgressReport* progress = nullptr);

private:
    TDataModule1& dm_;
};

} // namespace pelvor
