#pragma once
// The card list query (MainQuery): one row per card joined with its holder.
// Its text is three lines: the fixed select, the filter line and the order
// line. Rows are fetched whole when it opens; the lookups over NOM and the
// member counts are read once per opening, not once per row.
#include "platform/firebird/Firebird.h"

#include <QHash>
#include <QString>
#include <QVariant>

namespace pelvor {

class CardListQuery {
public:
    static const QString kBaseSelect;

    // Filter lines.
    // Every card by its holder: the whole register at start-up and on the
    // "Всички" tab; a search by neither name nor personal number starts with it.
    static inline const QString kHoldersFilter = QStringLiteral("and P.PERSON_TYPE = 0 ");
    // The cards a ranking lists: state 1 with a group.
    static inline const QString kRankingFilter = QStringLiteral("and person_type=0 and c.status=1 and c.grupa<>0");
    // What the list shows after a failed search started away from the "Всички" tab.
    static inline const QString kFailedSearchFilter = QStringLiteral("and c.status=0");

    // Order lines: both by registration number, the first set at start-up,
    // the second by the "Всички" tab.
    static inline const QString kDefaultOrder = QStringLiteral(" order by Reg_Num");
    static inline const QString kAllCardsOrder = QStringLiteral("order by REG_NUM");

    // Fields derived from NOM and the member count, beside the selected columns.
    enum Derived { Grup1, Grup2, grupa1, grupa11, GrupaNum, Stat, group_2, N, DerivedCount };

    QString filterLine = kHoldersFilter;
    QString orderLine = kDefaultOrder;

    // The presets: the lines of the list's fixed views.
    void showStartList() { setLines(kHoldersFilter, kDefaultOrder); }
    void showAllCards() { setLines(kHoldersFilter, kAllCardsOrder); }
    void showRanking(const QString& rankingOrder) { setLines(kRankingFilter, rankingOrder); }

    // The three lines separated by line breaks.
    QString sqlText() const;

    void open(fb::Transaction& transaction);
    void close();
    bool isOpen() const { return open_; }

    int rowCount() const { return rows_.size(); }
    // Selected columns first, then the derived fields in the order of Derived.
    int fieldCount() const { return rows_.columnCount() + DerivedCount; }
    int fieldIndex(const QString& name) const; // -1 when unknown
    QString fieldName(int field) const;
    // True for a selected column of a floating-point type.
    bool isFloating(int field) const;

    // Value of a field: null → invalid QVariant; text blobs read on request.
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString& name) const { return value(row, fieldIndex(name)); }
    fb::Record record(int row) const { return rows_.at(row); }
    // The row holding a registration number, or -1.
    int findRegNum(int regNum) const;

private:
    void setLines(const QString& filter, const QString& order) {
        filterLine = filter;
        orderLine = order;
    }
    QVariant derived(int row, Derived which) const;
    void loadMemberCounts() const;

    bool open_ = false;
    fb::Rows rows_;
    fb::Transaction* transaction_ = nullptr;
    // NOM rows by N: GROUP1, GROUP2, GRUPA, STATUS
    struct NomNames {
        QString group1, group2, grupa, status;
        bool hasGroup1 = false, hasGroup2 = false, hasGrupa = false, hasStatus = false;
    };
    QHash<int, NomNames> nom_;
    // Member counts by CARD_ID, read in one query the first time one is asked for.
    mutable QHash<int, int> memberCounts_;
    mutable bool countsLoaded_ = false;
    int cardIdField_ = -1, group1Field_ = -1, group2Field_ = -1, grupaField_ = -1, statusField_ = -1,
        regNumField_ = -1;
};

} // namespace pelvor
