#pragma once
// The progress window of the long operations over many cards: a caption
// line, "Моля изчакайте .." and a bar from 0 to 100. It is shown without
// blocking and repainted by the operation itself each time the bar moves.
#include "Progress.h"

#include <QWidget>

namespace Ui {
class TStatusForm;
}

namespace pelvor {

class TStatusForm : public QWidget, public ProgressReport {
    Q_OBJECT
public:
    static constexpr int kHeight = 65;

    // Centred on `owner` (the main window) when shown.
    explicit TStatusForm(QWidget* owner = nullptr);
    ~TStatusForm() override;

    void begin(const QString& caption, int width) override;
    void setPosition(int percent) override;
    void end() override;

    int position() const;
    int repaints() const { return repaints_; } // bar moves since the last begin()

private:
    void paintNow();

    Ui::TStatusForm* ui;
    QWidget* owner_;
    int repaints_ = 0;
};

// The one progress window of the run, or null before the main window made it.
TStatusForm* StatusForm();

} // namespace pelvor
