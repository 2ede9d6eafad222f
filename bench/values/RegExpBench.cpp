// The String natives over PCRE on one deterministic 1 MB text, first pure
// ASCII, then the same text with 5% of its characters non-ASCII (astral
// ones among them): split(","), split(/\s+/), replace(/\d+/g, "#"), replace
// with a function, and match(/\w+/g). The same operations on the same text
// are timed inside node in the same run; its ns per operation appear as the
// counter "node_ns" beside ours (left out, with a note, when node is not
// installed).
#include "bench/NodePeer.h"
#include "bench/objects/BenchRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/regexp/RegExpClass.h"
#include "vm/values/regexp/RegExpObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringClass.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

// Runs five string operations over an ASCII and a non-ASCII text and sets node's times beside
// them. The enum's order ties the parts together: kOperationNames, the ops array in the node
// script and the slots of NodePeer::times follow it, so a new operation has to go into all of them
// at the same place, and before kOperationCount. The texts, node's times and the class objects are
// made once and kept, while each call of the benchmark function builds its own Fixture. Node is
// first started after a timed loop has ended, so it does not run beside one.
enum Operation { kSplitComma, kSplitSpace, kReplaceText, kReplaceFunction, kMatchWords, kOperationCount };
const char* const kOperationNames[kOperationCount] = {"split_comma", "split_space", "replace_text",
                                                      "replace_function", "match_words"};

// Picks the sequence length from the code point's size and spreads its bits, six to each
// continuation byte. For 0x20AC the third branch gives 0xE2, 0x82, 0xAC. Surrogates and values
// above 0x10FFFF are not filtered out, so the caller must not pass them; makeText does not.
void appendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Words, numbers, blanks, commas and line breaks from a fixed generator;
// with nonAscii, one character in twenty is é, ß, €, 中 or U+1F600.
std::string makeText(bool nonAscii)
{
    static const uint32_t kWide[] = {0xE9, 0xDF, 0x20AC, 0x4E2D, 0x1F600};
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The low bits of a generator with a power-of-two modulus repeat quickly, the lowest one
        // simply alternating, so the draw comes from bits 16 to 30 and lies in 0 to 32767.
        return (state >> 16) & 0x7FFF;
    };
    std::string text;
    int characters = 0;
    while (characters < (1 << 20)) {
        // r selects a class by cumulative bounds: 60% letters, 15% digits, 13% blanks, 8% commas
        // and 4% line breaks. The commas and blanks set how many pieces the splits give.
        const uint32_t r = next() % 100;
        uint32_t c;
        if (r < 60)
            c = 'a' + next() % 26;
        else if (r < 75)
            c = '0' + next() % 10;
        else if (r < 88)
            c = ' ';
        else if (r < 96)
            c = ',';
        else
            c = '\n';
        const uint32_t wide = next() % 20;
        if (nonAscii && wide == 0)
            c = kWide[next() % 5];
        appendUtf8(text, c);
        // Counts UTF-16 units, as a script's length does, so U+1F600 counts as two. If it comes
        // last, the text has 2^20 + 1 units.
        characters += c >= 0x10000 ? 2 : 1;
    }
    return text;
}

const std::string& textOf(bool nonAscii)
{
    static const std::string ascii = makeText(false);
    static const std::string wide = makeText(true);
    return nonAscii ? wide : ascii;
}

// Each operation runs three times untimed to warm up node's compiler, then 20 times timed, and the
// mean in nanoseconds is printed. Summing the lengths into sink uses the results. The raw string
// literal hands \s, \d and \w to node with their backslashes intact.
constexpr const char* kNodeScript = R"js(
const fs = require("fs");
const out = [];
for (const file of process.argv.slice(2)) {
  const text = fs.readFileSync(file, "utf8");
  const ops = [
    () => text.split(","),
    () => text.split(/\s+/),
    () => text.replace(/\d+/g, "#"),
    () => text.replace(/\d+/g, () => "#"),
    () => text.match(/\w+/g),
  ];
  for (const op of ops) {
    let sink = 0;
    for (let i = 0; i < 3; i++) sink += op().length;
    const runs = 20;
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < runs; i++) sink += op().length;
    out.push(Number(process.hrtime.bigint() - t0) / runs);
  }
}
console.log(out.join(" "));
)js";

struct NodePeer {
    NodePeer()
    {
        present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, "", {}, {textOf(false), textOf(true)}),
                                         times, 2 * kOperationCount);
        if (!present)
            benchpeer::reportNodeMissing();
    }
    bool present = false;
    // The ASCII text is passed first, so slots 0 to 4 hold its five times and slots 5 to 9 those
    // of the non-ASCII text.
    double times[2 * kOperationCount] = {};
};

// The script runs on the first call only; later calls read the same numbers. The object is never
// deleted.
const NodePeer& nodePeer()
{
    static const NodePeer* peer = new NodePeer;
    return *peer;
}

struct Fixture : BenchRuntime {
    Fixture()
    {
        Toplevel* toplevel = runtime->toplevel;
        PoolObject* pool = runtime->builtinPool;
        // The class objects are made once for the whole run.
        static RegExpClass* regExps = nullptr;
        static StringClass* strings = nullptr;
        if (!regExps) {
            regExps = static_cast<RegExpClass*>(runtime->newClass(
                pool->classAt(Toplevel::kRegExpClassIndex), nullptr,
                [](VTable* v) -> ClassClosure* { return RegExpClass::create(v); }));
            toplevel->setBuiltinClass(Toplevel::kRegExpClassIndex, regExps);
        }
        regExpClass = regExps;
        // The position of "String" among the builtin class names is also its class index in the
        // pool. The loop stops once the class is made, and later Fixtures skip it because strings
        // is already set.
        for (uint32_t index = 0; !strings && index < ToplevelRuntime::builtinClassNames().size(); ++index) {
            if (ToplevelRuntime::builtinClassNames()[index] == "String")
                strings = static_cast<StringClass*>(runtime->newClass(
                    pool->classAt(index), nullptr, [](VTable* v) -> ClassClosure* { return StringClass::create(v); }));
        }
        stringClass = strings;
    }
    RegExpObject* regExp(const char* pattern, const char* flags)
    {
        return core->newRegExp(regExpClass, core->internConstantCString(pattern), core->internConstantCString(flags));
    }
    RegExpClass* regExpClass;
    StringClass* stringClass;
};

void BM_StringNatives(benchmark::State& state)
{
    const auto operation = static_cast<Operation>(state.range(0));
    const bool nonAscii = state.range(1) != 0;
    Fixture f;
    const std::string& bytes = textOf(nonAscii);
    String* subject =
        f.core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), false);
    // Gives the same "#" as the plain replacement, so what kReplaceFunction takes beyond
    // kReplaceText is the price of calling a function for each match.
    TestFunction* hash = f.runtime->newFunction();
    hash->result = f.core->internConstantCString("#")->toAtom();
    // split cuts at every match without the g flag, but replace and match need it to go past the
    // first one. The flags equal those in the node script.
    RegExpObject* spaces = f.regExp("\\s+", "");
    RegExpObject* digits = f.regExp("\\d+", "g");
    RegExpObject* words = f.regExp("\\w+", "g");
    String* comma = f.core->internConstantCString(",");
    String* replacement = f.core->internConstantCString("#");
    for (auto _ : state) {
        switch (operation) {
        case kSplitComma:
            // 0xFFFFFFFF is the limit split has when a script gives none, so no pieces are cut
            // off.
            benchmark::DoNotOptimize(f.stringClass->_split(subject, comma->toAtom(), 0xFFFFFFFF));
            break;
        case kSplitSpace:
            benchmark::DoNotOptimize(f.stringClass->_split(subject, spaces->toAtom(), 0xFFFFFFFF));
            break;
        case kReplaceText:
            benchmark::DoNotOptimize(f.stringClass->_replace(subject, digits->toAtom(), replacement->toAtom()));
            break;
        case kReplaceFunction:
            benchmark::DoNotOptimize(f.stringClass->_replace(subject, digits->toAtom(), hash->toAtom()));
            break;
        case kMatchWords:
            benchmark::DoNotOptimize(f.stringClass->_match(subject, words->toAtom()));
            break;
        default:
            break;
        }
    }
    state.SetLabel(std::string(kOperationNames[operation]) + (nonAscii ? "/non_ascii" : "/ascii"));
    const NodePeer& peer = nodePeer();
    // The index follows the order of the texts: match_words on the non-ASCII text reads slot 5 + 4
    // = 9. Without node the counter is left out instead of showing zero.
    if (peer.present)
        state.counters["node_ns"] = peer.times[(nonAscii ? kOperationCount : 0) + operation];
}
// The product of both lists gives ten runs; range(0) is the operation and range(1) the non-ASCII
// flag.
BENCHMARK(BM_StringNatives)
    ->ArgsProduct({{kSplitComma, kSplitSpace, kReplaceText, kReplaceFunction, kMatchWords}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
