#pragma once
// The card search: the filter fragment of the list query and the caption of
// the search tab, built from the checked criteria. Typed values are written
// into the fragment as correctly quoted SQL literals and looked for as
// typed: a "%" or "_" in them matches itself.
#include <QDate>
#include <QString>

namespace pelvor {

struct SearchCriteria {
    bool byRegNum = false;
    QString regNum;
    bool byName = false;
    QString name;
    bool byEgn = false;
    QString egn;
    bool byChildren = false;
    QString childrenFrom, childrenTo;
    bool byRegDate = false;
    QDate regDateFrom, regDateTo;
    bool byGroup = false;
    int groupCode = -1; // NomFindN of the chosen group
    QString groupText;
    bool byStatus = false;
    int statusCode = -1; // NomFindN of the chosen state
    QString statusText;
    bool byNoDeclaration = false;
    QDate declFrom, declTo;
};

struct SearchResult {
    QString filter;  // the list query's filter line
    QString caption; // "Търсене" or "Търсене:..." for the search tab
    bool anyCriterion = false;
};

SearchResult BuildSearch(const SearchCriteria& c);

} // namespace pelvor
