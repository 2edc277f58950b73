#include "SlBelForm.h"

#include "platform/DateTime.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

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
        // A value printed into the gap after the first `prefixChars` characters of a line.
        const auto intoGap = [&](int line, int prefixChars, const QString& value) {
            text(line, r.left() + fm.horizontalAdvance(body[line].left(prefixChars + 1)), value);
        };
        for (int i = 0; i < body.size(); ++i)
            text(i, r.left(), body[i]);

        intoGap(1, int(QStringLiteral("бележка  на").size()), values.name.left(kNameChars));
        text(2, r.left(), values.address.left(kAddressChars));
        const QString& l4 = body[3];
        const int number = int(l4.indexOf(QStringLiteral("номер")) + 5);
        const int from = int(l4.indexOf(QStringLiteral(" от ")) + 3);
        const int group = int(l4.indexOf(QStringLiteral("в група")) + 7);
        intoGap(3, number, values.regNum);
        intoGap(3, from, values.groupDate.left(kGroupDateChars));
        intoGap(3, group, values.group);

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
