// libFuzzer entry over the template filler: any input must end in a filled
// document or an Error, never in a crash, a hang or broken RTF.
#include "TemplateFuzz.h"

#include "platform/rtf/RtfTemplate.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

using namespace pelvor::rtf;

namespace {

// Values with every character the RTF writer treats specially, a character
// Windows-1251 lacks and one outside the 16-bit range.
void defineVariables(Variables& vars, std::string_view input) {
    vars.add(QStringLiteral("reg_nomer"), QStringLiteral("12/А\r\nИван\tПетров {x} C:\\dir"));
    vars.add(QStringLiteral("ADDRESS"), QString::fromUtf8("ул. „Шипка“ № 5 € ł 😀 \x0b\x0c \x01"));
    vars.add(QStringLiteral("име"), QString());
    vars.add(QStringLiteral("a"), QStringLiteral("\\a\\"));
    // The input's last bytes as a value too.
    const std::string_view tail = input.substr(input.size() > 32 ? input.size() - 32 : 0);
    vars.add(QStringLiteral("x"), QString::fromUtf8(tail.data(), static_cast<qsizetype>(tail.size())));
}

[[noreturn]] void fault() { __builtin_trap(); }

// The names of the control words in RTF bytes.
std::set<std::string_view> controlWords(std::string_view rtf) {
    std::set<std::string_view> words;
    for (size_t i = 0; i + 1 < rtf.size(); ++i) {
        if (rtf[i] != '\\')
            continue;
        size_t end = i + 1;
        while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end])))
            ++end;
        if (end > i + 1)
            words.insert(rtf.substr(i + 1, end - i - 1));
        i = std::max(i + 1, end - 1); // an escaped character is skipped whole
    }
    return words;
}

// Filling brings in no control word the template lacks, but for those that write values.
bool wordsKept(std::string_view in, std::string_view out) {
    if (in.find("\\bin") != std::string_view::npos)
        return true; // raw data may hold anything
    static const std::set<std::string_view> written = {"lang", "uc", "u", "tab", "line", "page", "par"};
    const auto before = controlWords(in);
    for (std::string_view w : controlWords(out))
        if (!before.contains(w) && !written.contains(w))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Without variables nothing is replaced: a template that fills comes out byte for byte.
    bool fillsPlain = false;
    try {
        if (fillTemplate(input, Variables()) != input)
            fault();
        fillsPlain = true;
    } catch (const Error&) {
    }

    Variables vars;
    defineVariables(vars, input);
    try {
        const std::string out = fillTemplate(input, vars);
        if (!wordsKept(input, out))
            fault();
        // What was written is whole RTF again: braces, escapes and binary data intact.
        try {
            fillTemplate(out, Variables());
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::TooLarge)
                fault();
        }
    } catch (const Error&) {
        // A fault lies in the template's syntax, never in its references:
        // a template that fills without variables fills with them.
        if (fillsPlain)
            fault();
    }
    return 0;
}
