// Reading a 200-key Info.plist (strings, booleans, integers, reals, short
// arrays, a nested dictionary, entities) into values, against libxml2
// parsing the same bytes into a tree (xmlReadMemory, then xmlFreeDoc).
#include "host/found/PropertyListReader.h"

#include <benchmark/benchmark.h>

#if ZINTH_BENCH_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include <string>

namespace {

// Both parsers are timed on one generated document held in memory, so no file access is measured.
// The text is built on the first request, ahead of the timing loop, and later requests get the
// same string. Each iteration also pays for destroying what it parsed, and both sides report bytes
// processed so that their throughputs compare. Without libxml2 a placeholder is registered that
// only reports the skip.
constexpr int kInfoKeys = 200;

std::string infoPlistOf200Keys() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; i < kInfoKeys; ++i) {
        out += "\t<key>CTSettingNumber" + std::to_string(i) + "</key>\n\t";
        // The remainder picks the kind of value, so the six kinds take turns: key 2 gets the
        // integer 74, key 3 the real 3.25 and key 5 a nested dictionary.
        switch (i % 6) {
        case 0: out += "<string>org.cosvela.qdx.value" + std::to_string(i) + "</string>\n"; break;
        // Only odd indices get here, so i % 4 is 1 or 3: key 1 is true, key 7 false, key 13 true
        // again.
        case 1: out += i % 4 == 1 ? "<true/>\n" : "<false/>\n"; break;
        case 2: out += "<integer>" + std::to_string(i * 37) + "</integer>\n"; break;
        case 3: out += "<real>" + std::to_string(i) + ".25</real>\n"; break;
        case 4:
            out += "<array>\n\t\t<string>UIInterfaceOrientationLandscapeRight</string>\n"
                   "\t\t<string>UIInterfaceOrientationLandscapeLeft</string>\n\t</array>\n";
            break;
        default:
            out += "<dict>\n\t\t<key>name</key>\n\t\t<string>Decoraci&#243;n &amp; juego</string>\n"
                   "\t\t<key>enabled</key>\n\t\t<true/>\n\t</dict>\n";
            break;
        }
    }
    out += "</dict>\n</plist>\n";
    return out;
}

const std::string& benchDocument() {
    static const std::string document = infoPlistOf200Keys();
    return document;
}

void BM_PropertyListReader(benchmark::State& state) {
    const std::string& document = benchDocument();
    // One untimed read comes first, so a document that does not parse ends the run with an error
    // instead of timing the failure path.
    if (!host::PropertyListReader::read(document)) {
        state.SkipWithError("the document did not read");
        return;
    }
    for (auto _ : state) {
        auto value = host::PropertyListReader::read(document);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
}
BENCHMARK(BM_PropertyListReader)->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_LIBXML2

void BM_Libxml2Tree(benchmark::State& state) {
    const std::string& document = benchDocument();
    // Called before the loop to keep the library's one-time setup out of the first timed parse.
    xmlInitParser();
    for (auto _ : state) {
        // NONET keeps the parser off the network although the DOCTYPE names its DTD by URL;
        // NOBLANKS drops whitespace-only nodes such as those the indentation would give.
        xmlDocPtr tree = xmlReadMemory(document.data(), static_cast<int>(document.size()), "Info.plist", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        benchmark::DoNotOptimize(tree);
        xmlFreeDoc(tree);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
}
BENCHMARK(BM_Libxml2Tree)->Unit(benchmark::kMicrosecond);

#else

void BM_Libxml2PeerMissing(benchmark::State& state) {
    state.SkipWithError("libxml-2.0 was not found at configure time: the libxml2 peer is skipped");
    for (auto _ : state) {
    }
}
BENCHMARK(BM_Libxml2PeerMissing);

#endif

}  // namespace
