/*
 * Tests the saved grid views: the helpers that build section names, ApplyViewTicks, and
 * TSaveRepViewSettings, which keeps each view as a section of an INI file beside a main section
 * holding SectionCount. The fixture gives each test an empty folder, and reloaded() reads the file
 * through a new settings object. This lets a test check what one object wrote as a freshly started
 * program would see it. Views are built with familyView and compared through the names and numbers
 * helpers. Several tests write the INI file by hand as CRLF lines to check how odd contents are
 * read.
 */
#include "export/SavedViews.h"

#include "WriterTestSupport.h"
#include "platform/IniFile.h"

#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// Builds count columns captioned with their index, ticking the even ones, so 3 gives ticked,
// unticked, ticked; the size is the column count that offered() tells views apart by.
std::vector<ViewColumn> numbered(int count) {
    std::vector<ViewColumn> out;
    for (int i = 0; i < count; ++i)
        out.push_back({QStringLiteral("Колона %1").arg(i), i % 2 == 0});
    return out;
}

// Form and container are fixed, so only grid, user, column count and view name vary between the
// views a test creates.
TSaveRepView familyView(const QString& grid, const QString& user, int columns, const QString& name) {
    TSaveRepView v;
    v.formName = QStringLiteral("MainForm");
    v.containerName = QStringLiteral("GroupBox1");
    v.gridName = grid;
    v.user = user;
    v.viewName = name;
    v.masterColumns = numbered(columns);
    return v;
}

// Keeps the order offered() returns, so the expected lists also check that views come back in
// creation order.
QStringList names(const std::vector<const TSaveRepView*>& views) {
    QStringList out;
    for (const TSaveRepView* v : views)
        out << v->viewName;
    return out;
}

// Reads the numbers of the views loaded or created, in the order views() holds them.
std::vector<int> numbers(const TSaveRepViewSettings& s) {
    std::vector<int> out;
    for (const auto& v : s.views())
        out.push_back(v->viewNumber);
    return out;
}

} // namespace

// Only the 32 letters а–я and ASCII letters are raised; ё, ђ and the like, é and the remaining
// punctuation, tab and control characters pass through unchanged, and digits stay.
TEST(IdentUpper, DropsSeparatorsAndCapitalisesOnlyAsciiAndCyrillicLetters) {
    const struct {
        QString text, ident;
    } cases[] = {
        {QStringLiteral("Main-Form_1"), QStringLiteral("MAINFORM1")},
        {QStringLiteral("Списък-2"), QStringLiteral("СПИСЪК2")},
        {QStringLiteral("abcxyz ABCXYZ 0123456789"), QStringLiteral("ABCXYZABCXYZ0123456789")},
        {QStringLiteral("абвгдежзийклмнопрстуфхцчшщъыьэюя"), QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")},
        {QStringLiteral("ёЁђѓєѕіїјљњћќўџ"), QStringLiteral("ёЁђѓєѕіїјљњћќўџ")},
        {QStringLiteral("a$%&()<=>@[]^`{|}~\t\x01é"), QStringLiteral("A$%&()<=>@[]^`{|}~\t\x01é")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeIdentUpper(c.text), c.ident) << c.text.toStdString();
    // Each of these characters vanishes from between two letters, so "a-b" and "a_b" both give
    // "AB".
    for (const QChar dropped : QStringLiteral(" !\"#'*+,-./:;?\\_"))
        EXPECT_EQ(MakeIdentUpper(QStringLiteral("a") + dropped + QStringLiteral("b")), QStringLiteral("AB"))
            << QString(dropped).toStdString();
}

// Results are 1-based and case-insensitive for Latin and Cyrillic: "_" in "a_b_c" sits at index 3,
// giving 4. An occurrence that ends the text is skipped, and 0 means none was found.
TEST(LastPos, FindsTheLastOccurrenceFollowedByMoreText) {
    const struct {
        QString part, text;
        int pos;
    } cases[] = {
        {QStringLiteral("_"), QStringLiteral("a_b_c"), 4},
        {QStringLiteral("AB"), QStringLiteral("xabyAbz"), 5},
        {QStringLiteral("ъ"), QStringLiteral("ЪxЪy"), 3},
        {QStringLiteral("_"), QStringLiteral("_x"), 1},
        {QStringLiteral("q"), QStringLiteral("abc"), 0},
        {QStringLiteral("_"), QStringLiteral("ab_"), 0},     // at the very end
        {QStringLiteral("_c"), QStringLiteral("a_cb_c"), 2}, // the one at the end passed over
        {QStringLiteral("abc"), QStringLiteral("ABC"), 0},   // as long as the text
        {QStringLiteral("abcd"), QStringLiteral("abc"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastPosText(c.part, c.text), c.pos) << c.part.toStdString() << " in " << c.text.toStdString();
}

// Form, container, grid and detail go through MakeIdentUpper, and an empty detail becomes NONAME.
// The user is kept as written, "Иван-П" included, and the master and detail column counts end the
// prefix.
TEST(SavedViewPrefix, NamesTheGridTheUserAndTheColumnCounts) {
    EXPECT_EQ(ViewSectionPrefix(QStringLiteral("MainForm"), QStringLiteral("GroupBox1"), QStringLiteral("FamilyGrid"),
                                QStringLiteral("NONAME"), QStringLiteral("user1"), 17, 0),
              QStringLiteral("VELMARView_MAINFORM_GROUPBOX1_FAMILYGRID_NONAME_user1_17_0"));
    EXPECT_EQ(ViewSectionPrefix(QStringLiteral("Main-Form"), QStringLiteral("Панел 1"), QStringLiteral("grid_a"),
                                QString(), QStringLiteral("Иван-П"), 3, 12),
              QStringLiteral("VELMARView_MAINFORM_ПАНЕЛ1_GRIDA_NONAME_Иван-П_3_12"));
}

class SavedViews : public ::testing::Test {
protected:
    // Only the path is set here; no file exists until a test creates a view or writes one by hand.
    void SetUp() override { path = freshFolder(QStringLiteral("views")) + QStringLiteral("/views.ini"); }
    // The views as a program started afresh sees them.
    TSaveRepViewSettings reloaded() const {
        TSaveRepViewSettings s(path);
        // Reads only the file, so nothing the writing object held in memory can leak into the
        // check.
        s.load();
        return s;
    }
    QString path;
};

TEST_F(SavedViews, OfferedOnlyForTheSameGridColumnCountAndUser) {
    {
        // The object ends with the block before reloaded() reads the file, so each create() must
        // have reached the file by itself.
        TSaveRepViewSettings s(path);
        s.create(familyView(QStringLiteral("FamilyGrid"), QStringLiteral("user1"), 17, QStringLiteral("own")));
        s.create(familyView(QStringLiteral("FamilyGrid"), QStringLiteral("user2"), 17, QStringLiteral("other user")));
        s.create(familyView(QStringLiteral("OtherGrid"), QStringLiteral("user1"), 17, QStringLiteral("other grid")));
        s.create(familyView(QStringLiteral("FamilyGrid"), QStringLiteral("user1"), 16, QStringLiteral("16 columns")));
        s.create(familyView(QStringLiteral("FamilyGrid"), QStringLiteral("user1"), 17, QStringLiteral("own 2")));
    }
    // The detail is empty and its count 0, matching the views familyView builds.
    const auto prefix = [](const QString& user, int columns) {
        return ViewSectionPrefix(QStringLiteral("MainForm"), QStringLiteral("GroupBox1"), QStringLiteral("FamilyGrid"),
                                 QString(), user, columns, 0);
    };
    const TSaveRepViewSettings s = reloaded();
    const struct {
        QString prefix, user;
        QStringList offered;
    } cases[] = {
        {prefix(QStringLiteral("user1"), 17),
         QStringLiteral("user1"),
         {QStringLiteral("own"), QStringLiteral("own 2")}},
        {prefix(QStringLiteral("user1"), 17).toLower(),
         QStringLiteral("USER1"),
         {QStringLiteral("own"), QStringLiteral("own 2")}},
        {prefix(QStringLiteral("user1"), 16), QStringLiteral("user1"), {QStringLiteral("16 columns")}},
        {prefix(QStringLiteral("user1"), 15), QStringLiteral("user1"), {}},
        {prefix(QStringLiteral("user2"), 17), QStringLiteral("user2"), {QStringLiteral("other user")}},
        {prefix(QStringLiteral("user1"), 17), QStringLiteral("user2"), {}},
    };
    // The lowered prefix and "USER1" still match, so both prefix and user compare without case.
    for (const auto& c : cases)
        EXPECT_EQ(names(s.offered(c.prefix, c.user)), c.offered)
            << c.prefix.toStdString() << " " << c.user.toStdString();
}

// Ticks follow the view's captions without regard to case and never move columns. A grid caption
// the view lacks keeps its tick, and a caption met a second time keeps its tick too. When the
// column counts differ, nothing changes and the call returns false.
TEST(SavedViewApply, TicksByCaptionAndKeepsTheOrder) {
    TSaveRepView view;
    view.masterColumns = {
        {QStringLiteral("Име"), true}, {QStringLiteral("ЕГН"), false}, {QStringLiteral("Адрес"), true}};
    const struct {
        const char* what;
        QStringList captions;
        std::vector<bool> ticks, after;
        bool applied;
    } cases[] = {
        {"reordered",
         {QStringLiteral("адрес"), QStringLiteral("Име"), QStringLiteral("ЕГН")},
         {false, false, true},
         {true, true, false},
         true},
        {"not named",
         {QStringLiteral("Име"), QStringLiteral("ЕГН"), QStringLiteral("Телефон")},
         {false, true, true},
         {true, false, true},
         true},
        {"first of two",
         {QStringLiteral("ЕГН"), QStringLiteral("име"), QStringLiteral("Име")},
         {true, false, false},
         {false, true, false},
         true},
        {"count differs", {QStringLiteral("Име"), QStringLiteral("ЕГН")}, {false, true}, {false, true}, false},
    };
    for (const auto& c : cases) {
        std::vector<bool> ticks = c.ticks;
        EXPECT_EQ(ApplyViewTicks(view, c.captions, ticks), c.applied) << c.what;
        EXPECT_EQ(ticks, c.after) << c.what;
    }
}

// Numbers come from SectionCount, which erase() leaves alone. After erasing view 1 the count stays
// 2, so the next view gets 3 rather than 1.
TEST_F(SavedViews, ErasedNumbersAreNotGivenOutAgain) {
    {
        TSaveRepViewSettings s(path);
        bool written = false;
        EXPECT_EQ(
            s.create(familyView(QStringLiteral("G"), QStringLiteral("u"), 2, QStringLiteral("a")), &written).viewNumber,
            1);
        EXPECT_TRUE(written);
        s.create(familyView(QStringLiteral("G"), QStringLiteral("u"), 2, QStringLiteral("b")));
        // The second erase of the same number finds nothing and returns false.
        ASSERT_TRUE(s.erase(1));
        EXPECT_FALSE(s.erase(1));
        EXPECT_EQ(s.find(1), nullptr);
        EXPECT_EQ(s.sectionCount(), 2);
    }
    // Reads the raw file so the counter is checked as stored, not only as held in memory.
    EXPECT_EQ(IniFile(path).readString(QStringLiteral("VELMARViewMain"), QStringLiteral("SectionCount")),
              QStringLiteral("2"));
    {
        TSaveRepViewSettings s = reloaded();
        EXPECT_EQ(s.sectionCount(), 2);
        EXPECT_EQ(numbers(s), std::vector<int>{2});
        EXPECT_EQ(s.create(familyView(QStringLiteral("G"), QStringLiteral("u"), 2, QStringLiteral("c"))).viewNumber, 3);
    }
    const TSaveRepViewSettings s = reloaded();
    EXPECT_EQ(s.sectionCount(), 3);
    EXPECT_EQ(numbers(s), (std::vector<int>{2, 3}));
}

// A file edited by hand may hold the largest number: no number is left to
// give out, so a new view gets none and the file stays as it is.
TEST_F(SavedViews, NoNumberIsLeftAfterTheLargest) {
    // The first case sets the counter itself; in the second, a loaded section numbered 2147483647
    // raises the count with no main section at all.
    const struct {
        const char* what;
        QStringList lines;
    } cases[] = {
        {"count", {QStringLiteral("[VELMARViewMain]"), QStringLiteral("SectionCount=2147483647")}},
        {"view", {QStringLiteral("[VELMARView_P_2147483647]"), QStringLiteral("GridColCount=0")}},
    };
    for (const auto& c : cases) {
        writeFile(path, crlfLines(c.lines));
        TSaveRepViewSettings s = reloaded();
        ASSERT_EQ(s.sectionCount(), 2147483647) << c.what;
        bool written = true;
        const TSaveRepView& view =
            s.create(familyView(QStringLiteral("G"), QStringLiteral("u"), 2, QStringLiteral("a")), &written);
        // -1 marks a view that got no number; it is returned but not written.
        EXPECT_EQ(view.viewNumber, -1) << c.what;
        EXPECT_FALSE(written) << c.what;
        EXPECT_EQ(s.sectionCount(), 2147483647) << c.what;
        EXPECT_EQ(readFile(path), crlfLines(c.lines)) << c.what;
    }
}

TEST_F(SavedViews, CyrillicRoundTripInWindows1251) {
    TSaveRepView v =
        familyView(QStringLiteral("FamilyGrid"), QStringLiteral("иван"), 0, QStringLiteral("Списък за комисията"));
    v.detailName = QStringLiteral("Членове");
    v.masterColumns = {{QStringLiteral("Име"), true}, {QStringLiteral("ЕГН"), false}};
    v.detailColumns = {{QStringLiteral("Роля"), true}};
    // The prefix ends in the column counts 2 and 1, and the view number 1 follows; the user "иван"
    // keeps its lower case.
    const QString section = QStringLiteral("VELMARView_MAINFORM_GROUPBOX1_FAMILYGRID_ЧЛЕНОВЕ_иван_2_1_1");
    {
        TSaveRepViewSettings s(path);
        EXPECT_EQ(s.create(v).sectionName(), section);
    }
    // The view section comes first with keys in this order, then a blank line, then the main
    // section with the counter.
    EXPECT_EQ(readFile(path), crlfLines({QLatin1Char('[') + section + QLatin1Char(']'), QStringLiteral("GridColCount=2"),
                                        QStringLiteral("COL_NAME_0=Име"), QStringLiteral("COL_VIS_0=1"),
                                        QStringLiteral("COL_NAME_1=ЕГН"), QStringLiteral("COL_VIS_1=0"),
                                        QStringLiteral("GridColCountD=1"), QStringLiteral("COL_NAMED_0=Роля"),
                                        QStringLiteral("COL_VISD_0=1"), QStringLiteral("User=иван"),
                                        QStringLiteral("ViewName=Списък за комисията"), QString(),
                                        QStringLiteral("[VELMARViewMain]"), QStringLiteral("SectionCount=1")}));

    const TSaveRepViewSettings s = reloaded();
    ASSERT_EQ(s.views().size(), 1u);
    const TSaveRepView& back = *s.views().front();
    EXPECT_EQ(back.sectionName(), section);
    EXPECT_EQ(back.viewNumber, 1);
    EXPECT_EQ(back.user, v.user);
    EXPECT_EQ(back.viewName, v.viewName);
    ASSERT_EQ(back.masterColumns.size(), 2u);
    ASSERT_EQ(back.detailColumns.size(), 1u);
    EXPECT_EQ(back.masterColumns[0].caption, QStringLiteral("Име"));
    EXPECT_TRUE(back.masterColumns[0].ticked);
    EXPECT_EQ(back.masterColumns[1].caption, QStringLiteral("ЕГН"));
    EXPECT_FALSE(back.masterColumns[1].ticked);
    EXPECT_EQ(back.detailColumns[0].caption, QStringLiteral("Роля"));
    EXPECT_TRUE(back.detailColumns[0].ticked);
}

// The file holds a section with no number, one with another prefix, and a lower-case prefix with
// lower-case keys. It also holds a column count too large to accept, followed by one more view
// that is never reached.
TEST_F(SavedViews, ReadsTicksDefaultsAndOddSectionNames) {
    writeFile(path, crlfLines({
                        QStringLiteral("[VELMARViewX]"),       QStringLiteral("User=u"),
                        QStringLiteral("GridColCount=1"),      QStringLiteral("[Other_1]"),
                        QStringLiteral("GridColCount=1"),      QStringLiteral("[velmarview_P_2]"),
                        QStringLiteral("GridColCount=8"),      QStringLiteral("COL_VIS_0=1"),
                        QStringLiteral("COL_VIS_1=2"),         QStringLiteral("COL_VIS_2=-1"),
                        QStringLiteral("COL_VIS_3=0"),         QStringLiteral("COL_VIS_4="),
                        QStringLiteral("COL_VIS_5=да"),        QStringLiteral("COL_VIS_6=1.5"),
                        QStringLiteral("col_name_7=Последна"), QStringLiteral("col_vis_7=1"),
                        QStringLiteral("[VELMARViewMain]"),    QStringLiteral("SectionCount=1"),
                        QStringLiteral("[VELMARView_P_3]"),    QStringLiteral("GridColCount=99999999"),
                        QStringLiteral("[VELMARView_P_4]"),    QStringLiteral("GridColCount=1"),
                    }));
    const TSaveRepViewSettings s = reloaded();
    EXPECT_EQ(numbers(s), (std::vector<int>{-1, 2})); // a broken count ends the loading
    EXPECT_EQ(s.sectionCount(), 2);                   // view 2 was given out, whatever the count says

    // A section without an underscore and number keeps its whole name as prefix, gets no number
    // and defaults its name to NONAME.
    const TSaveRepView& odd = *s.views()[0];
    EXPECT_EQ(odd.sectionPrefix, QStringLiteral("VELMARViewX"));
    EXPECT_EQ(odd.viewName, QStringLiteral("NONAME"));
    // A view without a number is never offered, even for its own prefix and user.
    EXPECT_TRUE(s.offered(QStringLiteral("VELMARViewX"), QStringLiteral("u")).empty());

    // The prefix matched without case; the missing User key defaults to NOUSER, and without
    // GridColCountD there are no detail columns.
    const TSaveRepView& p = *s.views()[1];
    EXPECT_EQ(p.sectionPrefix, QStringLiteral("velmarview_P"));
    EXPECT_EQ(p.user, QStringLiteral("NOUSER"));
    EXPECT_FALSE(p.hasDetail());
    std::vector<bool> ticked;
    for (const ViewColumn& c : p.masterColumns)
        ticked.push_back(c.ticked);
    // A nonzero whole number ticks ("1", "2", "-1"); "0", empty, text and "1.5" do not.
    EXPECT_EQ(ticked, (std::vector<bool>{true, true, true, false, false, false, false, true}));
    // A column with no COL_NAME key is captioned NONAME.
    EXPECT_EQ(p.masterColumns[0].caption, QStringLiteral("NONAME"));
    EXPECT_EQ(p.masterColumns[7].caption, QStringLiteral("Последна"));
}

TEST_F(SavedViews, FilesThatCannotBeReadOrWritten) {
    // The folder can't be created under /proc, so every write fails.
    TSaveRepViewSettings unwritable(QStringLiteral("/proc/no-such-folder/views.ini"));
    bool written = true;
    TSaveRepView& kept =
        unwritable.create(familyView(QStringLiteral("G"), QStringLiteral("u"), 2, QStringLiteral("a")), &written);
    // The view is still kept in memory with number 1, though nothing was written.
    EXPECT_FALSE(written);
    EXPECT_EQ(unwritable.find(1), &kept);
    EXPECT_FALSE(unwritable.write(kept));
    // erase() fails when the file can't be updated and then keeps the view.
    EXPECT_FALSE(unwritable.erase(1));
    EXPECT_EQ(unwritable.views().size(), 1u);

    // Loading a missing file drops the views held in memory.
    unwritable.load(); // missing
    EXPECT_TRUE(unwritable.views().empty());
    // A folder given as the path loads no views.
    TSaveRepViewSettings folder(QFileInfo(path).absolutePath()); // a folder, not a file
    folder.load();
    EXPECT_TRUE(folder.views().empty());
}
