/*
 * Builds the one-record report of a family's certificate: a page header with the institution's
 * heading, the title and a rule, and a detail band. The detail band prints the eleven fixed body
 * lines, then writes the family's values into the runs of blanks those lines leave. The service
 * and the municipality in the first body line are taken from the quoted texts of the heading. Both
 * band lambdas capture their own copies of the heading, the body and the data, so the report no
 * longer needs `data` once report has returned.
 */
#include "SlBelForm.h"

#include "platform/DateTime.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace pelvor {
namespace {

const QString kFont = QStringLiteral("Arial");
constexpr double kPitch = 14;         // points from one body line to the next
constexpr double kHeaderHeight = 48;  // the heading, the title and its line
constexpr int kBodyLines = 11;

QString blanks(int n) { return QString(n, QLatin1Char(' ')); }

} // namespace

CertificateNames NamesFromHeading(const QString& heading) {
    CertificateNames names;
    // Matches are taken in order: the first quoted text names the service and the second the
    // municipality. Any further ones are ignored, and a missing match leaves that field at its
    // default.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    QRegularExpressionMatchIterator it = quoted.globalMatch(heading);
    if (it.hasNext())
        names.service = it.next().captured(1).trimmed();
    if (it.hasNext())
        names.municipality = it.next().captured(1).trimmed();
    return names;
}

QStringList CertificateBody(const CertificateNames& names) {
    const QString q = QStringLiteral("\"");
    return {
        blanks(8) + QStringLiteral("Служба ") + q + names.service + q + QStringLiteral(" при ОбНС ") + q +
            names.municipality + q + QStringLiteral(" дава настоящата служебна"),
        QStringLiteral("бележка  на") + blanks(92) + QStringLiteral("живущ(а) на адрес"),
        blanks(87) + QStringLiteral("в уверение на това, че същият със"),
        QStringLiteral("семейството си е картотекиран под номер") + blanks(11) + QStringLiteral("от") + blanks(22) +
            QStringLiteral("в група") + blanks(5) + QStringLiteral(",  съгласно"),
        QStringLiteral("наредбата за разпределение и продажба на жилища. Настоящата служебна бележка "),
        QStringLiteral("се издава, за да послужи пред"),
        QString(),
        QString(),
        QString(),
        QString(),
        blanks(77) + QStringLiteral("Гл.Специалист:____________________"),
    };
}

BandedReport TSlBelForm::report(const CertificateData& data) const {
    BandedReport rep;
    rep.pageLayout = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                 QPageLayout::Millimeter);
    rep.recordCount = 1;

    const QString heading = data.heading;
    rep.pageHeader = {kHeaderHeight, [heading](BandContext& c) {
        QPainter& p = c.painter;
        p.setPen(Qt::black);
        p.setFont(reportFont(kFont, 8, p.device()));
        const QRectF& r = c.rect;
        // Offsets are in points times c.unit: the heading at the top, the title 20 points down and
        // the rule at 34, all inside the 48-point band.
        p.drawText(QRectF(r.left(), r.top(), r.width(), 14 * c.unit), Qt::AlignLeft | Qt::AlignTop, heading);
        p.drawText(QRectF(r.left(), r.top() + 20 * c.unit, r.width(), 14 * c.unit), Qt::AlignLeft | Qt::AlignTop,
                   kTitle);
        QPen pen(Qt::black);
        pen.setWidthF(0.5 * c.unit);
        p.setPen(pen);
        const double y = r.top() + 34 * c.unit;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }};

    const QStringList body = CertificateBody(NamesFromHeading(data.heading));
    const CertificateData values = data;
    rep.detail = {kPitch * kBodyLines + 6, [body, values](BandContext& c) {
        QPainter& p = c.painter;
        p.setPen(Qt::black);
        const QFont font = reportFont(kFont, 8, p.device());
        p.setFont(font);
        const QFontMetricsF fm(font, p.device());
        const QRectF& r = c.rect;
        const double pitch = kPitch * c.unit;
        const auto baseline = [&](int line) { return r.top() + line * pitch + fm.ascent(); };
        const auto text = [&](int line, double x, const QString& s) { p.drawText(QPointF(x, baseline(line)), s); };
        // A value printed into the run of blanks that starts at `from`: one
        // blank in from the text before it, narrowed when it would run into
        // the text after it.
        const double blank = fm.horizontalAdvance(QLatin1Char(' '));
        const auto intoGap = [&](int line, qsizetype from, const QString& value) {
            const QString& l = body[line];
            qsizetype end = from;
            while (end < l.size() && l[end] == QLatin1Char(' '))
                ++end;
            // When `from` is 0 (the address line) nothing precedes the gap, so the value starts
            // right at the margin.
            const double x = fm.horizontalAdvance(l.left(from)) + (from > 0 ? blank : 0);
            // A run that reaches the end of the line has no text after it, so no blank is held
            // back.
            const double room = fm.horizontalAdvance(l.left(end)) - (end < l.size() ? blank : 0) - x;
            const double width = fm.horizontalAdvance(value);
            if (width > room && room > 0) {
                QFont narrow = font;
                narrow.setStretch(std::max(50, int(100 * room / width)));
                p.setFont(narrow);
            }
            text(line, r.left() + x, value);
            // Restores the body font, so a narrowing never carries into the next gap.
            p.setFont(font);
        };
        for (int i = 0; i < body.size(); ++i)
            text(i, r.left(), body[i]);

        // Name and address are cut to the class's character limits before they are measured, so
        // only what remains can cause narrowing.
        intoGap(1, QStringLiteral("бележка  на").size(), values.name.left(kNameChars));
        intoGap(2, 0, values.address.left(kAddressChars));
        const QString& l4 = body[3];
        // Adding the word's length puts `from` on the blank right after it. " от " starts with a
        // blank, so +3 lands on its trailing blank, and "в група" takes +7 the same way.
        intoGap(3, l4.indexOf(QStringLiteral("номер")) + 5, values.regNum);
        intoGap(3, l4.indexOf(QStringLiteral(" от ")) + 3, values.groupDate.left(kGroupDateChars));
        intoGap(3, l4.indexOf(QStringLiteral("в група")) + 7, values.group);

        QPen pen(Qt::black);
        pen.setWidthF(0.5 * c.unit);
        p.setPen(pen);
        // The purpose, written by hand: from the end of line 6 to the right edge, and line 7 whole.
        const double y6 = baseline(5) + 1.5 * c.unit, y7 = baseline(6) + 1.5 * c.unit;
        p.drawLine(QPointF(r.left() + fm.horizontalAdvance(body[5]) + 2 * c.unit, y6), QPointF(r.right(), y6));
        p.drawLine(QPointF(r.left(), y7), QPointF(r.right(), y7));
        p.setPen(Qt::black);
        text(9, r.left() + 6 * c.unit, dateText(values.today));
    }};
    return rep;
}

} // namespace pelvor
