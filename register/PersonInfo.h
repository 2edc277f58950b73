#pragma once
// The population register client: finds a resident by personal number and
// holds the resident's names, addresses with their registration dates,
// citizenship and identity card for the register check and the name
// comparison.
#include "platform/DateTime.h"
#include "platform/personinfo/PersonInfoLibrary.h"

#include <QString>

#include <memory>

namespace pelvor {

// The error a lookup raises when the register is not reachable.
inline const QString kNoRegisterConnection = QStringLiteral("НЯМА ВРЪЗКА С ЛБД!");

// A register date: exactly eight digits "YYYYMMDD" naming a real day give
// that day at 00:00; any other text gives 0, the absent date.
TDateTime RegisterDate(const QString& text);

class TPersonInfo {
public:
    // Connects to the register through the plugin of the program's
    // configuration. Never fails: when the plugin is missing or cannot start
    // the client has no connection, and the reason goes to the program's
    // warnings and to ConnectionError().
    TPersonInfo();
    ~TPersonInfo();
    TPersonInfo(const TPersonInfo&) = delete;
    TPersonInfo& operator=(const TPersonInfo&) = delete;

    bool Connected() const { return register_ != nullptr; }
    const QString& ConnectionError() const { return connectionError_; }

    // Finds the person and reads every field; false when the register does
    // not know the number, the values then staying as they were. Texts come
    // as Windows-1251 can hold them (fitWin1251), so that any of them can be
    // stored on a card. Throws PersonInfoError with kNoRegisterConnection
    // without a connection.
    bool Lookup(const QString& personalNumber);

    QString FirstName;
    QString MiddleName;
    QString LastName;
    QString PAddrDistrict;
    QString PAddrMunicipality;
    QString PAddrPopulatedPlace;
    QString PAddrStreet;
    QString PAddrNumber;
    QString PAddrEntrance;
    QString PAddrFloor;
    QString PAddrAppartment;
    TDateTime PAddrDate = 0;
    QString CAddrDistrict;
    QString CAddrMunicipality;
    QString CAddrPopulatedPlace;
    QString CAddrStreet;
    QString CAddrNumber;
    QString CAddrEntrance;
    QString CAddrFloor;
    QString CAddrAppartment;
    TDateTime CAddrDate = 0;
    QString Sitizenship;
    QString Sitizenship2;
    QString IdDocNumber;
    TDateTime IdDocDate = 0;
    QString IdDocRPU;
    QString IdDocRDVR;
    QString IdDocPopulatedPlace;
    QString BAddrPopulatedPlace;

private:
    std::unique_ptr<PersonInfoLibrary> register_;
    QString connectionError_;
};

// The person's name as the program writes it: first, middle and last name
// with one blank between each, also where a part is empty.
QString RegisterName(const TPersonInfo& person);

// The register client of the run. The first call connects; a connected
// client is kept and handed out again, so the register starts once per run.
// A client without a connection is replaced by a new attempt at the next
// call: a register that comes back is used without a restart. Callers keep
// the pointer for one command and ask again at the next.
std::shared_ptr<TPersonInfo> PersonRegister();
// Lets the run's client go; the next PersonRegister() connects anew (after
// the configuration changed). Done by itself when the application ends.
void ReleasePersonRegister();

} // namespace pelvor
