/*
 * Writes generated families into a register inside one caller-owned transaction. It reads the next
 * registration number and every personal number already present, and prepares the card and person
 * inserts once. generateFamilies then streams each family into them, and the last number is booked
 * in NOM at the end. Nothing here commits: a throw from the sink or from `each` leaves the
 * rollback to the caller.
 */
#include "DemoRegister.h"

#include "platform/DateTime.h"

namespace pelvor::demo {

namespace {
// Invalid dates and empty texts are written as SQL null, not as empty values.
fb::Value dateOrNull(const QDate& d) { return d.isValid() ? fb::val(naive(d)) : fb::null(); }
fb::Value textOrNull(const QString& s) { return s.isEmpty() ? fb::null() : fb::val(s); }
} // namespace

int insertFamilies(fb::Transaction& tx, int count, unsigned seed,
                   const std::function<void(const DemoFamily&, int)>& each) {
    // An empty table gives 1.
    const int first = fb::scalar(tx, QStringLiteral("select coalesce(max(REG_NUM), 0) + 1 from RGS_CARD")).toInt();
    fb::Statement card(tx, QStringLiteral(
        "insert into RGS_CARD (REG_NUM, REGDATE, ADRESS, ADRESS_DATE, L_DATA, L_REASON, GROUP1, GROUP2, GRUPA, "
        "GRUPA_DATE, INCOME, ADD_USER, STATUS, KART, HARD_LIFE, DOC_IDTXT, LASTDEK_ID, LASTDEK_DATE, "
        "YEARS_NO_DECLR, ALONE_PARENT) values (?,?,?,?,?,?,?,0,?,?,?,'Default',?,?,?,?,?,?,?,?) returning CARD_ID"));
    fb::Statement person(tx, QStringLiteral(
        "insert into RGS_PERSON (CARD_ID, NAME, EGN, PERSON_TYPE, SOCGRUPA, INV_PROC, INV_DATE, TELK_NUM) "
        "values (?,?,?,?,?,?,?,?)"));
    // Personal numbers are unique across the register, also after another demo run.
    QSet<QString> taken;
    {
        // Read before generating so that no new member reuses a stored number. Values are trimmed
        // to match the generated numbers.
        fb::Statement numbers(tx, QStringLiteral("select distinct EGN from RGS_PERSON"));
        fb::ResultSet rs = numbers.open();
        while (rs.next())
            taken.insert(rs.text(0).trimmed());
    }
    int done = 0;
    generateFamilies(count, first, seed, taken, [&](const DemoFamily& f) {
        // Fields the generator lacks are derived from the registration number. For 123: L_DATA 3,
        // L_REASON 4, INCOME 4000 + 974037 % 30000 = 18037, KART 3, HARD_LIFE 0 (it is -1 only for
        // multiples of 9).
        const int cardId =
            card.executeReturning(
                    {fb::val(f.regNum), fb::val(naive(f.regDate)), fb::val(f.address), dateOrNull(f.addressDate),
                     fb::val(f.regNum % 10), fb::val(f.regNum % 7), fb::val(f.grupa + 1), fb::val(f.grupa),
                     dateOrNull(f.grupaDate), fb::val(double(4000 + (f.regNum * 7919) % 30000)),
                     fb::val(f.status), fb::val(f.regNum % 5), fb::val(f.regNum % 9 == 0 ? -1 : 0),
                     fb::val(QStringLiteral("%1/%2").arg(f.regNum).arg(f.regDate.year())), textOrNull(f.lastDeclId),
                     dateOrNull(f.lastDeclDate), f.yearsNoDecl ? fb::val(f.yearsNoDecl) : fb::null(),
                     fb::val(f.alonePar)})
                .value(0)
                .toInt();
        for (const DemoPerson& p : f.members)
            person.execute({fb::val(cardId), fb::val(p.name), fb::val(p.egn), fb::val(p.personType),
                            fb::val(p.socGroup), p.invProc >= 0 ? fb::val(p.invProc) : fb::null(),
                            textOrNull(p.invDate), textOrNull(p.telkNum)});
        // Counted after the family's rows are written, so `each` gets a running total starting at
        // 1.
        ++done;
        if (each)
            each(f, done);
    });
    // An empty run leaves the counter as it was. Otherwise it holds first + done - 1, the last
    // number written.
    if (done > 0)
        fb::execute(tx, QStringLiteral("update NOM set COUNTER = ? where N = 1"), {fb::val(first + done - 1)});
    return done;
}

} // namespace pelvor::demo
