#pragma once
// The printed card: the values of the card template's variables read from
// the register, and the printout itself, which fills the template into the
// user's output file and opens it.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace pelvor {

class TDataModule1;

inline const QString kCardTemplateName = QStringLiteral("Pelvor_card.rtf");
inline const QString kCardOutputName = QStringLiteral("output.rtf");

// Name and value of each variable, in the order they are defined.
using PrintVariables = std::vector<std::pair<QString, QString>>;

// The variables of the stored card with this id: the card's own as the
// template names them, then "chlenove", "date_now" and "podpis_name".
// Nothing when no card has the id. Throws fb::Error.
std::optional<PrintVariables> CardPrintVariables(TDataModule1& dm, int cardId);

// The members of the card, one line each, in the order the register
// returns them: role, name and personal number, then the social group,
// the disability and the notes that are stored; the lines end with ";" and
// are joined with CR LF. Throws fb::Error.
QString MembersText(TDataModule1& dm, int cardId);

// Where the card template is looked for, in order: the current folder, then
// the program's data folders (programDataFolders(): its own folder, then
// share/pelvor beside it, as installed and in the build tree).
QStringList cardTemplateFolders();

struct CardPrintResult {
    bool ok = true;
    QString reason; // what failed, when !ok: the engine's, the system's or the register's text
};

// Fills the first template found in `templateFolders` with the stored card's
// variables into `outputPath`, replacing it, and opens the output with the
// system's program for RTF documents.
CardPrintResult PrintCard(TDataModule1& dm, int cardId, const QStringList& templateFolders, const QString& outputPath);

} // namespace pelvor
