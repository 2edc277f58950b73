// The card as the window reads it back from the register: what a save wrote,
// and what null columns read as.
#include "card/CardStore.h"

#include "data/DataModule.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

using namespace pelvor;

// Lets gtest print a QVariant through its text when an EXPECT_EQ in expectSameCard fails.
void PrintTo(const QVariant& v, std::ostream* os) { *os << '"' << v.toString().toStdString() << '"'; }

namespace {

// The fixed clock's day, also used as the dates of a card saved today.
const QDate kToday(2024, 6, 10);

// The fields of a card form by name, so that a difference names its field.
std::vector<std::pair<const char*, QVariant>> fieldsOf(const CardForm& c) {
    // The list pairs got and want by index in expectSameCard. Both sides come from this one
    // function, so the indexes always line up.
    return {{"regNum", c.regNum},
            {"regDate", c.regDate},
            {"docIdTxt", c.docIdTxt},
            {"group", c.group},
            {"groupDate", c.groupDate},
            {"status", c.status},
            {"gotHouse", c.gotHouse},
            {"checkDate", c.checkDate},
            {"checkName", c.checkName},
            {"aloneParent", c.aloneParent},
            {"hardLife", c.hardLife},
            {"dekId", c.dekId},
            {"dekDate", c.dekDate},
            {"yearsNoDeclr", c.yearsNoDeclr},
            {"address", c.address},
            {"addressDate", c.addressDate},
            {"lData", c.lData},
            {"lConditions", c.lConditions},
            {"lReason", c.lReason},
            {"income", c.income},
            {"kart", c.kart},
            {"assets", c.assets},
            {"deals", c.deals},
            {"prot", c.prot},
            {"protDate", c.protDate},
            {"notes", c.notes}};
}

// Comparing field by field names the field on a failure. The final operator== also covers any
// field the list leaves out.
void expectSameCard(const CardForm& read, const CardForm& expected) {
    const auto got = fieldsOf(read);
    const auto want = fieldsOf(expected);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i].second, want[i].second) << want[i].first;
    EXPECT_TRUE(read == expected) << "a field the list above leaves out differs";
}

// Every field holds a value the save writes as it is.
CardForm filledCard() {
    CardForm c;
    c.regNum = QStringLiteral("41");
    c.regDate = QDate(2024, 5, 6);
    c.docIdTxt = QStringLiteral("В-99");
    c.group = 3;
    c.groupDate = QDate(2024, 5, 1);
    c.status = 1;
    c.gotHouse = QStringLiteral("чака");
    c.checkDate = QDate(2024, 5, 2);
    c.checkName = QStringLiteral("инсп. Колев");
    c.aloneParent = true;
    c.hardLife = true;
    c.dekId = QStringLiteral("Д-1");
    c.dekDate = QDate(2024, 5, 3);
    c.yearsNoDeclr = QStringLiteral("3");
    c.address = QStringLiteral("гр. Варна, ул. Морска 5");
    c.addressDate = QDate(2010, 1, 1);
    c.lData = 4;
    c.lConditions = QStringLiteral("влажно");
    c.lReason = 2;
    // The income goes through incomeText, so under SetUp's locale it is "15000,75", the text
    // readCard is expected to give back.
    c.income = incomeText(15000.75);
    c.kart = 1;
    c.assets = QStringLiteral("лека кола");
    c.deals = QStringLiteral("продал апартамент");
    c.prot = QStringLiteral("12");
    c.protDate = QDate(2024, 5, 4);
    c.notes = QStringLiteral("спешно\nдо края на месеца");
    return c;
}

// The same card with every field changed, the marks cleared.
CardForm changedCard() {
    CardForm c;
    c.regNum = QStringLiteral("43");
    c.regDate = QDate(2023, 1, 2);
    c.docIdTxt = QStringLiteral("В-100");
    c.group = 5;
    c.groupDate = QDate(2024, 6, 1);
    c.status = 2;
    c.gotHouse = QStringLiteral("получи");
    c.checkDate = QDate(2024, 6, 2);
    c.checkName = QStringLiteral("инсп. Петров");
    c.aloneParent = false;
    c.hardLife = false;
    c.dekId = QStringLiteral("Д-2");
    c.dekDate = QDate(2024, 6, 3);
    c.yearsNoDeclr = QStringLiteral("0");
    c.address = QStringLiteral("гр. Русе");
    c.addressDate = QDate(2005, 2, 3);
    c.lData = 1;
    c.lConditions = QStringLiteral("сухо");
    c.lReason = 0;
    c.income = incomeText(999.5);
    c.kart = 0;
    c.assets = QStringLiteral("няма");
    c.deals = QStringLiteral("няма");
    c.prot = QStringLiteral("13");
    c.protDate = QDate(2024, 6, 4);
    c.notes = QStringLiteral("второ");
    return c;
}

class CardStoreTest : public ::testing::Test {
protected:
    // A Bulgarian default locale makes income texts use a decimal comma, as the expected "0,00"
    // needs. Each test gets a fresh register named after the test, so no test sees another's
    // cards. The user's name goes into the trail, as INF_LOG's U_NAME shows below.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        db = test::freshRegister(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        dm.connect(db);
        dm.user.name = QStringLiteral("Мария Иванова");
        dm.user.number = QStringLiteral("1");
    }

    // A save as the window makes it, with the holder as the one member.
    CardSave saveOf(const CardForm& card) {
        CardSave s;
        s.card = card;
        // The lists come from the register's own tables, so the save can turn the group, state and
        // social group codes into names. value(1) is the social group list's second item, or an
        // empty text if the list is shorter.
        s.groups = dm.NomList(QStringLiteral("GROUP1"));
        s.states = dm.NomList(QStringLiteral("STATUS"));
        s.socGroups = dm.NomList(QStringLiteral("SOCGRUPA"));
        MemberRow holder;
        holder[ColType] = TypeText(Holder);
        holder[ColName] = QStringLiteral("ПЕТЪР ИВАНОВ");
        holder[ColEgn] = MakePersonalNumber(QDate(1980, 4, 5), 123);
        holder[ColSocGroup] = s.socGroups.value(1);
        s.members = {holder};
        return s;
    }

    // The card as committed, read through an attachment of its own.
    std::optional<StoredCard> readBack(int cardId) {
        // The read uses an attachment and transaction of its own, apart from dm's, so it shows
        // what was committed rather than dm's open work.
        fb::Attachment att = fb::Attachment::connect(db);
        fb::Transaction tx(att);
        return readCard(tx, cardId);
    }

    // The fixture holds the fixed clock for its whole life, so every save in a test sees the same
    // day and time.
    FixedClock clock{naive(kToday, QTime(10, 0))};
    fb::ConnectParams db;
    TDataModule1 dm;
};

} // namespace

TEST_F(CardStoreTest, ASavedCardReadsBackAsWritten) {
    // Registered.
    const CardSaveResult added = SaveCardUnit(dm, saveOf(filledCard()));
    // numberTaken false means the registration number was free and the card was written.
    ASSERT_FALSE(added.numberTaken);
    const std::optional<StoredCard> first = readBack(added.cardId);
    ASSERT_TRUE(first);
    expectSameCard(first->card, filledCard());
    // The income is also read back as a number, besides its form text.
    EXPECT_EQ(first->income, 15000.75);
    EXPECT_EQ(first->sysNotes, QString());

    // Changed in every field and saved again, as the window saves a shown card.
    CardSave change = saveOf(changedCard());
    // newCard false with cardId set makes the save change the existing row. The snapshot taken
    // from what was read lets the trail compare the new values against the stored ones.
    change.newCard = false;
    change.cardId = added.cardId;
    change.snapshot = snapshotOf(first->card);
    const CardSaveResult updated = SaveCardUnit(dm, change);
    // The same id shows the change updated the card rather than adding another.
    EXPECT_EQ(updated.cardId, added.cardId);
    const std::optional<StoredCard> second = readBack(added.cardId);
    ASSERT_TRUE(second);
    expectSameCard(second->card, changedCard());
    EXPECT_EQ(second->income, 999.5);
}

TEST_F(CardStoreTest, NullAndEmptyColumns) {
    // A card with only the columns the register requires.
    const int bare = fb::Statement(dm.Transaction(),
                                   QStringLiteral("insert into RGS_CARD (REG_NUM, REGDATE, ADRESS, GROUP1, GROUP2, "
                                                  "ADD_USER, STATUS) values (50, '04.03.2005', 'гр. Русе', 1, 0, "
                                                  "'Default', 0) returning CARD_ID"))
                         .executeReturning({})
                         .first()
                         .toInt();
    // The commit makes the inserted row visible to readBack's own attachment.
    dm.commit();
    CardForm nulls;
    nulls.regNum = QStringLiteral("50");
    nulls.regDate = QDate(2005, 3, 4);
    nulls.address = QStringLiteral("гр. Русе");
    nulls.status = 0;
    // Null codes read as the first item of their list, a null income as 0.
    nulls.group = nulls.lData = nulls.lReason = nulls.kart = 0;
    nulls.income = QStringLiteral("0,00");
    const std::optional<StoredCard> read = readBack(bare);
    ASSERT_TRUE(read);
    expectSameCard(read->card, nulls);
    EXPECT_EQ(read->income, 0.0);
    EXPECT_EQ(read->sysNotes, QString());

    // A card saved with its optional fields empty: what the save leaves null
    // reads as null, what it writes for an empty field reads as that.
    CardForm empty;
    empty.regNum = QStringLiteral("51");
    empty.regDate = kToday;
    empty.group = 0;
    empty.groupDate = kToday;
    empty.status = 0;
    empty.address = QStringLiteral("гр. Шумен");
    empty.dekDate = QDate(2024, 5, 3);  // no declaration number: not stored
    empty.protDate = QDate(2024, 5, 4); // no protocol number: not stored
    const CardSaveResult saved = SaveCardUnit(dm, saveOf(empty));
    CardForm expected = empty;
    // A declaration date and a protocol date without their numbers are read back null. The codes
    // read as 0, yearsNoDeclr is written as "0" and the income as "0,00".
    expected.dekDate = expected.protDate = QDate();
    expected.lData = expected.lReason = expected.kart = 0;
    expected.yearsNoDeclr = QStringLiteral("0");
    expected.income = QStringLiteral("0,00");
    const std::optional<StoredCard> readEmpty = readBack(saved.cardId);
    ASSERT_TRUE(readEmpty);
    expectSameCard(readEmpty->card, expected);

    // An id with no card gives an empty result.
    EXPECT_FALSE(readBack(saved.cardId + 1000));
}

TEST_F(CardStoreTest, ALegacyTextWithAnUnassignedByteIsSavedBackUnchanged) {
    // Texts an older program wrote may hold the byte 0x98, to which
    // Windows-1251 assigns no character.
    const int cardId = SaveCardUnit(dm, saveOf(filledCard())).cardId;
    // The %1 and %2 are filled with quoted literals to build a concatenation with that byte
    // between them. The same template serves the update and the final count, so both describe
    // identical stored values.
    const QString withByte = QStringLiteral("%1 || ascii_char(152) || %2");
    fb::execute(dm.Transaction(),
                QStringLiteral("update RGS_CARD set GOT_HOUSE = ") + withByte.arg("'чака'", "'ме'") +
                    QStringLiteral(", NOTES = ") + withByte.arg("'бе'", "'леж'") + QStringLiteral(" where CARD_ID = ?"),
                {fb::val(cardId)});
    dm.commit();
    const std::optional<StoredCard> legacy = readBack(cardId);
    ASSERT_TRUE(legacy);

    // Shown and saved again without a change.
    CardSave again = saveOf(legacy->card);
    again.newCard = false;
    again.cardId = cardId;
    again.snapshot = snapshotOf(legacy->card);
    // The card is saved exactly as read back. The count below then checks that the stored texts
    // still equal the expression with the byte.
    EXPECT_EQ(SaveCardUnit(dm, again).cardId, cardId);

    const std::optional<StoredCard> saved = readBack(cardId);
    ASSERT_TRUE(saved);
    expectSameCard(saved->card, legacy->card);
    fb::Attachment att = fb::Attachment::connect(db);
    fb::Transaction tx(att);
    EXPECT_EQ(fb::scalar(tx,
                         QStringLiteral("select count(*) from RGS_CARD where CARD_ID = ? and GOT_HOUSE = ") +
                             withByte.arg("'чака'", "'ме'") + QStringLiteral(" and NOTES = ") +
                             withByte.arg("'бе'", "'леж'"),
                         {fb::val(cardId)})
                  .toInt(),
              1)
        << "the stored bytes changed";
}

// The other module writes card 41 without committing. A thread commits it after 1.5 s while this
// module saves its own card 41. Afterwards the register holds only the other's card, person and
// trail line, the counter is 41, and the result reports the number as taken.
TEST_F(CardStoreTest, OfTwoWorkstationsRegisteringOneNumberAtOnceTheLaterWritesNothing) {
    // The other workstation has written card 41 but not yet committed when
    // this one, finding the number free, saves its own card 41.
    TDataModule1 other;
    other.connect(db);
    other.user.name = QStringLiteral("Друга Станция");
    other.user.number = QStringLiteral("2");
    CardSave theirs = saveOf(filledCard());
    theirs.members[0][ColName] = QStringLiteral("ДРУГА СТАНЦИЯ");
    ASSERT_FALSE(WriteCard(other, theirs).numberTaken);
    std::jthread committer([&] {
        // The delay gives this module's save time to start while the other's write is still
        // uncommitted.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        other.commitRetaining();
    });
    const CardSaveResult mine = SaveCardUnit(dm, saveOf(filledCard()));
    // Joining before the checks ensures the other commit has happened when they run.
    committer.join();

    EXPECT_TRUE(mine.numberTaken);
    fb::Attachment att = fb::Attachment::connect(db);
    fb::Transaction tx(att);
    EXPECT_EQ(fb::scalar(tx, QStringLiteral("select count(*) from RGS_CARD")).toInt(), 1);
    EXPECT_EQ(fb::scalar(tx, QStringLiteral("select trim(NAME) from RGS_PERSON")).toString(),
              QStringLiteral("ДРУГА СТАНЦИЯ"));
    EXPECT_EQ(fb::scalar(tx, QStringLiteral("select count(*) from RGS_PERSON")).toInt(), 1);
    EXPECT_EQ(fb::scalar(tx, QStringLiteral("select list(U_NAME) from INF_LOG")).toString(),
              QStringLiteral("Друга Станция"));
    // The counter row with N = 1 holds the last registration number used, and nextRegNumber gives
    // the number after it.
    EXPECT_EQ(fb::scalar(tx, QStringLiteral("select COUNTER from NOM where N = 1")).toInt(), 41);
    // The unit is over: this workstation's next view holds the other's card.
    EXPECT_EQ(nextRegNumber(dm.Transaction()), 42);
}

namespace {

// A change another workstation commits to a saved card, and whether a save
// that loaded the card before it finds the card changed.
struct ChangeElsewhere {
    const char* name;
    // The placeholders are replaced as text with the ids before the statement runs.
    const char* sql; // :card and :holder stand for the ids
    // Whether readCardVersion should see the committed change as a different version.
    bool changes;
};

// The entries run in order against one saved card. Member and card fields the save writes count as
// changes, as do added and removed members. Rewriting the same values, the SYS_NOTES trail,
// CLASSINFO and the points columns do not.
const ChangeElsewhere kChangesElsewhere[] = {
    {"a text", "update RGS_CARD set GOT_HOUSE = 'друго' where CARD_ID = :card", true},
    {"the notes", "update RGS_CARD set NOTES = 'друга бележка' where CARD_ID = :card", true},
    {"the income", "update RGS_CARD set INCOME = 15000.5 where CARD_ID = :card", true},
    {"the state", "update RGS_CARD set STATUS = 3 where CARD_ID = :card", true},
    {"a date", "update RGS_CARD set REGDATE = '07.05.2024' where CARD_ID = :card", true},
    {"a date cleared", "update RGS_CARD set LASTDEK_DATE = null where CARD_ID = :card", true},
    {"a member's decision", "update RGS_PERSON set TELK_NUM = 'ТЕЛК-9' where PERSON_ID = :holder", true},
    {"a member added",
     "insert into RGS_PERSON (CARD_ID, NAME, EGN, PERSON_TYPE) values (:card, 'ДЕТЕ', '0000000000', 5)", true},
    {"a member written unchanged", "update RGS_PERSON set NAME = NAME, EGN = EGN where PERSON_ID = :holder", false},
    {"the card written unchanged", "update RGS_CARD set ADRESS = ADRESS, NOTES = NOTES where CARD_ID = :card", false},
    {"a state change's trail line", "update RGS_CARD set SYS_NOTES = 'ред' || SYS_NOTES where CARD_ID = :card", false},
    {"a ranking place", "update RGS_CARD set CLASSINFO = '12' where CARD_ID = :card", false},
    {"the points",
     "update RGS_CARD set KIDS = 4, POINTS = 9, POINTS_DESCR = 'x', KIDS_AGE = 2, ONLY_PARENT = -1, N_INVALIDS = 1, "
     "YOUNG_FAMILY = -1 where CARD_ID = :card",
     false},
    // Last: the rows above use the member.
    {"a member removed", "delete from RGS_PERSON where PERSON_ID = :holder", true},
};

} // namespace

// For each entry, the test reads the version in dm's transaction, commits the statement through a
// separate attachment, ends dm's transaction, reads the version again and compares the two.
// membersAddedSince reports exactly one member for the insert and none otherwise.
TEST_F(CardStoreTest, ACardIsChangedElsewhereByWhatItsSaveWrites) {
    const int cardId = SaveCardUnit(dm, saveOf(filledCard())).cardId;
    const int holder =
        fb::scalar(dm.Transaction(), QStringLiteral("select PERSON_ID from RGS_PERSON where CARD_ID = ?"),
                   {fb::val(cardId)})
            .toInt();
    dm.commit();
    for (const ChangeElsewhere& c : kChangesElsewhere) {
        SCOPED_TRACE(c.name);
        const std::optional<CardVersion> before = readCardVersion(dm.Transaction(), cardId);
        ASSERT_TRUE(before);
        {
            fb::Attachment att = fb::Attachment::connect(db);
            fb::Transaction tx(att);
            fb::execute(tx, QString::fromUtf8(c.sql)
                                .replace(QLatin1String(":card"), QString::number(cardId))
                                .replace(QLatin1String(":holder"), QString::number(holder)));
            tx.commit();
        }
        // Ending dm's transaction before reading again lets the next read see the other
        // attachment's commit.
        dm.commit();
        const std::optional<CardVersion> after = readCardVersion(dm.Transaction(), cardId);
        ASSERT_TRUE(after);
        EXPECT_EQ(!(*after == *before), c.changes);
        EXPECT_EQ(membersAddedSince(*before, *after).size(), QString::fromUtf8(c.name) == "a member added" ? 1u : 0u);
        // The card loaded with every value read once more is the same.
        EXPECT_TRUE(*readCardVersion(dm.Transaction(), cardId) == *after);
        dm.commit();
    }
}

// The version is loaded first. The other module then writes changedCard without committing, and a
// thread commits it after 1.5 s while this module saves with the loaded version. The save reports
// the card as changed elsewhere, not deleted, and writes nothing, so the stored card is the
// other's.
TEST_F(CardStoreTest, AChangeCommittedWhileTheSaveWaitsForTheCardIsFound) {
    const int cardId = SaveCardUnit(dm, saveOf(filledCard())).cardId;
    std::optional<CardVersion> loaded = readCardVersion(dm.Transaction(), cardId);
    ASSERT_TRUE(loaded);
    dm.commit();

    // The other workstation has written the card but not yet committed when
    // this one, finding it as it loaded it, saves it.
    TDataModule1 other;
    other.connect(db);
    other.user.name = QStringLiteral("Друга Станция");
    other.user.number = QStringLiteral("2");
    CardSave theirs = saveOf(changedCard());
    theirs.newCard = false;
    theirs.cardId = cardId;
    ASSERT_FALSE(WriteCard(other, theirs).numberTaken);
    std::jthread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        other.commitRetaining();
    });
    CardSave mine = saveOf(filledCard());
    mine.newCard = false;
    mine.cardId = cardId;
    mine.card.gotHouse = QStringLiteral("тази станция");
    // loaded is the version the save compares against to find a change made since the card was
    // read.
    mine.loaded = loaded;
    const CardSaveResult r = SaveCardUnit(dm, mine);
    committer.join();

    ASSERT_TRUE(r.changedElsewhere);
    EXPECT_FALSE(r.deletedElsewhere);
    const std::optional<StoredCard> stored = readBack(cardId);
    ASSERT_TRUE(stored);
    expectSameCard(stored->card, changedCard());

    // Saved over what was found, it goes through.
    mine.overwrite = r.changedElsewhere;
    const CardSaveResult over = SaveCardUnit(dm, mine);
    EXPECT_FALSE(over.changedElsewhere);
    EXPECT_EQ(readBack(cardId)->card.gotHouse, QStringLiteral("тази станция"));
}
