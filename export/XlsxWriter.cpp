// The Excel workbook, written with libxlsxwriter in its constant-memory mode:
// rows go to disk as they are written, in order from the top.
#include "ExportSupport.h"
#include "ReportWriters.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace pelvor {
namespace {

using namespace exportsupport;

constexpr double kDefaultPoints = 11; // the workbook's default font
constexpr uint8_t kTextFormat = 49;   // the built-in number format "@"
constexpr qsizetype kCellLimit = 32767;

struct WorkbookFree {
    void operator()(lxw_workbook* w) const { lxw_workbook_free(w); }
};

// The cell formats of the sheet: every cell has thin borders, top alignment,
// the number format "@" and the chosen font size; they differ in horizontal
// alignment and boldness.
class Formats {
public:
    Formats(lxw_workbook* workbook, int fontSize) : workbook_(workbook), fontSize_(fontSize) {}
    lxw_format* get(uint8_t align, bool bold, bool wrap = false, bool textFormat = true) {
        auto& f = formats_[std::make_tuple(align, bold, wrap, textFormat)];
        if (!f) {
            f = workbook_add_format(workbook_);
            if (align != LXW_ALIGN_NONE)
                format_set_align(f, align);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
            format_set_border(f, LXW_BORDER_THIN);
            if (textFormat)
                format_set_num_format_index(f, kTextFormat);
            if (bold)
                format_set_bold(f);
            if (wrap)
                format_set_text_wrap(f);
            if (fontSize_ > 0)
                format_set_font_size(f, fontSize_);
        }
        return f;
    }

private:
    lxw_workbook* workbook_;
    int fontSize_;
    std::map<std::tuple<uint8_t, bool, bool, bool>, lxw_format*> formats_;
};

uint8_t columnAlign(const ExportColumn& c) { return c.floating ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT; }

// Excel's line break is a bare line feed.
QString cellText(const QString& text) {
    QString t = xmlSafe(text);
    if (t.contains(QLatin1Char('\r')))
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// A text a cell cannot hold whole is refused rather than cut.
bool fitsCell(const QString& text) { return text.size() <= kCellLimit || cellText(text).size() <= kCellLimit; }

ExportResult tooLong(const QString& where) {
    return failed(where + QStringLiteral(" е по-дълъг от %1 знака, колкото побира клетка на Excel.").arg(kCellLimit));
}

QString columnWhere(const ExportColumn& column) {
    return QStringLiteral("Текстът в колона \"") + column.title + QLatin1Char('"');
}

// What does not depend on the records, checked before the file is made.
std::optional<ExportResult> checkFixedTexts(const ExportJob& job) {
    for (qsizetype i = 0; i < job.title.size(); ++i)
        if (!fitsCell(job.title[i]))
            return tooLong(QStringLiteral("Ред %1 от полето „Заглавие“").arg(i + 1));
    if (!fitsCell(job.footer))
        return tooLong(QStringLiteral("Текстът в полето „Текст под таблицата“"));
    for (const ExportColumn& c : job.columns)
        if (!fitsCell(c.title))
            return tooLong(QStringLiteral("Заглавието на колона \"") + c.title + QLatin1Char('"'));
    if (job.totals && job.totals->size() >= qsizetype(job.columns.size()))
        for (size_t i = 0; i < job.columns.size(); ++i)
            if (!fitsCell(job.totals->at(qsizetype(i))))
                return tooLong(columnWhere(job.columns[i]) + QStringLiteral(" на реда с итогите"));
    return std::nullopt;
}

// Widths in the sheet's unit (the width of a digit of the default font),
// grown for a larger font and for bold text.
double columnWidth(int plainChars, int boldChars, int fontSize) {
    const double chars = std::max<double>(plainChars, boldChars * 1.1);
    if (chars <= 0)
        return LXW_DEF_COL_WIDTH;
    const double scale = (fontSize > 0 ? fontSize : kDefaultPoints) / kDefaultPoints;
    return std::min(255.0, chars * 1.1 * scale + 1.5);
}

// The height of a row with the given number of lines, in points; 0 keeps the
// sheet's default (one line of the default font).
double rowHeight(int lines, int fontSize) {
    if (fontSize <= 0 && lines <= 1)
        return 0;
    const double points = fontSize > 0 ? fontSize : kDefaultPoints;
    return std::ceil(lines * points * 1.36 * 4) / 4;
}

} // namespace

ExportResult WriteExcelWorkbook(const ExportJob& job) {
    const int count = static_cast<int>(job.columns.size());
    if (count == 0)
        return noColumns();
    if (const std::optional<ExportResult> refused = checkFixedTexts(job))
        return *refused;

    PendingFile pending(job.fileName);
    if (!pending.created())
        return writeError(pending.error());
    QByteArray tmpdir = QFile::encodeName(QFileInfo(pending.path()).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook(
        workbook_new_opt(QFile::encodeName(pending.path()).constData(), &options));
    lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    if (!sheet)
        return writeError(QString());
    Formats formats(workbook.get(), job.fontSize);
    lxw_error failure = LXW_NO_ERROR;
    const auto put = [&](lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format) {
        const lxw_error e = worksheet_write_string(sheet, row, col, cellText(text).toUtf8().constData(), format);
        if (e != LXW_NO_ERROR && failure == LXW_NO_ERROR)
            failure = e;
    };
    // One row, merged from the first column to `last` when that spans several.
    const auto merged = [&](lxw_row_t row, lxw_col_t last, const QString& text, lxw_format* format) {
        if (last == 0) {
            put(row, 0, text, format);
            return;
        }
        const lxw_error e =
            worksheet_merge_range(sheet, row, 0, row, last, cellText(text).toUtf8().constData(), format);
        if (e != LXW_NO_ERROR && failure == LXW_NO_ERROR)
            failure = e;
    };

    // Rows are as high as their lines in the chosen font need.
    const auto sizeRow = [&](lxw_row_t row, int lines) {
        if (const double height = rowHeight(lines, job.fontSize); height > 0)
            worksheet_set_row(sheet, row, height, nullptr);
    };

    // The columns, named from "A" on; L is the last one.
    std::vector<lxw_col_t> cols;
    QString letters = QStringLiteral("A");
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            letters = NextColumnLetters(letters);
        cols.push_back(lxw_name_to_col(letters.toLatin1().constData()));
    }
    const lxw_col_t last = cols.back();
    const uint8_t firstAlign = columnAlign(job.columns.front());

    // Title rows 1..T, one column wider than the table; the header in T + 2.
    const auto titleLines = static_cast<lxw_row_t>(job.title.size());
    for (lxw_row_t i = 0; i < titleLines; ++i) {
        sizeRow(i, 1);
        merged(i, last + 1, job.title[static_cast<qsizetype>(i)], formats.get(firstAlign, true));
    }
    lxw_row_t row = titleLines + 1;

    std::vector<int> plain(static_cast<size_t>(count), 0), bold(static_cast<size_t>(count), 0);
    std::vector<TextExtent> extents(static_cast<size_t>(count));
    // Measures a row's texts and sets its height before its cells are written.
    const auto measureRow = [&](lxw_row_t row, const QStringList& texts, std::vector<int>& longest) {
        int lines = 1;
        for (int i = 0; i < count; ++i) {
            extents[i] = measure(texts[i]);
            longest[i] = std::max(longest[i], extents[i].longest);
            lines = std::max(lines, extents[i].lines);
        }
        sizeRow(row, lines);
    };
    QStringList titles;
    for (const ExportColumn& c : job.columns)
        titles << c.title;
    measureRow(row, titles, bold);
    for (int i = 0; i < count; ++i)
        put(row, cols[i], titles[i], formats.get(LXW_ALIGN_CENTER, true, extents[i].lines > 1));
    ++row;

    RecordWalk walk(job.records, job.progress, count);
    while (failure == LXW_NO_ERROR && walk.next()) {
        const QStringList& values = walk.values();
        for (int i = 0; i < count; ++i)
            if (!fitsCell(values[i]))
                return tooLong(columnWhere(job.columns[size_t(i)]) + QStringLiteral(" на ред ") +
                               QString::number(walk.row()));
        measureRow(row, values, plain);
        for (int i = 0; i < count; ++i)
            put(row, cols[i], values[i], formats.get(columnAlign(job.columns[i]), false, extents[i].lines > 1));
        ++row;
    }
    if (walk.cancelled())
        return {ExportStatus::Cancelled, QString(), false};

    if (job.totals && job.totals->size() >= count) {
        measureRow(row, *job.totals, bold);
        for (int i = 0; i < count; ++i)
            put(row, cols[i], job.totals->at(i), formats.get(columnAlign(job.columns[i]), true, extents[i].lines > 1));
    }
    // The footer goes into the row after the totals, which is the second row
    // after the last record whether the totals are there or not.
    ++row;
    if (!job.footer.isEmpty()) {
        const QString footer = cellText(job.footer);
        const int lines = measure(footer).lines;
        sizeRow(row, lines);
        merged(row, last, footer, formats.get(firstAlign, false, lines > 1));
    }

    for (int i = 0; i < count; ++i) {
        const lxw_error e = worksheet_set_column(sheet, cols[i], cols[i], columnWidth(plain[i], bold[i], job.fontSize),
                                                 formats.get(columnAlign(job.columns[i]), false));
        if (e != LXW_NO_ERROR && failure == LXW_NO_ERROR)
            failure = e;
    }
    if (titleLines > 0)
        worksheet_set_column(sheet, last + 1, last + 1, LXW_DEF_COL_WIDTH, formats.get(LXW_ALIGN_NONE, false, false, false));
    if (job.orientation == PageOrientation::Landscape)
        worksheet_set_landscape(sheet);

    if (failure != LXW_NO_ERROR)
        return writeError(QString::fromUtf8(lxw_strerror(failure)));
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        return writeError(QString::fromUtf8(lxw_strerror(closed)));
    return placeForOpening(pending);
}

} // namespace pelvor
