#pragma once
// Filling an RTF template with named text values.
//
// A variable is referenced in the document text by its name between two
// backslashes; in the RTF file each of those backslashes is an escaped
// backslash ("\\" or "\'5c"), so a reference typed in a word processor as
// \reg_nomer\ is stored as \\reg_nomer\\. Names are compared without regard
// to letter case. Each reference becomes "\lang0 " followed by the value as
// RTF text. A backslash whose text up to the next one names no variable, or
// that no other follows within kMaxReferenceText characters, is text like
// any other and stays as it is. The font table, colour table, style sheet,
// document information and groups holding data rather than text (pictures,
// list and revision tables, ignorable "\*" destinations except shape text)
// are not searched.
//
// Pure functions over bytes: no files, no user interface.
#include <QHash>
#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>

namespace pelvor::rtf {

enum class ErrorKind {
    NotRtf,    // the template does not begin with "{\rtf"
    Malformed, // broken RTF syntax: braces, escapes, binary data
    TooLarge,  // the template exceeds kMaxTemplateSize
    DuplicateVariable,
    File, // reading the template or writing the output
    Open, // the system could not open the output
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, QString message);
    ErrorKind kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    ErrorKind kind_;
    QString message_;
};

// Longest text between the two backslashes of a reference, in characters.
inline constexpr qsizetype kMaxReferenceText = 10000;
// Largest template accepted, in bytes.
inline constexpr qsizetype kMaxTemplateSize = 64 * 1024 * 1024;

// The variables of one output, names without regard to letter case.
class Variables {
public:
    // False when a variable of that name (in any letter case) exists already.
    bool add(const QString& name, const QString& value);
    void clear();
    bool isEmpty() const { return byName_.isEmpty(); }
    // The RTF that replaces a reference to the name, or nullptr.
    const std::string* replacement(const QString& name) const;
    qsizetype longestName() const { return longestName_; }

private:
    QHash<QString, std::string> byName_; // case-folded name -> replacement
    qsizetype longestName_ = 0;
};

// The value as RTF text: tab, vertical tab, form feed and carriage return
// become \tab, \line, \page and \par; backslash and braces are escaped; other
// characters below 128 (line feed included) are written unchanged. A
// character from 128 up is written as its Unicode escape \uN followed by its
// Windows-1251 byte as \'XX (upper-case hex), or by "?" when Windows-1251
// lacks it; such values are wrapped in a group that sets \uc1.
std::string rtfText(const QString& value);

// Replaces every reference to a defined variable; references to other names
// stay as they are. Throws Error (NotRtf, Malformed, TooLarge); the message
// names the byte offset of the fault.
std::string fillTemplate(std::string_view rtf, const Variables& variables);

} // namespace pelvor::rtf
