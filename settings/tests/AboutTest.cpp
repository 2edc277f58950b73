// The about box: its texts, its colour, its picture and its links.
#include "settings/AboutForm.h"
#include "settings/AboutInfo.h"

#include "platform/Opener.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace pelvor;

// Builds the about box without a parent and checks its texts, colour, picture, tooltips and link
// routing.
class AboutTest : public QObject {
    Q_OBJECT
private slots:
    void textsColourAndLinks() {
        TAboutForm about;
        QCOMPARE(about.windowTitle(), QStringLiteral("За Velmar Pelvor"));
        QCOMPARE(about.palette().color(QPalette::Window), QColor(240, 251, 255)); // 16776176 as BGR
        QCOMPARE(test::control<QLabel>(about, "ProductName1")->text(), QStringLiteral("Velmar"));
        QCOMPARE(test::control<QLabel>(about, "ProductName2")->text(), QStringLiteral("Pelvor"));
        QVERIFY(test::control<QLabel>(about, "ProductName2")->font().bold());
        QVERIFY(test::control<QLabel>(about, "Version")->text().startsWith(QStringLiteral("Версия 3.00  2008 ")));
        const QPixmap picture = test::control<QLabel>(about, "ProgramIcon")->pixmap();
        QCOMPARE(picture.size(), QSize(64, 64));
        // The centre pixel only needs some opacity, which shows the SVG was drawn over the
        // transparent fill.
        QVERIFY(picture.toImage().pixelColor(32, 32).alpha() > 0); // drawn from the SVG source
        QCOMPARE(test::control<QLabel>(about, "Label5")->toolTip(), about::kSite);
        QCOMPARE(test::control<QLabel>(about, "Label6")->toolTip(), about::kMail);

        QStringList opened;
        // A recording handler replaces the opener so that no system program starts; it is cleared
        // right after the signal so it cannot reach later code.
        setOpenHandler([&](const QString& path) {
            opened << path;
            return OpenResult{};
        });
        // Emitting the label's signal directly runs the form's handler just as a click would, with
        // the address as the link.
        emit test::control<QLabel>(about, "Label6")->linkActivated(about::kMail);
        setOpenHandler({});
        QCOMPARE(opened, QStringList{about::kMail});
        // The icon draws through the same resource loading as the picture checked above.
        QVERIFY(!ProgramIcon().isNull());
    }
};

QTEST_MAIN(AboutTest)
#include "AboutTest.moc"
