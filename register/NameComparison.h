#pragma once
// The members' names against the population register: the members whose
// stored name differs from the register's, and the correction of one of them
// to the register's name.
#include "PersonInfo.h"

#include "data/DataModule.h"
#include "data/Progress.h"

#include <QString>

#include <vector>

namespace pelvor {

// One member whose name differs from the register's.
struct NameDifference {
    int personId = 0;     // RGS_PERSON.PERSON_ID: the row to correct
    QString egn;          // as stored
    QString storedName;   // RGS_PERSON.NAME, whole
    QString registerName; // RegisterName() of the register's person
};

inline const QString kCompareNamesCaption = QStringLiteral("Сравняване на имената с ЛБД");
constexpr int kCompareNamesWidth = 200;

// True when the stored name, cut to the length of the register's, is not
// exactly the register's name: a stored name that goes on after it (a
// fourth name) is no difference, a difference of case is one.
bool NameDiffers(const QString& storedName, const QString& registerName);

// Every member of RGS_PERSON in the table's order, read in one query and
// looked up by personal number; the members the register knows under
// another name, in that order. Members it does not know are left out.
// Throws PersonInfoError without a connection, fb::Error.
std::vector<NameDifference> CompareNames(fb::Transaction& tx, TPersonInfo& reg, ProgressReport* progress);

enum class NameCorrection {
    Written,       // the member has the register's name, committed retaining
    NoMember,      // the member is no longer in RGS_PERSON
    NotInRegister, // the register no longer knows the number
};

// Gives the member `personId` the name the register has under `egn`.
// Throws PersonInfoError without a connection, fb::Error with the server's
// text when the write fails (a row held by another workstation after the
// lock timeout, a name too long for the column).
NameCorrection CorrectName(TDataModule1& dm, TPersonInfo& reg, int personId, const QString& egn);

} // namespace pelvor
