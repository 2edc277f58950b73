/*
 * Fills a template with named variables, writes the result to the output file and opens it with
 * the system's handler, throwing Error with an ErrorKind at each failure. setFiles and the
 * variables must be set before generateAndOpen. That call reads the template under a size limit,
 * refuses an output that resolves to the template itself, deletes any old output, writes the
 * filled text through a save file and then opens it. openFailureReason turns the system's text for
 * a failed open into one of a fixed list of reasons.
 */
#include "RtfReport.h"

#include "platform/Opener.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pelvor::rtf {

void Report::setFiles(const QString& templatePath, const QString& outputPath) {
    templatePath_ = templatePath;
    outputPath_ = outputPath;
}

void Report::clearVariables() { variables_.clear(); }

// add returns false for a name already held, and the clash throws DuplicateVariable instead of
// replacing the value.
void Report::addVariable(const QString& name, const QString& value) {
    if (!variables_.add(name, value))
        throw Error(ErrorKind::DuplicateVariable,
                    QStringLiteral("Can't add report variable ") + name + QStringLiteral(" - variable already exists"));
}

namespace {

// Never returns, so a caller can make it the last step on a failing path; the message reads what,
// then the path, then the reason.
[[noreturn]] void fileError(const QString& what, const QString& path, const QString& reason) {
    throw Error(ErrorKind::File, what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason);
}

QByteArray readTemplate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fileError(QStringLiteral("Can't open template file"), path, file.errorString());
    // The size is checked before anything is read, and the limit is shown in whole megabytes.
    if (file.size() > kMaxTemplateSize)
        throw Error(ErrorKind::TooLarge, QStringLiteral("Template is too large: %1 bytes (at most %2 MB).")
                                             .arg(file.size())
                                             .arg(kMaxTemplateSize / (1024 * 1024)));
    // At most kMaxTemplateSize + 1 bytes are read, however large the file has become.
    QByteArray bytes = file.read(kMaxTemplateSize + 1);
    if (file.error() != QFile::NoError)
        fileError(QStringLiteral("Can't read template file"), path, file.errorString());
    return bytes;
}

void removeOutput(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a dangling link counts as missing, and the isSymLink test makes
    // sure such a link is still removed. An output that is simply absent is no error.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (!file.remove())
        fileError(QStringLiteral("Can't delete output file"), path, file.errorString());
}

void writeOutput(const QString& path, const std::string& bytes) {
    // Written beside the target and renamed over it: a reader never sees half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fileError(QStringLiteral("Can't write output file"), path, file.errorString());
    // A short write and a failed commit both throw; without a commit the save file is discarded
    // and the target keeps its old content.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit())
        fileError(QStringLiteral("Can't write output file"), path, file.errorString());
}

} // namespace

void Report::generateAndOpen() {
    const QByteArray source = readTemplate(templatePath_);
    const QFileInfo templateInfo(templatePath_), outputInfo(outputPath_);
    // canonicalFilePath resolves links and dot segments, so two spellings of one file compare
    // equal. It is empty for a missing file, hence the exists() check.
    if (outputInfo.exists() && templateInfo.canonicalFilePath() == outputInfo.canonicalFilePath())
        throw Error(ErrorKind::File, QStringLiteral("Output file %1 is the template file.").arg(outputPath_));

    // Runs only after the template has been read and checked, so a bad template leaves the old
    // output in place.
    removeOutput(outputPath_);
    const std::string_view text(source.constData(), static_cast<size_t>(source.size()));
    writeOutput(outputPath_, fillTemplate(text, variables_));

    const OpenResult opened = openWithSystem(outputPath_);
    if (!opened.ok)
        throw Error(ErrorKind::Open, QStringLiteral("Failed to open report results. Error message: ") +
                                         openFailureReason(opened.error));
}

QString openFailureReason(const QString& systemReason) {
    // The reasons the printout names; a system text that is one of them stays.
    static const QStringList kReasons = {
        QStringLiteral("The operating system is out of memory or resources."),
        QStringLiteral("The specified file was not found."),
        QStringLiteral("The specified path was not found."),
        QStringLiteral("The operating system denied access to the specified file."),
        QStringLiteral("There was not enough memory to complete the operation."),
        QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."),
        QStringLiteral("A sharing violation occurred."),
        QStringLiteral("The filename association is incomplete or invalid."),
        QStringLiteral("The DDE transaction could not be completed because the request timed out."),
        QStringLiteral("The DDE transaction failed."),
        QStringLiteral("The DDE transaction could not be completed because other DDE transactions were being processed."),
        QStringLiteral("There is no application associated with the given filename extension."),
        QStringLiteral("The specified dynamic-link library was not found."),
    };
    // An exact match, ignoring case, returns the list's own wording.
    for (const QString& r : kReasons)
        if (systemReason.compare(r, Qt::CaseInsensitive) == 0)
            return r;
    // Otherwise the reason is recognised by its words; the first rule that matches wins.
    struct Rule {
        QStringList words; // all must occur
        int reason;        // index into kReasons
    };
    // The path rules come before the bare "not found" and "cannot find". That way "The system
    // cannot find the path specified." maps to the path reason at index 2, not to the file reason
    // at index 1.
    static const std::vector<Rule> kRules = {
        {{QStringLiteral("path"), QStringLiteral("not found")}, 2},
        {{QStringLiteral("path"), QStringLiteral("cannot find")}, 2},
        {{QStringLiteral("cannot find")}, 1},
        {{QStringLiteral("not found")}, 1},
        {{QStringLiteral("no such file")}, 1},
        {{QStringLiteral("no application")}, 11},
        {{QStringLiteral("association")}, 7},
        {{QStringLiteral("denied")}, 3},
        {{QStringLiteral("permission")}, 3},
        {{QStringLiteral("sharing violation")}, 6},
        {{QStringLiteral("not enough memory")}, 4},
        {{QStringLiteral("out of memory")}, 0},
    };
    for (const Rule& rule : kRules) {
        bool all = true;
        for (const QString& w : rule.words)
            all = all && systemReason.contains(w, Qt::CaseInsensitive);
        if (all)
            return kReasons[rule.reason];
    }
    return QStringLiteral("Reason unknown.");
}

} // namespace pelvor::rtf
