// libFuzzer entry over the personal number rules. The input is a text as typed
// (its first line) followed by numbers that pick a count of years, a moment
// for the clock and a birth date. A number whose date is read is a valid
// number of ten digits whose date, century and serial make it again; the
// date moved by years is that many years later; the age tests turn exactly
// on the birthdays; a number made for a date reads that date.
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDate>

#include <cstdint>
#include <string>

using namespace pelvor;
using pelvor::fuzz::check;

namespace {

constexpr int kWeights[9] = {2, 4, 8, 5, 10, 9, 7, 3, 6};

bool tenDigits(const QString& text) {
    if (text.size() != 10)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The check digit by the weights and modulus 11, a remainder of 10 giving 0.
int checkDigit(const QString& digits) {
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (digits[i].unicode() - '0') * kWeights[i];
    return sum % 11 == 10 ? 0 : sum % 11;
}

QDate dateOf(TDateTime value) { return fromTDateTime(value).date(); }

// The text read as a personal number.
void checkText(const QString& text, int years, const QDateTime& now) {
    const bool valid = IsValidPersonalNumber(text);
    check(valid == (tenDigits(text) && text[9].unicode() - '0' == checkDigit(text)),
          "valid means ten digits with the right check digit");
    check(!valid || IsTenDigitNumber(text), "a valid number is a ten-digit number");
    check(IsTenDigitNumber(text) == tenDigits(text), "a ten-digit number is ten digits");
    const int digit = PersonalNumberCheckDigit(text);
    check(digit >= -1 && digit <= 9, "a check digit is a digit or -1");
    check((digit == -1) == (text.size() < 9 || !IsAllDigits(text.left(9))), "-1 only without nine leading digits");
    if (digit >= 0)
        check(IsValidPersonalNumber(text.left(9) + QChar(u'0' + digit)), "nine digits and their check digit are valid");

    if (!valid)
        check(!IsUnder18(text) && !IsUnder35(text), "an invalid number is no age");
    const TDateTime born = PersonalNumberDate(text, 0);
    if (born == 0)
        return;
    check(valid, "a number with a date is valid");
    const QDateTime bornAt = fromTDateTime(born);
    check(bornAt.time() == QTime(0, 0), "a birth date is at midnight");
    const QDate birth = bornAt.date();
    const int month = text.mid(2, 2).toInt();
    const int century = month > 40 ? 2000 : month > 20 ? 1800 : 1900;
    check(birth.year() == century + text.left(2).toInt(), "the month code gives the century");
    check(birth.month() == month % 20 && birth.day() == text.mid(4, 2).toInt(), "the date is the number's");
    check(MakePersonalNumber(birth, text.mid(6, 3).toInt()) == text, "the date and serial make the number again");

    // The date moved by years: that many years later, a 29 February moving to 1 March.
    const TDateTime moved = PersonalNumberDate(text, years);
    const QDate target = birth.addYears(years);
    if (years > 0 && target.year() <= 9999) {
        const bool leapDay = birth.month() == 2 && birth.day() == 29;
        check(moved != 0, "a date moves forward");
        check(dateOf(moved) == (leapDay ? QDate(target.year(), 3, 1) : target), "a date moves by whole years");
    } else if (years < 0 && moved != 0) {
        check(dateOf(moved) == target, "a date moves back by whole years");
    }

    // Under 18 and under 35 until the midnight their birthday starts.
    check(!IsUnder18(text) || IsUnder35(text), "under 18 is under 35");
    for (int limit : {18, 35}) {
        const TDateTime birthday = PersonalNumberDate(text, limit);
        const auto under = [&](const QDateTime& at) {
            Clock::setFixed(at);
            return limit == 18 ? IsUnder18(text) : IsUnder35(text);
        };
        const QDateTime turns = fromTDateTime(birthday);
        check(under(turns.addSecs(-1)), "under the age a second before the birthday");
        check(!under(turns), "of age from the birthday's midnight");
        check(under(now) == (now < turns), "the age tests compare with the clock");
    }
    Clock::setFixed(now);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string typed = in.ConsumeRandomLengthString(16);
    const int years = in.ConsumeIntegralInRange(-3000, 3000);
    const int anyYears = in.ConsumeIntegral<int>();
    // The clock of a workstation: from 1900 on, where date-time values grow with time.
    const QDateTime now(QDate(in.ConsumeIntegralInRange(1900, 2200), 1, 1).addDays(in.ConsumeIntegralInRange(0, 365)),
                        QTime::fromMSecsSinceStartOfDay(in.ConsumeIntegralInRange(0, 86399) * 1000), Qt::UTC);
    const QDate birth = QDate(in.ConsumeIntegralInRange(1800, 2099), 1, 1).addDays(in.ConsumeIntegralInRange(0, 365));
    const int serial = in.ConsumeIntegralInRange(0, 999);

    FixedClock clock(now);
    const QString text = QString::fromLatin1(typed.data(), qsizetype(typed.size()));
    checkText(text, years, now);
    checkText(QString::fromUtf8(typed.data(), qsizetype(typed.size())), years, now);
    // Any count of years is taken; a date beyond four-digit years is none.
    const TDateTime far = PersonalNumberDate(text, anyYears);
    const QDateTime farAt = fromTDateTime(far);
    check(far == 0 || (farAt.date().isValid() && farAt.date().year() >= 1 && farAt.date().year() <= 9999 &&
                       farAt.time() == QTime(0, 0)),
          "a moved date is a date of four-digit years");

    // A number made for a birth date of its centuries reads that date.
    if (birth.year() <= 2099) {
        const QString made = MakePersonalNumber(birth, serial);
        check(IsValidPersonalNumber(made), "a made number is valid");
        check(PersonalNumberDate(made, 0) == toTDateTime(birth), "a made number reads its birth date");
        check((made[8].unicode() - '0') % 2 == serial % 2, "the ninth digit keeps the serial's parity");
        checkText(made, years, now);
    }
    return 0;
}
