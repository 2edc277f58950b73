/*
 * Generates demo families deterministically. One Rng, seeded once, drives every draw, and
 * generateFamilies builds each family in turn (card fields, holder, optional spouse, children, an
 * expected child, an older relative) and hands it to the sink before starting the next. Numbers
 * starts from the caller's taken set, and every generated member except the expected child claims
 * a number there, so numbers stay unique across the run. Since all draws form one sequence,
 * adding, removing or reordering any draw changes every later family for the same seed. Dates
 * count back from the clock's current date, so one seed gives other dates on another day.
 */
#include "DemoData.h"

#include "ident/PersonalNumber.h"
#include "platform/Clock.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <random>

namespace pelvor::demo {
namespace {

const std::array kMaleNames = {"ИВАН", "ГЕОРГИ", "ДИМИТЪР", "ПЕТЪР", "НИКОЛАЙ", "СТОЯН", "ХРИСТО", "ТОДОР",
                               "АТАНАС", "ВАСИЛ", "КРАСИМИР", "СТЕФАН", "ЙОРДАН", "ПЛАМЕН", "ЕМИЛ", "АНГЕЛ",
                               "БОРИСЛАВ", "ВЕСЕЛИН", "ЦВЕТАН", "МИХАИЛ", "АЛЕКСАНДЪР", "КАЛОЯН", "МАРТИН", "ВИКТОР"};
const std::array kFemaleNames = {"МАРИЯ", "ИВАНКА", "ЕЛЕНА", "ЙОРДАНКА", "ПЕНКА", "ДАНИЕЛА", "СНЕЖАНА", "РОСИЦА",
                                 "ГАЛИНА", "ВЕСЕЛИНА", "ТЕОДОРА", "НИКОЛИНА", "КРАСИМИРА", "ДЕСИСЛАВА", "ЦВЕТЕЛИНА",
                                 "РАДКА", "СВЕТЛАНА", "ЖИВКА", "ВИКТОРИЯ", "ГЕРГАНА", "АНТОАНЕТА", "МАГДАЛЕНА"};
// Family names in their male form; the female form adds "А".
const std::array kSurnames = {"ИВАНОВ", "ГЕОРГИЕВ", "ДИМИТРОВ", "ПЕТРОВ", "НИКОЛОВ", "ХРИСТОВ", "СТОЯНОВ",
                              "ТОДОРОВ", "АТАНАСОВ", "ВАСИЛЕВ", "ИЛИЕВ", "КОЛЕВ", "МАРИНОВ", "ПОПОВ", "ЙОРДАНОВ",
                              "АНГЕЛОВ", "СТЕФАНОВ", "КОСТАДИНОВ", "МИХАЙЛОВ", "ЦВЕТКОВ", "ДОНЧЕВ", "ПАВЛОВ",
                              "РУСЕВ", "ЖЕЛЯЗКОВ", "КИРОВ", "ГЕНЧЕВ", "ЯНКОВ", "ДРАГАНОВ"};
const std::array kStreets = {"ул. „Васил Левски“", "бул. „България“", "ул. „Христо Ботев“", "ул. „Раковски“",
                             "ж.к. „Изток“", "ул. „Шипка“", "бул. „Свобода“", "ул. „Цар Симеон“",
                             "ул. „Иван Вазов“", "ж.к. „Младост“", "ул. „Стефан Караджа“", "ул. „Освобождение“",
                             "бул. „Трети март“", "ул. „Любен Каравелов“", "ж.к. „Възраждане“"};
// Русе fills three of five slots, so a family lands there with chance 3/5.
const std::array kCities = {"гр. Русе", "гр. Русе", "гр. Русе", "с. Николово", "с. Сандрово"};

// Wraps one engine. The C++ standard leaves to the library how distributions turn engine output
// into values, so one seed may give other families with another standard library.
class Rng {
public:
    explicit Rng(unsigned seed) : engine_(seed) {}
    // Both bounds are inclusive, so lo must not exceed hi.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
    template <typename A>
    QString pick(const A& a) {
        // Draws a uniform index over the whole array, which must not be empty.
        return QString::fromUtf8(a[size_t(between(0, int(a.size()) - 1))]);
    }

private:
    std::mt19937 engine_;
};

// Hands out personal numbers that no one else holds.
class Numbers {
public:
    explicit Numbers(QSet<QString> taken) : taken_(std::move(taken)) {}

    // A number of someone born on `birth`: the drawn serial or the next free
    // one of that day and sex; a day earlier when the day has none left.
    QString make(Rng& rng, QDate birth, bool female) {
        // One drawn start serves the whole search. For a woman, drawn 499 tries serial 999
        // (499*2+1), then wraps to 1, 3 and so on. Men get even serials, women odd ones.
        const int drawn = rng.between(0, 499);
        // When all 500 serials of that day and sex are claimed, the date moves a day back and the
        // walk restarts from the same drawn offset.
        for (;; birth = birth.addDays(-1))
            for (int i = 0; i < 500; ++i) {
                const QString egn = MakePersonalNumber(birth, (drawn + i) % 500 * 2 + (female ? 1 : 0));
                if (claim(egn))
                    return egn;
            }
    }
    // False when someone holds the number already.
    bool claim(const QString& egn) {
        // Also used directly for the mistyped holder number, which must stay unique like any
        // other.
        if (taken_.contains(egn))
            return false;
        taken_.insert(egn);
        return true;
    }

private:
    QSet<QString> taken_;
};

QDate randomDate(Rng& rng, const QDate& from, const QDate& to) {
    // Both ends are inclusive. When `to` lies before `from`, the span clamps to zero and `from`
    // itself comes back.
    const qint64 span = std::max<qint64>(0, from.daysTo(to));
    return from.addDays(rng.between(0, int(span)));
}

QString femaleForm(const QString& surname) { return surname + QStringLiteral("А"); }

// "ИМЕ БАЩИНО ФАМИЛИЯ"; the middle name comes from the father's first name.
QString fullName(const QString& first, const QString& father, const QString& surname, bool female) {
    // Worked example: father "НИКОЛАЙ" loses "Й", then its soft "А", and becomes "НИКОЛЕВ"
    // ("НИКОЛЕВА" for a woman). "ИВАН" becomes "ИВАНОВ".
    QString middle = father;
    if (middle.endsWith(QStringLiteral("Й")))
        middle.chop(1);
    const bool soft = middle.endsWith(QStringLiteral("А")) || middle.endsWith(QStringLiteral("Я"));
    if (soft)
        middle.chop(1);
    middle += soft ? QStringLiteral("ЕВ") : QStringLiteral("ОВ");
    if (female)
        middle += QStringLiteral("А");
    return first + QLatin1Char(' ') + middle + QLatin1Char(' ') + (female ? femaleForm(surname) : surname);
}

void addDisability(Rng& rng, DemoPerson& p, const QDate& today) {
    p.socGroup = 3;
    static const int percents[] = {50, 71, 80, 90, 95, 100};
    p.invProc = percents[rng.between(0, 5)];
    // The decision lies 30 to 2500 days back, so a term of one to five years from it may already
    // be over.
    const QDate decided = today.addDays(-rng.between(30, 2500));
    QDate until;
    if (rng.chance(0.3))
        until = decided.addYears(3000); // lifelong decision
    else
        until = decided.addYears(rng.between(1, 5)); // some have expired
    p.invDate = until.toString(QStringLiteral("dd.MM.yyyy"));
    // A drawn number and the decision's year, e.g. "4821/2019".
    p.telkNum = QStringLiteral("%1/%2").arg(rng.between(100, 9999)).arg(decided.year());
}

} // namespace

void generateFamilies(int count, int firstRegNum, unsigned seed, const QSet<QString>& takenNumbers,
                      const std::function<void(const DemoFamily&)>& sink) {
    Rng rng(seed);
    Numbers numbers(takenNumbers);
    const QDate today = Clock::now().date();
    DemoFamily f;
    for (int i = 0; i < count; ++i) {
        // Resets f each time, so optional fields of one family (entrance, floor, apartment, last
        // declaration) never leak into the next. The sink sees this reused object and must copy
        // what it keeps.
        f = DemoFamily();
        f.regNum = firstRegNum + i;
        f.regDate = randomDate(rng, today.addYears(-15), today.addDays(-1));
        f.city = rng.pick(kCities);
        f.street = rng.pick(kStreets);
        f.streetNumber = QString::number(rng.between(1, 120));
        // Entrance, floor and apartment are set together or not at all, which is why the address
        // tests only the entrance.
        if (rng.chance(0.6)) {
            // Four consecutive letters starting at Cyrillic "А".
            f.entrance = QString(QChar(u'А' + rng.between(0, 3)));
            f.floor = QString::number(rng.between(1, 14));
            f.apartment = QString::number(rng.between(1, 90));
        }
        f.address = f.city + QStringLiteral(", ") + f.street + QStringLiteral(" № ") + f.streetNumber;
        if (!f.entrance.isEmpty())
            f.address += QStringLiteral(", вх. ") + f.entrance + QStringLiteral(", ет. ") + f.floor +
                         QStringLiteral(", ап. ") + f.apartment;
        // The address dates from 25 years to 1 year before registration.
        f.addressDate = randomDate(rng, f.regDate.addYears(-25), f.regDate.addYears(-1));
        // Repetition weights the draw: 1 fills 6 of 16 slots (37.5%), 0 fills 2, and every other
        // value fills 1.
        static const int statuses[] = {1, 1, 1, 1, 1, 1, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9};
        f.status = statuses[rng.between(0, 15)];
        // Group 1 fills 3 of 14 slots, 2 and 3 two each, and the rest one each.
        static const int groups[] = {0, 1, 1, 1, 2, 2, 3, 3, 4, 5, 6, 7, 8, 9};
        f.grupa = groups[rng.between(0, 13)];
        f.grupaDate = randomDate(rng, f.regDate, today);
        if (rng.chance(0.7)) {
            f.lastDeclDate = randomDate(rng, f.regDate, today);
            f.lastDeclId = QStringLiteral("Д-%1/%2").arg(rng.between(1, 4000)).arg(f.lastDeclDate.year());
        }
        f.yearsNoDecl = rng.chance(0.15) ? rng.between(1, 4) : 0;

        const bool holderFemale = rng.chance(0.55);
        // Holder and spouse were adults when the family registered.
        const QDate adultAtRegistration = f.regDate.addYears(-18);
        // The upper bound is the earlier of 19 years ago and 18 years before registration.
        // Registration is at most 15 years back, so that bound never falls below 33 years ago and
        // stays after the 75-year lower bound.
        const QDate holderBirth =
            randomDate(rng, today.addYears(-75), std::min(today.addYears(-19), adultAtRegistration));
        const QString surname = rng.pick(kSurnames);
        DemoPerson holder;
        holder.name = fullName(holderFemale ? rng.pick(kFemaleNames) : rng.pick(kMaleNames), rng.pick(kMaleNames),
                               surname, holderFemale);
        if (rng.chance(0.04)) // a double family name, as some clerks write it
            holder.name += QLatin1Char(rng.chance(0.5) ? '-' : ' ') +
                           (holderFemale ? femaleForm(rng.pick(kSurnames)) : rng.pick(kSurnames));
        holder.egn = numbers.make(rng, holderBirth, holderFemale);
        // Bumps the tenth character by one, with 9 wrapping to 0. If the changed number is already
        // claimed, the holder keeps the correct one.
        if (rng.chance(0.005)) { // registers carry the odd mistyped number
            QString mistyped = holder.egn;
            mistyped[9] = QChar(u'0' + (mistyped[9].unicode() - u'0' + 1) % 10);
            if (numbers.claim(mistyped))
                holder.egn = mistyped;
        }
        holder.socGroup = rng.between(0, 2);
        if (rng.chance(0.05))
            addDisability(rng, holder, today);
        f.members.push_back(holder);

        const bool married = rng.chance(0.55);
        if (married) {
            DemoPerson spouse;
            const bool spouseFemale = !holderFemale;
            // The offset runs from 2500 days earlier up to the days left until
            // adultAtRegistration, so the spouse is never born after it. holderBirth never lies
            // after that date, so the upper bound is never negative.
            const QDate birth = holderBirth.addDays(
                rng.between(-2500, int(std::min<qint64>(2500, holderBirth.daysTo(adultAtRegistration)))));
            spouse.name = fullName(spouseFemale ? rng.pick(kFemaleNames) : rng.pick(kMaleNames), rng.pick(kMaleNames),
                                   surname, spouseFemale);
            spouse.egn = numbers.make(rng, birth, spouseFemale);
            spouse.personType = spouseFemale ? 2 : 1;
            spouse.socGroup = rng.between(0, 2);
            if (rng.chance(0.04))
                addDisability(rng, spouse, today);
            f.members.push_back(spouse);
        }
        // Only unmarried holders can be alone parents, half of them.
        f.alonePar = (!married && rng.chance(0.5)) ? 2 : 1;
        const int children = rng.chance(0.25) ? 0 : rng.between(1, 4);
        // A male holder's first word gives the children's middle name. For a female holder a
        // father's name is drawn anew.
        const QString fatherFirst = holderFemale ? rng.pick(kMaleNames) : holder.name.section(QLatin1Char(' '), 0, 0);
        for (int c = 0; c < children; ++c) {
            const bool female = rng.chance(0.5);
            QDate from = holderBirth.addYears(18);
            // Children are born at least 18 years after the holder, within the last 24 years and
            // at least ten days ago. The holder is born at least 19 years back, so this range is
            // never empty.
            QDate birth = randomDate(rng, std::max(from, today.addYears(-24)), today.addDays(-10));
            DemoPerson child;
            child.name = fullName(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames), fatherFirst, surname, female);
            child.egn = numbers.make(rng, birth, female);
            child.personType = 3;
            child.socGroup = 5;
            if (rng.chance(0.03))
                addDisability(rng, child, today);
            f.members.push_back(child);
        }
        // The expected child skips Numbers, so its number repeats across families.
        if (rng.chance(0.03)) {
            DemoPerson expected;
            expected.name = QStringLiteral("ДЕТЕ НА ПЪТ");
            expected.egn = QStringLiteral("0000000000");
            expected.personType = 5;
            expected.socGroup = 5;
            f.members.push_back(expected);
        }
        if (rng.chance(0.1)) {
            const bool female = rng.chance(0.6);
            DemoPerson other;
            other.name = fullName(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames), rng.pick(kMaleNames),
                                  rng.pick(kSurnames), female);
            // An older relative aged 60 to 90, with a surname of their own.
            other.egn = numbers.make(rng, randomDate(rng, today.addYears(-90), today.addYears(-60)), female);
            other.personType = 4;
            other.socGroup = 2;
            if (rng.chance(0.3))
                addDisability(rng, other, today);
            f.members.push_back(other);
        }
        // Called once per family, in rising registration number.
        sink(f);
    }
}

} // namespace pelvor::demo
