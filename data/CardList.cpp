/*
 * The card list query is built as the fixed select, the filter line and the order line. Opening it
 * caches the NOM names by N, then fetches every row and resolves the columns that the derived
 * fields depend on. Field numbers past the selected columns stand for the derived fields. Those
 * are computed per row from the NOM cache or from member counts, which are loaded on first use.
 * open must come before any read, and close forgets all of it.
 */
#include "CardList.h"

namespace pelvor {

// The select ends inside its where clause, so each filter line has to continue it, as the presets'
// lines do by starting with "and".
const QString CardListQuery::kBaseSelect = QStringLiteral(
    "select CARD_ID,KIDS,REG_NUM, REGDATE, GROUP1, GROUP2, GRUPA,GRUPA_DATE,STATUS,ADRESS,ADRESS_DATE,HARD_LIFE, "
    "C.NOTES, N_INVALIDS, DOC_IDTXT,LASTDEK_ID,LASTDEK_DATE,PROT_ID,PROT_DATE, POINTS,POINTS_DESCR,CLASSINFO,"
    "ONLY_PARENT, YOUNG_FAMILY, KIDS_AGE, PERSON_ID,NAME,EGN,INV_PROC,INV_DATE,TELK_NUM,SYS_NOTES from "
    "RGS_CARD C,RGS_PERSON  P where C.CARD_ID=P.CARD_ID and P.PERSON_TYPE = 0");

namespace {
// The order must match the Derived enum. Name d is field columnCount + d, and derived() casts the
// offset back to the enum.
const char* const kDerivedNames[] = {"Grup1", "Grup2", "grupa1", "grupa11", "GrupaNum", "Stat", "group_2", "N"};
}

// With the default lines, the text is the select, a newline, "and P.PERSON_TYPE = 0 ", a newline,
// and " order by Reg_Num".
QString CardListQuery::sqlText() const { return kBaseSelect + QLatin1Char('\n') + filterLine + QLatin1Char('\n') + orderLine; }

void CardListQuery::open(fb::Transaction& tx) {
    // The names are read before the card rows so that derived fields can be looked up from the
    // first row on.
    close(); // also forgets the member counts of the previous opening
    transaction_ = &tx;
    {
        nom_.clear();
        fb::Statement st(tx, QStringLiteral("select N, GROUP1, GROUP2, GRUPA, STATUS from NOM"));
        fb::ResultSet rs = st.open();
        while (rs.next()) {
            NomNames n;
            // Presence flags are kept apart from the text, so a null NOM value yields an invalid
            // QVariant rather than an empty string.
            n.hasGroup1 = !rs.isNull(1);
            n.group1 = rs.text(1);
            n.hasGroup2 = !rs.isNull(2);
            n.group2 = rs.text(2);
            n.hasGrupa = !rs.isNull(3);
            n.grupa = rs.text(3);
            n.hasStatus = !rs.isNull(4);
            n.status = rs.text(4);
            nom_.insert(static_cast<int>(rs.integer(0)), n);
        }
    }
    fb::Statement st(tx, sqlText());
    fb::ResultSet rs = st.open();
    rows_ = fb::Rows(rs, &tx);
    // A column missing from the select gives -1, which derived() treats as null.
    cardIdField_ = rows_.indexOf(QStringLiteral("CARD_ID"));
    group1Field_ = rows_.indexOf(QStringLiteral("GROUP1"));
    group2Field_ = rows_.indexOf(QStringLiteral("GROUP2"));
    grupaField_ = rows_.indexOf(QStringLiteral("GRUPA"));
    statusField_ = rows_.indexOf(QStringLiteral("STATUS"));
    regNumField_ = rows_.indexOf(QStringLiteral("REG_NUM"));
    open_ = true;
}

void CardListQuery::close() {
    open_ = false;
    rows_ = fb::Rows();
    nom_.clear();
    memberCounts_.clear();
    countsLoaded_ = false;
}

// The transaction saved by open is reused, so it must stay alive while the query is open. The
// count covers every RGS_PERSON row of a card, of any PERSON_TYPE.
void CardListQuery::loadMemberCounts() const {
    countsLoaded_ = true;
    fb::Statement st(*transaction_, QStringLiteral("select CARD_ID, count(*) from RGS_PERSON group by CARD_ID"));
    fb::ResultSet rs = st.open();
    while (rs.next())
        memberCounts_.insert(static_cast<int>(rs.integer(0)), static_cast<int>(rs.integer(1)));
}

// Selected columns win over derived names, and derived names match case-insensitively. With 32
// selected columns, "stat" gives 32 + 5 = 37.
int CardListQuery::fieldIndex(const QString& name) const {
    const int i = rows_.indexOf(name);
    if (i >= 0)
        return i;
    for (int d = 0; d < DerivedCount; ++d)
        if (name.compare(QLatin1String(kDerivedNames[d]), Qt::CaseInsensitive) == 0)
            return rows_.columnCount() + d;
    return -1;
}

// field must lie in 0..fieldCount()-1. A negative value is not checked here.
QString CardListQuery::fieldName(int field) const {
    if (field < rows_.columnCount())
        return rows_.columns()[size_t(field)].name;
    return QLatin1String(kDerivedNames[field - rows_.columnCount()]);
}

// Derived fields always give false.
bool CardListQuery::isFloating(int field) const {
    if (field < 0 || field >= rows_.columnCount())
        return false;
    return rows_.columns()[size_t(field)].floating();
}

QVariant CardListQuery::value(int row, int field) const {
    // An unknown name reaches here as -1 and gives an invalid QVariant. So does a field past the
    // derived ones, which derived() does not match.
    if (row < 0 || row >= rows_.size() || field < 0)
        return {};
    if (field >= rows_.columnCount())
        return derived(row, static_cast<Derived>(field - rows_.columnCount()));
    return rows_.at(row).value(field);
}

// This is a linear scan that returns the first match.
int CardListQuery::findRegNum(int regNum) const {
    if (regNumField_ < 0)
        return -1;
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_.at(r).integer(regNumField_) == regNum)
            return r;
    return -1;
}

QVariant CardListQuery::derived(int row, Derived which) const {
    const fb::Record rec = rows_.at(row);
    auto key = [&](int field) -> std::optional<int> {
        if (field < 0 || rec.isNull(field))
            return std::nullopt;
        return static_cast<int>(rec.integer(field));
    };
    // member and has are pointers to NomNames members, so one lambda serves every name. width
    // truncates with left(): grupa11 keeps a single character of GROUP1, and GrupaNum keeps up to
    // 4 characters of GRUPA.
    auto lookup = [&](int field, auto member, auto has, int width) -> QVariant {
        const auto k = key(field);
        if (!k)
            return {};
        auto it = nom_.constFind(*k);
        if (it == nom_.constEnd() || !((*it).*has))
            return {};
        return ((*it).*member).left(width);
    };
    switch (which) {
    case Grup1: return lookup(group1Field_, &NomNames::group1, &NomNames::hasGroup1, 50);
    case Grup2: return lookup(group2Field_, &NomNames::group2, &NomNames::hasGroup2, 50);
    // grupa1 and grupa11 use the card's GRUPA value as the NOM key but show that row's GROUP1
    // name.
    case grupa1: return lookup(grupaField_, &NomNames::group1, &NomNames::hasGroup1, 50);
    case grupa11: return lookup(grupaField_, &NomNames::group1, &NomNames::hasGroup1, 1);
    case GrupaNum: return lookup(grupaField_, &NomNames::grupa, &NomNames::hasGrupa, 4);
    case Stat: return lookup(statusField_, &NomNames::status, &NomNames::hasStatus, 50);
    case group_2: return lookup(group2Field_, &NomNames::group2, &NomNames::hasGroup2, 20);
    case N: {
        if (!countsLoaded_)
            loadMemberCounts();
        const auto k = key(cardIdField_);
        // A card with no persons, or with a null CARD_ID, counts 0.
        return k ? memberCounts_.value(*k, 0) : 0;
    }
    case DerivedCount: break;
    }
    return {};
}

} // namespace pelvor
