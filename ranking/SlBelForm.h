#pragma once
// The official certificate ("СЛУЖЕБНА БЕЛЕЖКА") of one family: printed at
// once on the printer the user picks, with no preview.
#include "platform/print/BandedReport.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace pelvor {

// What one certificate says.
struct CertificateData {
    QString heading;     // the owner institution: NOM row 0 S_INFO
    QString name;        // the holder's name
    QString address;
    QString regNum;
    QString groupDate;   // GRUPA_DATE as the list shows it
    QString group;       // GROUP1 as stored
    QDate today;
};

// The service and the municipality named in the first line of the body:
// the first and the second text in double quotes of the heading, each
// standing for the stand-in word when the heading has no such text.
struct CertificateNames {
    QString service = QStringLiteral("Tarnis");
    QString municipality = QStringLiteral("Brelovo");
};
CertificateNames NamesFromHeading(const QString& heading);

// The eleven lines of the body text, blanks and all.
QStringList CertificateBody(const CertificateNames& names);

// The holder of the certificate report; never shown.
class TSlBelForm {
public:
    static inline const QString kTitle = QStringLiteral("  СЛУЖЕБНА БЕЛЕЖКА");
    // Cut lengths of the values printed into the body's gaps.
    static constexpr int kNameChars = 40, kAddressChars = 45, kGroupDateChars = 13;

    // Letter, portrait, 10 mm margins, Arial 8 pt.
    BandedReport report(const CertificateData& data) const;
};

} // namespace pelvor
