/*
 * Checks the demo resident generator by writing a fixed set of made-up families to a file and
 * looking every member up through TPersonInfo once RegisterConfig has been built with that file.
 * The first test allows for deliberate noise in the generated register by counting outcomes and
 * asserting proportions rather than exact matches. The second writes the same families through
 * DemoResidentsWriter, calling add for each family and then finish, and checks that the bytes
 * depend only on the seed.
 */
#include "tools/demo/DemoResidents.h"

#include "ident/PersonalNumber.h"
#include "register/PersonInfo.h"
#include "register/tests/RegisterFiles.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace pelvor;
using namespace pelvor::test;

namespace {

QString number(const QDate& birth, int serial) { return MakePersonalNumber(birth, serial); }

demo::DemoPerson member(const QString& name, const QString& egn, int type) {
    demo::DemoPerson p;
    p.name = name;
    p.egn = egn;
    p.personType = type;
    return p;
}

// Families of a holder, a wife with a double family name, a child and an
// expected child; every tenth family also holds a member with a wrong check
// digit and the previous family's holder.
std::vector<demo::DemoFamily> families(int count) {
    std::vector<demo::DemoFamily> out;
    for (int i = 0; i < count; ++i) {
        demo::DemoFamily f;
        f.regNum = 100 + i;
        f.regDate = QDate(2004, 1, 1).addDays(i * 11);
        f.city = QStringLiteral("гр. Пловдив");
        f.street = QStringLiteral("ул. Липа");
        f.streetNumber = QString::number(1 + i % 90);
        // Only families whose index is not a multiple of three get an entrance, floor and
        // apartment, so i = 0, 3, 6 keep them empty and the address checks also compare empty
        // fields.
        if (i % 3) {
            f.entrance = QStringLiteral("А");
            f.floor = QString::number(1 + i % 8);
            f.apartment = QString::number(1 + i % 30);
        }
        f.addressDate = QDate(1998, 5, 1).addDays(i * 7);
        f.members.push_back(
            member(QStringLiteral("ИВАН%1 ПЕТРОВ ИВАНОВ").arg(QChar(u'А' + i % 26)), number(QDate(1970, 1, 1).addDays(i), i), 0));
        f.members.push_back(member(QStringLiteral("МАРИЯ ГЕОРГИЕВА ИВАНОВА-ДИМОВА"), number(QDate(1975, 1, 1).addDays(i), i), 2));
        f.members.push_back(
            member(QStringLiteral("ЕЛЕНА ИВАНОВА ИВАНОВА ДИМОВА"), number(QDate(2003, 1, 1).addDays(i), i), 3));
        // The expected child carries a placeholder number, which the lookup loop expects the
        // register never to know.
        f.members.push_back(member(QStringLiteral("0000000000"), QStringLiteral("0000000000"), 5));
        if (i % 10 == 9) {
            QString wrong = number(QDate(1950, 1, 1).addDays(i), i);
            // Adding one modulo ten always changes the last digit, with 9 wrapping to 0, so the
            // check digit no longer matches.
            wrong[9] = QChar(u'0' + (wrong[9].unicode() - u'0' + 1) % 10);
            f.members.push_back(member(QStringLiteral("ДРУГ ЧОВЕК ТУК"), wrong, 4));
            // out is never empty here because i is at least 9; the copied holder makes the same
            // number appear twice, which the seen set skips.
            f.members.push_back(out.back().members.front());
        }
        out.push_back(f);
    }
    return out;
}

} // namespace

TEST(DemoResidents, TheRegisterKnowsMostMembersWithTheirData) {
    const auto fams = families(400);
    const QString file = testDir() + QStringLiteral("/demo-residents.txt");
    writeDemoResidents(file, fams, 7);
    RegisterConfig config(QStringLiteral("demo"), RegisterConfig::substitute(file));
    TPersonInfo info;
    ASSERT_TRUE(info.Connected()) << qPrintable(info.ConnectionError());

    int real = 0, missing = 0, same = 0, letterCase = 0, middle = 0, shorter = 0, addressed = 0, withCard = 0;
    QSet<QString> seen;
    for (const auto& f : fams) {
        for (const auto& p : f.members) {
            const TDateTime born = PersonalNumberDate(p.egn, 0);
            if (born == 0) { // an expected child or a wrong number: never in the register
                EXPECT_FALSE(info.Lookup(p.egn)) << qPrintable(p.egn);
                continue;
            }
            // Repeated numbers are counted once so the copied holders do not inflate real or
            // missing.
            if (seen.contains(p.egn))
                continue;
            seen.insert(p.egn);
            ++real;
            if (!info.Lookup(p.egn)) {
                ++missing;
                continue;
            }
            const QString name = info.FirstName + QLatin1Char(' ') + info.MiddleName + QLatin1Char(' ') + info.LastName;
            // Only the start of the generated name, as long as the register's joined name, is
            // compared, so a register name that drops trailing text still counts as the same and
            // is tallied in shorter.
            const QString stored = p.name.left(name.size());
            if (stored == name) {
                ++same;
                shorter += p.name.size() > name.size();
            } else if (stored.compare(name, Qt::CaseInsensitive) == 0) {
                ++letterCase;
            } else {
                // Whatever is neither exact nor a case difference must be a changed middle name
                // with the first name kept.
                EXPECT_NE(info.MiddleName, p.name.section(QLatin1Char(' '), 1, 1)) << qPrintable(p.name);
                EXPECT_TRUE(p.name.startsWith(info.FirstName + QLatin1Char(' ')));
                ++middle;
            }
            if (!info.PAddrStreet.isEmpty()) {
                ++addressed;
                EXPECT_EQ(info.PAddrPopulatedPlace, f.city);
                EXPECT_EQ(info.PAddrNumber, f.streetNumber);
                EXPECT_EQ(info.PAddrEntrance, f.entrance);
                EXPECT_EQ(info.PAddrFloor, f.floor);
                EXPECT_EQ(info.PAddrAppartment, f.apartment);
                if (info.PAddrDate != 0) {
                    // The expected date is the later of the address date and the birth, so a child
                    // born in 2003 gets its birth date rather than the 1998-based address date.
                    EXPECT_EQ(info.PAddrDate, qMax(toTDateTime(f.addressDate), born)) << qPrintable(p.egn);
                }
            }
            if (!info.IdDocNumber.isEmpty()) {
                ++withCard;
                // An ID card's date must lie between the date PersonalNumberDate gives with 14 and
                // the family's registration date.
                EXPECT_GE(info.IdDocDate, PersonalNumberDate(p.egn, 14));
                EXPECT_LE(info.IdDocDate, toTDateTime(f.regDate));
            }
        }
    }
    // The register must miss some people, but fewer than a tenth of the distinct valid numbers.
    EXPECT_GT(missing, 0);
    EXPECT_LT(missing, real / 10);
    const int found = real - missing;
    EXPECT_GT(same, found * 7 / 10);
    EXPECT_GT(letterCase, 0);
    EXPECT_GT(middle, 0);
    EXPECT_GT(shorter, found / 4); // the double family names and the four-word names
    EXPECT_GT(addressed, found * 8 / 10);
    EXPECT_GT(withCard, found / 2);
}

TEST(DemoResidents, SameSeedSameFile) {
    const auto fams = families(30);
    // Each call writes to its own file and returns an empty array if the file cannot be read back,
    // which the first expectation rejects.
    const auto bytes = [&](unsigned seed, const QString& name) {
        const QString path = testDir() + QLatin1Char('/') + name;
        DemoResidentsWriter writer(path, seed);
        for (const auto& f : fams)
            writer.add(f);
        writer.finish();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray first = bytes(11, QStringLiteral("seed-a.txt"));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(bytes(11, QStringLiteral("seed-b.txt")), first);
    // A different seed must change the output, so the seed really drives the generator.
    EXPECT_NE(bytes(12, QStringLiteral("seed-c.txt")), first);
}
