/*
 * Compares each stored member name with the register's name for the same number, and corrects one
 * member's name. CompareNames reads RGS_PERSON through the given transaction and calls Lookup per
 * member, which fills reg. CorrectName looks the number up again, so it writes what the register
 * holds at that moment.
 */
#include "NameComparison.h"

namespace pelvor {

bool NameDiffers(const QString& storedName, const QString& registerName) {
    // Stored "Иван Петров Иванов Стоянов" against register "Иван Петров Иванов" is cut to the
    // register's length and is equal, so it is no difference; a stored name shorter than the
    // register's is compared whole and always differs.
    return QStringView(storedName).left(registerName.size()) != registerName;
}

std::vector<NameDifference> CompareNames(fb::Transaction& tx, TPersonInfo& reg, ProgressReport* progress) {
    // Fetched whole first: the progress bar needs the count, and one query
    // gives both.
    fb::Statement all(tx, QStringLiteral("select PERSON_ID, EGN, NAME from RGS_PERSON"));
    fb::ResultSet rs = all.open();
    const fb::Rows members(rs, &tx);

    std::vector<NameDifference> differences;
    ProgressSteps steps(progress, kCompareNamesCaption, kCompareNamesWidth, members.size());
    for (int i = 0; i < members.size(); ++i) {
        steps.step(i + 1);
        const fb::Record member = members.at(i);
        const QString egn = member.text(1);
        if (!reg.Lookup(egn))
            continue;
        QString registerName = RegisterName(reg);
        QString storedName = member.text(2);
        if (NameDiffers(storedName, registerName))
            differences.push_back({int(member.integer(0)), egn, std::move(storedName), std::move(registerName)});
    }
    return differences;
}

NameCorrection CorrectName(TDataModule1& dm, TPersonInfo& reg, int personId, const QString& egn) {
    if (!reg.Lookup(egn))
        return NameCorrection::NotInRegister;
    fb::Transaction& tx = dm.Transaction();
    if (!fb::scalar(tx, QStringLiteral("select PERSON_ID from RGS_PERSON where PERSON_ID = ?"), {fb::val(personId)})
             .isValid())
        return NameCorrection::NoMember;
    fb::execute(tx, QStringLiteral("update RGS_PERSON set NAME = ? where PERSON_ID = ?"),
                {fb::val(RegisterName(reg)), fb::val(personId)});
    dm.commitRetaining();
    return NameCorrection::Written;
}

} // namespace pelvor
