#pragma once
// Who made the program and how to reach them, as the about box shows it.
// One place for a municipality to put its own.
#include "platform/Version.h"

#include <QString>

namespace pelvor::about {

inline const QString kVersion =
    QStringLiteral("Версия ") + QString::fromLatin1(kProgramVersion) + QStringLiteral("  2008");
inline const QString kOrganisation = QStringLiteral("Velmar Software, отдел „Общински информационни системи“");
inline const QString kSite = QStringLiteral("https://pelvor.example.org");
inline const QString kMail = QStringLiteral("mailto:support@pelvor.example.org");
inline const QString kPhones = QStringLiteral("Тел.: +359 2 000 0000, факс: +359 2 000 0001");

} // namespace pelvor::about
