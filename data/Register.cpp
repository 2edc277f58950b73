/*
 * Builds a new register database and recognises an existing one. createRegister creates the
 * database and runs every schema statement in one transaction, committed on its own. A second
 * transaction then writes the ten NOM rows from kRows through seedNomenclature and is committed.
 * If any step throws, the new database is dropped and the first exception is rethrown. isRegister
 * checks the system tables for five of the register's table names.
 */
#include "Register.h"

#include "Schema.h"

#include <array>

namespace pelvor {
namespace {

// The list texts of one NOM row, one field per list column, in the order the insert in
// seedNomenclature binds them.
struct NomRow {
    const char* group1;
    const char* group2;
    const char* grupa;
    const char* ldata;
    const char* lreason;
    const char* kartfor;
    const char* socgrupa;
    const char* status;
};

// Every list is gap-free from row 0; a group name begins with its number;
// social group 3 is the disabled one; state 1 takes part in the ranking.
constexpr std::array<NomRow, 10> kRows = {{
    {"0. Без група", "0. Без подгрупа", "0", "Под наем при частно лице", "Не е посочено", "Не е посочено",
     "Работещ", "регистриран"},
    {"1. Семейства с деца до 18 г.", "1. Подгрупа първа", "1", "Общинско жилище под наем", "Договор за наем",
     "Едностайно жилище", "Безработен", "вписан в картотеката"},
    {"2. Семейства с член с увреждане", "2. Подгрупа втора", "2", "Жилище на родители", "Заповед за настаняване",
     "Двустайно жилище", "Пенсионер", "временно спрян"},
    {"3. Млади семейства", "3. Подгрупа трета", "3", "Общежитие", "Роднинско съжителство", "Тристайно жилище",
     "Лице с увреждане", "настанен"},
    {"4. Самотни родители", "4. Подгрупа четвърта", "4", "Собствено неотговарящо на нормите", "Собственост",
     "Четиристайно жилище", "Учащ", "отказал"},
    {"5. Пенсионери", "5. Подгрупа пета", "5", "Служебно жилище", "Безвъзмездно ползване", "Гарсониера",
     "Дете", "отписан"},
    {"6. Многодетни семейства", "6. Подгрупа шеста", "6", "Нежилищно помещение", "Временно настаняване",
     "Жилище за лице с увреждане", "Студент", "придобил жилище"},
    {"7. Семейства в тежко положение", "7. Подгрупа седма", "7", "Фургон или барака", "Съдебно решение",
     "Социално жилище", "В отпуск по майчинство", "починал титуляр"},
    {"8. Лица без жилище", "8. Подгрупа осма", "8", "Без жилище", "Наследство", "Резервно жилище",
     "Без доходи", "преместен в друга община"},
    {"9. Други", "9. Подгрупа девета", "9", "Друго", "Друго", "Друго", "Друго", "архивиран"},
}};

} // namespace

// Prepares the insert once and runs it for each row with N equal to the row's index. It does not
// commit; the caller does.
void seedNomenclature(fb::Transaction& tx) {
    fb::Statement insert(tx, QStringLiteral("insert into NOM (N, GROUP1, GROUP2, GRUPA, LDATA, LREASON, KARTFOR, "
                                            "SOCGRUPA, STATUS, COUNTER, S_INFO) values (?,?,?,?,?,?,?,?,?,?,?)"));
    for (int n = 0; n < int(kRows.size()); ++n) {
        const NomRow& r = kRows[size_t(n)];
        // COUNTER and S_INFO stay null on every row except 0, 1 and 3.
        fb::Value counter = fb::null();
        fb::Value info = fb::null();
        // The settings share rows with the lists. ReadRegisterSettings finds them by N 0, 1 and 3,
        // so these numbers must not move.
        if (n == 0) {
            counter = fb::val(1); // start number of registration
            info = fb::val(QStringLiteral("Общинска администрация"));
        } else if (n == 1) {
            counter = fb::val(0); // current registration number
        } else if (n == 3) {
            counter = fb::val(5); // minimum years of address registration
        }
        insert.execute({fb::val(n), fb::val(r.group1), fb::val(r.group2), fb::val(r.grupa), fb::val(r.ldata),
                        fb::val(r.lreason), fb::val(r.kartfor), fb::val(r.socgrupa), fb::val(r.status), counter,
                        info});
    }
}

// A database missing any one of the five tables gives a count below 5 and is not taken for a
// register.
bool isRegister(fb::Transaction& tx) {
    const QVariant n = fb::scalar(tx, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in "
                                                     "('RGS_CARD','RGS_PERSON','NOM','INF_LOG','USERS')"));
    return n.toInt() == 5;
}

void createRegister(const fb::ConnectParams& params) {
    fb::Attachment att = fb::Attachment::create(params);
    try {
        {
            fb::Transaction ddl(att);
            for (const QString& sql : schemaStatements())
                fb::execute(ddl, sql);
            ddl.commit();
        }
        fb::Transaction tx(att);
        seedNomenclature(tx);
        tx.commit();
    } catch (...) {
        try {
            // A failure to drop is swallowed, so the error that made creation fail is the one
            // rethrown.
            att.dropDatabase();
        } catch (const fb::Error&) {
        }
        throw;
    }
}

} // namespace pelvor
