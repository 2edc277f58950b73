// pelvor-icons: renders the program's picture into the PNG icons a desktop
// looks for, one per size, in the layout of an icon theme:
//
//   pelvor-icons PICTURE.svg THEME_DIR SIZE...
//
// writes THEME_DIR/SIZExSIZE/apps/NAME.png, NAME being the picture's base
// name. A picture that does not parse, or a file that cannot be written,
// ends the tool with a message and exit code 1 (2 for a wrong command line),
// and leaves no partial file behind.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int fail(const QString& message, int code = 1) {
    std::fprintf(stderr, "pelvor-icons: %s\n", qPrintable(message));
    return code;
}

// The picture drawn to fill a square of `size` pixels on a transparent
// background, keeping its proportions.
QImage render(QSvgRenderer& picture, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    picture.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

// Empty when written; otherwise why not.
QString write(const QImage& image, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // Text in a picture needs the fonts, which need a GUI application.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return fail(QStringLiteral("usage: pelvor-icons PICTURE.svg THEME_DIR SIZE..."), 2);

    QList<int> sizes;
    for (const QString& s : args.mid(2)) {
        bool ok = false;
        const int size = s.toInt(&ok);
        if (!ok || size < 1 || size > 4096)
            return fail(QStringLiteral("%1 is not an icon size (1 to 4096 pixels)").arg(s), 2);
        sizes << size;
    }

    const QString source = args[0];
    if (!QFileInfo(source).isFile())
        return fail(QStringLiteral("%1: no such file").arg(source));
    QSvgRenderer picture(source);
    if (!picture.isValid())
        return fail(QStringLiteral("%1 is not a valid SVG picture").arg(source));
    picture.setAspectRatioMode(Qt::KeepAspectRatio);

    const QString name = QFileInfo(source).completeBaseName();
    for (const int size : sizes) {
        const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(args[1], QString::number(size), name);
        if (const QString error = write(render(picture, size), path); !error.isEmpty())
            return fail(error);
    }
    return 0;
}
