#pragma once
// A date field of the card window that takes a date typed the way a clerk
// writes it, "dd.mm.yyyy", whatever date it showed before.
//
// QDateEdit checks every typed part against the parts it already shows: a
// day of 15 is refused while the field reads December 1899 below its
// minimum, a day of 31 while it reads February, and a separator typed after
// a two-digit day skips the month. Here the typed parts are collected first
// and the date is taken once as a whole: when the year has its four digits,
// or when the clerk leaves the field or presses Enter. Parts not typed keep
// what the field showed, so typing only a day changes only the day. A date
// that cannot be, or that lies outside the field's range, is dropped and the
// field shows its date again. Digits may be typed with or without the dots;
// Backspace takes back the last one, Esc drops the typing.
#include <QDateEdit>

namespace pelvor {

class DateField : public QDateEdit {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);

protected:
    // What is being typed is checked once it is whole.
    QValidator::State validate(QString& text, int& pos) const override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // A click in the field, on its text or its button, takes what was typed.
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    // True while the field shows what the clerk is typing (a date set
    // meanwhile by the program ends the typing).
    bool typing() const;
    void typeDigit(QChar digit);
    void typeSeparator();
    void eraseLast();
    void showTyped();
    // Takes the typed date, or drops it when it cannot be.
    void finishTyping();
    void dropTyping();

    bool typing_ = false;
    QString shown_;       // the text the typing shows
    int first_ = 0;       // the part typing began in: 0 day, 1 month, 2 year
    int part_ = 0;        // the part being typed
    QString parts_[3];    // the digits typed for each part
    bool closed_ = false; // the previous part was ended by its last digit
};

} // namespace pelvor
