#include "Search.h"

#include "CardList.h"
#include "platform/DateTime.h"
#include "platform/firebird/SqlLiteral.h"

#include <algorithm>

namespace pelvor {
namespace {

// A whole number >= 0 as typed, or a null string.
QString wholeNumber(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0 || v > 2147483647)
        return {};
    return QString::number(v);
}

// A LIKE finding the text anywhere in the column. The typed "%" and "_"
// match themselves, as a clerk means them: a text holding one of them (or
// the escape character) has each escaped.
QString containing(const QString& column, const QString& text) {
    const QLatin1Char escape('\\');
    const auto special = [&](QChar c) { return c == QLatin1Char('%') || c == QLatin1Char('_') || c == escape; };
    if (std::none_of(text.begin(), text.end(), special))
        return column + QStringLiteral(" LIKE ") + fb::sqlLiteral(QLatin1Char('%') + text + QLatin1Char('%'));
    QString pattern = QStringLiteral("%");
    for (const QChar c : text) {
        if (special(c))
            pattern += escape;
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return column + QStringLiteral(" LIKE ") + fb::sqlLiteral(pattern) + QStringLiteral(" ESCAPE ") +
           fb::sqlLiteral(QString(escape));
}

} // namespace

SearchResult BuildSearch(const SearchCriteria& c) {
    SearchResult r;
    r.caption = QStringLiteral("Търсене");
    auto sep = [&] {
        r.caption += r.anyCriterion ? QStringLiteral(",") : QStringLiteral(":");
        r.anyCriterion = true;
    };
    if (!c.byEgn && !c.byName)
        r.filter += CardListQuery::kHoldersFilter;
    if (c.byRegNum) {
        const QString n = wholeNumber(c.regNum);
        if (!n.isNull()) {
            sep();
            r.filter += QStringLiteral("and C.REG_NUM = ") + n;
            r.caption += c.regNum;
        }
    }
    if (c.byName) {
        sep();
        // Names are stored in capitals or as typed: besides the typed text
        // and its upper case, the upper case is looked for in the upper-cased
        // name, so that a name typed in any case finds it stored in any case.
        const QString upper = c.name.toUpper();
        r.filter += QStringLiteral("and( ") + containing(QStringLiteral("P.NAME"), upper) + QStringLiteral(" or ") +
                    containing(QStringLiteral("P.NAME"), c.name) + QStringLiteral(" or ") +
                    containing(QStringLiteral("UPPER(P.NAME)"), upper) + QStringLiteral(")");
        r.caption += upper;
    }
    if (c.byEgn) {
        sep();
        r.filter += QStringLiteral("and ") + containing(QStringLiteral("P.EGN"), c.egn);
        r.caption += c.egn;
    }
    if (c.byChildren) {
        const QString from = wholeNumber(c.childrenFrom);
        if (!from.isNull()) {
            sep();
            r.filter += QStringLiteral("and C.KIDS >= ") + from;
            r.caption += QStringLiteral("деца oт ") + c.childrenFrom; // the "o" is Latin, as users know it
        }
        const QString to = wholeNumber(c.childrenTo);
        if (!to.isNull()) {
            sep();
            r.filter += QStringLiteral("and C.KIDS <= ") + to;
            r.caption += QStringLiteral("деца до ") + c.childrenTo;
        }
    }
    if (c.byRegDate) {
        sep();
        r.filter += QStringLiteral("and ((C.REGDATE >= '") + dateText(c.regDateFrom) + QStringLiteral("')") +
                    QStringLiteral("and (C.REGDATE <= '") + dateText(c.regDateTo) + QStringLiteral("'))");
        r.caption += QStringLiteral("по дата");
    }
    if (c.byGroup) {
        sep();
        r.filter += QStringLiteral("and C.GRUPA = ") + QString::number(c.groupCode);
        r.caption += c.groupText.left(30);
    }
    if (c.byStatus) {
        sep();
        r.filter += QStringLiteral("and C.STATUS = ") + QString::number(c.statusCode);
        r.caption += c.statusText.left(24);
    }
    if (c.byNoDeclaration) {
        sep();
        r.filter += QStringLiteral("and(( C.LASTDEK_DATE <= '") + dateText(c.declFrom) + QStringLiteral("')") +
                    QStringLiteral("or (C.LASTDEK_DATE >= '") + dateText(c.declTo) +
                    QStringLiteral("') or (C.LASTDEK_DATE is NULL) )");
        r.caption += QStringLiteral("Картони без подадена декларация");
    }
    return r;
}

} // namespace pelvor
