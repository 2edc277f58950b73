#pragma once
// The order the ranking sorts families in: nine criteria, each a text the
// clerk reads and the expression the ranking query sorts by. The group and
// the points always lead; the clerk may rearrange the seven after them.
#include <QString>
#include <QStringList>

#include <array>

namespace pelvor {

struct RankingCriterion {
    QString text;       // as the ranking window lists it
    QString expression; // one item of the ranking query's ORDER BY
};

class RankingOrder {
public:
    static constexpr int kCount = 9;
    static constexpr int kFirstMovable = 2; // the group and the points stay first

    // The default order.
    RankingOrder();

    static const std::array<RankingCriterion, kCount>& defaults();

    const RankingCriterion& at(int position) const { return criteria_.at(size_t(position)); }

    // Move the criterion at `position` one place up or down within the
    // movable block and return where it stands now. A position the move
    // does not apply to (the fixed two, the block's edge, -1 for no
    // selection) changes nothing and comes back as it was.
    int moveUp(int position);
    int moveDown(int position);

    QStringList expressions() const;
    QString orderClause() const { return orderClause(expressions()); }
    // "order by " and the expressions joined by commas.
    static QString orderClause(const QStringList& expressions);

private:
    std::array<RankingCriterion, kCount> criteria_;
};

} // namespace pelvor
