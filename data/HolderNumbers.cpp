#include "HolderNumbers.h"

#include "DataModule.h"

#include "ident/PersonalNumber.h"
#include "platform/firebird/Firebird.h"

namespace pelvor {

QString StoredPersonNumber(TDataModule1& dm, int personId) {
    return fb::scalar(dm.Transaction(), QStringLiteral("select EGN from RGS_PERSON where PERSON_ID = ?"),
                      {fb::val(personId)})
        .toString();
}

void StorePersonNumber(TDataModule1& dm, int personId, const QString& egn) {
    // CHAR(10) would quietly pad a shorter text with blanks: the windows check
    // the number, this is the last guard before the column.
    if (!IsTenDigitNumber(egn))
        throw fb::Error(QStringLiteral("ЕГН-то трябва да е точно 10 цифри, а е „%1“.").arg(egn));
    fb::execute(dm.Transaction(), QStringLiteral("update RGS_PERSON set EGN = ? where PERSON_ID = ?"),
                {fb::val(egn), fb::val(personId)});
    dm.commitRetaining();
}

} // namespace pelvor
