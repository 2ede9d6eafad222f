// File's synchronous operations on real files, as content calls them: getDirectoryListing of a
// folder of 10,000 files (one new File per entry, in an Array) and copyTo of a 64 MB file onto
// an existing copy (overwrite), on a headless player's script core, through the player's file
// manager. The same run asks node for fs.readdirSync of the same folder and fs.copyFileSync of
// the same file; its ns per operation appear as the counter "node_ns" (left out, with a note,
// when node is not installed). The files live in a temporary folder removed at exit.
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"

#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/arrays/ArrayObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr int kListedFiles = 10000;
constexpr size_t kCopiedBytes = size_t{64} << 20;
constexpr uint32_t kProgrammaticFlags = 0x08;

// ns per fs.readdirSync(folder) and per fs.copyFileSync(source, destination), after a warm-up.
constexpr const char* kNodeScript = R"js(
const fs = require('fs');
const [folder, source, destination] = process.argv.slice(2);
const listings = 50, copies = 10;
let kept = 0;
for (let i = 0; i < 5; i++) kept += fs.readdirSync(folder).length;
let t0 = process.hrtime.bigint();
for (let i = 0; i < listings; i++) kept += fs.readdirSync(folder).length;
const listing = Number(process.hrtime.bigint() - t0) / listings;
fs.copyFileSync(source, destination);
t0 = process.hrtime.bigint();
for (let i = 0; i < copies; i++) fs.copyFileSync(source, destination);
const copy = Number(process.hrtime.bigint() - t0) / copies;
console.log(listing, copy, kept > 0 ? "" : "-1");
)js";

[[noreturn]] void fail(const char* what)
{
    benchfiles::fail("bench_api_files", what);
}

// The temporary folder: "many" with 10,000 small files, "big.bin" of 64 MB.
struct Files {
    Files()
    {
        char pattern[] = "/tmp/zinth-bench-files-XXXXXX";
        if (!::mkdtemp(pattern))
            fail("no temporary folder");
        folder = pattern;
        std::filesystem::create_directories(folder + "/many");
        for (int i = 0; i < kListedFiles; ++i)
            std::ofstream(folder + "/many/file-" + std::to_string(i) + ".txt") << i;
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 2654435761u) >> 13);
        std::ofstream big(folder + "/big.bin", std::ios::binary);
        for (size_t written = 0; written < kCopiedBytes; written += block.size())
            big.write(block.data(), static_cast<std::streamsize>(block.size()));
        if (!big)
            fail("the 64 MB file was not written");
    }
    ~Files()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};

struct Held : benchfiles::HeldFiles {
    FileObject* listed = nullptr;
    FileObject* source = nullptr;
    FileObject* destination = nullptr;
};

// The headless player with the three Files of the benchmark.
struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    explicit Runtime(const Files& files) : HeadlessFilesRuntime("bench_api_files")
    {
        run([&] {
            held.listed = file(files.folder + "/many");
            held.source = file(files.folder + "/big.bin");
            held.destination = file(files.folder + "/copy.bin");
        });
    }
};

const Files& files()
{
    return benchfiles::madeOnceRemovedAtExit<Files>();
}

Runtime& runtime()
{
    static Runtime* r = new Runtime(files());
    return *r;
}

struct NodePeer {
    NodePeer()
    {
        const Files& f = files();
        double ns[2] = {};
        present = benchpeer::takeNumbers(
            benchpeer::runNodeScript(kNodeScript, "", {f.folder + "/many", f.folder + "/big.bin", f.folder + "/node.bin"}),
            ns, 2);
        listing = ns[0];
        copy = ns[1];
        if (!present)
            benchpeer::reportNodeMissing();
    }
    bool present = false;
    double listing = 0;
    double copy = 0;
};

const NodePeer& nodePeer()
{
    static const NodePeer* peer = new NodePeer;
    return *peer;
}

void BM_GetDirectoryListing10000(benchmark::State& state)
{
    Runtime& r = runtime();
    uint32_t length = 0;
    for (auto _ : state) {
        r.run([&] { length = r.held.listed->getDirectoryListing()->getLength(); });
        benchmark::DoNotOptimize(length);
    }
    if (length != kListedFiles)
        state.SkipWithError("the listing did not hold every file");
    const NodePeer& peer = nodePeer();
    if (peer.present)
        state.counters["node_ns"] = peer.listing;
}
BENCHMARK(BM_GetDirectoryListing10000)->Unit(benchmark::kMillisecond);

void BM_CopyTo64MB(benchmark::State& state)
{
    Runtime& r = runtime();
    for (auto _ : state)
        r.run([&] { r.held.source->copyTo(r.held.destination, true); });
    std::error_code error;
    if (std::filesystem::file_size(files().folder + "/copy.bin", error) != kCopiedBytes)
        state.SkipWithError("the copy does not hold the whole file");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCopiedBytes));
    const NodePeer& peer = nodePeer();
    if (peer.present)
        state.counters["node_ns"] = peer.copy;
}
BENCHMARK(BM_CopyTo64MB)->Unit(benchmark::kMillisecond);

}  // namespace
