#pragma once
// The register's common date-time value: days since 30.12.1899 with the time
// of day as a fraction. Values are wall-clock times without a time zone;
// a QDateTime carrying one uses Qt::UTC only as a zone-free container, so
// that day arithmetic never meets a daylight-saving jump.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace pelvor {

using TDateTime = double;

TDateTime toTDateTime(const QDate& date, const QTime& time = QTime(0, 0));
TDateTime toTDateTime(const QDateTime& dt); // reads the date and time fields as they stand
QDateTime fromTDateTime(TDateTime value);   // zone-free (Qt::UTC container)
QDateTime naive(const QDate& date, const QTime& time = QTime(0, 0));

// "dd.mm.yyyy"
QString dateText(const QDate& date);
// "dd.mm.yyyy hh:mm:ss", the time left out when it is exactly midnight.
QString dateTimeText(const QDateTime& dt);

} // namespace pelvor
