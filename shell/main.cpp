// The housing register client.
#include "MainForm.h"
#include "Program.h"
#include "RegisterCheck.h"

#include "card/CardListCursor.h"
#include "card/ViewKarton.h"
#include "register/LbdDialog.h"

#include "platform/Messages.h"
#include "platform/QtMessageBox.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// The card window over the main window's card list, moving the list's
// current row; the main window opens it.
void installCardWindow(pelvor::TMainForm& form) {
    auto cursor = std::make_unique<pelvor::CardListCursor>(
        form.list(), [&form] { return form.currentRow(); }, [&form](int row) { form.setCurrentRow(row); });
    auto* window = new pelvor::TViewKart(nullptr, std::move(cursor), &form);
    form.openCard = [window](pelvor::CardMode mode, bool canEdit) { window->OpenCard(mode, canEdit); };
    pelvor::installRegisterCheck(*window, *new pelvor::TLBDForm(window));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTranslator qtTranslator;
    pelvor::prepareApplication(app, qtTranslator);
    pelvor::setMessages(std::make_shared<pelvor::QtMessageBox>());
    return pelvor::runProgram(app, installCardWindow);
}
