#pragma once
// The text viewer: one long text in full, one line per line break. What the
// user types into it is forgotten when it closes.
#include <QDialog>

namespace Ui {
class TfrmuMemo;
}

class QPlainTextEdit;

namespace pelvor {

class TfrmuMemo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmuMemo(QWidget* parent = nullptr);
    ~TfrmuMemo() override;

    QPlainTextEdit* ml() const;
    void setText(const QString& text);

private:
    Ui::TfrmuMemo* ui;
};

// Shows a text in a new viewer, modally; the viewer is discarded on closing.
void ShowTextViewer(const QString& text, QWidget* parent = nullptr);

} // namespace pelvor
