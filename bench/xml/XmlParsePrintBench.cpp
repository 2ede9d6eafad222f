// Parse and print of a generated 5 MB document (fixed seed; nesting to depth
// 20, attributes, prefixed namespaces, entities, CDATA, comments, about 60 %
// text): the XML text constructor (UTF-8 decoding included) and toXMLString,
// against libxml2's xmlReadMemory and xmlDocDumpMemory on the same bytes.
// The collector heap's peak committed size is reported as a counter.

#include "tests/support/vmcore/TestAvmCore.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCLayout.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/strings/String.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLObject.h"

#include <benchmark/benchmark.h>

#if ZINTH_BENCH_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include <cstdint>
#include <random>
#include <string>

namespace {

using namespace tolvane;

constexpr size_t kDocumentBytes = 5 * 1024 * 1024;
constexpr int kMaxDepth = 20;
constexpr uint32_t kSeed = 20261214;

// The document: one root declaring a default and two prefixed namespaces,
// then subtrees until the size is reached.
class DocumentWriter {
public:
    // The size is tested only between children of the root, so the result overshoots
    // kDocumentBytes by whatever the last subtree adds, plus the closing tag.
    std::string make()
    {
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated -->\n"
              "<root xmlns=\"urn:bench:default\" xmlns:a=\"urn:bench:a\" xmlns:b=\"urn:bench:b\">";
        while (out.size() < kDocumentBytes)
            element(1);
        out += "</root>\n";
        return out;
    }

private:
    // Returns 0 .. n - 1, so n must be at least 1. The standard fixes the output of mt19937 but
    // not that of the distribution, so another standard library may generate a different document
    // from the same seed.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); }

    void words()
    {
        static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "text", "value", "caf\xC3\xA9",
                                             "na\xC3\xAFve", "x", "lorem", "ipsum", "dolor", "sit", "amet"};
        // A run has 4 to 27 words. The accented ones hold two-byte UTF-8 sequences, which keeps
        // the document from being plain ASCII.
        const uint32_t count = 4 + pick(24);
        for (uint32_t i = 0; i < count; ++i) {
            if (i)
                out += ' ';
            out += kWords[pick(sizeof kWords / sizeof kWords[0])];
            if (pick(12) == 0)
                out += pick(2) ? " &amp;" : " &lt;&gt;";
        }
    }

    std::string name()
    {
        static const char* const kNames[] = {"item", "entry", "node", "group", "field", "record"};
        std::string n = kNames[pick(6)];
        // Of ten values, 0 and 1 choose prefix a, 2 chooses b, and the other seven leave the name
        // in the default namespace.
        const uint32_t p = pick(10);
        return p < 2 ? "a:" + n : p < 3 ? "b:" + n : n;
    }

    void element(int depth)
    {
        // The tag is kept because the end tag must repeat it; a second call of name() would draw
        // another one.
        const std::string tag = name();
        out += '<';
        out += tag;
        const uint32_t attributes = pick(4);
        // The index becomes part of the name, giving k0, k1 and a:k2, so an element never repeats
        // an attribute, which XML forbids.
        for (uint32_t i = 0; i < attributes; ++i) {
            out += i == 2 ? " a:k" : " k";
            out += std::to_string(i);
            out += "=\"v";
            out += std::to_string(pick(1000));
            out += pick(8) == 0 ? " &quot;q&quot;\"" : "\"";
        }
        out += '>';
        // Below the depth limit an element has 1 to 4 parts. At the limit pick(1) is 0, which
        // leaves exactly one.
        const uint32_t parts = 1 + pick(depth < kMaxDepth ? 4 : 1);
        for (uint32_t i = 0; i < parts; ++i) {
            // Of 20 values, 0 is CDATA, 1 a comment, 2..8 a child element and 9..19 text; at
            // kMaxDepth 2..8 become text too. With 2.5 parts on average, an element has about 2.5
            // * 7 / 20 = 0.875 children, so subtrees tend to die out rather than grow without end.
            const uint32_t kind = pick(20);
            if (kind == 0) {
                out += "<![CDATA[raw <data> & more]]>";
            } else if (kind == 1) {
                out += "<!-- a comment -->";
            } else if (kind < 9 && depth < kMaxDepth) {
                element(depth + 1);
            } else {
                words();
            }
        }
        out += "</";
        out += tag;
        out += '>';
    }

    // Seeding per writer means each new DocumentWriter produces the same text within one build.
    std::mt19937 random{kSeed};
    std::string out;
};

// One collector, core and toplevel for the whole run, with the XML classes.
struct XmlRuntime {
    // Built on the first call and never deleted, so the heap is initialised once and every
    // benchmark shares the same document.
    static XmlRuntime& instance()
    {
        static XmlRuntime* shared = new XmlRuntime;
        return *shared;
    }

    Krgc::GC* gc;
    TestAvmCore* core;
    ToplevelRuntime* runtime;
    Toplevel* toplevel;
    std::string document;

private:
    XmlRuntime()
    {
        // The order follows the dependencies: the collector needs the heap instance, the core
        // needs the collector, and the runtime needs the core. The XML classes come last because
        // they are made from the runtime's builtin pool and stored in its toplevel.
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        core = new TestAvmCore(gc);
        core->configurePlayerApiVersions();
        core->apiVersionBits = ToplevelRuntime::kApiMask;
        runtime = new ToplevelRuntime(core);
        toplevel = runtime->toplevel;
        PoolObject* pool = runtime->builtinPool;
        toplevel->setBuiltinClass(Toplevel::kXMLClassIndex,
                                  runtime->newClass(pool->classAt(Toplevel::kXMLClassIndex), nullptr, &XMLClass::create));
        toplevel->setBuiltinClass(Toplevel::kXMLListClassIndex,
                                  runtime->newClass(pool->classAt(Toplevel::kXMLListClassIndex)));
        toplevel->setBuiltinClass(Toplevel::kQNameClassIndex, runtime->newClass(pool->classAt(Toplevel::kQNameClassIndex)));
        // Generating the text here keeps that cost out of the timed loops, as each benchmark
        // fetches the instance before its loop starts.
        document = DocumentWriter().make();
    }
};

// A new String is made from the bytes on each call, so no decoded text is reused between
// iterations.
XMLObject* parseOurs(XmlRuntime& rt)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(rt.document.data());
    String* text = rt.core->newStringFromUtf8(bytes, static_cast<int32_t>(rt.document.size()), false);
    return XMLObject::createFromText(rt.toplevel, text, nullptr);
}

void reportHeap(benchmark::State& state)
{
    // Both callers read the one shared heap, so the figure is not confined to the benchmark that
    // reports it.
    const double pages = static_cast<double>(Krgc::GCHeap::instance()->maxCommittedPages());
    state.counters["heap_peak_MB"] = pages * Krgc::kBlockSize / (1024.0 * 1024.0);
}

void BM_ParseOurs(benchmark::State& state)
{
    XmlRuntime& rt = XmlRuntime::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseOurs(rt));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rt.document.size()));
    reportHeap(state);
}
BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);

void BM_PrintOurs(benchmark::State& state)
{
    XmlRuntime& rt = XmlRuntime::instance();
    // Parsed once outside the loop, so that only printing is timed.
    XMLObject* parsed = parseOurs(rt);
    size_t printed = 0;
    for (auto _ : state) {
        String* text = parsed->toXMLString();
        printed = static_cast<size_t>(text->length());
        benchmark::DoNotOptimize(text);
    }
    state.counters["printed_chars"] = static_cast<double>(printed);
    // The rate is based on the size of the source document, not of the printed text.
    // BM_PrintLibxml2 does the same, which keeps the two rates comparable even if their outputs
    // differ in length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rt.document.size()));
    reportHeap(state);
}
BENCHMARK(BM_PrintOurs)->Unit(benchmark::kMillisecond);

#if ZINTH_BENCH_HAVE_LIBXML2
void BM_ParseLibxml2(benchmark::State& state)
{
    XmlRuntime& rt = XmlRuntime::instance();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(rt.document.data(), static_cast<int>(rt.document.size()), "bench.xml", "UTF-8",
                                      XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        // Freeing the tree is inside the timed loop, so its cost counts towards the libxml2
        // figure; without it each iteration would leak a whole document.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rt.document.size()));
}
BENCHMARK(BM_ParseLibxml2)->Unit(benchmark::kMillisecond);

void BM_PrintLibxml2(benchmark::State& state)
{
    XmlRuntime& rt = XmlRuntime::instance();
    xmlDocPtr doc = xmlReadMemory(rt.document.data(), static_cast<int>(rt.document.size()), "bench.xml", "UTF-8",
                                  XML_PARSE_NONET);
    for (auto _ : state) {
        // xmlDocDumpMemory allocates a new buffer on each call and hands it to the caller, so it
        // has to be released with xmlFree in every iteration.
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &text, &size);
        benchmark::DoNotOptimize(text);
        xmlFree(text);
    }
    xmlFreeDoc(doc);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rt.document.size()));
}
BENCHMARK(BM_PrintLibxml2)->Unit(benchmark::kMillisecond);
#else
// Stands in for the two libxml2 benchmarks, so the report shows the peer as skipped. After
// SkipWithError the loop runs no iterations.
void BM_Libxml2Missing(benchmark::State& state)
{
    state.SkipWithError("libxml-2.0 not found: the peer is skipped");
    for (auto _ : state) {
    }
}
BENCHMARK(BM_Libxml2Missing);
#endif

}  // namespace
