#include "CardStates.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <QHash>

namespace pelvor {
namespace {
struct Stored {
    int state = 0;
    int regNum = 0;
};


QString trailLine(const QString& user, const QString& stamp, const QString& oldName, const QString& newName) {
    return QStringLiteral("***(") + user + QLatin1Char('/') + stamp + QStringLiteral(")-> Промяна на състояние от ") +
           oldName + QStringLiteral(" на ") + newName;
}
} // namespace

QString StateTrailLine(const QString& user, const QDateTime& now, const QString& oldName, const QString& newName) {
    return trailLine(user, dateTimeText(now), oldName, newName);
}

QString StateName(const QStringList& names, int code) {
    return code >= 0 && code < names.size() ? CollapseBlanks(names[code]) : QString();
}

std::optional<int> CardStates::storedState(int cardId) {
    fb::Statement st(dm_.Transaction(), QStringLiteral("select STATUS from RGS_CARD where CARD_ID = ?"));
    fb::ResultSet rs = st.open({fb::val(cardId)});
    if (!rs.next())
        return std::nullopt;
    return int(rs.integer(0));
}

int CardStates::setStates(const std::vector<int>& cardIds, int code, const QStringList& names,
                          ProgressReport* progress) {
    dm_.commit();
    fb::Transaction& tx = dm_.Transaction();
    int changed = 0;
    int regNum = 0; // of the card being changed, for the error message
    try {
        // The old states as stored now: one keyed read for one card, one pass
        // over the register for more.
        QHash<int, Stored> stored;
        stored.reserve(qsizetype(cardIds.size()));
        {
            const bool one = cardIds.size() == 1;
            fb::Statement read(tx, QStringLiteral("select CARD_ID, STATUS, REG_NUM from RGS_CARD") +
                                       (one ? QStringLiteral(" where CARD_ID = ?") : QString()));
            fb::ResultSet rs = read.open(one ? fb::Params{fb::val(cardIds.front())} : fb::Params{});
            while (rs.next())
                stored.insert(int(rs.integer(0)), Stored{int(rs.integer(1)), int(rs.integer(2))});
        }
        // The line goes in front of the trail the row holds when it is written.
        fb::Statement update(tx, QStringLiteral("update RGS_CARD set STATUS = ?, "
                                                "SYS_NOTES = cast(? as varchar(4000)) || coalesce(SYS_NOTES, '') "
                                                "where CARD_ID = ?"));
        const QString user = dm_.user.name;
        const QString newName = StateName(names, code);
        std::optional<ProgressSteps> steps;
        if (progress)
            steps.emplace(progress, kProgressCaption, kProgressWidth, qint64(cardIds.size()));
        QDateTime stamp;
        QString stampText;
        qint64 k = 0;
        for (const int id : cardIds) {
            ++k;
            if (steps)
                steps->step(k);
            const auto it = stored.constFind(id);
            if (it == stored.constEnd())
                continue;
            regNum = it->regNum;
            // The time's text changes once a second at most.
            const QDateTime now = Clock::now();
            if (stampText.isEmpty() || now.toSecsSinceEpoch() != stamp.toSecsSinceEpoch()) {
                stamp = now;
                stampText = dateTimeText(now);
            }
            const QString line =
                trailLine(user, stampText, StateName(names, it->state), newName) + QStringLiteral("\r\n");
            update.execute({fb::val(code), fb::val(line), fb::val(id)});
            ++changed;
        }
        regNum = 0;
        dm_.commit();
    } catch (const fb::Error& e) {
        try {
            dm_.rollback();
        } catch (const fb::Error&) {
            // The connection itself failed; the server drops the transaction.
        }
        QString text = e.message();
        if (regNum != 0)
            text = QStringLiteral("Състоянието на картон с регистрационен номер %1 не може да бъде променено:\n")
                       .arg(regNum) +
                   text + QStringLiteral("\nНито един картон не е променен.");
        if (e.isLockConflict() || e.isUpdateConflict())
            text += QStringLiteral("\nКартонът се променя от друго работно място: опреснете списъка и опитайте отново.");
        throw fb::Error(text, e.codes());
    }
    return changed;
}

} // namespace pelvor
