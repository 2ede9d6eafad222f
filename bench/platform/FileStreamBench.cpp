// FileStream's reads as content makes them, on a headless player: a 1 GiB
// file (ZINTH_BENCH_STREAM_BYTES to change the size) read whole with
// readBytes in 64 KiB steps through the synchronous stream, beside fread of
// the same file with a 64 KiB buffer in the same run; and the same file
// through the asynchronous stream (its worker reads 8 KiB blocks, the
// player's pump takes whatever is buffered), reported only. The file is
// written once in a temporary folder removed at exit, so every read but the
// first comes from the page cache for both sides.
#include "bench/HeadlessFilesRuntime.h"

#include "api/filesystem/FileStream.h"
#include "api/filesystem/FileStreamObject.h"
#include "player/foundation/platform/ASyncManager.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr uint32_t kStep = 65536;
constexpr int32_t kFileStreamClassId = 334;
constexpr const char* kProgram = "bench_platform_filestream";

uint64_t streamBytes()
{
    const char* text = std::getenv("ZINTH_BENCH_STREAM_BYTES");
    return text && *text ? std::strtoull(text, nullptr, 10) : uint64_t{1} << 30;
}

struct BigFile {
    BigFile()
    {
        char pattern[] = "/tmp/zinth-bench-filestream-XXXXXX";
        if (!::mkdtemp(pattern))
            benchfiles::fail(kProgram, "no temporary folder");
        folder = pattern;
        path = folder + "/big.bin";
        std::vector<char> block(1 << 20);
        uint32_t x = 77;
        for (char& c : block) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        std::ofstream out(path, std::ios::binary);
        for (uint64_t written = 0; written < streamBytes(); written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), streamBytes() - written)));
        if (!out)
            benchfiles::fail(kProgram, "the file was not written");
    }
    ~BigFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::string path;
};

struct Held : benchfiles::HeldFiles {
    FileObject* file = nullptr;
    FileStreamObject* stream = nullptr;
    ByteArrayObject* target = nullptr;
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    explicit Runtime(const BigFile& big) : HeadlessFilesRuntime(kProgram)
    {
        run([&] {
            held.file = file(big.path);
            held.stream = static_cast<FileStreamObject*>(
                held.toplevel->constructWithSignature(held.toplevel->resolveClassById(kFileStreamClassId), ""));
            held.target = static_cast<ByteArrayObject*>(
                held.toplevel->constructWithSignature(held.toplevel->byteArrayClass(), ""));
        });
        // Counted as well: the root alone does not keep a counted object
        // whose count fell to zero (the stream keeps its owner only while
        // listeners are due an event).
        held.file->incrementRef();
        held.stream->incrementRef();
        held.target->incrementRef();
    }
};

const BigFile& bigFile()
{
    return benchfiles::madeOnceRemovedAtExit<BigFile>();
}

Runtime& runtime()
{
    static Runtime* r = new Runtime(bigFile());
    return *r;
}

void BM_FileStreamSyncReadBytes64K(benchmark::State& state)
{
    Runtime& r = runtime();
    uint64_t total = 0;
    for (auto _ : state) {
        total = 0;
        r.run([&] {
            FileStreamObject* s = r.held.stream;
            s->open(r.held.file, nullptr);
            uint32_t available;
            while ((available = s->get_bytesAvailable()) > 0) {
                const uint32_t n = available < kStep ? available : kStep;
                s->readBytes(r.held.target, 0, n);
                total += n;
            }
            s->close();
        });
        benchmark::DoNotOptimize(total);
    }
    if (total != streamBytes())
        state.SkipWithError("the stream did not read the whole file");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_FileStreamSyncReadBytes64K)->Unit(benchmark::kMillisecond);

void BM_Fread64K(benchmark::State& state)
{
    const BigFile& big = bigFile();
    std::vector<char> buffer(kStep);
    uint64_t total = 0;
    for (auto _ : state) {
        total = 0;
        FILE* f = std::fopen(big.path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("fopen failed");
            return;
        }
        std::setvbuf(f, nullptr, _IOFBF, kStep);
        size_t got;
        while ((got = std::fread(buffer.data(), 1, kStep, f)) > 0)
            total += got;
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
    if (total != streamBytes())
        state.SkipWithError("fread did not read the whole file");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_Fread64K)->Unit(benchmark::kMillisecond);

// Report only: the worker reads ahead without limit, the pump delivers its
// notifications, and every turn takes what is buffered.
void BM_FileStreamAsyncRead(benchmark::State& state)
{
    Runtime& r = runtime();
    uint64_t total = 0;
    for (auto _ : state) {
        total = 0;
        r.run([&] { r.held.stream->openAsync(r.held.file, nullptr); });
        while (total < streamBytes()) {
            r.player->asyncManager()->pump(50);
            r.run([&] {
                FileStreamObject* s = r.held.stream;
                uint32_t available;
                while ((available = s->get_bytesAvailable()) > 0) {
                    const uint32_t n = available < kStep ? available : kStep;
                    s->readBytes(r.held.target, 0, n);
                    total += n;
                }
            });
        }
        r.run([&] { r.held.stream->close(); });
        r.player->asyncManager()->pump(50);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_FileStreamAsyncRead)->Unit(benchmark::kMillisecond);

}  // namespace
