/*
 * Holds the text conversions that turn the dialog's choices into ExportJob fields, the
 * presentation of an ExportResult, and RecordWalk, through which a writer reads records one at a
 * time while reporting progress.
 */
#include "ReportWriters.h"

#include "platform/Messages.h"
#include "platform/Opener.h"

namespace pelvor {

PageOrientation orientationFromText(const QString& text) {
    return text == kLandscapeText ? PageOrientation::Landscape : PageOrientation::Portrait;
}

// " 12 " gives 12; "7", "21" or text that is not a number gives 0.
int fontSizeFromText(const QString& text) {
    bool ok = false;
    const int size = text.trimmed().toInt(&ok);
    return ok && size >= 8 && size <= 20 ? size : 0;
}

// "a\r\nb\n" gives ["a","b"] and "a\n\nb" gives ["a","","b"]. CR LF, a lone CR and a lone LF each
// end one line.
QStringList textLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

// "AZ": the Z becomes A and the A becomes B, giving "BA". "ZZ" turns into "AA" and gains a leading
// A, giving "AAA". The name is upper-cased first, and an empty name gives "A".
QString NextColumnLetters(const QString& name) {
    QString letters = name.toUpper();
    // Raise the last letter; a Z becomes A and carries into the letter before it.
    for (qsizetype i = letters.size() - 1; i >= 0; --i) {
        if (letters[i] != QLatin1Char('Z')) {
            letters[i] = QChar(letters[i].unicode() + 1);
            return letters;
        }
        letters[i] = QLatin1Char('A');
    }
    return QLatin1Char('A') + letters;
}

// The text and the opening are independent: a result may show nothing and still open the file, or
// show an error and open nothing.
void presentExportResult(const ExportResult& result, const QString& path) {
    if (!result.message.isEmpty()) {
        if (result.status == ExportStatus::NoColumns || result.status == ExportStatus::Failed)
            showError(result.message);
        else
            showInfo(result.message);
    }
    if (!result.open)
        return;
    const OpenResult opened = openWithSystem(path);
    if (!opened.ok)
        showError(QStringLiteral("Файлът е записан, но не може да бъде отворен.\n") + opened.error);
}

// The count is read while the source sits on its last record, and then the source goes back to the
// first. A null source leaves the total at 0, and next() is then false. progress_ is a reference,
// so the callback passed in must outlive the walk.
RecordWalk::RecordWalk(RecordSource* source, const ExportProgress& progress, int columnCount)
    : source_(source), progress_(progress), columnCount_(columnCount) {
    if (!source_)
        return;
    source_->last();
    total_ = source_->recordCount();
    source_->first();
    if (progress_ && !progress_(0, total_))
        cancelled_ = true;
}

// The first call reads the current record without moving. Each later call moves on and reports the
// record finished before, so the report for the last record comes on the call that then finds the
// end.
bool RecordWalk::next() {
    if (!source_ || cancelled_ || ended_)
        return false;
    if (row_ > 0) {
        source_->next();
        if (progress_ && !progress_(row_, total_)) {
            cancelled_ = true;
            return false;
        }
    }
    if (source_->eof()) {
        ended_ = true;
        return false;
    }
    source_->values(values_);
    // A short row is padded with empty texts up to the column count; a longer one keeps its extra
    // values.
    while (values_.size() < columnCount_)
        values_.append(QString());
    ++row_;
    return true;
}

} // namespace pelvor
