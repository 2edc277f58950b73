/*
 * Keeps the nine ranking criteria in an array copied from one static default table. Neighbours can
 * be swapped only from position 2 on, and the current order becomes the ORDER BY clause of the
 * ranking query. moveUp and moveDown return the new position, so a caller can keep its selection
 * on the moved row. expressions and orderClause read the array as it stands at the time of the
 * call.
 */
#include "RankingOrder.h"

#include <utility>

namespace pelvor {

const std::array<RankingCriterion, RankingOrder::kCount>& RankingOrder::defaults() {
    // Built once, on the first call; each RankingOrder copies it, so moves never change the
    // defaults.
    static const std::array<RankingCriterion, kCount> criteria = {{
        {QStringLiteral(" - Група"), QStringLiteral("GRUPA")},
        {QStringLiteral(" - Особенности (подгрупа/точки)"), QStringLiteral("POINTS DESC")},
        {QStringLiteral(" - дата на заявление"), QStringLiteral("REGDATE")},
        {QStringLiteral(" - брой деца до 18 г."), QStringLiteral("KIDS DESC")},
        {QStringLiteral(" - дали е самотен родител"), QStringLiteral("ONLY_PARENT DESC")},
        {QStringLiteral(" - инвалиди в семейството"), QStringLiteral("N_INVALIDS DESC")},
        {QStringLiteral(" - дали е младо семейство"), QStringLiteral("YOUNG_FAMILY DESC")},
        {QStringLiteral(" - дали сем. живее в тежки жилищни условия"), QStringLiteral("HARD_LIFE DESC")},
        {QStringLiteral(" - ср. възраст на децата до 18 г."), QStringLiteral("KIDS_AGE DESC")},
    }};
    return criteria;
}

RankingOrder::RankingOrder() : criteria_(defaults()) {}

int RankingOrder::moveUp(int position) {
    if (position <= kFirstMovable || position >= kCount)
        return position;
    // Position 2 is refused above, since going up would pass the points; -1 for no selection fails
    // the same test.
    std::swap(criteria_[size_t(position)], criteria_[size_t(position - 1)]);
    return position - 1;
}

int RankingOrder::moveDown(int position) {
    if (position < kFirstMovable || position >= kCount - 1)
        return position;
    std::swap(criteria_[size_t(position)], criteria_[size_t(position + 1)]);
    return position + 1;
}

QStringList RankingOrder::expressions() const {
    QStringList out;
    for (const RankingCriterion& c : criteria_)
        out << c.expression;
    return out;
}

QString RankingOrder::orderClause(const QStringList& expressions) {
    return QStringLiteral("order by ") + expressions.join(QLatin1Char(','));
}

} // namespace pelvor
