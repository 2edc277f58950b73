// The housing register client.
#include "Program.h"

#include "card/ViewKarton.h"

#include "platform/Messages.h"
#include "platform/QtMessageBox.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("VelmarPelvor"));
    QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    // Standard buttons in Bulgarian: "Да", "Не", "Отказ".
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_bg"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
    pelvor::setMessages(std::make_shared<pelvor::QtMessageBox>());
    return pelvor::runProgram(app, [](pelvor::TMainForm& main) { pelvor::installCardWindow(main); });
}
