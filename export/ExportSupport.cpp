/*
 * Provides the shared machinery of the report writers. PendingFile creates a hidden temporary file
 * next to the target when it is constructed; a writer fills it through path(), and commit()
 * renames it over the target, while the destructor deletes any file that was not committed. The
 * result builders turn a status and a text into ExportResult values, and placeForOpening ties a
 * commit to a Written result that asks for the file to be opened. The XML helpers share one scan,
 * forEachXmlChar, which joins surrogate pairs and drops what XML 1.0 cannot hold; measure counts
 * lines and the longest line.
 */
#include "ExportSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelvor::exportsupport {

// Example: "/data/out.xlsx" gives "/data/.out.xlsx.XXXXXX", and QTemporaryFile replaces the X's
// with a unique suffix. The file sits in the target's own folder, so the final rename does not
// cross file systems.
QString tempPattern(const QString& target) {
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX");
}

// The QTemporaryFile is opened only to create the file and is closed when it goes out of scope.
// With auto-remove off, the file stays on disk. When creation fails, path_ stays empty, and that
// is what created() reports.
PendingFile::PendingFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath()) {
    QTemporaryFile file(tempPattern(target_));
    file.setAutoRemove(false);
    if (!file.open()) {
        error_ = file.errorString();
        return;
    }
    path_ = file.fileName();
}

// Deleting the uncommitted temporary file leaves the target as it was after a failed or cancelled
// export. After a commit nothing is removed.
PendingFile::~PendingFile() {
    if (!committed_ && !path_.isEmpty())
        QFile::remove(path_);
}

bool PendingFile::commit() {
    // A new file gets the usual permissions, a replaced one keeps its own.
    const auto permissions = QFileInfo::exists(target_)
        ? QFile::permissions(target_)
        : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup |
              QFile::ReadOther;
    // The permissions go onto the file while it still has its temporary name, so the target has
    // them the moment it appears.
    QFile::setPermissions(path_, permissions);
    // std::rename puts the finished file in place in one step. errno is read right after the
    // failing call, so the message gives that call's reason.
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    committed_ = true;
    return true;
}

QStringList columnTitles(const ExportJob& job) {
    QStringList titles;
    for (const ExportColumn& c : job.columns)
        titles << c.title;
    return titles;
}

// Only the joined text counts. One column with an empty title gives an empty header, while two
// empty titles with separator "|" give "|" and count as a header.
bool hasHeader(const ExportJob& job) { return !columnTitles(job).join(job.separator).isEmpty(); }

ExportResult noColumns() {
    return {ExportStatus::NoColumns, QStringLiteral("Няма избрани колони за извеждане !"), false};
}

// Without a reason the text is a single line; with one, the reason goes on a second line.
ExportResult writeError(const QString& reason) {
    QString text = QStringLiteral("Грешка при запис на файл!");
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    return failed(text);
}

ExportResult failed(const QString& text) { return {ExportStatus::Failed, text, false}; }

// On success the result carries no text and asks for the file to be opened. On failure it carries
// the rename's reason as a write error.
ExportResult placeForOpening(PendingFile& pending) {
    if (!pending.commit())
        return writeError(pending.error());
    return {ExportStatus::Written, QString(), true};
}

namespace {

// These are the Char ranges of XML 1.0: tab, LF, CR and U+0020 upwards, less the surrogate block
// and U+FFFE/U+FFFF.
bool xmlAllowed(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
        (c >= 0x10000 && c <= 0x10FFFF);
}

// Standard UTF-8 takes 1 to 4 bytes depending on range; for example, U+00E9 becomes 0xC3 0xA9.
// forEachXmlChar only hands over code points that pass xmlAllowed, so no surrogate reaches here.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Calls f(code point) for every character XML can hold.
template <typename F>
void forEachXmlChar(const QString& text, F&& f) {
    const qsizetype n = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        // A high surrogate followed by a low one becomes one code point above U+FFFF. Either half
        // on its own is skipped.
        char32_t c = s[i];
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                c = QChar::surrogateToUcs4(s[i], s[i + 1]);
                ++i;
            } else {
                continue;
            }
        } else if (QChar::isLowSurrogate(c)) {
            continue;
        }
        if (xmlAllowed(c))
            f(c);
    }
}

} // namespace

// Escapes &, <, > and the double quote so the text fits element content or a double-quoted
// attribute. Every other kept character goes out as UTF-8.
void appendXmlEscaped(std::string& out, const QString& text) {
    forEachXmlChar(text, [&](char32_t c) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: appendUtf8(out, c);
        }
    });
}

QString xmlSafe(const QString& text) {
    // This first loop only looks for anything that might need removing. Any surrogate, even a
    // valid pair, and U+FFFE/U+FFFF send the text through the full scan, which rebuilds the valid
    // pairs.
    bool clean = true;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || ch.isSurrogate() || c >= 0xFFFE) {
            clean = false;
            break;
        }
    }
    // A text with none of those characters comes back as it is, without building a copy.
    if (clean)
        return text;
    QString out;
    forEachXmlChar(text, [&](char32_t c) {
        if (c >= 0x10000) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(static_cast<char16_t>(c));
        }
    });
    return out;
}

TextExtent measure(const QString& text) {
    TextExtent extent;
    int current = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            current = 0;
            ++extent.lines;
            if (ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (++current > extent.longest) {
            extent.longest = current;
        }
    }
    return extent;
}

} // namespace pelvor::exportsupport
