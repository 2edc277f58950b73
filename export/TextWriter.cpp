// The delimited text file: Windows-1251, CR LF after every line, no quoting.
#include "ExportSupport.h"
#include "ReportWriters.h"

#include "platform/Win1251.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelvor {
namespace {

using namespace exportsupport;

// Windows-1251 byte of every UTF-16 code unit, -1 where there is none; made
// once from the code page's decoder. Latin and Cyrillic letters (below
// U+0500) come from a small table that stays in the processor's nearest
// cache; the punctuation of the upper half from a table of all code units.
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
        std::copy(bytes_.begin(), bytes_.begin() + kNear, near_.begin());
    }
    // Encodes n characters into dst; false when one of them has no byte.
    bool encode(const char16_t* s, qsizetype n, char* dst) const {
        short missing = 0;
        qsizetype i = 0;
#if defined(__SSE2__)
        for (; i + 8 <= n; i += 8) {
            if (!fastBlock(s + i, dst + i)) {
                for (qsizetype k = i; k < i + 8; ++k)
                    missing |= one(s[k], dst + k);
            }
        }
        // The last few characters as the block that ends with them.
        if (i < n && n >= 8 && fastBlock(s + n - 8, dst + n - 8))
            i = n;
#endif
        for (; i < n; ++i)
            missing |= one(s[i], dst + i);
        return missing >= 0;
    }

private:
#if defined(__SSE2__)
    // Eight characters at once when each is Latin (below U+0080) or one of
    // the Cyrillic letters U+0410..U+044F, whose bytes are 0xC0..0xFF in order.
    static bool fastBlock(const char16_t* s, char* dst) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i latin = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), zero);
        const __m128i cyrillic = _mm_cmpeq_epi16(
            _mm_and_si128(_mm_sub_epi16(v, _mm_set1_epi16(0x410)), _mm_set1_epi16(short(0xFFC0))), zero);
        if (_mm_movemask_epi8(_mm_or_si128(latin, cyrillic)) != 0xFFFF)
            return false;
        const __m128i bytes = _mm_sub_epi16(v, _mm_andnot_si128(latin, _mm_set1_epi16(0x350)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(bytes, bytes));
        return true;
    }
#endif
    short one(char16_t c, char* dst) const {
        const short b = c < kNear ? near_[c] : bytes_[c];
        *dst = static_cast<char>(b);
        return b;
    }

    static constexpr char16_t kNear = 0x500;
    std::array<short, kNear> near_;
    std::array<short, 65536> bytes_;
};

const CodePage& codePage() {
    static const auto table = std::make_unique<CodePage>();
    return *table;
}

ExportResult unencodable(const QString& where, const QString& text) {
    return failed(where + QStringLiteral(" съдържа знак, който не може да бъде записан в текстов файл: \"") +
                  firstUnencodable(text) + QStringLiteral("\"."));
}

QString columnWhere(const ExportColumn& column) {
    return QStringLiteral("Колона \"") + column.title + QLatin1Char('"');
}

// The bytes of the file, written out in large pieces.
class Output {
public:
    explicit Output(const QString& path)
        : file_(path), buf_(std::make_unique<char[]>(2 * kChunk)), capacity_(2 * kChunk) {
        ok_ = file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    bool ok() const { return ok_; }
    QString error() const { return file_.errorString(); }

    // Room for n more bytes at the end of the buffer; commit() takes them.
    char* room(size_t n) {
        if (size_ + n > capacity_) {
            const size_t capacity = std::max(size_ + n, 2 * capacity_);
            auto grown = std::make_unique<char[]>(capacity);
            std::memcpy(grown.get(), buf_.get(), size_);
            buf_ = std::move(grown);
            capacity_ = capacity;
        }
        return buf_.get() + size_;
    }
    void commit(size_t n) { size_ += n; }
    void append(const std::string& bytes) {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        commit(bytes.size());
    }
    // Writes the buffer out once it is large enough (always when `all`).
    bool flush(bool all = false) {
        if (!ok_ || (!all && size_ < kChunk))
            return ok_;
        if (file_.write(buf_.get(), static_cast<qint64>(size_)) != static_cast<qint64>(size_))
            ok_ = false;
        size_ = 0;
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
    std::unique_ptr<char[]> buf_;
    size_t size_ = 0, capacity_ = 0;
    bool ok_ = false;
};

// Builds one line: the values joined by the separator, CR LF at the end.
// Returns the index of the first value that does not fit, or -1.
int encodeLine(Output& out, const QStringList& values, int count, const std::string& separator) {
    const CodePage& cp = codePage();
    for (int i = 0; i < count; ++i) {
        const QString& value = values[i];
        const auto n = static_cast<size_t>(value.size());
        char* dst = out.room(separator.size() + n + 2);
        if (i > 0) {
            std::memcpy(dst, separator.data(), separator.size());
            dst += separator.size();
            out.commit(separator.size());
        }
        if (!cp.encode(reinterpret_cast<const char16_t*>(value.constData()), value.size(), dst))
            return i;
        out.commit(n);
    }
    std::memcpy(out.room(2), "\r\n", 2);
    out.commit(2);
    return -1;
}

// The same for a line checked before the file is made.
int encodeLine(std::string& out, const QStringList& values, int count, const std::string& separator) {
    for (int i = 0; i < count; ++i) {
        std::string bytes;
        if (!toWin1251(values[i], bytes))
            return i;
        if (i > 0)
            out += separator;
        out += bytes;
    }
    out += "\r\n";
    return -1;
}

} // namespace

ExportResult WriteTextLines(const ExportJob& job) {
    const int count = static_cast<int>(job.columns.size());
    if (!hasHeader(job))
        return noColumns();
    const QStringList titles = columnTitles(job);

    // What does not depend on the records is checked before the file is made.
    std::string separator;
    if (!toWin1251(job.separator, separator))
        return unencodable(QStringLiteral("Разделителят"), job.separator);
    std::string header;
    if (const int bad = encodeLine(header, titles, count, separator); bad >= 0)
        return unencodable(QStringLiteral("Заглавието на колона \"") + titles[bad] + QLatin1Char('"'), titles[bad]);
    std::string totals;
    const bool withTotals = job.totals && job.totals->size() >= count;
    if (withTotals) {
        if (const int bad = encodeLine(totals, *job.totals, count, separator); bad >= 0)
            return unencodable(columnWhere(job.columns[bad]) + QStringLiteral(" на реда с итогите"),
                               job.totals->at(bad));
    }

    PendingFile pending(job.fileName);
    if (!pending.created())
        return writeError(pending.error());
    Output out(pending.path());
    if (!out.ok())
        return writeError(out.error());
    out.append(header);

    RecordWalk walk(job.records, job.progress, count);
    while (walk.next()) {
        if (const int bad = encodeLine(out, walk.values(), count, separator); bad >= 0) {
            return unencodable(columnWhere(job.columns[bad]) + QStringLiteral(" на ред ") + QString::number(walk.row()),
                               walk.values()[bad]);
        }
        if (!out.flush())
            break;
    }
    if (walk.cancelled())
        return {ExportStatus::Cancelled, QString(), false};
    out.append(totals);
    out.flush(true);
    out.close();
    if (!out.ok())
        return writeError(out.error());
    if (!pending.commit())
        return writeError(pending.error());
    return {ExportStatus::Written, QStringLiteral("Файлът е записан успешно."), false};
}

} // namespace pelvor
