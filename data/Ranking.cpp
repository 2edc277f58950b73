#include "Ranking.h"

#include "Points.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <QHash>

#include <algorithm>

namespace pelvor {
namespace {

// Columns of the card's read in SaveRankingPlaces, in order.
enum PlaceColumn { Grupa, GrupaDate, PointsDescr, Points, SysNotes };

// The pass is undone whole. A connection that failed has dropped the
// transaction already.
void rollBack(TDataModule1& dm) {
    try {
        dm.rollback();
    } catch (const fb::Error&) {
    }
}

QString withOutcome(QString text, const QString& nothingDone, const fb::Error& e) {
    text += QLatin1Char('\n') + nothingDone;
    if (e.isLockConflict() || e.isUpdateConflict())
        text += QStringLiteral("\nКартонът се променя от друго работно място: опитайте отново.");
    return text;
}

// The leading digit of the name the card's group has in NOM.
int groupNumber(const fb::Record& card, const QHash<int, QString>& groupNames) {
    if (card.isNull(Grupa))
        throw fb::Error(QStringLiteral("Картонът няма група."));
    const int grupa = int(card.integer(Grupa));
    const QString name = groupNames.value(grupa);
    if (name.isEmpty())
        throw fb::Error(QStringLiteral("Група %1 няма име в номенклатурата.").arg(grupa));
    const QChar first = name.front();
    if (first < QLatin1Char('0') || first > QLatin1Char('9'))
        throw fb::Error(QStringLiteral("Името на група %1 „%2“ не започва с номера на групата.").arg(grupa).arg(name));
    return first.unicode() - u'0';
}

} // namespace

void RefreshRankingData(TDataModule1& dm, ProgressReport* progress) {
    dm.commit();
    try {
        PointsPass pass(dm.Transaction());
        ProgressSteps steps(progress, kRefreshRankingCaption, kRefreshRankingWidth, pass.cards());
        pass.run([&steps](int k, int) { steps.step(k); });
        dm.commit();
    } catch (const fb::Error& e) {
        rollBack(dm);
        throw PointsError(withOutcome(e.message(), QStringLiteral("Точките на нито един картон не са променени."), e),
                          e.codes());
    }
}

QString PlaceLine(int place, const QDate& today, int groupNumber, const QDateTime& grupaDate,
                  const QString& pointsDescr, int points) {
    QString line = QString::number(place) + QStringLiteral("-о място от ") + dateText(today) +
                   QStringLiteral(" - Група ") + QString::number(groupNumber) + QStringLiteral(" от ") +
                   dateText(grupaDate.date());
    // The o of "oсоб." is a Latin letter in every place line the register
    // holds; searches over the trails rely on it.
    if (!pointsDescr.isEmpty())
        line += QStringLiteral(", ") + QLatin1Char('o') + QStringLiteral("соб.:") + pointsDescr;
    return line + QStringLiteral(", точки: ") + QString::number(points);
}

QString AppendPlace(const QString& trail, const QString& line) {
    if (!trail.isEmpty() && trail.back().unicode() > 31)
        return trail + QChar(13) + line;
    return trail + line;
}

void SaveRankingPlaces(TDataModule1& dm, const std::vector<int>& regNums, ProgressReport* progress) {
    dm.commit();
    fb::Transaction& tx = dm.Transaction();
    int regNum = 0; // of the card being written, for the message
    try {
        QHash<int, QString> groupNames;
        {
            fb::Statement nom(tx, QStringLiteral("select N, GROUP1 from NOM"));
            fb::ResultSet rs = nom.open();
            while (rs.next())
                groupNames.insert(int(rs.integer(0)), rs.text(1));
        }
        // The cards are written in CARD_ID order, about the order they are
        // stored in, rather than scattered over the file in ranking order:
        // with forced writes that is several times faster. Each card's
        // CARD_ID comes from one pass over the register.
        QHash<int, int> cardIds; // by REG_NUM
        {
            fb::Statement all(tx, QStringLiteral("select REG_NUM, CARD_ID from RGS_CARD"));
            fb::ResultSet rs = all.open();
            while (rs.next())
                cardIds.insert(int(rs.integer(0)), int(rs.integer(1)));
        }
        struct Ranked {
            int cardId;
            int place;
            int regNum;
        };
        std::vector<Ranked> ranked;
        ranked.reserve(regNums.size());
        for (size_t i = 0; i < regNums.size(); ++i) {
            const auto it = cardIds.constFind(regNums[i]);
            if (it != cardIds.constEnd()) // a number gone from the register since the ranking is skipped
                ranked.push_back({*it, int(i) + 1, regNums[i]});
        }
        cardIds = {};
        // A card listed twice gets its places in ranking order.
        std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
            return a.cardId != b.cardId ? a.cardId < b.cardId : a.place < b.place;
        });

        fb::Statement find(tx, QStringLiteral("select GRUPA, GRUPA_DATE, POINTS_DESCR, POINTS, SYS_NOTES "
                                              "from RGS_CARD where CARD_ID = ?"));
        fb::Statement update(tx, QStringLiteral("update RGS_CARD set CLASSINFO = ?, SYS_NOTES = ? where CARD_ID = ?"));
        ProgressSteps steps(progress, kSaveRankingCaption, kSaveRankingWidth, qint64(regNums.size()));
        // The skipped numbers are done at once.
        qint64 k = qint64(regNums.size() - ranked.size());
        if (k > 0)
            steps.step(k);
        const QDate today = Clock::now().date();
        for (const Ranked& r : ranked) {
            steps.step(++k);
            regNum = r.regNum;
            fb::ResultSet card = find.open({fb::val(r.cardId)});
            if (!card.next())
                continue;
            const QString line = PlaceLine(r.place, today, groupNumber(card, groupNames), card.dateTime(GrupaDate),
                                           card.text(PointsDescr), int(card.integer(Points)));
            const QString trail = AppendPlace(card.text(SysNotes), line);
            card.close();
            update.execute({fb::val(line), fb::val(trail), fb::val(r.cardId)});
        }
        regNum = 0;
        dm.commit();
    } catch (const fb::Error& e) {
        rollBack(dm);
        QString text = e.message();
        if (regNum != 0)
            text =
                QStringLiteral("Мястото в класирането на картон с регистрационен номер %1 не може да бъде записано:\n")
                    .arg(regNum) +
                text;
        throw fb::Error(withOutcome(text, QStringLiteral("Нито едно място не е записано."), e), e.codes());
    }
}

} // namespace pelvor
