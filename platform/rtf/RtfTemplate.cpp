#include "RtfTemplate.h"

#include "platform/Win1251.h"

#include <array>
#include <vector>

namespace pelvor::rtf {

// The message is kept both as a QString for callers and, converted, in std::runtime_error for
// what().
Error::Error(ErrorKind kind, QString message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(std::move(message)) {}

// ---------------------------------------------------------------- variables

bool Variables::add(const QString& name, const QString& value) {
    // Case folding makes "REG_Nomer" and "reg_nomer" one key; the value is encoded once here
    // rather than at every reference.
    const QString key = name.toCaseFolded();
    if (byName_.contains(key))
        return false;
    byName_.insert(key, "\\lang0 " + rtfText(value));
    // The unfolded length bounds how many name characters the filler collects before a lookup can
    // no longer succeed.
    longestName_ = std::max(longestName_, name.size());
    return true;
}

// The longest length is reset too, so later references are measured only against names added
// afterwards.
void Variables::clear() {
    byName_.clear();
    longestName_ = 0;
}

// The pointer points into the hash, so it stays usable only while no variable is added or cleared.
const std::string* Variables::replacement(const QString& name) const {
    auto it = byName_.constFind(name.toCaseFolded());
    return it == byName_.constEnd() ? nullptr : &it.value();
}

// ---------------------------------------------------------------- values

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes one byte as \'XX with upper-case hex digits: 0xAB becomes \'AB.
void appendByte(std::string& out, unsigned char b) {
    out += "\\'";
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
}

} // namespace

std::string rtfText(const QString& value) {
    std::string out;
    out.reserve(static_cast<size_t>(value.size()) * 2 + 8);
    bool wide = false;
    for (QChar c : value)
        wide = wide || c.unicode() >= 128;
    if (wide)
        out += "{\\uc1 ";
    std::string encoded;
    for (QChar qc : value) {
        const char16_t c = qc.unicode();
        switch (c) {
        // Each control word ends in a blank so that a following letter is not read as part of the
        // word; line feed is not listed and passes through unchanged below.
        case 9: out += "\\tab "; continue;
        case 11: out += "\\line "; continue;
        case 12: out += "\\page "; continue;
        case 13: out += "\\par "; continue;
        case '\\': out += "\\\\"; continue;
        case '{': out += "\\{"; continue;
        case '}': out += "\\}"; continue;
        default: break;
        }
        if (c < 128) {
            out += static_cast<char>(c);
            continue;
        }
        // \uN takes a signed 16-bit number; the Windows-1251 byte follows as
        // the character that readers without Unicode show instead.
        out += "\\u";
        out += std::to_string(c > 32767 ? int(c) - 65536 : int(c));
        if (toWin1251(QString(qc), encoded))
            appendByte(out, static_cast<unsigned char>(encoded[0]));
        else
            out += '?';
    }
    if (wide)
        out += '}';
    return out;
}

// ---------------------------------------------------------------- template

namespace {

// The offset is a byte position in the template and is part of the message callers show.
[[noreturn]] void malformed(const QString& what, size_t offset) {
    throw Error(ErrorKind::Malformed,
                QStringLiteral("Template is malformed: %1 at offset %2.").arg(what).arg(offset));
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for anything but 0-9, a-f and A-F, which the hex escape check treats as malformed.
int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Char is any other single byte; Binary covers a \binN word together with its N raw bytes.
enum class Tok { GroupOpen, GroupClose, Word, Symbol, Hex, Char, Newline, Binary };

struct Token {
    Tok kind = Tok::Char;
    size_t begin = 0;
    // [begin, end) is the token's exact span in the input, used to copy it unchanged into the kept
    // formatting.
    size_t end = 0;
    std::string_view word; // control word name
    bool hasParam = false;
    long long param = 0;
    bool delimited = false; // the control word's delimiting blank is part of the token
    unsigned char byte = 0; // Char, Hex: the byte; Symbol: the character after the backslash
};

class Lexer {
public:
    // The viewed bytes must outlive the lexer, and next() may only be called while atEnd() is
    // false.
    explicit Lexer(std::string_view s) : s_(s) {}
    bool atEnd() const { return pos_ >= s_.size(); }

    Token next() {
        Token t;
        t.begin = pos_;
        const char c = s_[pos_];
        if (c == '{' || c == '}') {
            t.kind = c == '{' ? Tok::GroupOpen : Tok::GroupClose;
            t.end = ++pos_;
        } else if (c == '\r' || c == '\n') {
            t.kind = Tok::Newline;
            t.end = ++pos_;
        } else if (c != '\\') {
            t.kind = Tok::Char;
            t.byte = static_cast<unsigned char>(c);
            t.end = ++pos_;
        } else {
            control(t);
        }
        return t;
    }

private:
    // Called with pos_ on a backslash. An apostrophe after it makes a hex escape, any other
    // non-letter a one-character symbol (such as \\, \{, \* or an escaped line break), and letters
    // a control word.
    void control(Token& t) {
        const size_t at = pos_;
        if (at + 1 >= s_.size())
            malformed(QStringLiteral("backslash at the end of the file"), at);
        const char c = s_[at + 1];
        if (c == '\'') {
            // Both hex digits must be present, so "\'5" at the very end of the file is refused.
            if (at + 3 >= s_.size())
                malformed(QStringLiteral("truncated hex escape"), at);
            const int hi = hexValue(s_[at + 2]);
            const int lo = hexValue(s_[at + 3]);
            if (hi < 0 || lo < 0)
                malformed(QStringLiteral("invalid hex escape"), at);
            t.kind = Tok::Hex;
            t.byte = static_cast<unsigned char>(hi * 16 + lo);
            t.end = pos_ = at + 4;
            return;
        }
        if (!isLetter(c)) {
            t.kind = Tok::Symbol;
            t.byte = static_cast<unsigned char>(c);
            t.end = pos_ = at + 2;
            return;
        }
        size_t p = at + 1;
        while (p < s_.size() && isLetter(s_[p]))
            ++p;
        t.kind = Tok::Word;
        t.word = s_.substr(at + 1, p - at - 1);
        // A minus counts only when a digit follows, so in "\foo-x" the minus is left as an
        // ordinary character.
        const bool negative = p + 1 < s_.size() && s_[p] == '-' && isDigit(s_[p + 1]);
        if (negative)
            ++p;
        if (p < s_.size() && isDigit(s_[p])) {
            const size_t digits = p;
            long long v = 0;
            while (p < s_.size() && isDigit(s_[p])) {
                // An eleventh digit is refused, which keeps the value well inside long long.
                if (p - digits >= 10)
                    malformed(QStringLiteral("control word parameter too long"), at);
                v = v * 10 + (s_[p] - '0');
                ++p;
            }
            t.hasParam = true;
            t.param = negative ? -v : v;
        }
        // At most one blank is swallowed as the delimiter; a second blank is text.
        if (p < s_.size() && s_[p] == ' ') {
            t.delimited = true;
            ++p;
        }
        // A bare \bin without a number stays an ordinary word.
        if (t.word == "bin" && t.hasParam) {
            // \binN: N bytes of raw data follow, braces and backslashes included.
            if (t.param < 0 || static_cast<unsigned long long>(t.param) > s_.size() - p)
                malformed(QStringLiteral("binary data runs past the end of the file"), at);
            t.kind = Tok::Binary;
            p += static_cast<size_t>(t.param);
        }
        t.end = pos_ = p;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// Groups whose content is not document text.
bool isSkippedDestination(std::string_view w) {
    // These names count only as the first token of a group; the group's content is copied but not
    // searched.
    static constexpr std::array<std::string_view, 8> kSkipped = {
        "fonttbl", "colortbl", "stylesheet", "info", "listtable", "listoverridetable", "revtbl", "pict"};
    for (auto s : kSkipped)
        if (w == s)
            return true;
    return false;
}

// The character a text-producing control word stands for, or 0.
char16_t wordCharacter(std::string_view w) {
    struct Entry {
        std::string_view word;
        char16_t ch;
    };
    // Paragraph and line breaks both give a line feed; any non-zero result counts as one character
    // of a reference's name.
    static constexpr std::array<Entry, 18> kWords = {{
        {"tab", 9},         {"par", 10},        {"line", 10},       {"page", 12},
        {"emdash", 0x2014}, {"endash", 0x2013}, {"emspace", 0x2003}, {"enspace", 0x2002},
        {"qmspace", 0x2005}, {"bullet", 0x2022}, {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D}, {"zwnj", 0x200C},
        {"ltrmark", 0x200E}, {"rtlmark", 0x200F},
    }};
    for (const auto& e : kWords)
        if (w == e.word)
            return e.ch;
    return 0;
}

// Maps \~ to a no-break space, \- to an optional hyphen, \_ to a non-breaking hyphen and an
// escaped line break to a line feed; other symbols, such as \*, give 0.
char16_t symbolCharacter(unsigned char c) {
    switch (c) {
    case '\\': return u'\\';
    case '{': return u'{';
    case '}': return u'}';
    case '~': return 0x00A0;
    case '-': return 0x00AD;
    case '_': return 0x2011;
    case '\r':
    case '\n': return 10;
    default: return 0;
    }
}

const QString& byteCharacters() {
    // Built once: every byte value decoded from Windows-1251, so plain template bytes and \'XX
    // escapes are both read in that code page.
    static const QString table = [] {
        std::string all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[static_cast<size_t>(i)] = static_cast<char>(i);
        return fromWin1251(all);
    }();
    return table;
}

class Filler {
public:
    // The input and the variables are held by reference and must outlive run().
    Filler(std::string_view in, const Variables& variables) : in_(in), vars_(variables), lexer_(in) {}

    std::string run() {
        // Extra room because replacements may be longer than the references they replace.
        out_.reserve(in_.size() + in_.size() / 8);
        while (!lexer_.atEnd())
            take(lexer_.next());
        // Checked only after all tokens are read, so the offset reported is the input's length.
        if (!groups_.empty())
            malformed(QStringLiteral("unbalanced braces, %1 group(s) not closed").arg(groups_.size()),
                      in_.size());
        // A reference still open was a lone backslash: it stays as text.
        out_.append(in_.substr(copiedTo_));
        return std::move(out_);
    }

private:
    // skip and uc are copied from the enclosing group when a group opens; awaitDestination holds
    // only until the group's first token.
    struct Group {
        bool skip = false;
        long long uc = 1;
        bool awaitDestination = true;
    };

    enum class Role { Text, Backslash, Fallback, Other };

    void take(const Token& t) {
        char16_t ch = 0;
        const Role role = classify(t, ch);
        // Outside a reference only a backslash matters; every other token stays in the input that
        // is copied later.
        if (!open_) {
            if (role == Role::Backslash)
                startReference(t);
            return;
        }
        switch (role) {
        case Role::Backslash:
            closeReference(t);
            break;
        case Role::Text:
            // The name stops growing one character past the longest defined name, which is enough
            // to make the lookup fail while the text length is still counted.
            if (name_.size() <= vars_.longestName())
                name_ += QChar(ch);
            // A lone backslash followed by 10001 characters of text is given up, and the next
            // backslash then opens a fresh reference.
            if (++textLength_ > kMaxReferenceText)
                open_ = false; // too long for a reference: a lone backslash, kept as text
            break;
        case Role::Fallback: break; // belongs to the \uN of the name before it and goes with it
        case Role::Other:
            // Formatting met inside the reference is saved so it can be written after the
            // replacement.
            kept_.append(in_.substr(t.begin, t.end - t.begin));
            // For the RTF "\\reg\b\\x", the kept "\b" would otherwise run into the x as "\bx"; the
            // blank makes it "\b x".
            if (t.kind == Tok::Word && !t.delimited)
                kept_ += ' '; // it may now stand before a letter
            break;
        }
    }

    Role classify(const Token& t, char16_t& ch) {
        if (t.kind == Tok::GroupOpen) {
            if (ended_)
                malformed(QStringLiteral("text after the end of the document"), t.begin);
            Group g;
            if (!groups_.empty()) {
                g.skip = groups_.back().skip;
                g.uc = groups_.back().uc;
            }
            groups_.push_back(g);
            // A brace ends any pending fallback count.
            fallback_ = 0;
            return Role::Other;
        }
        if (t.kind == Tok::GroupClose) {
            if (groups_.empty())
                malformed(QStringLiteral("unbalanced braces, '}' without '{'"), t.begin);
            groups_.pop_back();
            // When the outermost group closes, the document ends; after that only blanks, tabs,
            // NUL bytes and line breaks are accepted.
            ended_ = groups_.empty();
            fallback_ = 0;
            return Role::Other;
        }
        // Raw line breaks are not document text in RTF: they never join a name or count toward its
        // length, and they are allowed after the end.
        if (t.kind == Tok::Newline)
            return Role::Other;
        if (ended_ || groups_.empty()) {
            if (t.kind == Tok::Char && (t.byte == ' ' || t.byte == '\t' || t.byte == 0))
                return Role::Other;
            malformed(QStringLiteral("text after the end of the document"), t.begin);
        }

        Group& g = groups_.back();
        // Only the first token of a group decides its destination, so a group starting with \* is
        // skipped whatever word follows.
        if (g.awaitDestination) {
            g.awaitDestination = false;
            if (t.kind == Tok::Symbol && t.byte == '*')
                g.skip = true;
            else if (t.kind == Tok::Word && isSkippedDestination(t.word))
                g.skip = true;
            else if (t.kind == Tok::Word && t.word == "shptxt")
                g.skip = false; // the text of a text box
        }
        const bool unicode = t.kind == Tok::Word && t.word == "u" && t.hasParam;
        if (t.kind == Tok::Word && t.word == "uc" && t.hasParam)
            g.uc = std::max(0LL, t.param);

        // The characters after \uN share its fate: dropped with a \uN that is
        // in a reference's name, kept with one that is kept (in a group
        // that is not document text).
        if (fallback_ > 0) {
            // Each token counts as one fallback character, whether a plain byte or a \'XX escape,
            // so a fallback \'5c never acts as a reference backslash.
            --fallback_;
            return fallbackRole_;
        }
        if (unicode) {
            fallback_ = g.uc;
            fallbackRole_ = g.skip ? Role::Other : Role::Fallback;
        }
        if (g.skip)
            return Role::Other;

        switch (t.kind) {
        case Tok::Char:
        case Tok::Hex:
            // \'5c is a backslash in hex form; a raw backslash byte never gets here because the
            // lexer turns it into a control token.
            if (t.kind == Tok::Hex && t.byte == 0x5C)
                return Role::Backslash;
            // Every other byte is read as its Windows-1251 character.
            ch = byteCharacters()[t.byte].unicode();
            return Role::Text;
        case Tok::Symbol:
            if (t.byte == '\\')
                return Role::Backslash;
            ch = symbolCharacter(t.byte);
            return ch ? Role::Text : Role::Other;
        case Tok::Word:
            if (unicode) {
                const long long v = t.param < 0 ? t.param + 65536 : t.param;
                ch = v >= 0 && v <= 0xFFFF ? char16_t(v) : char16_t(0xFFFD);
                return Role::Text;
            }
            ch = wordCharacter(t.word);
            return ch ? Role::Text : Role::Other;
        default:
            return Role::Other;
        }
    }

    // The opener's offset marks where the replaced span will start; the name, its length and the
    // kept formatting start empty.
    void startReference(const Token& t) {
        open_ = true;
        openerBegin_ = t.begin;
        name_.clear();
        textLength_ = 0;
        kept_.clear();
    }

    void closeReference(const Token& t) {
        // Names longer than any defined one are not looked up.
        const std::string* replacement =
            name_.size() <= vars_.longestName() ? vars_.replacement(name_) : nullptr;
        // With only b defined, in the RTF "\\a\\b\\" the middle backslash fails as the closer of
        // "a" and reopens, so the span from it to the last backslash is replaced and "\\a" stays.
        if (!replacement) {
            // Not a variable: the closing backslash may open the next reference.
            startReference(t);
            return;
        }
        // The reference's text goes; its formatting and group braces stay.
        out_.append(in_.substr(copiedTo_, openerBegin_ - copiedTo_));
        out_ += *replacement;
        out_ += kept_;
        // Moving past the closing backslash consumes it, so it cannot open the next reference.
        copiedTo_ = t.end;
        open_ = false;
    }

    std::string_view in_;
    const Variables& vars_;
    Lexer lexer_;
    std::vector<Group> groups_;
    long long fallback_ = 0; // characters still to skip after \uN
    Role fallbackRole_ = Role::Fallback; // what they are
    bool ended_ = false;     // the document's group has closed
    std::string out_;
    size_t copiedTo_ = 0; // the input up to here is in out_

    bool open_ = false; // reading a reference
    size_t openerBegin_ = 0;
    QString name_;
    qsizetype textLength_ = 0;
    std::string kept_; // the reference's formatting and braces
};

} // namespace

std::string fillTemplate(std::string_view rtf, const Variables& variables) {
    // The size is checked before any parsing; the limit is shown in whole megabytes, which gives
    // 64 for 64 * 1024 * 1024 bytes.
    if (rtf.size() > static_cast<size_t>(kMaxTemplateSize))
        throw Error(ErrorKind::TooLarge, QStringLiteral("Template is too large: %1 bytes (at most %2 MB).")
                                             .arg(rtf.size())
                                             .arg(kMaxTemplateSize / (1024 * 1024)));
    // Only the opening bytes are checked here; everything after them is left to the filler.
    if (!rtf.starts_with("{\\rtf"))
        throw Error(ErrorKind::NotRtf, QStringLiteral("Template is not RTF file."));
    return Filler(rtf, variables).run();
}

} // namespace pelvor::rtf
