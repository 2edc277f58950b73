// A 1 MB template with 1,000 references to the card's variables, filled with
// Cyrillic values: in memory, and from file to file as the card printout does.
#include "platform/Opener.h"
#include "platform/rtf/RtfReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pelvor;

namespace {

// References cycle through these names by i % std::size(kNames), and cardValues gives each name
// exactly one value. Every name is at least four characters long, which the split form in
// largeTemplate needs.
const char* const kNames[] = {
    "reg_nomer", "reg_date", "address", "add_date", "vh_nom", "group", "group_date", "cond", "cond_info",
    "hard_life", "check_hard_date", "check_hard_prs", "alone", "ap_type", "ap_notes", "obit_type", "dohod",
    "kartotekiran", "nedv_sdelki", "dr_im", "last_dekl_num", "last_dekl_date", "prot_num", "prot_date",
    "notes", "notes1", "chlenove", "date_now", "podpis_name",
};
constexpr int kReferences = 1000;
// Together with kReferences, this sets the bytes per paragraph in largeTemplate.
constexpr size_t kSize = 1024 * 1024;

// Body text as a word processor writes Cyrillic: \uN with a fallback.
std::string cyrillicRun(int words) {
    std::string s;
    for (int w = 0; w < words; ++w) {
        // Codes run from 1072 to 1103 and shift by seven per word. For example, word 1, letter 0
        // gives 1072 + 7 = 1079. Each letter is followed by its \'3f fallback.
        for (int c = 0; c < 6; ++c)
            s += "\\u" + std::to_string(1072 + (w * 7 + c) % 32) + "\\'3f";
        s += ' ';
    }
    return s;
}

std::string largeTemplate() {
    // The info title holds one further reference that sits outside the thousand paragraphs.
    std::string t = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}}"
                    "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
                    "{\\info{\\title \\\\reg_nomer\\\\}}\n";
    const std::string filler = cyrillicRun(8);
    // This is the ceiling of 1048576 / 1000, which is 1049 bytes. A thousand paragraphs of exactly
    // 1049 bytes each make 1,049,000 bytes, so the template exceeds kSize as FillInMemory
    // requires.
    const size_t share = (kSize + kReferences - 1) / kReferences;
    for (int i = 0; i < kReferences; ++i) {
        const std::string name = kNames[i % std::size(kNames)];
        std::string para = "\\pard\\plain \\s0\\f0\\fs24 {\\insrsid123 ";
        // The three spellings of a reference take turns: literal backslashes, the \'5c hex escape,
        // and a name split across runs.
        switch (i % 3) {
        case 0: para += "\\\\" + name + "\\\\"; break;
        case 1: para += "\\'5c" + name + "\\'5c"; break;
        default: // split across formatting runs, as an editor leaves it
            // The first three characters stay in the current group; the group is then closed and a
            // bold group opened for the rest of the name.
            para += "\\\\" + name.substr(0, 3) + "}{\\b\\insrsid456 " + name.substr(3) + "\\\\";
        }
        para += "}";
        // The 8-byte margin keeps the paragraph below share - 5 after the last filler, so the
        // resize below only pads with 'x' and never cuts text.
        while (para.size() + filler.size() + 8 < share)
            para += filler;
        para.resize(share - 5, 'x'); // with "\\par\n" the paragraph is its share
        t += para + "\\par\n";
    }
    return t + "}";
}

rtf::Variables cardValues() {
    rtf::Variables v;
    for (const char* n : kNames)
        v.add(QString::fromLatin1(n), QStringLiteral("Стойност на ") + QString::fromLatin1(n) +
                                           QStringLiteral(" — ул. „Шипка“ № 5\r\nвтори ред"));
    return v;
}

void FillInMemory(benchmark::State& state) {
    const std::string templ = largeTemplate();
    const rtf::Variables vars = cardValues();
    size_t outSize = 0;
    // This one untimed fill checks the template first: each "\lang0 " in the output is counted as
    // one filled reference, and exactly kReferences are expected.
    const std::string once = rtf::fillTemplate(templ, vars);
    size_t replaced = 0;
    for (size_t at = once.find("\\lang0 "); at != std::string::npos; at = once.find("\\lang0 ", at + 1))
        ++replaced;
    if (templ.size() < kSize || replaced != kReferences)
        state.SkipWithError(("not 1 MB with 1,000 references: " + std::to_string(templ.size()) + " bytes, " +
                             std::to_string(replaced) + " filled")
                                .c_str());
    for (auto _ : state) {
        const std::string out = rtf::fillTemplate(templ, vars);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput is measured on template bytes read, not on output bytes written.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * templ.size()));
    state.counters["template_bytes"] = static_cast<double>(templ.size());
    state.counters["output_bytes"] = static_cast<double>(outSize);
}
BENCHMARK(FillInMemory)->Unit(benchmark::kMillisecond);

void GenerateFromFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("Pelvor_card.rtf"));
    const QString output = dir.filePath(QStringLiteral("output.rtf"));
    QFile f(templ);
    f.open(QIODevice::WriteOnly);
    const std::string bytes = largeTemplate();
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    f.close();
    // The handler ignores the path and returns a default OpenResult; the previous handler is put
    // back after the loop.
    const OpenHandler previous = setOpenHandler([](const QString&) { return OpenResult{}; });
    for (auto _ : state) {
        rtf::Report report;
        report.setFiles(templ, output);
        report.clearVariables();
        for (const char* n : kNames)
            report.addVariable(QString::fromLatin1(n), QStringLiteral("Стойност на ") + QString::fromLatin1(n) +
                                                          QStringLiteral(" — ул. „Шипка“ № 5\r\nвтори ред"));
        // Each timed iteration includes building the report, setting its variables, reading the
        // template file and writing the output file.
        report.generateAndOpen();
    }
    setOpenHandler(previous);
}
BENCHMARK(GenerateFromFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
