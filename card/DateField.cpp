#include "DateField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace pelvor {
namespace {

constexpr int kDay = 0, kMonth = 1, kYear = 2;

// The digits of a part and its largest value.
int partSize(int part) { return part == kYear ? 4 : 2; }
int partMax(int part) { return part == kDay ? 31 : part == kMonth ? 12 : 9999; }

bool isSeparator(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('/') || c == QLatin1Char('-') ||
           c == QLatin1Char(' ');
}

} // namespace

DateField::DateField(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    lineEdit()->installEventFilter(this);
}

bool DateField::typing() const { return typing_ && lineEdit()->text() == shown_; }

QValidator::State DateField::validate(QString& text, int& pos) const {
    if (typing_ && text == shown_)
        return QValidator::Intermediate;
    return QDateEdit::validate(text, pos);
}

void DateField::keyPressEvent(QKeyEvent* e) {
    if (isReadOnly()) {
        QDateEdit::keyPressEvent(e);
        return;
    }
    const bool plain = !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    const QChar c = e->text().size() == 1 ? e->text().at(0) : QChar();
    if (plain && c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
        typeDigit(c);
        e->accept();
        return;
    }
    if (typing()) {
        if (plain && isSeparator(c)) {
            typeSeparator();
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Backspace) {
            eraseLast();
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            dropTyping();
            e->accept();
            return;
        }
        if (plain && c.isPrint()) {
            e->accept();
            return;
        }
        // Enter, the arrows and the rest act on the typed date.
        finishTyping();
    }
    QDateEdit::keyPressEvent(e);
}

void DateField::focusInEvent(QFocusEvent* e) {
    QDateEdit::focusInEvent(e);
    // Coming back with Shift+Tab starts at the day too, as a date is typed from it.
    if (e->reason() == Qt::BacktabFocusReason)
        setSelectedSection(DaySection);
}

void DateField::focusOutEvent(QFocusEvent* e) {
    finishTyping();
    QDateEdit::focusOutEvent(e);
}

void DateField::mousePressEvent(QMouseEvent* e) {
    finishTyping();
    QDateEdit::mousePressEvent(e);
}

bool DateField::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lineEdit() && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick))
        finishTyping();
    return QDateEdit::eventFilter(watched, e);
}

void DateField::wheelEvent(QWheelEvent* e) {
    finishTyping();
    QDateEdit::wheelEvent(e);
}

void DateField::typeDigit(QChar digit) {
    if (!typing()) {
        typing_ = true;
        const Section s = currentSection();
        first_ = s == MonthSection ? kMonth : s == YearSection ? kYear : kDay;
        part_ = first_;
        for (QString& p : parts_)
            p.clear();
        closed_ = false;
    }
    const QString next = parts_[part_] + digit;
    // A day above 31 or a month above 12 cannot be: the digit is refused.
    if (next.toInt() > partMax(part_) || (part_ != kYear && next == QLatin1String("00"))) {
        QApplication::beep();
        return;
    }
    parts_[part_] = next;
    closed_ = false;
    // A part ends with its last digit, or earlier when no further digit could follow.
    const bool full = next.size() == partSize(part_) || (part_ != kYear && next.toInt() * 10 > partMax(part_));
    if (full) {
        if (part_ == kYear) {
            finishTyping();
            return;
        }
        ++part_;
        closed_ = true;
    }
    showTyped();
}

void DateField::typeSeparator() {
    if (closed_) {
        // The dot after a part its digits have ended already.
        closed_ = false;
        return;
    }
    if (parts_[part_].isEmpty() || part_ == kYear)
        return;
    ++part_;
    showTyped();
}

void DateField::eraseLast() {
    // Back over a dot into the part before it, whose last digit goes with it.
    if (parts_[part_].isEmpty() && part_ > first_)
        --part_;
    parts_[part_].chop(1);
    closed_ = false;
    if (part_ == first_ && parts_[part_].isEmpty())
        dropTyping();
    else
        showTyped();
}

void DateField::showTyped() {
    const QDate shown = date();
    QStringList text;
    for (int i = kDay; i < first_; ++i)
        text << (i == kDay ? shown.toString(QStringLiteral("dd")) : shown.toString(QStringLiteral("MM")));
    for (int i = first_; i <= part_; ++i)
        text << parts_[i];
    shown_ = text.join(QLatin1Char('.'));
    // The spin box would put its own date back at once.
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(shown_);
    lineEdit()->setCursorPosition(int(shown_.size()));
}

void DateField::finishTyping() {
    if (!typing()) {
        typing_ = false;
        return;
    }
    typing_ = false;
    const QDate before = date();
    int value[3] = {before.day(), before.month(), before.year()};
    bool whole = true;
    for (int i = first_; i <= part_; ++i) {
        if (parts_[i].isEmpty())
            continue;
        // A year is taken only with its four digits.
        if (i == kYear && parts_[i].size() < partSize(kYear))
            whole = false;
        value[i] = parts_[i].toInt();
    }
    const QDate typed(value[kYear], value[kMonth], value[kDay]);
    if (whole && typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) {
        setDate(typed);
    } else {
        QApplication::beep();
        setDate(before);
    }
}

void DateField::dropTyping() {
    if (!typing()) {
        typing_ = false;
        return;
    }
    typing_ = false;
    setDate(date());
}

} // namespace pelvor
