/*
 * Computes a card's priority points from its members and three card fields, and writes the seven
 * result columns back to RGS_CARD. Rows of the card-member join are folded into a CardData: start
 * takes the card's fields and add appends one member per row. computePoints derives everything as
 * of one moment and may throw PointsError; store then binds the result. PointsCalculator handles
 * one card by CARD_ID, and PointsPass handles the whole register in one ordered read.
 */
#include "Points.h"

#include "MemberType.h"

#include "ident/Dates.h"
#include "ident/PersonalNumber.h"
#include "ident/YesNo.h"
#include "platform/Clock.h"

#include <QDate>

#include <cmath>
#include <vector>

namespace pelvor {
namespace {

// A card's fields and its members, one row per member; a card without
// members gives one row with the member's columns null.
const QString kReadCards =
    QStringLiteral("select C.CARD_ID, C.REG_NUM, C.ALONE_PARENT, C.GRUPA_DATE, C.YEARS_NO_DECLR, P.PERSON_TYPE, "
                   "P.EGN, P.INV_PROC, P.INV_DATE, P.NAME from RGS_CARD C "
                   "left join RGS_PERSON P on P.CARD_ID = C.CARD_ID ");
// Indexes into kReadCards' select list, in order; CardData reads rows by them.
enum ReadColumn { CardId, RegNum, AloneParent, GrupaDate, YearsNoDeclr, PersonTypeCol, Egn, InvProc, InvDate, Name };

const QString kUpdatePoints =
    QStringLiteral("update RGS_CARD set KIDS = ?, POINTS = ?, POINTS_DESCR = ?, KIDS_AGE = ?, ONLY_PARENT = ?, "
                   "N_INVALIDS = ?, YOUNG_FAMILY = ? where CARD_ID = ?");

struct Member {
    int type = 0;
    QString egn;
    std::optional<int> invProc;
    QString invDate;
    QString name;
};

// A card's data the points are made of, gathered from its rows.
struct CardData {
    int cardId = 0;
    int regNum = 0;
    std::optional<int> aloneParent;
    QDateTime grupaDate;
    int yearsNoDeclr = 0;
    std::vector<Member> members;

    // The card's own fields, from any of its rows.
    void start(const fb::Record& row) {
        cardId = int(row.integer(CardId));
        regNum = int(row.integer(RegNum));
        aloneParent.reset();
        if (!row.isNull(AloneParent))
            aloneParent = int(row.integer(AloneParent));
        grupaDate = row.dateTime(GrupaDate);
        yearsNoDeclr = int(row.integer(YearsNoDeclr));
        // Members are cleared so that PointsPass can reuse one CardData card after card.
        members.clear();
    }

    void add(const fb::Record& row) {
        if (row.isNull(PersonTypeCol))
            return; // the card has no members
        Member m;
        m.type = int(row.integer(PersonTypeCol));
        m.egn = row.text(Egn);
        if (!row.isNull(InvProc))
            m.invProc = int(row.integer(InvProc));
        m.invDate = row.text(InvDate);
        m.name = row.text(Name);
        members.push_back(std::move(m));
    }
};

// The current date and time is earlier than the day the person turns `years`.
bool under(TDateTime now, const QString& egn, int years) { return now < PersonalNumberDate(egn, years); }

int childAgeYears(TDateTime now, const QString& egn) {
    // Counts down from 17 until the current moment is later than that birthday's start. On the
    // fifth birthday at 10:00 it stops at 5; at exactly 00:00 it stops at 4.
    int n = 17;
    while (now <= PersonalNumberDate(egn, n))
        --n;
    return n;
}

// To the nearest whole number, a half going to the even neighbour.
double roundHalfEven(double x) {
    // For example, 2.5 gives 2, 3.5 gives 4 and 2.4 gives 2.
    const double low = std::floor(x);
    const double fraction = x - low;
    if (fraction < 0.5)
        return low;
    if (fraction > 0.5)
        return low + 1;
    return std::fmod(low, 2.0) == 0 ? low : low + 1;
}

// A disability of 90 % or more that is still valid. Raises when the
// validity of such a disability is not a date.
bool countsAsInvalid(TDateTime now, const Member& m) {
    // A member without a percentage, with a blank validity or below 90 % never counts, whatever
    // the member's type.
    if (!m.invProc || m.invDate.isEmpty() || *m.invProc < 90)
        return false;
    const std::optional<TDateTime> until = ReadDateTimeText(m.invDate.trimmed());
    if (!until)
        throw PointsError(QStringLiteral("Датата на валидност на инвалидността на %1 (ЕГН %2) не е дата: \"%3\". "
                                         "Поправете я в картона.")
                              .arg(m.name, m.egn, m.invDate));
    // The floor takes the validity day's midnight, so the disability stops counting once that day
    // has begun.
    return now <= std::floor(*until); // 30.12.1899 is a date long past
}

CardPoints computePoints(TDateTime now, const CardData& card) {
    int children = 0, ageSum = 0, adults = 0, youngAdults = 0, invalids = 0;
    for (const Member& m : card.members) {
        // An expected child counts without adding an age, so in kidsAge it weighs as age 0.
        if (m.type == Child && under(now, m.egn, 18)) {
            ++children;
            ageSum += childAgeYears(now, m.egn);
        }
        if (m.type == ExpectedChild)
            ++children;
        if (countsAsInvalid(now, m))
            ++invalids;
        // Only holder, husband and wife are adults, and a young adult also needs a personal
        // number. Other members affect only the disability count.
        if (m.type == Holder || m.type == Husband || m.type == Wife) {
            ++adults;
            if (!m.egn.isEmpty() && under(now, m.egn, 35))
                ++youngAdults;
        }
    }

    CardPoints r;
    // A NULL ALONE_PARENT never gives onlyParent, and neither do two adults.
    r.onlyParent = adults == 1 && children >= 1 && card.aloneParent && YesNoIsYes(*card.aloneParent);
    r.youngFamily = youngAdults >= 1 && children >= 1;
    r.description = QStringLiteral("чл8/2/т.");
    auto item = [&r](int points, const QString& text) {
        r.points += points;
        r.description += text;
    };
    // At most one child item applies, the lone-parent one first. Items are appended without
    // separators: one child, a qualifying disability and 3 years give the prefix followed by "5",
    // "4" and "6-3", for 11 points.
    if (r.onlyParent)
        item(7, QStringLiteral("1"));
    else if (children >= 3)
        item(7, QStringLiteral("2"));
    else if (children == 2)
        item(5, QStringLiteral("3"));
    else if (children == 1)
        item(3, QStringLiteral("5"));
    if (invalids >= 1)
        item(5, QStringLiteral("4"));

    if (!card.grupaDate.isValid())
        throw PointsError(QStringLiteral("Картонът няма дата на група: не може да се изчисли времето на чакане."));
    // The waiting time is the difference of the two moments, rounded to whole days, half to even,
    // before WholeYearsFromDays turns it into years.
    const int days = static_cast<int>(roundHalfEven(now - toTDateTime(card.grupaDate)));
    int years = WholeYearsFromDays(days);
    // In 64 bits: YEARS_NO_DECLR may hold any value of its 32-bit column.
    const qint64 remaining = qint64(years) - card.yearsNoDeclr;
    // A deduction applies only when at least one year is left: 5 years with YEARS_NO_DECLR 2 gives
    // 3, while 0, 5, 7 or a negative value keeps 5.
    if (remaining > 0 && remaining < years)
        years = int(remaining);
    if (years > 0)
        item(years, QStringLiteral("6-") + QString::number(years));

    r.kids = children;
    // For example, ages 4 and 10 plus an expected child give 14 / 3, about 4.67.
    r.kidsAge = children >= 1 ? double(ageSum) / children : 0.0;
    r.invalids = invalids;
    return r;
}

fb::Value flag(bool yes) { return fb::val(yes ? -1 : 0); }

void store(fb::Statement& update, int cardId, const CardPoints& r) {
    // The bind order follows kUpdatePoints' placeholders, with CARD_ID last.
    update.execute({fb::val(r.kids), fb::val(r.points), fb::val(r.description), fb::val(r.kidsAge), flag(r.onlyParent),
                    fb::val(r.invalids), flag(r.youngFamily), fb::val(cardId)});
}

} // namespace

int ChildAgeYears(const QString& egn) { return childAgeYears(toTDateTime(Clock::now()), egn); }

PointsCalculator::PointsCalculator(fb::Transaction& transaction)
    : read_(transaction, kReadCards + QStringLiteral("where C.CARD_ID = ?")), update_(transaction, kUpdatePoints) {}

std::optional<CardPoints> PointsCalculator::compute(int cardId) {
    CardData card;
    bool found = false;
    fb::ResultSet rows = read_.open({fb::val(cardId)});
    // The card's fields come from its first row, and every row, that one included, adds its
    // member.
    while (rows.next()) {
        if (!found) {
            found = true;
            card.start(rows);
        }
        card.add(rows);
    }
    if (!found)
        return std::nullopt;

    const CardPoints r = computePoints(toTDateTime(Clock::now()), card);
    store(update_, cardId, r);
    return r;
}

int ComputeCardPoints(fb::Transaction& transaction, int cardId) {
    // A fresh calculator per call prepares both statements again each time.
    PointsCalculator calculator(transaction);
    const auto r = calculator.compute(cardId);
    return r ? r->points : 0;
}

PointsPass::PointsPass(fb::Transaction& transaction)
    : transaction_(transaction),
      cards_(fb::scalar(transaction, QStringLiteral("select count(*) from RGS_CARD")).toInt()) {}

int PointsPass::run(const PointsProgress& progress) {
    // Members in PERSON_ID order: of two undecipherable disabilities on one
    // card, every run names the same.
    fb::Statement read(transaction_, kReadCards + QStringLiteral("order by C.CARD_ID desc, P.PERSON_ID"));
    fb::Statement update(transaction_, kUpdatePoints);
    // One moment for the whole register.
    const TDateTime now = toTDateTime(Clock::now());
    CardData card;
    int done = 0;
    // A card is written only once the cursor has passed all its rows.
    auto finish = [&] {
        ++done;
        // Progress is reported before the card is computed, so a failing card has already been
        // shown.
        if (progress)
            progress(done, cards_);
        try {
            store(update, card.cardId, computePoints(now, card));
        } catch (const fb::Error& e) {
            throw PointsError(QStringLiteral("Точките на картон с регистрационен номер %1 не могат да се изчислят: %2")
                                  .arg(card.regNum)
                                  .arg(e.message()),
                              e.codes());
        }
    };
    fb::ResultSet rows = read.open();
    bool any = false;
    while (rows.next()) {
        // any guards the first row, because card.cardId starts at 0. The ORDER BY keeps each
        // card's rows together, so a new CARD_ID ends the previous card.
        if (!any || rows.integer(CardId) != card.cardId) {
            if (any)
                finish();
            any = true;
            card.start(rows);
        }
        card.add(rows);
    }
    // The last card has no following row to end it; an empty register stores nothing and returns
    // 0.
    if (any)
        finish();
    return done;
}

int recomputeAllPoints(fb::Transaction& transaction, const PointsProgress& progress) {
    return PointsPass(transaction).run(progress);
}

} // namespace pelvor
