// The icons the build renders from the program's picture, and the icon
// tool's refusals.
#include "Run.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kTheme = QStringLiteral(PELVOR_ICON_THEME);
const QString kSource = QStringLiteral(PELVOR_ICON_SOURCE);
constexpr int kSizes[] = {PELVOR_ICON_SIZES};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under a folder, by its path relative to it.
QStringList filesUnder(const QString& dir) {
    QStringList files;
    const QDir root(dir);
    for (const QFileInfo& fi : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (fi.isDir())
            for (const QString& f : filesUnder(fi.filePath()))
                files << fi.fileName() + QLatin1Char('/') + f;
        else
            files << fi.fileName();
    }
    return files;
}

} // namespace

// The picture is a rounded square: drawn to fill each icon's square, it
// leaves the corners transparent and covers nearly all the rest.
TEST(Icons, EachSizeIsThePictureFillingATransparentSquare) {
    for (const int size : kSizes) {
        SCOPED_TRACE(size);
        const QString path = QStringLiteral("%1/%2x%2/apps/pelvor.png").arg(kTheme, QString::number(size));
        const QImage read(path);
        ASSERT_FALSE(read.isNull()) << path.toStdString();
        EXPECT_EQ(read.size(), QSize(size, size));
        EXPECT_TRUE(read.hasAlphaChannel());
        const QImage image = read.convertToFormat(QImage::Format_ARGB32);

        for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << "corner " << corner.x() << "," << corner.y();
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);

        QRect drawn;
        QSet<QRgb> colours;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (const QRgb p = image.pixel(x, y); qAlpha(p) > 0) {
                    drawn |= QRect(x, y, 1, 1);
                    if (qAlpha(p) == 255)
                        colours.insert(p);
                }
        EXPECT_GE(drawn.width(), size * 85 / 100);
        EXPECT_GE(drawn.height(), size * 85 / 100);
        EXPECT_LE(std::abs(drawn.left() - (size - 1 - drawn.right())), 1) << "not centred across";
        EXPECT_LE(std::abs(drawn.top() - (size - 1 - drawn.bottom())), 1) << "not centred down";
        // The frame, the roof, the card and the windows, not one flat colour.
        EXPECT_GE(colours.size(), 4);
    }
}

TEST(Icons, TheScalableIconIsThePicture) {
    const QByteArray source = readAll(kSource);
    ASSERT_FALSE(source.isEmpty());
    EXPECT_EQ(readAll(kTheme + QStringLiteral("/scalable/apps/pelvor.svg")), source);
}

// Each refusal names its reason, exits 1 and leaves no icon behind: the
// build then stops instead of installing a broken or partial theme.
TEST(IconsTool, RefusesWithAMessageAndWritesNoIcon) {
    struct Case {
        const char* name;
        QByteArray picture;       // empty: the program's own
        const char* inTheWay;     // a file at this place in the theme folder
        const char* inTheWayKind; // "file" or "folder"
        const char* message;
    };
    const Case cases[] = {
        {"a picture that does not parse", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", nullptr, nullptr,
         "is not a valid SVG picture"},
        {"a theme folder that cannot be made", {}, "16x16", "file", "cannot make the folder"},
        {"an icon that cannot be written", {}, "16x16/apps/pelvor.png", "folder", "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString picture = tmp.filePath(QStringLiteral("pelvor.svg"));
        {
            QFile f(picture);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.picture.isEmpty() ? readAll(kSource) : c.picture);
        }
        const QString theme = tmp.filePath(QStringLiteral("hicolor"));
        QStringList before;
        if (c.inTheWay) {
            const QString place = theme + QLatin1Char('/') + QLatin1String(c.inTheWay);
            if (QByteArray(c.inTheWayKind) == "folder") {
                ASSERT_TRUE(QDir().mkpath(place));
            } else {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(place).absolutePath()));
                QFile f(place);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
            before = filesUnder(theme);
        }

        const auto r = packaging_test::run(QStringLiteral(PELVOR_ICONS_TOOL),
                                           {picture, theme, QStringLiteral("16"), QStringLiteral("32")});
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(filesUnder(theme), before) << filesUnder(theme).join(QLatin1Char(' ')).toStdString();
    }
}
