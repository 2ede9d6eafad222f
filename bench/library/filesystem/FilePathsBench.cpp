// File's path model over 100,000 paths made of names, "." and ".."
// components (a fixed seed, so every run and the peer see the same list):
// - normalizePath of each absolute path, the compiled body called directly
//   as the library calls it;
// - resolvePath of each relative path on a File of "/base/dir", which makes
//   a new File per path;
// beside node's path.posix.normalize and path.posix.resolve("/base/dir", p)
// on the same list in the same run (node reads the list from a file and
// prints the best of five rounds in milliseconds).
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"

#include "api.ids.h"
#include "library/api/events/EventPattern.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr const char* kProgram = "bench_library_filesystem";
constexpr size_t kPaths = 100000;

// The relative paths: 3 to 12 components, a third of them "." or "..".
const std::vector<std::string>& relativePaths()
{
    static const std::vector<std::string> paths = [] {
        std::mt19937 random(100000);
        const char* names[] = {"a", "docs", "notes", "x y", "2026", "file.txt"};
        std::vector<std::string> made;
        made.reserve(kPaths);
        for (size_t i = 0; i < kPaths; ++i) {
            std::string path;
            const int count = 3 + static_cast<int>(random() % 10);
            for (int c = 0; c < count; ++c) {
                if (c)
                    path += '/';
                const uint32_t pick = random() % 9;
                path += pick < 2 ? ".." : pick < 3 ? "." : names[random() % 6];
            }
            made.push_back(path);
        }
        return made;
    }();
    return paths;
}

struct Held : benchfiles::HeldFiles {
    FileObject* base = nullptr;
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime(kProgram, /*newestApiVersion=*/true, /*applicationSandbox=*/true)
    {
        run([&] {
            held.base = file("/base/dir");
            held.base->incrementRef();
        });
        for (const std::string& p : relativePaths()) {
            absolute.push_back(core->newStringFromUtf8CString(("/" + p).c_str()));
            relative.push_back(core->newStringFromUtf8CString(p.c_str()));
        }
        // Kept for the whole run: the strings are the list, made once. A
        // count alone does not keep an object from the collector's sweep,
        // so the two lists are roots of their own (neither grows again).
        absoluteRoot = std::make_unique<Krgc::GCRoot>(gc, absolute.data(), absolute.size() * sizeof(String*));
        relativeRoot = std::make_unique<Krgc::GCRoot>(gc, relative.data(), relative.size() * sizeof(String*));
    }
    std::vector<String*> absolute;
    std::vector<String*> relative;
    std::unique_ptr<Krgc::GCRoot> absoluteRoot;
    std::unique_ptr<Krgc::GCRoot> relativeRoot;
};

Runtime& runtime()
{
    static Runtime* made = new Runtime;
    return *made;
}

const char* const kNodeScript = R"JS(
const fs = require('fs');
const path = require('path').posix;
const list = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter(s => s.length);
function best(f) {
  let min = Infinity, sink = 0;
  for (let round = 0; round < 5; ++round) {
    const t0 = process.hrtime.bigint();
    for (const p of list) sink += f(p).length;
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    if (ms < min) min = ms;
  }
  if (sink === 42) console.error('');
  return min;
}
console.log(best(p => path.normalize('/' + p)));
console.log(best(p => path.resolve('/base/dir', p)));
)JS";

struct Peer {
    bool present = false;
    double ms[2] = {};
};

const Peer& nodePeer()
{
    static const Peer peer = [] {
        Peer p;
        std::string list;
        for (const std::string& path : relativePaths())
            list += path + "\n";
        p.present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, "", {}, {list}), p.ms, 2);
        if (!p.present)
            benchpeer::reportNodeMissing();
        return p;
    }();
    return peer;
}

void BM_NormalizePath(benchmark::State& state)
{
    Runtime& r = runtime();
    const Peer& peer = nodePeer();
    auto* files = static_cast<FileClass*>(r.held.fileClass);
    MethodEnv* env = aot::api::apiDirectEnv(aot::api::File::staticMethod::normalizePath);
    size_t length = 0;
    for (auto _ : state) {
        r.run([&] {
            for (String* path : r.absolute)
                length += static_cast<size_t>(aot::api::File::normalizePath(files, path, nullptr, false, env)->length());
        });
    }
    benchmark::DoNotOptimize(length);
    if (peer.present)
        state.counters["node_ms"] = peer.ms[0];
}

void BM_ResolvePath(benchmark::State& state)
{
    Runtime& r = runtime();
    const Peer& peer = nodePeer();
    MethodEnv* env = aot::api::apiDirectEnv(aot::api::File::method::resolvePath);
    size_t count = 0;
    for (auto _ : state) {
        r.run([&] {
            for (String* path : r.relative)
                count += aot::api::File::resolvePath(r.held.base, path, env) != nullptr;
        });
    }
    benchmark::DoNotOptimize(count);
    if (peer.present)
        state.counters["node_ms"] = peer.ms[1];
}

}  // namespace

BENCHMARK(BM_NormalizePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolvePath)->Unit(benchmark::kMillisecond);
