#pragma once
// Windows-1251 is the code page of the database and of every file the
// register reads or writes. Text is Unicode (QString) everywhere inside the
// program; these functions are the only crossing points.
#include <QString>
#include <string>
#include <string_view>

namespace pelvor {

// Decodes Windows-1251 bytes. Every byte has a meaning, so this never fails.
QString fromWin1251(std::string_view bytes);

// Encodes to Windows-1251. Returns false (and leaves `out` unspecified) when
// the text holds a character the code page lacks.
bool toWin1251(const QString& text, std::string& out);

// Encodes or throws EncodingError naming the first character that does not fit.
std::string toWin1251OrThrow(const QString& text);

// True when every character of the text has a Windows-1251 byte.
bool fitsWin1251(const QString& text);

// The first character that Windows-1251 cannot hold, or an empty string.
QString firstUnencodable(const QString& text);

// The text as Windows-1251 can hold it: each character the code page lacks
// (a surrogate pair counts as one) becomes '?'. For values from outside the
// program that are taken as they come rather than refused, such as the
// population register's; a text that fits comes back as it is.
QString fitWin1251(const QString& text);

struct EncodingError : std::exception {
    explicit EncodingError(QString offending) : character(std::move(offending)) {}
    const char* what() const noexcept override { return "text does not fit Windows-1251"; }
    QString character;
};

} // namespace pelvor
