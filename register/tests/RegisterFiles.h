#pragma once
// Residents files and program configurations for the register tests.
#include "register/PersonInfo.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QHash>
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

// One resident's line: the personal number and the named fields, every
// other field empty.
inline QString residentLine(const QString& egn, const QHash<QString, QString>& fields) {
    QStringList values = residentsHeader().split(QLatin1Char('\t'));
    values[0] = egn;
    for (qsizetype i = 1; i < values.size(); ++i)
        values[i] = fields.value(values[i]);
    return values.join(QLatin1Char('\t'));
}

// A residents file of these lines under the test folder; its path.
inline QString writeResidents(const QString& name, const QStringList& lines) {
    return writeFile(name, (QStringLiteral("# test residents\n") + residentsHeader() + QLatin1Char('\n') +
                            lines.join(QLatin1Char('\n')) + QLatin1Char('\n'))
                               .toUtf8());
}

// Points the program at a configuration of its own for the object's
// lifetime; the run's register client follows it (PersonRegister()).
class RegisterConfig {
public:
    // `section` is the body of [PopulationRegister].
    RegisterConfig(const QString& name, const QString& section) {
        const QString path =
            writeFile(name + QStringLiteral(".conf"), ("[PopulationRegister]\n" + section + "\n").toUtf8());
        qputenv("PELVOR_CONFIG", path.toUtf8());
        ReleasePersonRegister();
    }
    ~RegisterConfig() {
        qunsetenv("PELVOR_CONFIG");
        ReleasePersonRegister();
    }
    RegisterConfig(const RegisterConfig&) = delete;
    RegisterConfig& operator=(const RegisterConfig&) = delete;

    // The substitute register over a residents file.
    static QString substitute(const QString& residentsFile) {
        return QStringLiteral("Plugin=libpelvor-residents.so\nResidentsFile=") + residentsFile;
    }
};

} // namespace pelvor::test
