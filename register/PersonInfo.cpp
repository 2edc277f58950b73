/*
 * Connects to the population register through a plugin and copies one resident's fields into
 * TPersonInfo. kFields maps each register key to the member that receives it, and is checked at
 * compile time against kPersonInfoKeys. Lookup walks that table after FindPerson, converting texts
 * with fitWin1251 and dates with RegisterDate. PersonRegister keeps one client per run in
 * runClient, replaces it when it has no connection and arranges its release when the application
 * ends.
 */
#include "PersonInfo.h"

#include "platform/Win1251.h"
#include "platform/personinfo/PersonInfoPlugin.h"

#include <QCoreApplication>
#include <QDate>
#include <QtGlobal>

#include <array>

#include <iterator>
#include <string_view>

namespace pelvor {
namespace {

// Where each register field is kept; exactly one of the two members is set.
struct Field {
    std::string_view key;
    // Member pointers let one loop in Lookup write any field: a text key sets *text, a date key
    // sets *date.
    QString TPersonInfo::*text = nullptr;
    TDateTime TPersonInfo::*date = nullptr;
};

constexpr Field kFields[] = {
    {"FirstName", &TPersonInfo::FirstName},
    {"MiddleName", &TPersonInfo::MiddleName},
    {"LastName", &TPersonInfo::LastName},
    {"PAddrDistrict", &TPersonInfo::PAddrDistrict},
    {"PAddrMunicipality", &TPersonInfo::PAddrMunicipality},
    {"PAddrPopulatedPlace", &TPersonInfo::PAddrPopulatedPlace},
    {"PAddrStreet", &TPersonInfo::PAddrStreet},
    {"PAddrNumber", &TPersonInfo::PAddrNumber},
    {"PAddrEntrance", &TPersonInfo::PAddrEntrance},
    {"PAddrFloor", &TPersonInfo::PAddrFloor},
    {"PAddrAppartment", &TPersonInfo::PAddrAppartment},
    {"PAddrDate", nullptr, &TPersonInfo::PAddrDate},
    {"CAddrDistrict", &TPersonInfo::CAddrDistrict},
    {"CAddrMunicipality", &TPersonInfo::CAddrMunicipality},
    {"CAddrPopulatedPlace", &TPersonInfo::CAddrPopulatedPlace},
    {"CAddrStreet", &TPersonInfo::CAddrStreet},
    {"CAddrNumber", &TPersonInfo::CAddrNumber},
    {"CAddrEntrance", &TPersonInfo::CAddrEntrance},
    {"CAddrFloor", &TPersonInfo::CAddrFloor},
    {"CAddrAppartment", &TPersonInfo::CAddrAppartment},
    {"CAddrDate", nullptr, &TPersonInfo::CAddrDate},
    {"Sitizenship", &TPersonInfo::Sitizenship},
    {"Sitizenship2", &TPersonInfo::Sitizenship2},
    {"IdDocNumber", &TPersonInfo::IdDocNumber},
    {"IdDocDate", nullptr, &TPersonInfo::IdDocDate},
    {"IdDocRPU", &TPersonInfo::IdDocRPU},
    {"IdDocRDVR", &TPersonInfo::IdDocRDVR},
    {"IdDocPopulatedPlace", &TPersonInfo::IdDocPopulatedPlace},
    {"BAddrPopulatedPlace", &TPersonInfo::BAddrPopulatedPlace},
};

// Fails compilation when a key is missing or out of order, or when it has both or neither of its
// members set; the last test is true exactly when both pointers are null or both are set.
constexpr bool readsEveryKeyInOrder() {
    if (std::size(kFields) != kPersonInfoKeys.size())
        return false;
    for (size_t i = 0; i < kPersonInfoKeys.size(); ++i)
        if (kFields[i].key != kPersonInfoKeys[i] || (kFields[i].text == nullptr) == (kFields[i].date == nullptr))
            return false;
    return true;
}
static_assert(readsEveryKeyInOrder(), "the client must read every register key, in the register's order");

// The keys as the plugin takes them, made once.
const std::array<QString, std::size(kFields)>& fieldKeys() {
    static const auto keys = [] {
        std::array<QString, std::size(kFields)> out;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = QString::fromLatin1(kFields[i].key.data(), static_cast<qsizetype>(kFields[i].key.size()));
        return out;
    }();
    return keys;
}

// Held through a pointer that is never freed, so that no destructor of the
// program's end unloads the plugin after Qt's own library registry is gone;
// the client itself is let go when the application ends.
std::shared_ptr<TPersonInfo>& runClient() {
    static auto* client = new std::shared_ptr<TPersonInfo>;
    return *client;
}

} // namespace

TDateTime RegisterDate(const QString& text) {
    // "20150301" gives 1 March 2015; "2015031" fails the length test and "2015-3-1" fails the
    // digit test; "20150230" passes both but names no real day, so it also gives 0.
    if (text.size() != 8)
        return 0;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const QDate date(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    return date.isValid() ? toTDateTime(date) : 0;
}

TPersonInfo::TPersonInfo() {
    try {
        // Any exception from loading or starting the plugin leaves register_ null and keeps its
        // text, so the object is still built.
        register_ = std::make_unique<PersonInfoLibrary>(readPersonInfoSettings());
    } catch (const PersonInfoError& e) {
        connectionError_ = e.message();
    } catch (const std::exception& e) {
        connectionError_ = QString::fromUtf8(e.what());
    } catch (...) {
        connectionError_ = QStringLiteral("unknown failure while connecting");
    }
    if (!register_)
        qWarning("No connection to the population register: %s", qUtf8Printable(connectionError_));
}

TPersonInfo::~TPersonInfo() = default;

bool TPersonInfo::Lookup(const QString& personalNumber) {
    if (!register_)
        throw PersonInfoError(kNoRegisterConnection);
    // A nonzero answer from FindPerson means the number is not known; the fields are overwritten
    // only after a find.
    if (register_->FindPerson(personalNumber) != 0)
        return false;
    const auto& keys = fieldKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        const Field& f = kFields[i];
        const QString value = register_->GetValue(keys[i]);
        if (f.text)
            this->*f.text = fitWin1251(value);
        else
            this->*f.date = RegisterDate(value);
    }
    return true;
}

QString RegisterName(const TPersonInfo& p) {
    return p.FirstName + QLatin1Char(' ') + p.MiddleName + QLatin1Char(' ') + p.LastName;
}

std::shared_ptr<TPersonInfo> PersonRegister() {
    std::shared_ptr<TPersonInfo>& client = runClient();
    if (!client || !client->Connected()) {
        // The post routine is added once, and only when an application object exists; without one,
        // the next call tries again.
        static bool releaseAtEnd = false;
        if (!releaseAtEnd && QCoreApplication::instance()) {
            qAddPostRoutine(ReleasePersonRegister);
            releaseAtEnd = true;
        }
        // Callers still holding the old unconnected client keep it alive until they drop their
        // pointer.
        client = std::make_shared<TPersonInfo>();
    }
    return client;
}

void ReleasePersonRegister() { runClient().reset(); }

} // namespace pelvor
