/*
 * Draws the program's picture and icon from an SVG resource and fills the about box with its
 * colour, version line, two link labels and telephone numbers. A click on either link goes to the
 * system opener. ProgramPicture registers the library's resources once, on its first call, before
 * it draws anything. ProgramIcon and the form both draw through ProgramPicture.
 */
#include "AboutForm.h"
#include "ui_AboutForm.h"

#include "AboutInfo.h"

#include "platform/Opener.h"

#include <QPainter>
#include <QSvgRenderer>

// The picture is in this library's resources, which a static library has
// to bring in itself.
static void loadResources() { Q_INIT_RESOURCE(settings); }

namespace pelvor {

QPixmap ProgramPicture(int size) {
    // A function-local static is initialised once, on the first call only, so the resources are
    // registered before the first render and never again.
    static const bool loaded = (loadResources(), true);
    (void)loaded;
    QPixmap picture(size, size);
    // A new pixmap's contents are undefined, so it is cleared to transparent before the SVG is
    // painted over the whole square.
    picture.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/pelvor/pelvor.svg"));
    QPainter painter(&picture);
    svg.render(&painter);
    return picture;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each of the seven sizes, from 16 to 256, is drawn from the SVG rather than scaled down from
    // one bitmap.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(ProgramPicture(size));
    return icon;
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent), ui(new Ui::TAboutForm) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    ui->ProgramIcon->setPixmap(ProgramPicture(64));
    ui->Version->setText(about::kVersion + QLatin1Char(' ') + about::kOrganisation);
    const auto link = [](QLabel* label, const QString& address, const QString& text) {
        label->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff\">%2</a>").arg(address.toHtmlEscaped(), text));
        label->setToolTip(address);
        label->setCursor(Qt::PointingHandCursor);
    };
    link(ui->Label5, about::kSite, QString(about::kSite).remove(QStringLiteral("https://")));
    link(ui->Label6, about::kMail, QString(about::kMail).remove(QStringLiteral("mailto:")));
    ui->Phones->setText(about::kPhones);
    for (QLabel* label : {ui->Label5, ui->Label6})
        connect(label, &QLabel::linkActivated, this, &TAboutForm::Label5Click);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Fixing the box at its laid-out size means it cannot be resized.
    setFixedSize(sizeHint());
}

TAboutForm::~TAboutForm() { delete ui; }

void TAboutForm::Label5Click(const QString& address) {
    openWithSystem(address); // a link that cannot be opened says nothing
}

} // namespace pelvor
