// The classic XML document on a generated 5 MB document (fixed seed;
// elements to depth 12 with attributes, references, CDATA sections, comments
// and a few ids): parse, a walk that reads every name, value and attribute,
// and print, against libxml2's xmlReadMemory, the same walk over its tree
// and xmlDocDumpMemory, in the same run. Ours parses the UTF-16 string (as
// the resource manager and content hand it over), libxml2 the UTF-8 bytes.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
#include "bench/classic/ClassicBenchPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/model/VariableIterator.h"
#include "player/classic/xml/XMLDoc.h"
#include "player/foundation/text/StringBuffer16.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/UtfConversion.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/SystemAlloc.h"

#include <benchmark/benchmark.h>

#if ZINTH_BENCH_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include <random>
#include <string>
#include <vector>

namespace {

// Builds one pseudo-random XML text, keeps it as UTF-8 bytes and as a rooted UTF-16 string in a
// fixture made once, and times two parsers over it. The parse benchmarks stop at the tree; the
// others go on to walk it and serialise it. Both walks use an explicit stack and return a sum of
// text lengths, which gives the timed work a visible result. Throughput is computed from the UTF-8
// size on both sides, so the rates compare directly. Without libxml2 the peer is a stub that
// reports itself as skipped.
constexpr size_t kDocumentBytes = 5u << 20;
constexpr int kDepthLimit = 12;

// A catalogue-like document: sections of records with fields, prose with
// references, raw CDATA blocks and comments.
std::string makeDocument() {
    // The standard fixes the sequence mt19937 yields for a given seed, and the plain modulo avoids
    // the distribution classes, whose results differ between libraries.
    std::mt19937 random(951215);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    static const char* const kTags[] = {"section", "record", "field", "note", "p:entry", "value"};
    // The pieces make the parsers decode as well as copy: "&#65;&#x42; " becomes "AB ", and the
    // two bytes C3 A9 become one UTF-16 unit.
    static const char* const kProse[] = {"lorem ", "ipsum ", "&amp; ", "caf\xC3\xA9 ", "&lt;tag&gt; ", "dolor ",
                                         "sit ", "&#65;&#x42; ", "amet "};
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- catalogue -->\n<catalogue xmlns:p=\"urn:p\">";
    std::vector<std::string> open;
    int ids = 0;
    while (out.size() < kDocumentBytes || !open.empty()) {
        // Once the size is reached, this is always true, so the remaining passes just close what
        // is open and the loop ends with balanced tags. With nothing open and the size not reached
        // it is false, so back() below never sees an empty stack.
        const bool closing = out.size() >= kDocumentBytes || open.size() >= kDepthLimit || (!open.empty() && pick(3) == 0);
        if (closing) {
            out += "</" + open.back() + ">";
            open.pop_back();
            continue;
        }
        const std::string tag = kTags[pick(6)];
        out += "<" + tag;
        // Zero to three attributes, numbered downwards (k3, k2, k1), so no name repeats within an
        // element, which would make the document ill-formed. About one value in six carries
        // references, as in k2="v417 &quot;x&quot;".
        for (uint32_t a = pick(4); a > 0; --a) {
            out += " k" + std::to_string(a) + "=\"v" + std::to_string(pick(10000)) + (pick(6) ? "\"" : " &quot;x&quot;\"");
        }
        if (pick(50) == 0) {
            out += " id=\"i" + std::to_string(ids++) + "\"";
        }
        // An empty element is complete here and must not be pushed, or a second closing tag would
        // follow.
        if (pick(5) == 0) {
            out += "/>";
            continue;
        }
        out += ">";
        // Content is written once, straight after the start tag and before any child: one case in
        // eight is CDATA, one a comment, the other six 3 to 14 prose pieces.
        switch (pick(8)) {
        case 0:
            out += "<![CDATA[raw <b>text</b> & more]]>";
            break;
        case 1:
            out += "<!-- note -->";
            break;
        default:
            for (uint32_t w = 3 + pick(12); w > 0; --w) {
                out += kProse[pick(9)];
            }
            break;
        }
        open.push_back(tag);
    }
    out += "</catalogue>\n";
    return out;
}

// The document, as UTF-8 bytes and as the UTF-16 string on the benchmark
// player (rooted), made once per program.
struct Fixture {
    Fixture() : bench(ClassicBenchPlayer::instance()), gc(bench.gc), player(bench.player) {
        player->rootVersion = 10;
        document = makeDocument();
        uint16_t* units = utf8ToNewUtf16(document.c_str());
        source = StringRep16::createFromUtf16(player, units, 10);
        Krgc::systemFree(units);
        // The root covers the source member itself, so the fixture must stay at this address for
        // as long as the root exists; instance() allocates it once and never deletes it.
        root = new Krgc::GCRoot(gc, &source, sizeof source);
    }
    static Fixture& instance() {
        static Fixture* fixture = new Fixture;
        return *fixture;
    }

    ClassicBenchPlayer& bench;
    Krgc::GC* gc;
    TestClassicPlayer* player;
    std::string document;
    StringRep16* source;
    Krgc::GCRoot* root;
};

XMLDoc* parseOurs(Fixture& f) {
    // The constructor parses the string it is given. The document is not deleted by the benchmarks
    // but left to the collector.
    return new (f.gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) XMLDoc(f.source, f.player, nullptr);
}

// Every name, value and attribute value, as a reader of the tree does.
size_t readOurs(Fixture& f, XMLDoc* doc) {
    size_t units = 0;
    std::vector<XMLNode*> pending{doc};
    while (!pending.empty()) {
        XMLNode* node = pending.back();
        pending.pop_back();
        StringRep16* text = nullptr;
        // The value is asked for only when there is no name, so a node adds one of the two, never
        // both.
        if (node->getName(&text) && text) {
            units += static_cast<size_t>(text->length());
        } else if (node->getValue(&text) && text) {
            units += static_cast<size_t>(text->length());
        }
        if (ScriptObject* attributes = node->attributes) {
            VariableIterator it(attributes, false);
            while (ScriptVariable* record = it.next()) {
                units += static_cast<size_t>(f.player->atomToStringRep16(record->m_value.atom())->length());
            }
        }
        // Pushed last to first, so the first child is popped next and the walk follows document
        // order. Counting from childCount down to 1 keeps the unsigned index from wrapping when
        // there are no children.
        for (uint32_t i = node->childCount; i > 0; --i) {
            pending.push_back(node->childAt(i - 1));
        }
    }
    return units;
}

void BM_ClassicXmlParse(benchmark::State& state) {
    Fixture& f = Fixture::instance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseOurs(f));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.document.size()));
}
BENCHMARK(BM_ClassicXmlParse)->Unit(benchmark::kMillisecond);

void BM_ClassicXmlParseReadPrint(benchmark::State& state) {
    Fixture& f = Fixture::instance();
    // Overwritten on each pass: the counter shows the size of one printed document, not a total.
    size_t printed = 0;
    for (auto _ : state) {
        XMLDoc* doc = parseOurs(f);
        benchmark::DoNotOptimize(readOurs(f, doc));
        // A new buffer per pass keeps its growth inside the timed work.
        StringBuffer16 buffer(128);
        doc->print(buffer);
        printed = static_cast<size_t>(buffer.count());
        benchmark::DoNotOptimize(buffer.items());
    }
    state.counters["printed_units"] = static_cast<double>(printed);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.document.size()));
}
BENCHMARK(BM_ClassicXmlParseReadPrint)->Unit(benchmark::kMillisecond);

#if ZINTH_BENCH_HAVE_LIBXML2
xmlDocPtr parseLibxml2(const std::string& document) {
    // XML_PARSE_NONET forbids network access. CDATA merging is not requested, so those sections
    // stay nodes of their own.
    return xmlReadMemory(document.data(), static_cast<int>(document.size()), "bench.xml", "UTF-8", XML_PARSE_NONET);
}

size_t readLibxml2(xmlDocPtr doc) {
    size_t bytes = 0;
    std::vector<xmlNodePtr> pending{xmlDocGetRootElement(doc)};
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        // A document that failed to parse has no root element; the null is dropped here and the
        // walk returns 0.
        if (!node) {
            continue;
        }
        if (node->type == XML_ELEMENT_NODE) {
            bytes += xmlStrlen(node->name);
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                // Joins the attribute's child nodes into a newly allocated string, which the
                // caller must free. It is null for an empty attribute, which xmlStrlen counts as
                // 0.
                xmlChar* value = xmlNodeListGetString(doc, attribute->children, 1);
                bytes += static_cast<size_t>(xmlStrlen(value));
                xmlFree(value);
            }
        } else if (node->content) {
            bytes += static_cast<size_t>(xmlStrlen(node->content));
        }
        for (xmlNodePtr child = node->last; child; child = child->prev) {
            pending.push_back(child);
        }
    }
    return bytes;
}

void BM_Libxml2Parse(benchmark::State& state) {
    Fixture& f = Fixture::instance();
    for (auto _ : state) {
        xmlDocPtr doc = parseLibxml2(f.document);
        benchmark::DoNotOptimize(doc);
        // Freed within the timed loop, so the cost of releasing the tree is part of the libxml2
        // figure.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.document.size()));
}
BENCHMARK(BM_Libxml2Parse)->Unit(benchmark::kMillisecond);

// The text form of the whole document, freed at once; its size in bytes.
int printLibxml2(xmlDocPtr doc) {
    xmlChar* text = nullptr;
    int bytes = 0;
    // Allocates the output and hands it to the caller, hence the xmlFree below.
    xmlDocDumpMemory(doc, &text, &bytes);
    xmlFree(text);
    return bytes;
}

void BM_Libxml2ParseReadPrint(benchmark::State& state) {
    Fixture& f = Fixture::instance();
    for (auto _ : state) {
        xmlDocPtr doc = parseLibxml2(f.document);
        benchmark::DoNotOptimize(readLibxml2(doc));
        benchmark::DoNotOptimize(printLibxml2(doc));
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.document.size()));
}
BENCHMARK(BM_Libxml2ParseReadPrint)->Unit(benchmark::kMillisecond);
#else
void BM_Libxml2ParseReadPrint(benchmark::State& state) {
    // After SkipWithError the loop below runs no iterations, but the benchmark keeps its name in
    // the report, with this message.
    state.SkipWithError("libxml-2.0 not found: the peer is skipped");
    for (auto _ : state) {
    }
}
BENCHMARK(BM_Libxml2ParseReadPrint);
#endif

}  // namespace
