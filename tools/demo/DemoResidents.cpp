/*
 * Writes a tab-separated residents file that presents demo families as an outside population
 * register might know them. The constructor opens the file and writes two comment lines and a
 * column header; add turns each family member into at most one line; finish commits the file,
 * while flush only pushes buffered data out. Draws come from a Random seeded by the writer's seed
 * and the family's registration number, so a family's lines do not depend on the families added
 * before it. written_ spans all add calls, so each personal number appears at most once. Some
 * members are left out, and some values differ from the card.
 */
#include "DemoResidents.h"

#include "ident/PersonalNumber.h"
#include "platform/personinfo/PersonInfoPlugin.h"

#include <QStringList>

#include <array>
#include <stdexcept>

namespace pelvor {
namespace {

// Column of a register key in a residents line (the personal number is 0).
constexpr size_t col(std::string_view key) {
    // Adds one because column 0 holds the personal number. An unknown key throws std::logic_error
    // at run time, including the CAddr/PAddr names built with std::string below.
    for (size_t i = 0; i < kPersonInfoKeys.size(); ++i)
        if (kPersonInfoKeys[i] == key)
            return i + 1;
    throw std::logic_error("unknown register key");
}
constexpr size_t kColumns = kPersonInfoKeys.size() + 1;

// A small generator whose sequence does not depend on the standard library.
class Random {
public:
    // Mixing in the stream gives families with the same seed separate sequences.
    Random(unsigned seed, int stream) : state_((quint64(seed) << 32) ^ quint64(unsigned(stream)) ^ 0x9E3779B97F4A7C15ull) {}
    // The result depends only on the state and fixed arithmetic, so the sequence is the same with
    // any standard library.
    quint64 next() {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be positive. The remainder maps the 64-bit value onto 0..n-1.
    int below(int n) { return static_cast<int>(next() % quint64(n)); }
    // True when the draw falls in 0..p-1, so percent(60) holds 60 times in 100.
    bool percent(int p) { return below(100) < p; }
    template <size_t N> QString pick(const std::array<const char*, N>& list) {
        return QString::fromUtf8(list[size_t(below(int(N)))]);
    }

private:
    quint64 state_;
};

const std::array<const char*, 8> kFatherNames = {"ГЕОРГИЕВ", "ДИМИТРОВ", "НИКОЛОВ", "СТОЯНОВ",
                                                 "ПЕТКОВ",   "ИЛИЕВ",    "ХРИСТОВ", "ТОДОРОВ"};
const std::array<const char*, 8> kBirthPlaces = {"гр. София",  "гр. Пловдив",  "гр. Варна",  "гр. Бургас",
                                                 "гр. Русе",   "гр. Плевен",   "гр. Сливен", "с. Брестовица"};
const std::array<const char*, 6> kStreets = {"ул. Иван Вазов", "бул. България", "ул. Шипка",
                                             "ул. Раковски",   "ж.к. Тракия",   "ул. Гурко"};
const std::array<const char*, 4> kSecondCitizenship = {"ГЪРЦИЯ", "ТУРЦИЯ", "РУСИЯ", "РУМЪНИЯ"};

QString dateValue(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(); }

// "гр. Пловдив" → "Пловдив"
QString placeName(const QString& place) {
    const qsizetype dot = place.indexOf(QLatin1String(". "));
    // "гр. Пловдив" has its dot at index 2, giving "Пловдив". The limit of 4 leaves names with a
    // dot further in untouched.
    return dot >= 0 && dot <= 4 ? place.mid(dot + 2) : place;
}

// "ИВАН" becomes "Иван". An empty word stays empty.
QString titleCase(const QString& word) { return word.left(1).toUpper() + word.mid(1).toLower(); }

// Keeps the female ending: for "ПЕТРОВА" it draws names with "А" appended until one differs. Any
// of the eight names other than the current one ends the loop.
QString anotherFatherName(Random& rnd, const QString& current) {
    const bool female = current.endsWith(QStringLiteral("А"));
    for (;;) {
        QString name = rnd.pick(kFatherNames);
        if (female)
            name += QStringLiteral("А");
        if (name != current)
            return name;
    }
}

QString clean(QString value) {
    // A tab or line break inside a value would split a column or a line, so each becomes a space.
    value.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return value;
}

} // namespace

// Throws if the file cannot be opened. The header is "EGN" followed by one column per register
// key, matching kColumns.
DemoResidentsWriter::DemoResidentsWriter(const QString& path, unsigned seed) : file_(path), seed_(seed) {
    if (!file_.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot create the residents file " + path.toStdString() + ": " +
                                 file_.errorString().toStdString());
    file_.write("# Residents of the substitute population register: UTF-8, one resident a line,\n"
                "# values separated by TAB, dates as YYYYMMDD.\n");
    QStringList header{QStringLiteral("EGN")};
    for (std::string_view key : kPersonInfoKeys)
        header << QString::fromLatin1(key.data(), qsizetype(key.size()));
    writeLine(header);
}

void DemoResidentsWriter::writeLine(const QStringList& values) {
    file_.write(values.join(QLatin1Char('\t')).toUtf8());
    file_.write("\n");
}

void DemoResidentsWriter::add(const demo::DemoFamily& family) {
    Random rnd(seed_, family.regNum);
    const QString place = family.city;
    const QString district = placeName(family.city);
    // An invalid address date falls back to the registration date. Without a registration date,
    // 2020-01-01 is the reference.
    const QDate familyDate = family.addressDate.isValid() ? family.addressDate : family.regDate;
    const QDate reference = family.regDate.isValid() ? family.regDate : QDate(2020, 1, 1);

    for (const demo::DemoPerson& person : family.members) {
        // Roll every choice first, so that a skipped member does not shift the others.
        const int missing = rnd.below(100), nameForm = rnd.below(100), addressForm = rnd.below(100),
                  currentForm = rnd.below(100), dateForm = rnd.below(100), idForm = rnd.below(100),
                  extra = rnd.below(100);
        // Only real personal numbers: no expected child, no wrong check digit, no impossible date.
        const TDateTime born = PersonalNumberDate(person.egn, 0);
        // Recorded before the `missing` check, so a member left out once stays out when the same
        // number comes again.
        if (born == 0 || written_.contains(person.egn))
            continue;
        written_.insert(person.egn);
        // Draws 0..5 leave out 6% of members.
        if (missing < 6) // the register does not know every member
            continue;

        std::array<QString, kColumns> v;
        v[0] = person.egn;

        // Names: the card's words; a fourth word and beyond stay in the card only.
        QStringList words = person.name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "ИВАН ПЕТРОВ" gets an empty middle name, and a single "ИВАН" becomes "ИВАН", "", "".
        while (words.size() < 3)
            words.insert(words.size() == 2 ? 1 : words.size(), QString());
        QString first = words[0], middle = words[1], last = words[2];
        // Draws 0..7 give mixed case, 8..13 another father name, and 14..19 cut a hyphenated
        // family name. A double name joined with a space is a fourth word and is dropped.
        if (nameForm < 8) { // the register writes names in mixed case
            first = titleCase(first), middle = titleCase(middle), last = titleCase(last);
        } else if (nameForm < 14) {
            middle = anotherFatherName(rnd, middle);
        } else if (nameForm < 20 && last.contains(QLatin1Char('-'))) { // only the first family name
            last = last.section(QLatin1Char('-'), 0, 0);
        }
        v[col("FirstName")] = first;
        v[col("MiddleName")] = middle;
        v[col("LastName")] = last;

        const QDate birth = fromTDateTime(born).date();
        // A member born after the family's address date is registered there from birth.
        const QDate registered = qMax(familyDate, birth);
        // Draws 0..7 (8%) give no permanent address and so no current address either.
        if (addressForm >= 8) { // most have their permanent address at the family's
            v[col("PAddrDistrict")] = district;
            v[col("PAddrMunicipality")] = district;
            v[col("PAddrPopulatedPlace")] = place;
            v[col("PAddrStreet")] = family.street;
            v[col("PAddrNumber")] = family.streetNumber;
            v[col("PAddrEntrance")] = family.entrance;
            v[col("PAddrFloor")] = family.floor;
            v[col("PAddrAppartment")] = family.apartment;
            // Draws 0..4 leave the permanent address undated.
            if (dateForm >= 5)
                v[col("PAddrDate")] = dateValue(registered);
            // 75% live at the permanent address, 15% elsewhere in the same place, and 10% have no
            // current address.
            if (currentForm < 75) { // lives there
                for (const char* part : {"District", "Municipality", "PopulatedPlace", "Street", "Number",
                                         "Entrance", "Floor", "Appartment", "Date"})
                    v[col(std::string("CAddr") + part)] = v[col(std::string("PAddr") + part)];
            } else if (currentForm < 90) { // lives elsewhere in the same place
                v[col("CAddrDistrict")] = district;
                v[col("CAddrMunicipality")] = district;
                v[col("CAddrPopulatedPlace")] = place;
                v[col("CAddrStreet")] = rnd.pick(kStreets);
                v[col("CAddrNumber")] = QString::number(1 + rnd.below(120));
                if (rnd.percent(60)) {
                    v[col("CAddrEntrance")] = QString(QChar(u'А' + rnd.below(4)));
                    v[col("CAddrFloor")] = QString::number(1 + rnd.below(8));
                    v[col("CAddrAppartment")] = QString::number(1 + rnd.below(40));
                }
                // If registered falls after the reference, the span clamps to 0 and the date is
                // registered itself.
                const qint64 span = qMax<qint64>(0, registered.daysTo(reference));
                v[col("CAddrDate")] = dateValue(registered.addDays(rnd.below(int(span) + 1)));
            }
        }

        v[col("Sitizenship")] = QStringLiteral("БЪЛГАРИЯ");
        // extra also picks the birthplace. Every member with a second citizenship (extra 0..2) has
        // extra % 10 below 6 and is born in the family's place.
        if (extra < 3)
            v[col("Sitizenship2")] = rnd.pick(kSecondCitizenship);
        v[col("BAddrPopulatedPlace")] = extra % 10 < 6 ? place : rnd.pick(kBirthPlaces);

        // An identity card from the age of 14, issued within ten years before the application.
        const QDate from = qMax(birth.addYears(14), reference.addYears(-10));
        if (idForm >= 10 && from <= reference) {
            const QDate issued = from.addDays(rnd.below(int(from.daysTo(reference)) + 1));
            // Always nine digits, 100000000 to 999999999.
            v[col("IdDocNumber")] = QString::number(100000000 + rnd.below(900000000));
            v[col("IdDocDate")] = dateValue(issued);
            v[col("IdDocRPU")] = QStringLiteral("МВР");
            // A card drawn from 10..29 (2 in 9 cards) lacks this field.
            if (idForm >= 30)
                v[col("IdDocRDVR")] = district;
            v[col("IdDocPopulatedPlace")] = place;
        }

        QStringList line;
        for (const QString& value : v)
            line << clean(value);
        writeLine(line);
        ++residents_;
    }
}

// Only pushes buffered data out and reports a failure. The file is finished by finish.
void DemoResidentsWriter::flush() {
    if (!file_.flush())
        throw std::runtime_error("cannot write the residents file " + file_.fileName().toStdString() + ": " +
                                 file_.errorString().toStdString());
}

void DemoResidentsWriter::finish() {
    // Commits the file and throws with the file's name if that fails.
    if (!file_.commit())
        throw std::runtime_error("cannot write the residents file " + file_.fileName().toStdString() + ": " +
                                 file_.errorString().toStdString());
}

// Writes a whole list of families in one call and commits, for callers that hold all families at
// once.
void writeDemoResidents(const QString& path, const std::vector<demo::DemoFamily>& families, unsigned seed) {
    DemoResidentsWriter writer(path, seed);
    for (const auto& family : families)
        writer.add(family);
    writer.finish();
}

} // namespace pelvor
