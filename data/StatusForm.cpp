#include "StatusForm.h"

#include "ui_StatusForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace pelvor {
namespace {
TStatusForm* g_statusForm = nullptr;
}

TStatusForm* StatusForm() { return g_statusForm; }

TStatusForm::TStatusForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), ui(new Ui::TStatusForm),
      owner_(owner) {
    ui->setupUi(this);
    // It takes no input: the operation runs on and the clerk waits.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Midlight));
    setPalette(p);
    resize(width(), kHeight);
    if (!g_statusForm)
        g_statusForm = this;
}

TStatusForm::~TStatusForm() {
    if (g_statusForm == this)
        g_statusForm = nullptr;
    delete ui;
}

void TStatusForm::begin(const QString& caption, int width) {
    ui->L->setText(caption);
    // The width asked for, or wider when the caption needs it in this font.
    const int needed = ui->L->fontMetrics().horizontalAdvance(caption) + 12;
    setFixedSize(std::max(width, needed), kHeight);
    ui->pbBar->setValue(0);
    repaints_ = 0;
    const QRect area = owner_ && owner_->isVisible() ? owner_->frameGeometry()
                       : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect();
    if (area.isValid())
        move(area.center() - rect().center());
    show();
    // Let the window system map it before the operation holds the thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    paintNow();
}

void TStatusForm::setPosition(int percent) {
    if (percent == ui->pbBar->value())
        return;
    ui->pbBar->setValue(percent);
    ++repaints_;
    paintNow();
}

void TStatusForm::end() { hide(); }

int TStatusForm::position() const { return ui->pbBar->value(); }

void TStatusForm::paintNow() {
    if (isVisible())
        repaint();
}

} // namespace pelvor
