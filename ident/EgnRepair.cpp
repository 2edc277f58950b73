/*
 * Dialog for correcting holders' personal numbers one card at a time over an EgnRepairSource. Each
 * showing or navigation reads the holder name and stored number of the source's current row into
 * the form. Saving validates the text before calling storeNumber. Keys in the number field are
 * caught by an event filter so the clerk can save, move or close without the mouse. Closing the
 * dialog in either way clears the fields, so the next showing rereads the row.
 */
#include "EgnRepair.h"

#include "PersonalNumber.h"
#include "ui_EgnRepair.h"

#include "platform/Guarded.h"
#include "platform/Messages.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>

namespace pelvor {

namespace {
// Applied only when this family is installed; otherwise the form's fonts stay as they are.
const QString kFontFamily = QStringLiteral("Franklin Gothic Medium");
const QString kEscape = QStringLiteral("\x1b");
// Typing this character in the number field or on the form moves to the next card.
const QString kNextKey = QStringLiteral("<");
} // namespace

TEGNRepair::TEGNRepair(EgnRepairSource& source, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::EGNRepair>()), source_(source) {
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // The yellow of hints, so that the small window stands out over the list.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
    setPalette(p);
    setAutoFillBackground(true);

    if (QFontDatabase::families().contains(kFontFamily)) {
        for (QWidget* w : {static_cast<QWidget*>(ui->Label1), static_cast<QWidget*>(ui->DBText1),
                           static_cast<QWidget*>(ui->Label3), static_cast<QWidget*>(ui->EgnEdit)}) {
            QFont f = w->font();
            f.setFamily(kFontFamily);
            w->setFont(f);
        }
    }

    // Binds each navigation button to its icon and move, so all four share NavClick.
    const struct {
        QToolButton* button;
        QStyle::StandardPixmap icon;
        NavigateBtn move;
    } nav[] = {
        {ui->NavFirst, QStyle::SP_MediaSkipBackward, nbFirst},
        {ui->NavPrior, QStyle::SP_ArrowLeft, nbPrior},
        {ui->NavNext, QStyle::SP_ArrowRight, nbNext},
        {ui->NavLast, QStyle::SP_MediaSkipForward, nbLast},
    };
    for (const auto& n : nav) {
        n.button->setIcon(style()->standardIcon(n.icon));
        connect(n.button, &QToolButton::clicked, this, [this, move = n.move] { NavClick(move); });
    }
    ui->SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ui->SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // SpeedButton1 saves. SpeedButton2 accepts the dialog, which the caller reads as a request to
    // open the current card.
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TEGNRepair::OKClick);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TEGNRepair::SpeedButton2Click);

    // Lets eventFilter see keys in the number field before the line edit handles them.
    ui->EgnEdit->installEventFilter(this);
    adjustSize();
}

TEGNRepair::~TEGNRepair() = default;

void TEGNRepair::FormShow() { ShowCurrentNumber(); }

void TEGNRepair::ShowCurrentNumber() {
    const int row = source_.currentRow();
    QString number;
    // If storedNumber throws, the assignment never happens, so the field shows an empty number.
    if (row >= 0)
        guarded([&] { number = source_.storedNumber(row); });
    ui->DBText1->setText(row >= 0 ? source_.holderName(row) : QString());
    ui->EgnEdit->setText(number);
    fitName();
    focusNumber();
}

void TEGNRepair::fitName() {
    // A long name wraps; the window follows its height so no line is cut.
    layout()->activate();
    const int h = layout()->totalHeightForWidth(width());
    if (h > 0 && h != height())
        resize(width(), h);
}

void TEGNRepair::NavClick(NavigateBtn button) {
    const int count = source_.rowCount();
    const int row = source_.currentRow();
    // With an empty list or no current row nothing moves. The form is still refreshed below.
    if (count > 0 && row >= 0) {
        int target = row;
        switch (button) {
        case nbFirst: target = 0; break;
        case nbPrior: target = qMax(0, row - 1); break;
        case nbNext: target = qMin(count - 1, row + 1); break;
        case nbLast: target = count - 1; break;
        }
        // Moves clamp at the ends: Prior on row 0 stays at 0 and does not call setCurrentRow.
        if (target != row)
            source_.setCurrentRow(target);
    }
    // Refreshes even when the row did not change, which also drops unsaved edits in the field.
    ShowCurrentNumber();
}

void TEGNRepair::OKClick() {
    const int row = source_.currentRow();
    const QString text = ui->EgnEdit->text();
    if (row < 0) {
        focusNumber();
        return;
    }
    // Not ten digits is an error. A number without a valid date is stored only when the clerk
    // answers Yes, and the default answer is No.
    if (!IsTenDigitNumber(text)) {
        messages().show(MsgIcon::Error, kInvalidCaption, kNotTenDigits, int(MsgButton::Ok), MsgButton::Ok);
    } else if (PersonalNumberDate(text, 0) == 0 &&
               messages().show(MsgIcon::Question, kInvalidCaption, kNoValidDate,
                               int(MsgButton::Yes) | int(MsgButton::No), MsgButton::No) != MsgButton::Yes) {
        // Kept as it was.
    } else if (guarded([&] { source_.storeNumber(row, text); })) {
        // The confirmation appears only when guarded reports that storeNumber completed.
        messages().show(MsgIcon::Information, kCaption, kChanged, int(MsgButton::Ok), MsgButton::Ok);
    }
    // Focus returns to the selected number in every case, ready for the next edit.
    focusNumber();
}

void TEGNRepair::SpeedButton2Click() { accept(); }

bool TEGNRepair::EgnEditKeyPress(const QString& text) {
    // The next card without leaving the keyboard; the number never holds "<".
    if (text != kNextKey)
        return false;
    NavClick(nbNext);
    return true;
}

// Enter saves, Escape closes, and the up and down arrows move between cards.
bool TEGNRepair::EgnEditKeyDown(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OKClick(); return true;
    case Qt::Key_Escape: reject(); return true;
    case Qt::Key_Down: NavClick(nbNext); return true;
    case Qt::Key_Up: NavClick(nbPrior); return true;
    default: return false;
    }
}

bool TEGNRepair::FormKeyPress(const QString& text) {
    if (text == kEscape) {
        reject();
        return true;
    }
    if (text == kNextKey) {
        NavClick(nbNext);
        return true;
    }
    return false;
}

void TEGNRepair::FormClose() {
    // The next showing reads its row afresh; nothing of this one lingers.
    ui->DBText1->clear();
    ui->EgnEdit->clear();
}

// Runs for both accept and reject, so the fields are cleared however the dialog ends.
void TEGNRepair::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TEGNRepair::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only showings started by the program reload the row; a spontaneous show event from the
    // window system does not.
    if (!event->spontaneous())
        FormShow();
}

void TEGNRepair::keyPressEvent(QKeyEvent* event) {
    // Escape is mapped to the escape character explicitly instead of relying on the event's text.
    const QString text = event->key() == Qt::Key_Escape ? kEscape : event->text();
    if (FormKeyPress(text))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

bool TEGNRepair::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->EgnEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Named keys are tried before the typed-character check, and a key either handler takes
        // never reaches the line edit.
        if (EgnEditKeyDown(key->key()) || EgnEditKeyPress(key->text()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TEGNRepair::focusNumber() {
    ui->EgnEdit->setFocus();
    ui->EgnEdit->selectAll();
}

} // namespace pelvor
