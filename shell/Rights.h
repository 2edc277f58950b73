#pragma once
// Rights levels of the logged-in user and what each command needs.
#include <QString>

namespace pelvor {

// "USER1".."USER6" give their level; any other role text gives 0.
int RightsLevelFromRole(const QString& role);

// A higher level means fewer rights; level 0 passes every check but the last.
inline bool CanEditCards(int level) { return level < 3; }
inline bool CanRegisterCards(int level) { return level < 6; }
inline bool CanRank(int level) { return level < 4; }
inline bool CanCompareNames(int level) { return level < 3; }
inline bool CanCorrectNumbers(int level) { return level < 3; }
inline bool CanEditRegisterSettings(int level) { return level == 1; }

inline const QString kNoRightsMessage = QStringLiteral("Потребителят не разполага с достатъчно права");

// Shows the refusal message; returns false so callers can `return RefuseForRights();`.
bool RefuseForRights();

} // namespace pelvor
