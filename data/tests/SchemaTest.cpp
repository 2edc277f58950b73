/*
 * Checks that a freshly created register has the expected column layout, indexes, ascending card
 * numbers and starter nomenclature, and that creating a register over an existing one fails. The
 * describe helper reads each column's metadata from the server's system tables and renders it as a
 * short string, so a whole table layout is compared as one joined line. Each test builds its own
 * register through test::freshRegister under a distinct name and connects a TDataModule1 before
 * working through that module's transaction.
 */
#include "data/DataModule.h"
#include "data/Register.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace pelvor;

namespace {

// "COLUMN:TYPE(LEN):NULL" for every column of a table, in position order.
QStringList describe(fb::Transaction& tx, const QString& table) {
    // Each table column is joined to its field definition to get the type code, character length,
    // sub type and not-null flag. coalesce turns an absent null flag into 0, so nullable columns
    // read as 0 at index 4. Ordering by field position keeps the table's own column order, which
    // the expected strings depend on.
    fb::Statement st(tx, QStringLiteral(
        "select rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_SUB_TYPE, "
        "coalesce(rf.RDB$NULL_FLAG, 0) from RDB$RELATION_FIELDS rf join RDB$FIELDS f "
        "on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = ? order by rf.RDB$FIELD_POSITION"));
    // The table name is bound as a parameter and matched exactly, so an unknown name gives no rows
    // and an empty list.
    fb::ResultSet rs = st.open({fb::val(table)});
    QStringList out;
    // Only the codes in this map get a name. Any other code renders as "?", so a column of an
    // unmapped type appears as a mismatch in the expected line instead of being skipped.
    static const QHash<int, QString> types = {{7, "SMALLINT"}, {8, "INTEGER"}, {27, "DOUBLE"}, {35, "DATE"},
                                              {14, "CHAR"},    {37, "VARCHAR"}, {261, "BLOB"}};
    while (rs.next()) {
        QString t = types.value(int(rs.integer(1)), QStringLiteral("?"));
        // Only character types get a length, and it is the character length rather than a byte
        // count. For example, a CHAR field of 100 characters reads "CHAR(100)".
        if (t == QLatin1String("CHAR") || t == QLatin1String("VARCHAR"))
            t += QStringLiteral("(%1)").arg(rs.integer(2));
        // Blobs of sub type 1 get " TEXT". This is what tells NOTES:BLOB apart from SYS_NOTES:BLOB
        // TEXT in the expected line.
        if (t == QLatin1String("BLOB") && rs.integer(3) == 1)
            t += QStringLiteral(" TEXT");
        // For example, the not-null integer CARD_ID gives "CARD_ID:INTEGER:NN", while a nullable
        // column simply has no third part.
        out << rs.text(0) + QLatin1Char(':') + t + (rs.integer(4) ? QStringLiteral(":NN") : QString());
    }
    return out;
}

} // namespace

// Five tables are compared column by column, then the indexes of the two card tables.
TEST(Schema, TablesHoldTheRegistersColumns) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("schema")));
    auto& tx = dm.Transaction();
    EXPECT_EQ(describe(tx, QStringLiteral("RGS_CARD")).join(QLatin1Char(' ')),
              QStringLiteral("CARD_ID:INTEGER:NN REG_NUM:INTEGER:NN REGDATE:DATE:NN ADRESS:CHAR(100):NN ADRESS_DATE:DATE "
                             "L_DATA:SMALLINT L_CONDITIONS:CHAR(150) L_REASON:SMALLINT GROUP1:SMALLINT:NN "
                             "GROUP2:SMALLINT:NN GRUPA:SMALLINT GRUPA_DATE:DATE ASSETS:CHAR(150) DEALS:CHAR(150) "
                             "INCOME:DOUBLE CHECK_DATE:DATE CHECK_NAME:CHAR(100) GOT_HOUSE:CHAR(100) "
                             "ADD_USER:CHAR(20):NN STATUS:SMALLINT:NN KIDS:SMALLINT KART:SMALLINT ONLY_PARENT:SMALLINT "
                             "KIDS_AGE:DOUBLE N_INVALIDS:SMALLINT YOUNG_FAMILY:SMALLINT HARD_LIFE:SMALLINT NOTES:BLOB "
                             "CLASSINFO:VARCHAR(250) POINTS:INTEGER DOC_IDTXT:VARCHAR(25) LASTDEK_ID:VARCHAR(30) "
                             "LASTDEK_DATE:DATE PROT_ID:INTEGER PROT_DATE:DATE POINTS_DESCR:VARCHAR(20) "
                             "SYS_NOTES:BLOB TEXT YEARS_NO_DECLR:INTEGER ALONE_PARENT:SMALLINT"));
    EXPECT_EQ(describe(tx, QStringLiteral("RGS_PERSON")).join(QLatin1Char(' ')),
              QStringLiteral("PERSON_ID:INTEGER:NN CARD_ID:INTEGER NAME:CHAR(100):NN EGN:CHAR(10):NN "
                             "PERSON_TYPE:INTEGER:NN SOCGRUPA:SMALLINT NOTES:CHAR(200) INV_PROC:INTEGER "
                             "INV_DATE:CHAR(20) TELK_NUM:CHAR(40)"));
    EXPECT_EQ(describe(tx, QStringLiteral("NOM")).join(QLatin1Char(' ')),
              QStringLiteral("N:INTEGER:NN GROUP1:CHAR(50) GROUP2:CHAR(50) GRUPA:CHAR(50) LDATA:CHAR(59) "
                             "LREASON:CHAR(50) KARTFOR:CHAR(50) SOCGRUPA:CHAR(50) STATUS:CHAR(50) COUNTER:INTEGER "
                             "S_INFO:VARCHAR(50)"));
    EXPECT_EQ(describe(tx, QStringLiteral("INF_LOG")).join(QLatin1Char(' ')),
              QStringLiteral("LOG_ID:INTEGER:NN USER_ID:INTEGER:NN TYPE_T:VARCHAR(50) T_ID:INTEGER:NN "
                             "T_TEXT:BLOB TEXT C_DATE:DATE S_DATE:DATE U_NAME:VARCHAR(50)"));
    EXPECT_EQ(describe(tx, QStringLiteral("KLAS_NOM")).join(QLatin1Char(' ')),
              QStringLiteral("KLAS_ID:INTEGER KLAS_TXT:VARCHAR(200) KLAS_COLUMN:VARCHAR(200) KLAS_VAJ:SMALLINT"));

    // Index names are trimmed, and an absent unique flag reads as 0. Sorting by the whole text
    // makes the joined list independent of the order in which indexes were created.
    fb::Statement idx(tx, QStringLiteral("select trim(RDB$INDEX_NAME) || ':' || coalesce(RDB$UNIQUE_FLAG, 0) from "
                                         "RDB$INDICES where RDB$RELATION_NAME in ('RGS_CARD', 'RGS_PERSON') "
                                         "order by 1"));
    fb::ResultSet rs = idx.open();
    QStringList indexes;
    while (rs.next())
        indexes << rs.text(0);
    // Three of the six indexes are expected to be unique: both primary keys and RGS_CARD_IDX1.
    EXPECT_EQ(indexes.join(QLatin1Char(' ')),
              QStringLiteral("FK_RGS_PERSON:0 LASTDEKDATE:0 PK_RGS_CARD:1 PK_RGS_PERSON:1 RGS_CARD_IDX1:1 RGS_CARD_IDX2:0"));
}

TEST(Schema, IdentifiersAreAssignedInAscendingOrder) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("ids")));
    auto& tx = dm.Transaction();
    // CARD_ID is left out of the insert, so the register assigns it. Only REG_NUM is a parameter,
    // while the other not-null columns get fixed values.
    fb::Statement card(tx, QStringLiteral("insert into RGS_CARD (REG_NUM, REGDATE, ADRESS, GROUP1, GROUP2, ADD_USER, "
                                          "STATUS) values (?, 'today', 'адрес', 1, 0, 'Default', 0)"));
    // This inserts REG_NUM 10, 20 and 30, in that order.
    for (int i = 1; i <= 3; ++i)
        card.execute({fb::val(i * 10)});
    // Ordering by REG_NUM gives insertion order, so each CARD_ID must exceed the one before.
    // Starting last at 0 also requires the first id to be positive.
    fb::Statement ids(tx, QStringLiteral("select CARD_ID from RGS_CARD order by REG_NUM"));
    fb::ResultSet rs = ids.open();
    qint64 last = 0;
    while (rs.next()) {
        EXPECT_GT(rs.integer(0), last);
        last = rs.integer(0);
    }
    // The same prepared statement is executed again with an existing value, and must fail.
    EXPECT_THROW(card.execute({fb::val(10)}), fb::Error); // REG_NUM is unique
}

TEST(Register, StarterNomenclatureIsGapFree) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("nom")));
    // Each of the eight text columns of NOM must yield exactly ten entries. The column name is
    // streamed out so a failure shows which column it was.
    for (const char* col : {"GROUP1", "GROUP2", "GRUPA", "LDATA", "LREASON", "KARTFOR", "SOCGRUPA", "STATUS"})
        EXPECT_EQ(dm.NomList(QString::fromLatin1(col)).size(), 10) << col;
    const QStringList groups = dm.NomList(QStringLiteral("GROUP1"));
    // Entry n must start with the digit n. With ten entries this confirms codes 0 to 9 with no
    // hole, and checking one character is enough for that range.
    for (int n = 0; n < groups.size(); ++n)
        EXPECT_EQ(groups[n].left(1), QString::number(n));
    EXPECT_EQ(dm.NomText(QStringLiteral("STATUS"), 1), QStringLiteral("вписан в картотеката"));
    // LDATA is CHAR(59) in the layout checked above, so no starter text may be longer than 59
    // characters.
    for (const QString& text : dm.NomList(QStringLiteral("LDATA")))
        EXPECT_LE(text.size(), 59);
    // S_INFO and COUNTER are not text columns of the nomenclature; looking them up must still not
    // come back as the string "false".
    EXPECT_NE(dm.NomText(QStringLiteral("S_INFO"), 0), QStringLiteral("false"));
    EXPECT_NE(dm.NomText(QStringLiteral("COUNTER"), 3), QStringLiteral("false"));
    EXPECT_TRUE(isRegister(dm.Transaction()));
}

TEST(Register, CreatingOverAnExistingFileFailsAndKeepsIt) {
    const fb::ConnectParams p = test::freshRegister(QStringLiteral("existing"));
    // Creating over the path of an existing register must throw. Connecting afterwards and
    // recognising the file shows the failed attempt left it usable.
    EXPECT_THROW(createRegister(p), fb::Error);
    TDataModule1 dm;
    dm.connect(p);
    EXPECT_TRUE(isRegister(dm.Transaction()));
}
