// The register check's texts, from a residents file through the client, and
// what the check window's boxes put into the card window's texts.
#include "register/LbdCheck.h"

#include "RegisterFiles.h"

#include <gtest/gtest.h>

using namespace pelvor;
using namespace pelvor::test;

namespace {

using Fields = QHash<QString, QString>;

// Compares the seven LbdTexts fields one at a time, so a failing case reports which field differs
// instead of the whole struct.
void expectTexts(const LbdTexts& got, const LbdTexts& want) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.egn, want.egn);
    EXPECT_EQ(got.address1, want.address1);
    EXPECT_EQ(got.addrReg1, want.addrReg1);
    EXPECT_EQ(got.address2, want.address2);
    EXPECT_EQ(got.addrReg2, want.addrReg2);
    EXPECT_EQ(got.idInfo, want.idInfo);
}

} // namespace

// Each case becomes one line of a single residents file, which RegisterConfig installs as the
// register; LbdTextsOf must then compose the expected texts. In the first case the permanent
// address is the populated place, street and number, followed by "вх.А ет.3 ап.7" for entrance,
// floor and apartment. Its date 20050315 becomes "15.03.2005". The identity text is "№<number> от
// <date>,издаден от <RPU> РДВР-<RDVR> <place>".
TEST(LbdTexts, ComposedFromTheRegistersFields) {
    const Fields names{{"FirstName", "Георги"}, {"MiddleName", "Иванов"}, {"LastName", "Петров"}};
    // Adds the shared three names to a case's own fields. QHash::insert of a whole hash replaces
    // keys the two share, so the names always win. The "no middle name" case skips with() so that
    // it can leave MiddleName out.
    const auto with = [&](Fields more) {
        more.insert(names);
        return more;
    };
    // Expected results, case by case. A seven-digit PAddrDate gives an empty addrReg1. Missing
    // CAddr fields give an empty address2. Without RPU and RDVR the ",издаден от" part is dropped.
    // An invalid IdDocDate or a missing IdDocNumber empties idInfo entirely. RDVR without RPU
    // leaves two spaces after "от". A missing middle name leaves two spaces in the name. Each egn
    // must differ, because a residents file that repeats a number fails to load.
    const struct {
        const char* what;
        QString egn;
        Fields fields;
        LbdTexts want;
    } cases[] = {
        {"every part",
         "7501020018",
         with({{"PAddrPopulatedPlace", "Горна Липа"},
               {"PAddrStreet", "ул. Липа"},
               {"PAddrNumber", "12"},
               {"PAddrEntrance", "А"},
               {"PAddrFloor", "3"},
               {"PAddrAppartment", "7"},
               {"PAddrDate", "20050315"},
               {"CAddrPopulatedPlace", "гр. София"},
               {"CAddrStreet", "бул. Витоша"},
               {"CAddrNumber", "7"},
               {"CAddrEntrance", "Б"},
               {"CAddrFloor", "2"},
               {"CAddrAppartment", "15"},
               {"CAddrDate", "20100601"},
               {"IdDocNumber", "645123456"},
               {"IdDocDate", "20150301"},
               {"IdDocRPU", "02 РПУ"},
               {"IdDocRDVR", "Пловдив"},
               {"IdDocPopulatedPlace", "гр. Пловдив"}}),
         {"Георги Иванов Петров", "7501020018", "Горна Липа ул. Липа 12 вх.А ет.3 ап.7", "15.03.2005",
          "гр. София бул. Витоша 7 вх.Б ет.2 ап.15", "01.06.2010",
          "№645123456 от 01.03.2015,издаден от 02 РПУ РДВР-Пловдив гр. Пловдив"}},
        {"no entrance, floor or apartment; no dates; no current address; card without police offices",
         "7501020026",
         with({{"PAddrPopulatedPlace", "гр. Варна"},
               {"PAddrStreet", "ул. Шипка"},
               {"PAddrNumber", "3"},
               {"PAddrDate", "2005031"},
               {"IdDocNumber", "645"},
               {"IdDocDate", "20120202"},
               {"IdDocPopulatedPlace", "гр. Варна"}}),
         {"Георги Иванов Петров", "7501020026", "гр. Варна ул. Шипка 3", "", "", "", "№645 от 02.02.2012 гр. Варна"}},
        {"identity card without a date of issue",
         "7501020034",
         with({{"IdDocNumber", "645123456"}, {"IdDocDate", "20151345"}, {"IdDocRPU", "02 РПУ"}}),
         {"Георги Иванов Петров", "7501020034", "", "", "", "", ""}},
        {"identity card without a number",
         "7501020042",
         with({{"IdDocDate", "20150301"}, {"IdDocRPU", "02 РПУ"}}),
         {"Георги Иванов Петров", "7501020042", "", "", "", "", ""}},
        {"regional directorate only",
         "7501020050",
         with({{"IdDocNumber", "645"},
               {"IdDocDate", "20150301"},
               {"IdDocRDVR", "Пловдив"},
               {"IdDocPopulatedPlace", "гр. Пловдив"}}),
         {"Георги Иванов Петров", "7501020050", "", "", "", "",
          "№645 от 01.03.2015,издаден от  РДВР-Пловдив гр. Пловдив"}},
        {"no middle name",
         "7501020069",
         {{"FirstName", "Ана"}, {"LastName", "Ли"}},
         {"Ана  Ли", "7501020069", "", "", "", "", ""}},
    };
    // Every case goes into one file, so a single client serves the whole loop below.
    QStringList lines;
    for (const auto& c : cases)
        lines << residentLine(c.egn, c.fields);
    // substitute turns the residents file path into the configuration section text. The config
    // lives until the end of the test, so the client built next sees it.
    RegisterConfig config(QStringLiteral("lbdtexts"),
                          RegisterConfig::substitute(writeResidents("lbdtexts.txt", lines)));
    TPersonInfo person;
    // Stops here with the connection error printed if the file did not load; otherwise every
    // Lookup below would throw PersonInfoError.
    ASSERT_TRUE(person.Connected()) << qPrintable(person.ConnectionError());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // ASSERT so that an unfound number stops the test. Composing would otherwise use the
        // previous case's values, which a failed lookup leaves in place.
        ASSERT_TRUE(person.Lookup(c.egn));
        expectTexts(LbdTextsOf(person, c.egn), c.want);
    }
}

// Checks which ticked box copies which found text into which card field. The name box replaces
// memberName. The permanent address box appends "Постоянен адрес: ..." to notes after "; ", adding
// ", адр.рег от дата <date>" only when its date box is ticked and the date is known; the date box
// alone changes nothing. The current address box replaces address, and its date box replaces
// addressDate only when the date is non-empty. The identity box appends "Лична карта ..." to
// memberNotes after "; ".
TEST(LbdChoice, TickedFieldsGoIntoTheCard) {
    const LbdTexts found{"Георги Иванов Петров",    "7501020018", "Горна Липа ул. Липа 12",        "15.03.2005",
                         "гр. София бул. Витоша 7", "01.06.2010", "№645 от 01.03.2015 гр. Пловдив"};
    // bare keeps the addresses but has no dates and no identity text. This shows what an empty
    // found text does to each field.
    LbdTexts bare = found; // a person the register knows little of
    bare.addrReg1 = bare.addrReg2 = bare.idInfo = QString();
    const CardTexts card{"ГЕОРГИ ПЕТРОВ", "7501020018", "безработен", "ул. Шипка 3", "03.02.2001", "бележка"};
    // Copies the card and applies each edit left to right through a comma fold, so a case lists
    // only the fields it expects to change.
    const auto changed = [&](auto... edits) {
        CardTexts c = card;
        (edits(c), ...);
        return c;
    };
    // Returns an edit that writes the UTF-8 text into the card field named by the member pointer.
    // field and text are captured by value, so the edit stays usable after set returns.
    const auto set = [](QString CardTexts::*field, const char* text) {
        return [=](CardTexts& c) { c.*field = QString::fromUtf8(text); };
    };
    // CB1..CB7
    const auto boxes = [](bool n, bool a1, bool r1, bool a2, bool r2, bool id) {
        // The second box is always true. This matches CB2, which the check window shows ticked and
        // disabled.
        return LbdChoice{n, true, a1, r1, a2, r2, id};
    };
    // found is a reference that binds to either found or bare, both of which outlive the loop.
    // start lets a case begin from emptied notes, so it can show that no "; " is added in front of
    // an empty text.
    const struct {
        const char* what;
        LbdChoice choice;
        const LbdTexts& found;
        CardTexts start;
        CardTexts want;
    } cases[] = {
        {"name only", boxes(true, false, false, false, false, false), found, card,
         changed(set(&CardTexts::memberName, "Георги Иванов Петров"))},
        {"nothing ticked", boxes(false, false, false, false, false, false), found, card, card},
        {"permanent address date without the address", boxes(false, false, true, false, false, false), found, card,
         card},
        {"permanent address with its date", boxes(false, true, true, false, false, false), found, card,
         changed(
             set(&CardTexts::notes, "бележка; Постоянен адрес: Горна Липа ул. Липа 12, адр.рег от дата 15.03.2005"))},
        {"permanent address into empty notes, no date known", boxes(false, true, true, false, false, false), bare,
         changed(set(&CardTexts::notes, "")),
         changed(set(&CardTexts::notes, "Постоянен адрес: Горна Липа ул. Липа 12"))},
        {"current address and date", boxes(false, false, false, true, true, false), found, card,
         changed(set(&CardTexts::address, "гр. София бул. Витоша 7"), set(&CardTexts::addressDate, "01.06.2010"))},
        {"current address date unknown", boxes(false, false, false, true, true, false), bare, card,
         changed(set(&CardTexts::address, "гр. София бул. Витоша 7"))},
        {"identity card after the member's notes", boxes(false, false, false, false, false, true), found, card,
         changed(set(&CardTexts::memberNotes, "безработен; Лична карта №645 от 01.03.2015 гр. Пловдив"))},
        {"identity card unknown, member's notes end in the separator", boxes(false, false, false, false, false, true),
         bare, card, changed(set(&CardTexts::memberNotes, "безработен; "))},
        {"identity card into empty notes", boxes(false, false, false, false, false, true), found,
         changed(set(&CardTexts::memberNotes, "")),
         changed(set(&CardTexts::memberNotes, "Лична карта №645 от 01.03.2015 гр. Пловдив"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardTexts got = c.start;
        // ApplyLbdChoice edits got in place. memberEgn is compared as well, although no case
        // expects it to change, so any stray write to it shows.
        ApplyLbdChoice(c.found, c.choice, got);
        EXPECT_EQ(got.memberName, c.want.memberName);
        EXPECT_EQ(got.memberEgn, c.want.memberEgn);
        EXPECT_EQ(got.memberNotes, c.want.memberNotes);
        EXPECT_EQ(got.address, c.want.address);
        EXPECT_EQ(got.addressDate, c.want.addressDate);
        EXPECT_EQ(got.notes, c.want.notes);
    }
}
