#include "platform/rtf/RtfTemplate.h"
#include "platform/rtf/fuzz/TemplateFuzz.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace pelvor::rtf;

namespace {

std::string filled(const std::string& body, const Variables& vars) {
    return fillTemplate("{\\rtf1 " + body + "}", vars);
}

Variables cardVariables() {
    Variables v;
    v.add(QStringLiteral("reg_nomer"), QStringLiteral("12"));
    v.add(QStringLiteral("Име"), QStringLiteral("ok"));
    v.add(QStringLiteral("address"), QStringLiteral("A{1}"));
    v.add(QStringLiteral("a"), QStringLiteral("A"));
    return v;
}

} // namespace

TEST(RtfText, WritesEachCharacterAsRtf) {
    const struct {
        QString value;
        std::string rtf;
    } cases[] = {
        {QString(), ""},
        {QStringLiteral("abc 12;\n"), "abc 12;\n"},
        {QStringLiteral("\t\v\f\r"), "\\tab \\line \\page \\par "},
        {QStringLiteral("C:\\{x}"), "C:\\\\\\{x\\}"},
        {QStringLiteral("\x01\x7f"), "\x01\x7f"},
        {QStringLiteral("Яя"), "{\\uc1 \\u1071\\'DF\\u1103\\'FF}"},
        {QStringLiteral("№€"), "{\\uc1 \\u8470\\'B9\\u8364\\'88}"},
        {QStringLiteral("a\r\nб"), "{\\uc1 a\\par \n\\u1073\\'E1}"},
        // Windows-1251 lacks these: the Unicode escape with "?" for older readers.
        {QStringLiteral("ł"), "{\\uc1 \\u322?}"},
        {QString::fromUtf8("😀"), "{\\uc1 \\u-10179?\\u-8704?}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtfText(c.value), c.rtf) << c.value.toStdString();
}

TEST(RtfTemplate, ReplacesReferencesInTheDocumentText) {
    const Variables vars = cardVariables();
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {R"(\\reg_nomer\\)", R"(\lang0 12)"},
        {R"(\'5creg_nomer\'5C)", R"(\lang0 12)"},
        {R"(\\REG_Nomer\'5c)", R"(\lang0 12)"},
        {R"(\\\'e8\'ec\'e5\\)", R"(\lang0 ok)"},     // Cyrillic name in another letter case
        {R"(\\reg\u95\'3fnomer\\)", R"(\lang0 12)"}, // a character written as \uN with its fallback
        {R"(\\address\\)", R"(\lang0 A\{1\})"},
        {R"(\\reg_nomer\\-\\reg_nomer\\)", R"(\lang0 12-\lang0 12)"},
        // Formatting inside the reference stays, its text goes.
        {R"({\b \\reg}{\i _nomer\\} x)", R"({\b \lang0 12}{\i } x)"},
        {R"(\\reg{\*\bkmkstart a}{\*\bkmkend a}_nomer\\)", R"(\lang0 12{\*\bkmkstart a}{\*\bkmkend a})"},
        {R"(\\reg\b_nomer\\x)", R"(\lang0 12\b x)"},
        // Names that are no variable stay; a lone backslash stays as text and
        // does not hide the next reference.
        {R"(\\nothing\\)", R"(\\nothing\\)"},
        {R"(C:\\temp \\reg_nomer\\)", R"(C:\\temp \lang0 12)"},
        {R"(\\\\reg_nomer\\)", R"(\\\lang0 12)"},
        {R"(\\reg_nomer)", R"(\\reg_nomer)"},
        {R"(\\a\\ \'5cbroken\par)", R"(\lang0 A \'5cbroken\par)"},
        // The backslash after \uN is its fallback character, not document text.
        {R"(\uc1\u1040\\ \\reg_nomer\\)", R"(\uc1\u1040\\ \lang0 12)"},
        // Headers and text boxes are document text.
        {R"({\header \\reg_nomer\\})", R"({\header \lang0 12})"},
        {R"({\shp{\*\shpinst{\sp{\sv \\a\\}}{\shptxt \\a\\}}})",
         R"({\shp{\*\shpinst{\sp{\sv \\a\\}}{\shptxt \lang0 A}}})"},
        // Tables, pictures, binary data and ignorable groups are not.
        {R"({\fonttbl{\f0 \\reg_nomer\\;}}\\a\\)", R"({\fonttbl{\f0 \\reg_nomer\\;}}\lang0 A)"},
        {R"({\colortbl;\\reg_nomer\\;}\\a\\)", R"({\colortbl;\\reg_nomer\\;}\lang0 A)"},
        {R"({\stylesheet{\s0 \\reg_nomer\\;}}\\a\\)", R"({\stylesheet{\s0 \\reg_nomer\\;}}\lang0 A)"},
        {R"({\info{\title \\reg_nomer\\}}\\a\\)", R"({\info{\title \\reg_nomer\\}}\lang0 A)"},
        {R"({\*\generator \\a\\;}{\pict \\a\\}\\a\\)", R"({\*\generator \\a\\;}{\pict \\a\\}\lang0 A)"},
        {R"({\object\bin5 \\a\\}\\a\\)", R"({\object\bin5 \\a\\}\lang0 A)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filled(c.body, vars), "{\\rtf1 " + c.expected + "}") << c.body;
}

TEST(RtfTemplate, ReferenceTextUpToTenThousandCharacters) {
    const QString longest(kMaxReferenceText, QLatin1Char('n'));
    Variables vars;
    vars.add(longest, QStringLiteral("v"));
    const std::string name = longest.toStdString();
    EXPECT_EQ(filled("\\\\" + name + "\\\\", vars), "{\\rtf1 \\lang0 v}");
    for (const std::string& other : {name.substr(1) + "x", name + "x"}) // not a variable; too long for one
        EXPECT_EQ(filled("\\\\" + other + "\\\\ \\\\a\\\\", vars), "{\\rtf1 \\\\" + other + "\\\\ \\\\a\\\\}");
    // Past the limit the backslash is taken for a lone one; the next opens a reference.
    vars.add(QStringLiteral("a"), QStringLiteral("A"));
    EXPECT_EQ(filled("\\\\" + name + "x \\\\a\\\\", vars), "{\\rtf1 \\\\" + name + "x \\lang0 A}");
}

TEST(RtfTemplate, FallbackCharactersStayWithTheirUnicodeEscape) {
    Variables vars = cardVariables();
    vars.add(QStringLiteral("ime"), QStringLiteral("Я"));
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        // A \uN in a group that is no text (a bookmark's name) inside a reference is kept whole.
        {R"(\\reg{\*\bkmkstart \u1040 ?}_nomer\\)", R"(\lang0 12{\*\bkmkstart \u1040 ?})"},
        {R"(\\reg{\*\bkmkstart \uc2 \u1040 \'c0\'e0}_nomer\\)", R"(\lang0 12{\*\bkmkstart \uc2 \u1040 \'c0\'e0})"},
        // One in the name goes with all its fallback characters.
        {R"(\uc2\\reg\u95\'3f\'3fnomer\\)", R"(\uc2\lang0 12)"},
        // Before and after a reference they are left alone; a fallback backslash opens nothing.
        {R"(\u1040\'5c\\reg_nomer\\)", R"(\u1040\'5c\lang0 12)"},
        {R"(\\reg_nomer\\\u1040?x)", R"(\lang0 12\u1040?x)"},
        // A value has one fallback byte per character, whatever the template's \ucN.
        {R"(\uc2 \\ime\\\u1071??)", R"(\uc2 \lang0 {\uc1 \u1071\'DF}\u1071??)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filled(c.body, vars), "{\\rtf1 " + c.expected + "}") << c.body;
}

TEST(RtfTemplate, RefusesBrokenTemplatesWithAClearError) {
    const Variables vars = cardVariables();
    const struct {
        std::string rtf;
        ErrorKind kind;
        QString message;
    } cases[] = {
        {"", ErrorKind::NotRtf, QStringLiteral("Template is not RTF file.")},
        {"Hello", ErrorKind::NotRtf, QStringLiteral("Template is not RTF file.")},
        {" {\\rtf1 x}", ErrorKind::NotRtf, QStringLiteral("Template is not RTF file.")},
        {"{\\rtf1 {x}", ErrorKind::Malformed,
         QStringLiteral("Template is malformed: unbalanced braces, 1 group(s) not closed at offset 10.")},
        {"{\\rtf1 x}}", ErrorKind::Malformed,
         QStringLiteral("Template is malformed: unbalanced braces, '}' without '{' at offset 9.")},
        {"{\\rtf1 x} y", ErrorKind::Malformed,
         QStringLiteral("Template is malformed: text after the end of the document at offset 10.")},
        {"{\\rtf1 \\'4", ErrorKind::Malformed,
         QStringLiteral("Template is malformed: truncated hex escape at offset 7.")},
        {"{\\rtf1 \\'4g}", ErrorKind::Malformed,
         QStringLiteral("Template is malformed: invalid hex escape at offset 7.")},
        {"{\\rtf1 x\\", ErrorKind::Malformed,
         QStringLiteral("Template is malformed: backslash at the end of the file at offset 8.")},
        {"{\\rtf1 \\bin99 ab}", ErrorKind::Malformed,
         QStringLiteral("Template is malformed: binary data runs past the end of the file at offset 7.")},
        {"{\\rtf1 \\fs12345678901 x}", ErrorKind::Malformed,
         QStringLiteral("Template is malformed: control word parameter too long at offset 7.")},
        {"{\\rtf1" + std::string(200000, '{'), ErrorKind::Malformed,
         QStringLiteral("Template is malformed: unbalanced braces, 200001 group(s) not closed at offset 200006.")},
    };
    for (const auto& c : cases) {
        try {
            fillTemplate(c.rtf, vars);
            ADD_FAILURE() << "accepted: " << c.rtf.substr(0, 40);
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.rtf.substr(0, 40);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(fillTemplate(std::string("{\\rtf1 x}\r\n\0", 12), vars), std::string("{\\rtf1 x}\r\n\0", 12))
        << "line breaks and NULs after the document are harmless";
}

TEST(RtfTemplate, KeptTemplatesFillWithoutFault) {
    // Runs the fuzzing entry over the kept corpus: it traps on any broken invariant.
    const QDir dir(QStringLiteral(RTF_CORPUS_DIR));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_GE(files.size(), 5);
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    }
}
