#pragma once
// The user manual as a printed book: the Markdown text laid out on A4 pages
// with its pictures, a contents page and numbered pages.
#include <QImage>
#include <QMap>
#include <QString>

namespace pelvor::manual {

// Writes the manual to `pdfPath`. What stands before the second level-1
// heading is the title page. A level-1 heading "Съдържание" starts the
// contents: the level-1 and level-2 headings after it with their page
// numbers, on pages of their own. A heading is not left at the foot of a
// page. Every page but the title page is numbered. A picture is named in the text as ![caption](NAME) and
// found in `pictures` under NAME; it is shrunk to the width of the text.
// Returns an empty string, or what went wrong (a picture the text names but
// `pictures` lacks, or one it never names; a file that cannot be written).
QString writeManualPdf(const QString& markdown, const QMap<QString, QImage>& pictures, const QString& pdfPath);

} // namespace pelvor::manual
