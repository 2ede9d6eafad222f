// Reads through a forwarding Proxy subclass and the XML value format of
// ExternalInterface, each against its peer in the same run: node's Proxy
// with a get trap doing the same forwarding (1,000,000 reads of p.x), and
// libxml2's xmlReadMemory of the same 1 MB array text that the value reader
// parses and decodes.
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"
// The application block loader reads the entry's definition.
#include "vm/objects/MethodEnv.h"
#include "tests/library/api/PlayerApplicationBlock.h"

#include "api/ui/ExternalInterfaceClass.h"
#include "library/api/events/EventPattern.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/objects/Multiname.h"
#include "vm/xml/XMLObject.h"

#include "api.ids.h"
#include "proxybench.ids.h"

#include <benchmark/benchmark.h>

#ifdef ZINTH_BENCH_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include <string>
#include <vector>

namespace {

using namespace tolvane;

// Compares two engine paths with a peer each, by time per item or per byte. A single lazily made
// runtime loads a small application block, builds a ForwardingProxy over a plain object whose x is
// 7, and looks up the ExternalInterface class; the engine benchmarks share it. The proxy pair
// reads x through the forwarding layer, in the engine and in a node process that times itself. The
// decoding pair works on one shared text, which the engine parses and turns into an Array, while
// libxml2, when it is built in, only parses it into a tree.
constexpr int kReads = 1000000;

// The proxy is a raw pointer whose reference is taken in the Runtime constructor and kept for the
// life of the process.
struct Held : benchfiles::HeldFiles {
    tolvane::ScriptObject* proxy = nullptr;
    ExternalInterfaceClass* external = nullptr;
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime("bench_api_proxy_external", true)
    {
        // The descriptor table is installed before the stub is loaded. It is static, so the
        // pointer handed over stays valid after the constructor returns.
        static const AotAbcInfo* const table[] = {&aot::proxybench::kAbcInfo};
        ApplicationDescriptors::install(table, 1);
        run([&] {
            std::vector<uint8_t> bytes = readApplicationStub(ZINTH_PROXYBENCH_STUB);
            ScriptEnv* entry = loadPlayerApplicationBlock(core, held.toplevel, bytes);
            // The script has to run before the lookup below, because running it is what puts the
            // ForwardingProxy class on the entry's global object.
            core->runScriptEntry(entry);
            tolvane::ScriptObject* target = held.toplevel->objectClass->newScriptObjectInstance();
            held.toplevel->setPublicProperty(target, "x", core->intToAtom(7));
            const Atom cls = held.toplevel->getPublicProperty(entry->global(), "ForwardingProxy");
            // Slot 0 carries the class itself and is not counted, so construct is told 1 argument
            // although the array holds 2 atoms.
            Atom argv[] = {cls, target->toAtom()};
            held.proxy = atomToObject(atomToObject(cls)->construct(1, argv));
            held.proxy->incrementRef();
            held.external = static_cast<ExternalInterfaceClass*>(
                held.toplevel->resolveClassById(static_cast<int32_t>(aot::api::ExternalInterface::kClassIndex)));
        });
    }
};

Runtime& runtime()
{
    // Made on first use and never deleted, so no engine teardown runs at exit.
    static Runtime* made = new Runtime;
    return *made;
}

// A 1 MB array of numbers and strings in the XML value format.
const std::string& arrayText()
{
    static const std::string text = [] {
        std::string out = "<array>";
        // The size is tested before each property is added, so the text ends less than one
        // property past 1,048,576 bytes, plus the closing tag.
        for (int i = 0; out.size() < (1u << 20); ++i) {
            out += "<property id=\"" + std::to_string(i) + "\">";
            // Even ids hold strings and odd ids hold numbers of three times the id: 0 gives the
            // string "item 0", 1 gives the number 3, 2 gives the string "item 2".
            out += i % 2 ? "<number>" + std::to_string(i * 3) + "</number>" : "<string>item " + std::to_string(i) + "</string>";
            out += "</property>";
        }
        return out + "</array>";
    }();
    return text;
}

void BM_ProxyForwardingReads(benchmark::State& state)
{
    Runtime& r = runtime();
    Krgc::GCAutoEnter entered(r.gc);
    double sum = 0;
    for (auto _ : state) {
        r.run([&] {
            // The name, the proxy's atom and its vtable are fetched once per 1,000,000 reads, so
            // their cost all but vanishes from the time per read.
            const Multiname x(r.core->publicNamespaceForCurrentApi(), r.core->internConstantCString("x"));
            const Atom p = r.held.proxy->toAtom();
            VTable* vtable = r.held.proxy->vtable;
            for (int i = 0; i < kReads; ++i)
                sum += r.core->atomToNumber(r.held.toplevel->getProperty(p, &x, vtable));
        });
    }
    // Each read adds 7, so sum grows by 7,000,000 per iteration; using it here keeps the reads
    // from being dropped as dead code.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kReads);
}
BENCHMARK(BM_ProxyForwardingReads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NodeProxyForwardingReads(benchmark::State& state)
{
    // The first 100,000 reads let node's compiler warm up and are not timed. The timed loop must
    // do as many reads as kReads, since the item count below relies on it. The nanosecond
    // difference over 1e6 is printed in milliseconds. The sum ends at 7,700,000 and is never
    // negative, so the last test prints nothing, but it keeps the sum in use.
    const std::string script =
        "const t = {x: 7}; const p = new Proxy(t, {get(o, k) { return o[k]; }});"
        "let s = 0; for (let i = 0; i < 1e5; ++i) s += p.x;"
        "const t0 = process.hrtime.bigint(); for (let i = 0; i < 1e6; ++i) s += p.x;"
        "const t1 = process.hrtime.bigint(); console.log(Number(t1 - t0) / 1e6); if (s < 0) console.log(s);";
    for (auto _ : state) {
        const std::vector<double> ms = benchpeer::runNodeScript(script, "");
        if (ms.empty()) {
            state.SkipWithError("node is not installed");
            return;
        }
        // The script reports milliseconds and the benchmark library wants seconds: 12.5 becomes
        // 0.0125. With manual time, starting the node process is not counted.
        state.SetIterationTime(ms[0] / 1000.0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kReads);
}
BENCHMARK(BM_NodeProxyForwardingReads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExternalValueFormatDecode(benchmark::State& state)
{
    Runtime& r = runtime();
    Krgc::GCAutoEnter entered(r.gc);
    const std::string& text = arrayText();
    uint32_t length = 0;
    for (auto _ : state) {
        r.run([&] {
            // The engine string is made from the UTF-8 bytes inside the timed body, so the figure
            // covers that conversion as well as the parse and the decode.
            String* source =
                r.core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), false);
            XMLObject* parsed = XMLObject::createFromText(r.held.toplevel, source, nullptr);
            ArrayObject* decoded = aot::api::ExternalInterface::_arrayToAS(
                r.held.external, parsed->toAtom(),
                aot::api::apiDirectEnv(aot::api::ExternalInterface::staticMethod::_arrayToAS));
            length = decoded->getLength();
        });
    }
    benchmark::DoNotOptimize(length);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ExternalValueFormatDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef ZINTH_BENCH_HAVE_LIBXML2
void BM_Libxml2ReadMemory(benchmark::State& state)
{
    const std::string& text = arrayText();
    for (auto _ : state) {
        // The name is only a label for the document, as the bytes come from memory, and the option
        // forbids network access.
        xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "array.xml", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        // Freeing is part of the timed loop, so the figure includes tearing the tree down; without
        // it each iteration would leak a whole document.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Libxml2ReadMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace
