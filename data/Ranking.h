#pragma once
// The two passes over the register around a printed ranking: every card's
// points brought to the current date before it, and each ranked card's place
// recorded after it. Each pass commits the pending work first, runs as one
// unit with one commit at its end, and on a failure at a card rolls back
// whole and rethrows an error naming that card's registration number.
#include "DataModule.h"
#include "Progress.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace pelvor {

inline const QString kRefreshRankingCaption = QStringLiteral("Попълване на данните");
constexpr int kRefreshRankingWidth = 140;
inline const QString kSaveRankingCaption = QStringLiteral("Попълване на данните от класирането");
constexpr int kSaveRankingWidth = 215;

// Recomputes every card's points as of Clock::now(), highest CARD_ID first.
// Throws PointsError.
void RefreshRankingData(TDataModule1& dm, ProgressReport* progress);

// "3-о място от 15.03.2005 - Група 1 от 10.06.2001, oсоб.:чл8/2/т.26-3, точки: 10";
// ", oсоб.:" and what follows it are left out when pointsDescr is empty.
QString PlaceLine(int place, const QDate& today, int groupNumber, const QDateTime& grupaDate,
                  const QString& pointsDescr, int points);

// The trail with `line` at its end, on a line of its own (after a CR) unless
// the trail is empty or already ends with a control character.
QString AppendPlace(const QString& trail, const QString& line);

// Records the places of a ranking: the card with registration number
// regNums[k - 1] gets place k as its CLASSINFO and at the end of its trail.
// Numbers no longer in the register are skipped. The group's number is the
// leading digit of the group's NOM name; a card whose group has none stops
// the pass. Throws fb::Error.
void SaveRankingPlaces(TDataModule1& dm, const std::vector<int>& regNums, ProgressReport* progress);

} // namespace pelvor
