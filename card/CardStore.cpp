#include "CardStore.h"

#include "data/DataModule.h"
#include "data/FieldCheck.h"
#include "data/Points.h"
#include "ident/YesNo.h"
#include "platform/DateTime.h"

#include <QElapsedTimer>

#include <algorithm>

namespace pelvor {
namespace {

fb::Value dateValue(const QDate& d) { return d.isValid() ? fb::val(naive(d)) : fb::null(); }

fb::Value textOrNull(const QString& s) { return s.isEmpty() ? fb::null() : fb::val(s); }

// A column and the value a save writes to it.
struct ColumnValue {
    const char* column;
    fb::Value value;
};

// The columns of a save. A text field left empty leaves its column out
// (putIf), so that an existing card keeps what it has and a new card gets
// null; so do L_DATA with nothing chosen, an income that cannot be read, and
// the protocol and the last declaration, with their dates, while their
// numbers are empty.
std::vector<ColumnValue> cardColumns(const CardSave& s) {
    const CardForm& c = s.card;
    std::vector<ColumnValue> cols;
    auto put = [&](const char* column, fb::Value v) { cols.push_back({column, std::move(v)}); };
    auto putIf = [&](const char* column, bool present, fb::Value v) {
        if (present)
            put(column, std::move(v));
    };
    put("REG_NUM", fb::val(wholeNumber(c.regNum).value_or(0)));
    put("REGDATE", dateValue(c.regDate));
    put("GROUP1", fb::val(c.group + 1));
    put("GROUP2", fb::val(0));
    putIf("ADRESS", !c.address.trimmed().isEmpty(), fb::val(c.address.trimmed()));
    put("ADRESS_DATE", dateValue(c.addressDate));
    put("CHECK_DATE", dateValue(c.checkDate));
    put("GRUPA_DATE", dateValue(c.groupDate));
    put("GRUPA", fb::val(c.group));
    put("L_REASON", fb::val(std::max(c.lReason, 0)));
    put("KART", fb::val(std::max(c.kart, 0)));
    putIf("L_DATA", c.lData >= 0, fb::val(c.lData));
    putIf("DEALS", !c.deals.isEmpty(), fb::val(c.deals));
    putIf("ASSETS", !c.assets.isEmpty(), fb::val(c.assets));
    putIf("L_CONDITIONS", !c.lConditions.isEmpty(), fb::val(c.lConditions));
    put("ALONE_PARENT", fb::val(YesNoCode(c.aloneParent)));
    putIf("NOTES", !c.notes.isEmpty(), fb::val(c.notes.trimmed()));
    putIf("CHECK_NAME", !c.checkName.trimmed().isEmpty(), fb::val(c.checkName.trimmed()));
    putIf("GOT_HOUSE", !c.gotHouse.trimmed().isEmpty(), fb::val(c.gotHouse.trimmed()));
    put("ADD_USER", fb::val("Default"));
    put("STATUS", fb::val(c.status));
    if (const auto income = ReadCurrency(c.income))
        put("INCOME", fb::val(*income));
    put("KIDS", fb::val(s.kids));
    putIf("DOC_IDTXT", !c.docIdTxt.trimmed().isEmpty(), fb::val(c.docIdTxt.trimmed()));
    if (!c.prot.isEmpty()) {
        put("PROT_ID", fb::val(wholeNumber(c.prot).value_or(0)));
        put("PROT_DATE", dateValue(c.protDate));
    }
    if (!c.dekId.isEmpty()) {
        put("LASTDEK_ID", fb::val(c.dekId.trimmed()));
        put("LASTDEK_DATE", dateValue(c.dekDate));
    }
    put("YEARS_NO_DECLR", fb::val(wholeNumber(c.yearsNoDeclr).value_or(0)));
    put("HARD_LIFE", fb::val(c.hardLife ? -1 : 0));
    return cols;
}

// The member columns after CARD_ID: NAME, EGN, PERSON_TYPE, SOCGRUPA, NOTES,
// INV_PROC, INV_DATE, TELK_NUM. A new card stores the cells trimmed.
fb::Params memberValues(const MemberRow& r, const QStringList& socGroups, bool trim) {
    auto cell = [&](int col) { return trim ? r[col].trimmed() : r[col]; };
    fb::Params p;
    p.push_back(fb::val(cell(ColName)));
    p.push_back(fb::val(cell(ColEgn)));
    p.push_back(fb::val(TypeCode(r[ColType])));
    p.push_back(fb::val(int(socGroups.indexOf(r[ColSocGroup]))));
    p.push_back(textOrNull(trim ? cell(ColNotes) : (r[ColNotes].isEmpty() ? QString() : r[ColNotes])));
    if (!r[ColInvProc].isEmpty()) {
        p.push_back(fb::val(wholeNumber(r[ColInvProc]).value_or(0)));
        p.push_back(fb::val(cell(ColInvDate)));
        p.push_back(fb::val(cell(ColTelk)));
    } else {
        p.push_back(fb::null());
        p.push_back(fb::null());
        p.push_back(fb::null());
    }
    return p;
}

const QString kMemberColumns = QStringLiteral("NAME, EGN, PERSON_TYPE, SOCGRUPA, NOTES, INV_PROC, INV_DATE, TELK_NUM");

// The card columns a save writes, KIDS left out (see CardVersion); first in
// every read of a card, so that their values are the row's first.
const QString kVersionColumns =
    QStringLiteral("REG_NUM, REGDATE, GROUP1, GROUP2, ADRESS, ADRESS_DATE, CHECK_DATE, GRUPA_DATE, GRUPA, L_REASON, "
                   "KART, L_DATA, DEALS, ASSETS, L_CONDITIONS, ALONE_PARENT, NOTES, CHECK_NAME, GOT_HOUSE, ADD_USER, "
                   "STATUS, INCOME, DOC_IDTXT, PROT_ID, PROT_DATE, LASTDEK_ID, LASTDEK_DATE, YEARS_NO_DECLR, "
                   "HARD_LIFE");
const int kVersionColumnCount = int(kVersionColumns.count(QLatin1Char(','))) + 1;

// The stored value of a compared column.
QVariant versionValue(const CardVersion& v, const char* column) {
    static const QStringList names = [] {
        QStringList n = kVersionColumns.split(QLatin1Char(','));
        for (QString& name : n)
            name = name.trimmed();
        return n;
    }();
    return v.card.value(int(names.indexOf(QString::fromLatin1(column))));
}

// The key fields of the change trail as stored.
CardSnapshot storedSnapshot(const CardVersion& v) {
    CardSnapshot k;
    k.dekId = versionValue(v, "LASTDEK_ID").toString();
    k.dekDate = versionValue(v, "LASTDEK_DATE").toDateTime().date();
    k.group = versionValue(v, "GRUPA").toInt();
    k.groupDate = versionValue(v, "GRUPA_DATE").toDateTime().date();
    k.status = versionValue(v, "STATUS").toInt();
    const QVariant alone = versionValue(v, "ALONE_PARENT");
    k.aloneParent = alone.isValid() && YesNoIsYes(alone.toInt());
    return k;
}

// What the change trail compares the saved card with: the key fields as the
// window loaded them, except those another workstation changed since, when
// the user chose to save over its changes: those changed from what it stored.
CardSnapshot trailBase(const CardSave& s) {
    CardSnapshot base = s.snapshot;
    if (!s.loaded || !s.overwrite)
        return base;
    const CardSnapshot was = storedSnapshot(*s.loaded);
    const CardSnapshot now = storedSnapshot(*s.overwrite);
    if (now.dekId != was.dekId)
        base.dekId = now.dekId;
    if (now.dekDate != was.dekDate)
        base.dekDate = now.dekDate;
    if (now.group != was.group)
        base.group = now.group;
    if (now.groupDate != was.groupDate)
        base.groupDate = now.groupDate;
    if (now.status != was.status)
        base.status = now.status;
    if (now.aloneParent != was.aloneParent)
        base.aloneParent = now.aloneParent;
    return base;
}

QVariantList versionValues(const fb::Record& row) {
    QVariantList values;
    values.reserve(kVersionColumnCount);
    for (int i = 0; i < kVersionColumnCount; ++i)
        values << row.value(i);
    return values;
}

} // namespace

bool IsRegNumberFree(fb::Transaction& tx, const QString& text) {
    const auto n = wholeNumber(text);
    if (!n)
        return false;
    return !fb::scalar(tx, QStringLiteral("select reg_num from rgs_card where reg_num = ?"), {fb::val(*n)}).isValid();
}

namespace {
// A text the EGN column can hold: any other is nobody's number, and the
// server would refuse it as a parameter.
bool storableNumber(const QString& number) {
    return checkColumnText(QString(), number, QStringLiteral("RGS_PERSON"), QStringLiteral("EGN")).isEmpty();
}
} // namespace

bool IsPersonalNumberOnLiveCard(fb::Transaction& tx, const QString& number) {
    if (!storableNumber(number))
        return false;
    return fb::scalar(tx,
                      QStringLiteral("select first 1 p.person_id from rgs_card c join rgs_person p on p.card_id = "
                                     "c.card_id where c.status < 3 and p.egn = ?"),
                      {fb::val(number)})
        .isValid();
}

std::optional<QString> StoredPersonName(fb::Transaction& tx, const QString& number) {
    if (!storableNumber(number))
        return std::nullopt;
    fb::Statement st(tx, QStringLiteral("select egn, name from rgs_person where egn = ?"));
    fb::ResultSet rs = st.open({fb::val(number)});
    if (!rs.next())
        return std::nullopt;
    return rs.text(1);
}

std::vector<StoredMember> readMembers(fb::Transaction& tx, int cardId) {
    fb::Statement st(tx, QStringLiteral("select PERSON_ID, ") + kMemberColumns +
                             QStringLiteral(" from RGS_PERSON where CARD_ID = ? order by PERSON_TYPE, PERSON_ID"));
    fb::ResultSet rs = st.open({fb::val(cardId)});
    std::vector<StoredMember> out;
    while (rs.next()) {
        StoredMember m;
        m.personId = int(rs.integer(0));
        m.name = rs.value(1);
        m.egn = rs.value(2);
        m.type = rs.value(3);
        m.socGroup = rs.value(4);
        m.notes = rs.value(5);
        m.invProc = rs.value(6);
        m.invDate = rs.value(7);
        m.telk = rs.value(8);
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<StoredCard> readCard(fb::Transaction& tx, int cardId) {
    fb::Statement st(tx, QStringLiteral("select ") + kVersionColumns +
                             QStringLiteral(", SYS_NOTES from RGS_CARD where CARD_ID = ?"));
    fb::ResultSet rs = st.open({fb::val(cardId)});
    if (!rs.next())
        return std::nullopt;
    auto text = [&](const char* column) { return rs.text(QString::fromLatin1(column)); };
    auto date = [&](const char* column) { return rs.dateTime(QString::fromLatin1(column)).date(); };
    auto code = [&](const char* column) { return int(rs.integer(QString::fromLatin1(column))); };

    StoredCard s;
    CardForm& c = s.card;
    c.regNum = text("REG_NUM");
    c.regDate = date("REGDATE");
    c.docIdTxt = text("DOC_IDTXT");
    c.group = code("GRUPA");
    c.groupDate = date("GRUPA_DATE");
    c.status = code("STATUS");
    c.gotHouse = text("GOT_HOUSE");
    c.checkDate = date("CHECK_DATE");
    c.checkName = text("CHECK_NAME");
    c.aloneParent = !rs.isNull(QStringLiteral("ALONE_PARENT")) && YesNoIsYes(code("ALONE_PARENT"));
    c.hardLife = code("HARD_LIFE") != 0;
    c.dekId = text("LASTDEK_ID");
    c.dekDate = date("LASTDEK_DATE");
    c.yearsNoDeclr = text("YEARS_NO_DECLR");
    c.address = text("ADRESS");
    c.addressDate = date("ADRESS_DATE");
    c.lData = code("L_DATA");
    c.lConditions = text("L_CONDITIONS");
    c.lReason = code("L_REASON");
    s.income = rs.number(QStringLiteral("INCOME"));
    c.income = incomeText(s.income);
    c.kart = code("KART");
    c.assets = text("ASSETS");
    c.deals = text("DEALS");
    c.prot = text("PROT_ID");
    c.protDate = date("PROT_DATE");
    c.notes = text("NOTES");
    s.sysNotes = text("SYS_NOTES");
    s.values = versionValues(rs);
    return s;
}

bool operator==(const CardVersion& a, const CardVersion& b) {
    return a.card == b.card && std::equal(a.members.begin(), a.members.end(), b.members.begin(), b.members.end(),
                                          [](const StoredMember& x, const StoredMember& y) {
                                              return x.personId == y.personId && x.name == y.name && x.egn == y.egn &&
                                                     x.type == y.type && x.socGroup == y.socGroup &&
                                                     x.notes == y.notes && x.invProc == y.invProc &&
                                                     x.invDate == y.invDate && x.telk == y.telk;
                                          });
}

std::optional<CardVersion> readCardVersion(fb::Transaction& tx, int cardId) {
    fb::Statement st(tx,
                     QStringLiteral("select ") + kVersionColumns + QStringLiteral(" from RGS_CARD where CARD_ID = ?"));
    fb::ResultSet rs = st.open({fb::val(cardId)});
    if (!rs.next())
        return std::nullopt;
    CardVersion v;
    v.card = versionValues(rs);
    rs.close();
    v.members = readMembers(tx, cardId);
    return v;
}

std::vector<StoredMember> membersAddedSince(const CardVersion& before, const CardVersion& now) {
    std::vector<StoredMember> added;
    for (const StoredMember& m : now.members)
        if (std::none_of(before.members.begin(), before.members.end(),
                         [&](const StoredMember& b) { return b.personId == m.personId; }))
            added.push_back(m);
    return added;
}

int nextRegNumber(fb::Transaction& tx) {
    const QVariant highest = fb::scalar(tx, QStringLiteral("select max(REG_NUM) from rgs_card"));
    return highest.isValid() ? highest.toInt() + 1 : 1;
}

int minAddressYears(fb::Transaction& tx) {
    return fb::scalar(tx, QStringLiteral("select counter from nom where n = 3")).toInt();
}

void WriteChangeTrail(TDataModule1& dm, const CardSnapshot& loaded, const CardForm& card, const QStringList& groups,
                      const QStringList& states, int cardId) {
    for (const LogEntry& e : CardChangeEntries(loaded, snapshotOf(card), groups, states, cardId, card.regNum))
        dm.WriteLog(e.id, e.table, e.text);
}

CardSaveResult WriteCard(TDataModule1& dm, const CardSave& s) {
    fb::Transaction& tx = dm.Transaction();
    const QString& regNum = s.card.regNum;
    CardSaveResult result;
    if (s.newCard && !IsRegNumberFree(tx, regNum)) {
        result.numberTaken = true;
        return result;
    }

    // The card.
    const std::vector<ColumnValue> cols = cardColumns(s);
    fb::Params params;
    QStringList names;
    for (const ColumnValue& c : cols) {
        names << QString::fromLatin1(c.column);
        params.push_back(c.value);
    }
    QVariantList back;
    if (s.newCard) {
        const QString marks = QStringLiteral("?,").repeated(int(cols.size())).chopped(1);
        try {
            back = fb::Statement(tx, QStringLiteral("insert into RGS_CARD (%1) values (%2) returning CARD_ID")
                                         .arg(names.join(QLatin1Char(',')), marks))
                       .executeReturning(params);
        } catch (const fb::Error& e) {
            // Another workstation registered the number after this save found
            // it free, and committed while the insert waited for it. REG_NUM
            // is the card's one unique value besides the generated CARD_ID.
            if (!e.isUniqueViolation())
                throw;
            result.numberTaken = true;
            return result;
        }
    } else {
        params.push_back(fb::val(s.cardId));
        back = fb::Statement(tx, QStringLiteral("update RGS_CARD set %1 = ? where CARD_ID = ? returning CARD_ID")
                                     .arg(names.join(QStringLiteral(" = ?, "))))
                   .executeReturning(params);
    }
    if (back.isEmpty() || !back.first().isValid())
        throw fb::Error(QStringLiteral("Картонът вече не съществува в регистъра."));
    result.cardId = back.first().toInt();
    const int cardId = result.cardId;

    if (s.newCard) {
        dm.WriteLog(wholeNumber(regNum).value_or(0), QStringLiteral("RGS_CARD"), CardCreatedText(regNum));
    } else {
        WriteChangeTrail(dm, trailBase(s), s.card, s.groups, s.states, cardId);
    }

    // The members.
    fb::Statement insert(tx, QStringLiteral("insert into RGS_PERSON (CARD_ID, ") + kMemberColumns +
                                 QStringLiteral(") values (?,?,?,?,?,?,?,?,?)"));
    if (s.newCard) {
        for (const MemberRow& r : s.members) {
            fb::Params p{fb::val(cardId)};
            const fb::Params v = memberValues(r, s.socGroups, true);
            p.insert(p.end(), v.begin(), v.end());
            insert.execute(p);
        }
    } else {
        // The list rows are paired by position with the members the window
        // loaded, in the order it listed them, where they are still stored;
        // a row whose member is gone and the rows beyond them are new
        // members, and the stored members no row took are removed. With
        // nothing loaded the rows pair with the members stored now.
        const std::vector<StoredMember> stored = readMembers(tx, cardId);
        std::vector<const StoredMember*> records;
        if (s.loaded) {
            for (const StoredMember& m : s.loaded->members) {
                const auto it = std::find_if(stored.begin(), stored.end(),
                                             [&](const StoredMember& x) { return x.personId == m.personId; });
                records.push_back(it == stored.end() ? nullptr : &*it);
            }
        } else {
            for (const StoredMember& m : stored)
                records.push_back(&m);
        }
        fb::Statement update(tx, QStringLiteral("update RGS_PERSON set NAME = ?, EGN = ?, PERSON_TYPE = ?, SOCGRUPA = ?, "
                                                "NOTES = ?, INV_PROC = ?, INV_DATE = ?, TELK_NUM = ? where PERSON_ID = ?"));
        std::vector<int> paired;
        for (size_t row = 0; row < s.members.size(); ++row) {
            const MemberRow& r = s.members[row];
            fb::Params v = memberValues(r, s.socGroups, false);
            if (const StoredMember* m = row < records.size() ? records[row] : nullptr) {
                const QStringList lines = MemberChangeLines(*m, r, s.socGroups);
                v.push_back(fb::val(m->personId));
                update.execute(v);
                paired.push_back(m->personId);
                if (!lines.isEmpty())
                    dm.WriteLog(m->personId, QStringLiteral("RGS_PERSON"), MemberChangeText(lines, regNum));
            } else {
                dm.WriteLog(cardId, QStringLiteral("RGS_CARD"), MemberAddedText(r[ColName]));
                v.insert(v.begin(), fb::val(cardId));
                insert.execute(v);
            }
        }
        fb::Statement remove(tx, QStringLiteral("delete from RGS_PERSON where PERSON_ID = ?"));
        for (const StoredMember& m : stored) {
            if (std::find(paired.begin(), paired.end(), m.personId) != paired.end())
                continue;
            dm.WriteLog(m.personId, QStringLiteral("RGS_PERSON"), MemberRemovedText(m, regNum));
            remove.execute({fb::val(m.personId)});
        }
    }

    ComputeCardPoints(tx, cardId);

    // Booked last, so that two workstations registering the same number meet
    // at the unique registration number first.
    if (s.newCard)
        fb::execute(tx, QStringLiteral("update NOM set COUNTER = ? where N = 1"), {fb::val(wholeNumber(regNum).value_or(0))});
    return result;
}

namespace {
void rollbackQuietly(TDataModule1& dm) {
    try {
        dm.rollback();
    } catch (const fb::Error&) {
        // The transaction is gone either way; the first error is the one to show.
    }
}
} // namespace

CardSaveResult SaveCardUnit(TDataModule1& dm, const CardSave& s) {
    const std::optional<CardVersion>& expected = s.overwrite ? s.overwrite : s.loaded;
    for (int attempt = 1;; ++attempt) {
        dm.commit(); // the unit starts from a view that holds every committed save
        QElapsedTimer waited;
        waited.start();
        try {
            if (!s.newCard && expected) {
                // What another workstation committed before this view began
                // is seen here. What it commits later meets this save at a
                // row both write (every card save writes the card row first)
                // as an update conflict, and the second attempt sees it here.
                std::optional<CardVersion> now = readCardVersion(dm.Transaction(), s.cardId);
                if (!now || !(*now == *expected)) {
                    dm.rollback();
                    CardSaveResult r;
                    r.cardId = s.cardId;
                    r.deletedElsewhere = !now;
                    r.changedElsewhere = std::move(now);
                    return r;
                }
            }
            const CardSaveResult r = WriteCard(dm, s);
            if (r.numberTaken)
                dm.rollback(); // nothing of the unit stays, and the next view sees the number taken
            else
                dm.commitRetaining();
            return r;
        } catch (const fb::Error& e) {
            rollbackQuietly(dm);
            // Another workstation committed rows this save writes (a card, or
            // the booking of another number) while the save waited for them.
            // The engine reports that as an update conflict, before the lock
            // timeout runs out; from a fresh view the save compares again
            // and finds the card changed. A conflict at the timeout means the
            // rows are still held, and is shown. The engine counts the
            // timeout in whole seconds of its clock, so a wait that runs out
            // may end up to a second short of it: a conflict counts as a
            // commit only well before that, or a held row would be waited
            // for twice.
            const bool committedMeanwhile =
                e.isUpdateConflict() && waited.elapsed() < ((TDataModule1::kLockTimeoutSeconds - 1) * 1000 - 500);
            if (attempt == 1 && committedMeanwhile)
                continue;
            throw;
        } catch (...) {
            rollbackQuietly(dm);
            throw;
        }
    }
}

} // namespace pelvor
