/*
 * Shows one text in a plain-text editor with its line breaks made uniform. ShowTextViewer builds a
 * fresh dialog on the stack for each call, so nothing typed outlives it.
 */
#include "MemoForm.h"
#include "ui_MemoForm.h"

namespace pelvor {

TfrmuMemo::TfrmuMemo(QWidget* parent) : QDialog(parent), ui(new Ui::TfrmuMemo) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QString());
}

TfrmuMemo::~TfrmuMemo() { delete ui; }

QPlainTextEdit* TfrmuMemo::ml() const { return ui->ml; }

void TfrmuMemo::setText(const QString& text) {
    // CR LF, CR and LF each end a line.
    QString lines = text;
    // CR LF is replaced first; replacing a lone CR first would turn each CR LF into two breaks.
    // "a\r\nb\rc" becomes three lines.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ui->ml->setPlainText(lines);
}

void ShowTextViewer(const QString& text, QWidget* parent) {
    TfrmuMemo viewer(parent);
    viewer.setText(text);
    viewer.exec();
}

} // namespace pelvor
