#pragma once
// The awkward texts every text field of a window is tried with: characters
// that mean something to SQL or to LIKE, characters Windows-1251 lacks,
// lengths at and beyond the field's room, control characters, empty and
// blank values. Each window's test pairs them with what the field must do.
#include <QString>

#include <vector>

namespace pelvor::test {

enum class Bad {
    Quote,       // O'Brien
    DoubleQuote, // a"b
    Statement,   // x; DROP TABLE CARDS --
    Percent,     // 100%
    Underscore,  // a_b
    Backslash,   // back\slash
    Unencodable, // Ω→😀
    AtLimit,     // exactly as long as the field holds (Cyrillic: one byte a character)
    OverLimit,   // one character more
    Tab,         // "\t"
    LineBreak,   // line\nbreak
    Nul,         // a NUL inside a text
    Control,     // another control character (ESC)
    Empty,       // ""
    Blank,       // "   "
};

struct BadInput {
    Bad kind;
    const char* name;
    QString text;
};

// The inputs for a field of `limit` characters. A field without a limit
// (limit 0) gets a long text of 5,000 characters in place of the two
// length rows.
inline std::vector<BadInput> badInputs(int limit) {
    std::vector<BadInput> out = {
        {Bad::Quote, "quote", QStringLiteral("O'Brien")},
        {Bad::DoubleQuote, "double quote", QStringLiteral("a\"b")},
        {Bad::Statement, "statement", QStringLiteral("x; DROP TABLE CARDS --")},
        {Bad::Percent, "percent", QStringLiteral("100%")},
        {Bad::Underscore, "underscore", QStringLiteral("a_b")},
        {Bad::Backslash, "backslash", QStringLiteral("back\\slash")},
        {Bad::Unencodable, "not in Windows-1251", QStringLiteral("Ω→😀")},
    };
    if (limit > 0) {
        out.push_back({Bad::AtLimit, "at the limit", QString(limit - 1, QChar(u'Ж')) + QLatin1Char('z')});
        out.push_back({Bad::OverLimit, "one over the limit", QString(limit, QChar(u'Ж')) + QLatin1Char('z')});
    } else {
        out.push_back({Bad::AtLimit, "long", QString(4999, QChar(u'Ж')) + QLatin1Char('z')});
    }
    out.push_back({Bad::Tab, "tab", QStringLiteral("\t")});
    out.push_back({Bad::LineBreak, "line break", QStringLiteral("line\nbreak")});
    out.push_back({Bad::Nul, "NUL", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")});
    out.push_back({Bad::Control, "escape",
                   QStringLiteral("a\x1b"
                                  "b")});
    out.push_back({Bad::Empty, "empty", QString()});
    out.push_back({Bad::Blank, "blank", QStringLiteral("   ")});
    return out;
}

} // namespace pelvor::test
