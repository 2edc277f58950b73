// libFuzzer entry over the residents file of the substitute population
// register: the input is the file. It loads exactly when it keeps the rules
// at the top of ResidentsRegister.cpp (judged here again, plainly, with Qt's
// UTF-8 decoder); a loaded file indexes every resident line once, by its own
// personal number; a failure names a line of the file. Through the plugin's
// entry points every resident is found with the values of its line, and a
// file that does not load does not start the register, with the same words.
#include "platform/fuzz/FuzzSupport.h"
#include "platform/personinfo/PersonInfoPlugin.h"
#include "platform/personinfo/residents/ResidentsFile.h"

#include <QSet>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <memory>

using namespace pelvor;
using namespace pelvor::residents;
using pelvor::fuzz::check;

namespace {

constexpr size_t kColumns = kPersonInfoKeys.size() + 1;
constexpr size_t kLookedUp = 8; // residents looked up through the entry points

struct Line {
    size_t number;   // from 1
    QByteArray text; // without its line end
};

// The file as the rules see it, or nothing when it breaks one.
struct Judged {
    bool keeps = false;
    QList<QByteArray> header;
    std::vector<Line> residents;
    size_t lines = 0;
};

Judged judge(const QByteArray& bytes) {
    Judged out;
    QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QList<QByteArray> lines = text.split('\n');
    if (text.endsWith('\n') || text.isEmpty())
        lines.removeLast();
    out.lines = size_t(lines.size());
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError() || text.contains('\0'))
        return out;
    bool header = false;
    QSet<QByteArray> numbers;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> values = line.split('\t');
        if (!header) {
            header = true;
            out.header = values;
            QSet<QByteArray> names(values.begin(), values.end());
            if (size_t(values.size()) != kColumns || size_t(names.size()) != kColumns || !names.contains("EGN"))
                return out;
            for (std::string_view key : kPersonInfoKeys)
                if (!names.contains(QByteArray(key.data(), qsizetype(key.size()))))
                    return out;
            continue;
        }
        if (size_t(values.size()) != kColumns)
            return out;
        const QByteArray number = values[out.header.indexOf("EGN")];
        if (number.size() != 10 ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return out;
        if (numbers.contains(number))
            return out;
        numbers.insert(number);
        out.residents.push_back({size_t(i) + 1, line});
    }
    out.keeps = header;
    return out;
}

// Texts exactly as they stand: QString::fromUtf8 and fromUtf16 would take a
// leading U+FEFF (or U+FFFE) for a byte order mark.
QString fromUtf8(std::string_view text) {
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(QByteArrayView(text.data(), qsizetype(text.size())));
}
QString fromUtf16(const char16_t* text) { return text ? QStringView(text).toString() : QString(); }

// The same file through the plugin, as the program uses it.
void checkPlugin(const QByteArray& bytes, const ResidentsFile* loaded, const std::string& error) {
    const QString path = pelvor::fuzz::scratchFile(QStringLiteral("residents.txt"));
    pelvor::fuzz::writeBytes(path, std::string_view(bytes.constData(), size_t(bytes.size())));
    std::unique_ptr<PersonInfo, void (*)(PersonInfo*)> info(PersonInfo_Create(), &PersonInfo_Destroy);
    check(PersonInfo_SetOption(info.get(), "ResidentsFile", path.toUtf8().constData()) == 0, "the file is an option");
    const int started = PersonInfo_Start(info.get());
    if (!loaded) {
        check(started != 0, "a file that does not load does not start the register");
        const std::string expected = "residents file " + path.toStdString() + error.substr(error.find(','));
        check(PersonInfo_ErrorText(info.get()) == expected, "the start fails with the file's words");
        return;
    }
    check(started == 0, "a file that loads starts the register");
    for (size_t r = 0; r < loaded->residents.size() && r < kLookedUp; ++r) {
        const std::vector<std::string_view> values = splitTabs(loaded->lineAt(loaded->residents[r].offset));
        const std::u16string number = fromUtf8(values[loaded->numberColumn]).toStdU16String();
        check(PersonInfo_FindPerson(info.get(), number.c_str()) == 0, "every resident is found");
        for (size_t k = 0; k < kPersonInfoKeys.size(); ++k) {
            const std::u16string key(kPersonInfoKeys[k].begin(), kPersonInfoKeys[k].end());
            const char16_t* value = nullptr;
            check(PersonInfo_GetValue(info.get(), key.c_str(), &value) == 0, "every field is given");
            const std::string_view field = values[loaded->keyColumn[k]];
            check(fromUtf16(value) == fromUtf8(field), "a field is the value of its column");
        }
    }
    const std::u16string missing = u"000000000";
    check(PersonInfo_FindPerson(info.get(), missing.c_str()) != 0, "nine digits find nobody");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Judged judged = judge(bytes);

    ResidentsFile file;
    file.text.assign(bytes.constData(), size_t(bytes.size()));
    std::string error;
    try {
        file.index("fuzz.txt");
    } catch (const FileError& e) {
        error = e.what();
    }
    const bool loaded = error.empty();
    check(loaded == judged.keeps, "a file loads exactly when it keeps the rules");

    if (!loaded) {
        const std::string prefix = "residents file fuzz.txt, line ";
        check(error.compare(0, prefix.size(), prefix) == 0, "a failure names the file and a line");
        const size_t line = std::stoul(error.substr(prefix.size()));
        check(line >= 1 && line <= judged.lines + 1, "the line named is in the file or just after it");
        checkPlugin(bytes, nullptr, error);
        return 0;
    }

    check(file.residents.size() == judged.residents.size(), "every resident line is indexed once");
    check(std::adjacent_find(file.residents.begin(), file.residents.end(),
                             [](const Resident& a, const Resident& b) { return !(a.key < b.key); }) ==
              file.residents.end(),
          "residents are in order of personal number, each once");
    check(QByteArray::fromStdString(std::string(kPersonInfoKeys[0])) == judged.header[qsizetype(file.keyColumn[0])] &&
              judged.header[qsizetype(file.numberColumn)] == "EGN",
          "the columns are the header's");
    for (size_t k = 0; k < kPersonInfoKeys.size(); ++k)
        check(judged.header[qsizetype(file.keyColumn[k])] ==
                  QByteArray(kPersonInfoKeys[k].data(), qsizetype(kPersonInfoKeys[k].size())),
              "each key has its header column");
    for (const Resident& r : file.residents) {
        const auto line = std::find_if(judged.residents.begin(), judged.residents.end(),
                                       [&](const Line& l) { return l.number == r.line; });
        check(line != judged.residents.end(), "a resident is a resident line");
        const std::string_view text = file.lineAt(r.offset);
        check(QByteArray(text.data(), qsizetype(text.size())) == line->text, "a resident's offset is its line");
        const std::vector<std::string_view> values = splitTabs(text);
        check(values.size() == kColumns, "a resident has a value in every column");
        const std::string_view number = values[file.numberColumn];
        check(personalNumberKey(number.data(), number.size()) == r.key, "a resident is indexed by its number");
        const std::u16string wide(number.begin(), number.end());
        check(personalNumberKey(wide.data(), wide.size()) == r.key, "the number reads the same in UTF-16");
        for (const std::string_view value : values) {
            std::u16string converted;
            appendUtf16(converted, value);
            check(fromUtf16(converted.c_str()) == fromUtf8(value), "values reach UTF-16 as Qt decodes them");
        }
    }
    checkPlugin(bytes, &file, error);
    return 0;
}
