/*
 * Lays out the printed ranking list as a BandedReport on landscape A4. The bands are a page header
 * with title, date and page number, a rule-topped column header, one detail band per record, a
 * summary with the record count, and a footer text. The constructor sets up ten columns, and
 * setSixthColumn can swap the sixth. report() copies the columns and resolves each one to a field
 * of the list's query once; the band lambdas then draw only from what they captured. ReadPageTexts
 * separately reads header and footer texts from the User section of a settings file.
 */
#include "PrintForm.h"

#include "data/CardListModel.h"
#include "data/Session.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"

#include <QPainter>

#include <memory>

namespace pelvor {
namespace {

const QString kFont = QStringLiteral("Arial");
// Band heights in the same points as kPad, multiplied by the context's unit when drawn.
constexpr double kHeaderHeight = 30, kColumnHeaderHeight = 18, kDetailHeight = 24, kSummaryHeight = 20,
                 kFooterHeight = 22;
constexpr double kPad = 2;       // points between a cell's border and its text
constexpr double kDateAt = 520;  // points from the left: where the date starts, the title ends

// What the detail band reads for one column.
struct Source {
    // -1 is used for the CARD_ID column, which prints the record's position in the list, counted
    // from 1, instead of a field.
    int field = -1;       // the list query's field; -1 for the row's position
    // -1 leaves the text whole; otherwise the text is cut to this many characters, as the two date
    // columns are cut to 10.
    int maxChars = -1;
};

// Date-times go through the program's date format. Doubles print with up to 15 significant digits,
// so 2.5 shows as 2.5 without padding zeros.
QString displayText(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime)
        return dateTimeText(v.toDateTime());
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

void line(QPainter& p, double x1, double y, double x2, double unit) {
    QPen pen(Qt::black);
    // The width is scaled by unit, so the rule is half a point wide on any device.
    pen.setWidthF(0.5 * unit);
    p.setPen(pen);
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
}

} // namespace

bool ReadPageTexts(const QString& settingsPath, PageTexts& texts) {
    std::vector<IniSection> sections;
    // If the file cannot be read, the function returns false and texts stays untouched.
    if (!IniFile(settingsPath).readSections(sections))
        return false;
    // Built in a copy and assigned only at the end. Section and key names match ignoring case, a
    // later duplicate overwrites an earlier one, and a missing key leaves that text
    // default-constructed.
    PageTexts read;
    for (const IniSection& section : sections) {
        if (section.name.compare(QLatin1String("User"), Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& [key, value] : section.entries) {
            if (key.compare(QLatin1String("pageheader"), Qt::CaseInsensitive) == 0)
                read.header = value;
            else if (key.compare(QLatin1String("pagefooter"), Qt::CaseInsensitive) == 0)
                read.footer = value;
        }
    }
    texts = read;
    return true;
}

QString SettingsUnreadableText() {
    return QStringLiteral("Файлът с настройки '") + UserFolderPath() + QStringLiteral("pelvor.ini") +
           QStringLiteral("' не може да бъде отворен или редактиран!");
}

TPrintForm::TPrintForm() {
    const auto right = Qt::AlignRight;
    // Widths are in points, and the ten columns add up to 774. That fits the roughly 785 points
    // left across landscape A4 after the 10 mm margins. Of all the columns, only the address
    // wraps.
    columns = {
        {QStringLiteral("№"), QStringLiteral("CARD_ID"), 34, right},
        {QStringLiteral("Р.Ном"), QStringLiteral("REG_NUM"), 40, right},
        {QStringLiteral("Име на титуляра"), QStringLiteral("NAME"), 190},
        {QStringLiteral("Група"), QStringLiteral("grupa11"), 34, Qt::AlignHCenter},
        {QStringLiteral("Група от:"), QStringLiteral("GRUPA_DATE"), 58, Qt::AlignLeft, false, 10},
        {QStringLiteral("Особ."), QStringLiteral("POINTS_DESCR"), 56},
        {QStringLiteral("Адрес"), QStringLiteral("ADRESS"), 228, Qt::AlignLeft, true},
        {QStringLiteral("Лица"), QStringLiteral("N"), 34, right},
        {QStringLiteral("Деца"), QStringLiteral("KIDS"), 34, right},
        {QStringLiteral("Дата на рег."), QStringLiteral("REGDATE"), 66, Qt::AlignLeft, false, 10},
    };
}

void TPrintForm::setSixthColumn(const QString& title, const QString& field) {
    // Index 5 is the "Особ." column; only its title and field change, and its width stays 56.
    columns[5].title = title;
    columns[5].field = field;
}

BandedReport TPrintForm::report(const CardListModel& list) const {
    BandedReport rep;
    rep.pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                 QPageLayout::Millimeter);
    rep.recordCount = list.rowCount();

    // The columns are copied into a shared vector held by the lambdas, so the bands keep this
    // layout however long the report outlives this call.
    auto cols = std::make_shared<const std::vector<PrintColumn>>(columns);
    auto sources = std::make_shared<std::vector<Source>>();
    for (const PrintColumn& c : columns)
        sources->push_back({c.field == QLatin1String("CARD_ID") ? -1 : list.query().fieldIndex(c.field), c.maxChars});
    // Copied for the same reason: the lambdas must not read the form's members later.
    const QString title = Title, footer = Footer;
    // Taken once, so every page carries the same date.
    const QString today = dateText(Clock::now().date());

    rep.pageHeader = {kHeaderHeight, [title, today](BandContext& c) {
        QPainter& p = c.painter;
        const QRectF& r = c.rect;
        p.setPen(Qt::black);
        p.setFont(reportFont(kFont, 15, p.device()));
        // The title is right-aligned to end 4 points before the date, which starts 520 points in.
        // The page number is drawn right-aligned over the whole band.
        const double dateX = r.left() + kDateAt * c.unit;
        p.drawText(QRectF(r.left(), r.top(), dateX - r.left() - 4 * c.unit, r.height()),
                   Qt::AlignRight | Qt::AlignTop, title);
        p.drawText(QRectF(dateX, r.top(), r.right() - dateX, r.height()), Qt::AlignLeft | Qt::AlignTop, today);
        p.setFont(reportFont(kFont, 9, p.device()));
        p.drawText(r, Qt::AlignRight | Qt::AlignTop, QStringLiteral("стр. ") + QString::number(c.page));
    }};

    rep.columnHeader = {kColumnHeaderHeight, [cols](BandContext& c) {
        QPainter& p = c.painter;
        p.setPen(Qt::black);
        p.setFont(reportFont(kFont, 9, p.device()));
        double x = c.rect.left();
        for (const PrintColumn& col : *cols) {
            const double w = col.width * c.unit;
            p.drawText(QRectF(x + kPad * c.unit, c.rect.top(), w - 2 * kPad * c.unit, c.rect.height()),
                       Qt::AlignVCenter | col.align, col.title);
            x += w;
        }
        // A rule one unit above the band's bottom, under the titles.
        line(p, c.rect.left(), c.rect.bottom() - c.unit, c.rect.right(), c.unit);
    }};

    const CardListModel* model = &list;
    rep.detail = {kDetailHeight, [cols, sources, model](BandContext& c) {
        QPainter& p = c.painter;
        p.setPen(Qt::black);
        p.setFont(reportFont(kFont, 9, p.device()));
        // c.record is the position in the list; sourceRow maps it to the query row the values are
        // read from.
        const int row = model->sourceRow(c.record);
        // Non-wrapping cells get the upper half of the 24-point band, one line. The wrapping
        // address gets the whole height less one unit.
        const double lineHeight = c.rect.height() / 2;
        double x = c.rect.left();
        for (size_t i = 0; i < cols->size(); ++i) {
            const PrintColumn& col = (*cols)[i];
            const Source& src = (*sources)[i];
            const double w = col.width * c.unit;
            // The position is 1-based: record 0 prints as 1.
            QString text = src.field < 0 ? QString::number(c.record + 1)
                                         : displayText(model->query().value(row, src.field));
            if (src.maxChars >= 0)
                text.truncate(src.maxChars);
            const QRectF cell(x + kPad * c.unit, c.rect.top() + c.unit, w - 2 * kPad * c.unit,
                              col.wraps ? c.rect.height() - c.unit : lineHeight);
            p.drawText(cell, Qt::AlignTop | col.align | (col.wraps ? Qt::TextWordWrap : 0), text);
            x += w;
        }
    }};

    const int count = rep.recordCount;
    // The count is fixed when the report is built, the same value as recordCount.
    rep.summary = {kSummaryHeight, [count](BandContext& c) {
        QPainter& p = c.painter;
        p.setPen(Qt::black);
        p.setFont(reportFont(kFont, 9, p.device()));
        p.drawText(c.rect.adjusted(kPad * c.unit, 4 * c.unit, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Класирани са ") + QString::number(count) + QStringLiteral(" домакинства"));
    }};

    rep.pageFooter = {kFooterHeight, [footer](BandContext& c) {
        QPainter& p = c.painter;
        // The footer starts with a rule one unit below its top edge.
        line(p, c.rect.left(), c.rect.top() + c.unit, c.rect.right(), c.unit);
        p.setFont(reportFont(kFont, 9, p.device()));
        p.drawText(c.rect.adjusted(0, 4 * c.unit, 0, 0), Qt::AlignLeft | Qt::AlignTop, footer);
    }};
    return rep;
}

} // namespace pelvor
