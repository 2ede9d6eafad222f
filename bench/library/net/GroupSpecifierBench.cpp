// GroupSpecifier as content uses it, on a headless player's script core: a
// specifier of a name, a salted publish password, 100 IPv6 multicast
// addresses and 100 bootstrap peers, then toString, every member called by
// name. The peer is node building the same text with Buffer and
// crypto.createHash("sha256"); the set-up compares the two texts and stops
// on a difference. Also NetStreamInfo.toString of a record of twenty values
// (reported alone).
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"

#include "api.ids.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace tolvane;
using tolvane::ScriptObject;

constexpr const char* kProgram = "bench_library_net";
// The node script writes both counts as a literal 100, along with the name, password, salt and
// address pattern, so a change here needs the same change there, or the comparison of the two
// texts stops the run.
constexpr int kAddresses = 100;
constexpr int kPeers = 100;

struct Held : benchfiles::HeldFiles {
    ClassClosure* specifierClass = nullptr;
    ClassClosure* infoClass = nullptr;
    ScriptObject* info = nullptr;
    // Each interned string is stored here as well as in the members of Runtime, because a vector's
    // memory is no root of the collector by itself. The set-up fills 203 of the 408 slots: 100
    // addresses, 100 peers, then name, password and salt.
    String* texts[2 * kAddresses + 2 * kPeers + 8] = {};
};

std::string peerText(int i)
{
    // Room for 64 hex digits and the terminating null. The product wraps at 32 bits, as Math.imul
    // with >>> 0 does in the script, so both sides get the same digits: i = 0 gives 64 zeros, i =
    // 1 gives 56 zeros and then 9e3779b1.
    char text[65];
    std::snprintf(text, sizeof text, "%064x", i * 2654435761u);
    return text;
}

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime(kProgram, /*newestApiVersion=*/true)
    {
        held.specifierClass = held.toplevel->resolveClassById(int32_t(aot::api::GroupSpecifier::kClassIndex));
        held.infoClass = held.toplevel->resolveClassById(int32_t(aot::api::NetStreamInfo::kClassIndex));
        // build() and infoText() use both classes without a test of their own, so a failed lookup
        // has to end the run here.
        if (!held.specifierClass || !held.infoClass)
            benchfiles::fail(kProgram, "no GroupSpecifier or NetStreamInfo class");
        size_t at = 0;
        // Interns the text and records it in the next slot of held.texts. There is no bounds
        // check, so more strings in the set-up need a look at the array's size.
        auto keep = [&](const std::string& text) {
            String* made = core->internString(core->newStringFromUtf8CString(text.c_str()));
            held.texts[at++] = made;
            return made;
        };
        for (int i = 0; i < kAddresses; ++i) {
            char address[32];
            // i = 0 gives [ff0e::1]:5000 and i = 99 gives [ff0e::64]:5099. The script packs the
            // same values into 18 bytes: ff0e first, i + 1 at offset 14, the port at offset 16.
            std::snprintf(address, sizeof address, "[ff0e::%x]:%d", i + 1, 5000 + i);
            addresses.push_back(keep(address));
        }
        for (int i = 0; i < kPeers; ++i)
            peers.push_back(keep(peerText(i)));
        name = keep("bench");
        password = keep("secret");
        salt = keep("salt");
    }

    // Calls a member as a script would: the property is looked up by name each time, so the lookup
    // is part of what is measured. argv[0] is the receiver and argc leaves it out, so two
    // arguments give argc 2. The array has room for three arguments at most.
    Atom call(ScriptObject* object, const char* member, std::initializer_list<Atom> args)
    {
        Atom argv[4] = {object->toAtom()};
        int32_t argc = 0;
        for (Atom a : args)
            argv[++argc] = a;
        const Atom function = held.toplevel->getPublicProperty(object, member);
        return atomToObject(function)->call(argc, argv);
    }
    // Makes a new specifier on every call, since the added addresses and peers pile up on the
    // object. They are added in index order, addresses before peers, which is the order in which
    // the script appends its options.
    std::string build()
    {
        std::string out;
        run([&] {
            Atom argv[] = {held.specifierClass->toAtom(), name->toAtom()};
            ScriptObject* s = atomToObject(held.specifierClass->construct(1, argv));
            call(s, "setPublishPassword", {password->toAtom(), salt->toAtom()});
            for (String* address : addresses)
                call(s, "addIPMulticastAddress", {address->toAtom()});
            for (String* peer : peers)
                call(s, "addBootstrapPeer", {peer->toAtom()});
            String* text = core->atomToString(call(s, "toString", {}));
            // The text is copied into a std::string while the temporary UTF-8 buffer is still
            // alive, so the result can be used outside run().
            out = StringUtf8Buffer(text).c_str();
        });
        return out;
    }
    size_t infoText()
    {
        size_t length = 0;
        run([&] {
            // The record is constructed once and kept with a count of its own. The first call also
            // pays for the construction; later calls measure toString alone.
            if (!held.info) {
                Atom argv[21] = {held.infoClass->toAtom()};
                // Slot 0 holds the class, so the values start at index 1: 1.25, 2.5, 3.75 and so
                // on up to 25, a mix of whole and fractional numbers.
                for (int i = 1; i <= 20; ++i)
                    argv[i] = core->doubleToAtom(i * 1.25);
                held.info = atomToObject(held.infoClass->construct(20, argv));
                held.info->incrementRef();
            }
            length = static_cast<size_t>(core->atomToString(call(held.info, "toString", {}))->length());
        });
        return length;
    }

    std::vector<String*> addresses;
    std::vector<String*> peers;
    String* name = nullptr;
    String* password = nullptr;
    String* salt = nullptr;
};

Runtime& runtime()
{
    static Runtime* made = new Runtime;
    return *made;
}

// The same text in node: its milliseconds per build after a warm-up, and the
// text written to the file named by the first argument.
const char* const kNodeScript = R"JS(
const fs = require('fs');
const crypto = require('crypto');
const [, , out, iterations] = process.argv;
function vlu(v) {
  const groups = [];
  do { groups.push(v & 0x7f); v >>>= 7; } while (v);
  let s = '';
  for (let i = groups.length - 1; i >= 0; i--) s += (groups[i] | (i ? 0x80 : 0)).toString(16).padStart(2, '0');
  return s;
}
function option(n, value) { const t = vlu(n) + value; return vlu((t.length / 2) >>> 0) + t; }
function peer(i) { return ((Math.imul(i, 2654435761) >>> 0)).toString(16).padStart(64, '0'); }
function build() {
  const salt = Buffer.from('salt', 'utf8');
  const password = Buffer.from('secret', 'utf8');
  const digest = crypto.createHash('sha256').update(Buffer.concat([salt, password])).digest('hex');
  let s = 'G:' + option(5, salt.toString('hex') + digest) + option(14, Buffer.from('bench', 'utf8').toString('hex')) + '00';
  for (let i = 0; i < 100; i++) {
    const b = Buffer.alloc(18);
    b.writeUInt16BE(0xff0e, 0); b.writeUInt16BE(i + 1, 14); b.writeUInt16BE(5000 + i, 16);
    s += option(10, b.toString('hex'));
  }
  for (let i = 0; i < 100; i++) s += option(11, peer(i));
  return s + option(21, password.toString('hex'));
}
fs.writeFileSync(out, build());
const n = +iterations;
let keep = 0;
for (let i = 0; i < n; i++) keep += build().length;
const started = process.hrtime.bigint();
for (let i = 0; i < n; i++) keep += build().length;
const ms = Number(process.hrtime.bigint() - started) / 1e6 / n;
console.log(ms, keep > 0 ? 1 : 0);
)JS";

void BM_GroupSpecifierToString(benchmark::State& state)
{
    Runtime& r = runtime();
    // One build before the timed loop supplies the length for the counter and also warms up the
    // runtime.
    const std::string ours = r.build();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.build().size());
    state.counters["length"] = static_cast<double>(ours.size());
}

void BM_NodeGroupSpecifier(benchmark::State& state)
{
    Runtime& r = runtime();
    const std::string ours = r.build();
    const std::string path = benchpeer::writeTempFile("");
    // The script writes its text to the temporary file, runs 2000 builds as a warm-up, then times
    // 2000 more and prints the mean in milliseconds.
    const std::vector<double> numbers = benchpeer::runNodeScript(kNodeScript, "", {path, "2000"});
    std::ifstream in(path);
    std::stringstream theirs;
    theirs << in.rdbuf();
    // Removed before the checks below, so the file is gone on the early return and on a failure
    // too.
    std::remove(path.c_str());
    double ms = 0;
    if (!benchpeer::takeNumbers(numbers, &ms, 1)) {
        benchpeer::reportNodeMissing();
        state.SkipWithError("node is missing");
        return;
    }
    if (theirs.str() != ours) {
        std::fprintf(stderr, "ours:   %s\ntheirs: %s\n", ours.substr(0, 400).c_str(),
                     theirs.str().substr(0, 400).c_str());
        benchfiles::fail(kProgram, "node built another specifier text");
    }
    // Nothing runs in this loop; it reports node's mean as the time of every iteration, in
    // seconds. A mean of 0.5 ms becomes 0.0005 and is shown as 500 microseconds.
    for (auto _ : state)
        state.SetIterationTime(ms / 1000);
}

void BM_NetStreamInfoToString(benchmark::State& state)
{
    Runtime& r = runtime();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.infoText());
}

BENCHMARK(BM_GroupSpecifierToString)->Unit(benchmark::kMicrosecond);
// With a fixed iteration count the library does not search for one by calling the function again
// with larger counts, which would start node each time.
BENCHMARK(BM_NodeGroupSpecifier)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetStreamInfoToString)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
