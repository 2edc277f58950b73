#include "CardStates.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <QHash>

#include <algorithm>

namespace pelvor {
namespace {
struct Stored {
    int state = 0;
    int regNum = 0;
    int place = 0;        // among the register's cards in CARD_ID order
    bool written = false; // by the change under way
    bool queued = false;  // in the run being collected
};

// A long change is written in runs of up to kRun cards in the order of the
// list. The cards of a run that stand next to each other in CARD_ID order
// (no other card of the register between them) are written by one ranged
// update, which picks each card's line by the state the card holds: the
// engine walks them as it walks the register in a single update, instead of
// starting a statement for every card.
constexpr int kRun = 512;

QString trailLine(const QString& user, const QString& stamp, const QString& oldName, const QString& newName) {
    return QStringLiteral("***(") + user + QLatin1Char('/') + stamp + QStringLiteral(")-> Промяна на състояние от ") +
           oldName + QStringLiteral(" на ") + newName;
}

// Parameters: the lines for the old states 0..stateCount-1 and for any other
// state, the new state, the first and the last CARD_ID. The trail is read
// before the state is set, so the line follows the state being replaced.
QString rangedUpdateText(int stateCount) {
    const QString line = QStringLiteral("cast(? as varchar(4000))");
    QString pick = line;
    if (stateCount > 0) {
        pick = QStringLiteral("decode(STATUS");
        for (int s = 0; s < stateCount; ++s)
            pick += QStringLiteral(", %1, ").arg(s) + line;
        pick += QStringLiteral(", ") + line + QLatin1Char(')');
    }
    return QStringLiteral("update RGS_CARD set SYS_NOTES = ") + pick +
           QStringLiteral(" || coalesce(SYS_NOTES, ''), STATUS = ? where CARD_ID between ? and ?");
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
        std::vector<int> byId; // every card of the register, in CARD_ID order
        {
            const bool one = cardIds.size() == 1;
            fb::Statement read(tx, QStringLiteral("select CARD_ID, STATUS, REG_NUM from RGS_CARD") +
                                       (one ? QStringLiteral(" where CARD_ID = ?") : QString()));
            fb::ResultSet rs = read.open(one ? fb::Params{fb::val(cardIds.front())} : fb::Params{});
            while (rs.next()) {
                const int id = int(rs.integer(0));
                stored.insert(id, Stored{int(rs.integer(1)), int(rs.integer(2))});
                byId.push_back(id);
            }
        }
        std::sort(byId.begin(), byId.end());
        for (int i = 0; i < int(byId.size()); ++i)
            stored[byId[size_t(i)]].place = i;

        // The line goes in front of the trail the row holds when it is written.
        fb::Statement update(tx, QStringLiteral("update RGS_CARD set STATUS = ?, "
                                                "SYS_NOTES = cast(? as varchar(4000)) || coalesce(SYS_NOTES, '') "
                                                "where CARD_ID = ?"));
        // For runs of more than one card: the ranged update and the savepoint
        // that undoes a run, prepared when the first such run is written.
        std::optional<fb::Statement> ranged, savepoint, undo, release;
        const QString user = dm_.user.name;
        const QString newName = StateName(names, code);
        const int stateCount = int(names.size());
        std::optional<ProgressSteps> steps;
        if (progress)
            steps.emplace(progress, kProgressCaption, kProgressWidth, qint64(cardIds.size()));

        // The line for each old state, the last one for a state without a
        // name; the time's text changes once a second at most.
        QString stampText;
        std::vector<QString> lines;
        auto takeTime = [&] {
            const QString now = dateTimeText(Clock::now());
            if (now == stampText)
                return;
            stampText = now;
            lines.clear();
            for (int s = 0; s <= stateCount; ++s)
                lines.push_back(trailLine(user, stampText, StateName(names, s), newName) + QStringLiteral("\r\n"));
        };
        auto lineOf = [&](int state) -> const QString& {
            return lines[size_t(state >= 0 && state < stateCount ? state : stateCount)];
        };

        // The run being collected, in the order of the list.
        std::vector<Stored*> run;
        run.reserve(kRun);
        // One card at a time, in the order of the list, so that an error
        // names the first card that fails.
        auto writeEach = [&] {
            for (const Stored* c : run) {
                regNum = c->regNum;
                update.execute({fb::val(code), fb::val(lineOf(c->state)), fb::val(byId[size_t(c->place)])});
            }
            regNum = 0;
        };
        auto writeRun = [&] {
            if (run.size() == 1) {
                writeEach();
            } else {
                // The run's stretches of neighbouring cards.
                std::vector<int> places;
                places.reserve(run.size());
                for (const Stored* c : run)
                    places.push_back(c->place);
                std::sort(places.begin(), places.end());
                std::vector<std::pair<int, int>> stretches;
                for (const int p : places) {
                    if (!stretches.empty() && stretches.back().second + 1 == p)
                        stretches.back().second = p;
                    else
                        stretches.emplace_back(p, p);
                }
                if (!ranged) {
                    ranged.emplace(tx, rangedUpdateText(stateCount));
                    savepoint.emplace(tx, QStringLiteral("savepoint CARD_STATES"));
                    undo.emplace(tx, QStringLiteral("rollback to savepoint CARD_STATES"));
                    release.emplace(tx, QStringLiteral("release savepoint CARD_STATES only"));
                }
                // One update undoes itself when it fails; several need the savepoint.
                const bool several = stretches.size() > 1;
                if (several)
                    savepoint->execute();
                try {
                    fb::Params params(lines.begin(), lines.end());
                    params.push_back(fb::val(code));
                    params.resize(params.size() + 2);
                    for (const auto& [first, last] : stretches) {
                        params[params.size() - 2] = fb::val(byId[size_t(first)]);
                        params[params.size() - 1] = fb::val(byId[size_t(last)]);
                        ranged->execute(params);
                    }
                    if (several)
                        release->execute();
                } catch (const fb::Error&) {
                    // The run again from its start, card by card: a card that
                    // fails again is named; when none does (another workstation
                    // let go of a row meanwhile), the run is written all the same.
                    if (several)
                        undo->execute();
                    writeEach();
                    if (several)
                        release->execute();
                }
            }
            for (Stored* c : run) {
                c->written = true;
                c->queued = false;
            }
            changed += int(run.size());
            run.clear();
        };

        qint64 k = 0;
        for (const int id : cardIds) {
            ++k;
            if (steps)
                steps->step(k);
            const auto it = stored.find(id);
            if (it == stored.end())
                continue;
            Stored* card = &*it;
            if (card->written || card->queued) {
                // A card listed again gets a second line, naming the state it
                // had before the change like the first: it goes alone, after
                // what was listed before it.
                if (!run.empty())
                    writeRun();
                takeTime();
                run.push_back(card);
                writeEach();
                run.clear();
                ++changed;
                continue;
            }
            if (run.empty())
                takeTime();
            card->queued = true;
            run.push_back(card);
            if (run.size() == size_t(kRun))
                writeRun();
        }
        if (!run.empty())
            writeRun();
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
