#pragma once
// Residents files and program configurations for the register tests.
#include "support/TestSupport.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace pelvor::test {

// The residents file header, spelled out here rather than taken from the
// program so that a misspelt key in the program shows.
inline QString residentsHeader() {
    return QStringLiteral(
        "EGN\tFirstName\tMiddleName\tLastName\tPAddrDistrict\tPAddrMunicipality\tPAddrPopulatedPlace\t"
        "PAddrStreet\tPAddrNumber\tPAddrEntrance\tPAddrFloor\tPAddrAppartment\tPAddrDate\tCAddrDistrict\t"
        "CAddrMunicipality\tCAddrPopulatedPlace\tCAddrStreet\tCAddrNumber\tCAddrEntrance\tCAddrFloor\t"
        "CAddrAppartment\tCAddrDate\tSitizenship\tSitizenship2\tIdDocNumber\tIdDocDate\tIdDocRPU\tIdDocRDVR\t"
        "IdDocPopulatedPlace\tBAddrPopulatedPlace");
}

inline QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = testDir() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
    return path;
}

// Points the program at a configuration of its own for the object's lifetime.
class RegisterConfig {
public:
    // `section` is the body of [PopulationRegister].
    RegisterConfig(const QString& name, const QString& section) {
        const QString path =
            writeFile(name + QStringLiteral(".conf"), ("[PopulationRegister]\n" + section + "\n").toUtf8());
        qputenv("PELVOR_CONFIG", path.toUtf8());
    }
    ~RegisterConfig() { qunsetenv("PELVOR_CONFIG"); }
    RegisterConfig(const RegisterConfig&) = delete;
    RegisterConfig& operator=(const RegisterConfig&) = delete;

    // The substitute register over a residents file.
    static QString substitute(const QString& residentsFile) {
        return QStringLiteral("Plugin=libpelvor-residents.so\nResidentsFile=") + residentsFile;
    }
};

} // namespace pelvor::test
