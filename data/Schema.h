#pragma once
// The register's database definition.
#include <QString>
#include <QStringList>

namespace pelvor {

// The statements that create every table, index, generator and trigger.
const QStringList& schemaStatements();

// Declared length in characters of a text column, or 0 for a column that is
// not a bounded text. Table and column in upper case.
int columnLength(const QString& table, const QString& column);

// The NOM columns that hold nomenclature lists.
const QStringList& nomListColumns();

} // namespace pelvor
