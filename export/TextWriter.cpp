// The delimited text file: Windows-1251, CR LF after every line, no quoting.
#include "ExportSupport.h"
#include "ReportWriters.h"

#include "platform/Messages.h"
#include "platform/Win1251.h"

#include <QFile>

#include <array>
#include <memory>

namespace pelvor {
namespace {

using namespace exportsupport;

// Windows-1251 byte of every UTF-16 code unit, -1 where there is none; made
// once from the code page's decoder so that encoding a long file costs one
// table look-up per character.
class CodePage {
public:
    CodePage() {
        bytes_.fill(-1);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString decoded = fromWin1251(std::string_view(&byte, 1));
            if (decoded.size() == 1 && decoded[0] != QChar::ReplacementCharacter)
                bytes_[decoded[0].unicode()] = static_cast<short>(b);
        }
    }
    // Appends the encoded text; false when a character has no byte.
    bool append(std::string& out, const QString& text) const {
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype n = text.size();
        const size_t start = out.size();
        out.resize(start + static_cast<size_t>(n));
        char* dst = out.data() + start;
        for (qsizetype i = 0; i < n; ++i) {
            const short b = bytes_[s[i]];
            if (b < 0)
                return false;
            dst[i] = static_cast<char>(b);
        }
        return true;
    }

private:
    std::array<short, 65536> bytes_;
};

const CodePage& codePage() {
    static const auto table = std::make_unique<CodePage>();
    return *table;
}

void showUnencodable(const QString& where, const QString& text) {
    showError(where + QStringLiteral(" съдържа знак, който не може да бъде записан в текстов файл: \"") +
              firstUnencodable(text) + QStringLiteral("\"."));
}

QString columnWhere(const ExportColumn& column) {
    return QStringLiteral("Колона \"") + column.title + QLatin1Char('"');
}

// Builds one line: the values joined by the separator, CR LF at the end.
// Returns the index of the first value that does not fit, or -1.
int encodeLine(std::string& out, const QStringList& values, int count, const std::string& separator) {
    const CodePage& cp = codePage();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += separator;
        if (!cp.append(out, values[i]))
            return i;
    }
    out += "\r\n";
    return -1;
}

class Output {
public:
    explicit Output(const QString& path) : file_(path) { ok_ = file_.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    bool ok() const { return ok_; }
    QString error() const { return file_.errorString(); }
    std::string& buffer() { return buffer_; }
    // Writes the buffer out once it is large enough (always when `all`).
    bool flush(bool all = false) {
        if (!ok_ || (!all && buffer_.size() < kChunk))
            return ok_;
        if (file_.write(buffer_.data(), static_cast<qint64>(buffer_.size())) != static_cast<qint64>(buffer_.size()))
            ok_ = false;
        buffer_.clear();
        if (all && ok_)
            ok_ = file_.flush();
        return ok_;
    }
    void close() {
        file_.close();
        if (file_.error() != QFileDevice::NoError)
            ok_ = false;
    }

private:
    static constexpr size_t kChunk = 256 * 1024;
    QFile file_;
    std::string buffer_;
    bool ok_ = false;
};

} // namespace

ExportStatus WriteTextLines(const ExportJob& job) {
    const int count = static_cast<int>(job.columns.size());
    QStringList titles;
    for (const ExportColumn& c : job.columns)
        titles << c.title;
    if (titles.join(job.separator).isEmpty()) {
        showNoColumns();
        return ExportStatus::NoColumns;
    }

    // What does not depend on the records is checked before the file is made.
    std::string separator;
    if (!toWin1251(job.separator, separator)) {
        showUnencodable(QStringLiteral("Разделителят"), job.separator);
        return ExportStatus::Failed;
    }
    std::string header;
    if (const int bad = encodeLine(header, titles, count, separator); bad >= 0) {
        showUnencodable(QStringLiteral("Заглавието на колона \"") + titles[bad] + QLatin1Char('"'), titles[bad]);
        return ExportStatus::Failed;
    }
    std::string totals;
    const bool withTotals = job.totals && job.totals->size() >= count;
    if (withTotals) {
        if (const int bad = encodeLine(totals, *job.totals, count, separator); bad >= 0) {
            showUnencodable(columnWhere(job.columns[bad]) + QStringLiteral(" на реда с итогите"), job.totals->at(bad));
            return ExportStatus::Failed;
        }
    }

    PendingFile pending(job.fileName);
    if (!pending.created()) {
        showWriteError(pending.error());
        return ExportStatus::Failed;
    }
    Output out(pending.path());
    if (!out.ok()) {
        showWriteError(out.error());
        return ExportStatus::Failed;
    }
    out.buffer() = std::move(header);

    RecordWalk walk(job.records, job.progress, count);
    while (walk.next()) {
        if (const int bad = encodeLine(out.buffer(), walk.values(), count, separator); bad >= 0) {
            showUnencodable(columnWhere(job.columns[bad]) + QStringLiteral(" на ред ") + QString::number(walk.row()),
                            walk.values()[bad]);
            return ExportStatus::Failed;
        }
        if (!out.flush())
            break;
    }
    if (walk.cancelled())
        return ExportStatus::Cancelled;
    out.buffer() += totals;
    out.flush(true);
    out.close();
    if (!out.ok()) {
        showWriteError(out.error());
        return ExportStatus::Failed;
    }
    if (!pending.commit()) {
        showWriteError(pending.error());
        return ExportStatus::Failed;
    }
    showInfo(QStringLiteral("Файлът е записан успешно."));
    return ExportStatus::Written;
}

} // namespace pelvor
