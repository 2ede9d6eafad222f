// 1 GB through a "cat" task handler behind the process core's real pipes:
// a writer thread (in the background worker's place) writes 64 KiB blocks to
// the standard input, the handler copies them to its standard output, the
// I/O thread moves them into the 32 KiB output buffer and the bench's main
// thread reads them out as the data reports come. Beside it, in the same
// run: `dd if=/dev/zero bs=64k count=16384 | cat > /dev/null`.
#include "platform/process/CTProcess.h"
#include "platform/process/DataInputBuffer.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kTotal = uint64_t{16384} * 65536;

int catRun(const _s_NativeExtensionTaskHandler*, const char*, const int* descriptors, int, const char* const*)
{
    std::vector<uint8_t> chunk(65536);
    for (;;) {
        const ssize_t got = ::read(descriptors[0], chunk.data(), chunk.size());
        if (got <= 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(descriptors[1], chunk.data() + done, static_cast<size_t>(got - done));
            if (put <= 0)
                return 1;
            done += put;
        }
    }
}

int catMatches(const _s_NativeExtensionTaskHandler*, const char* path)
{
    return std::string(path) == "cat";
}

const _s_NativeExtensionTaskHandler kCat = {catMatches, catRun};

// Wakes the reader on every report.
class Reports final : public INativeProcessDataCallback {
public:
    void onStandardOutputData(uint32_t) override { note(); }
    void onStandardOutputClose() override { note(); }
    void onStandardOutputError() override { note(); }
    void onStandardErrorData(uint32_t) override { note(); }
    void onStandardErrorError() override { note(); }
    void onStandardErrorClose() override { note(); }
    void onExit(double) override
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_exited = true;
        ++m_count;
        m_changed.notify_all();
    }
    uint64_t count()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_count;
    }
    bool exited()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_exited;
    }
    void waitPast(uint64_t seen)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_count > seen; });
    }

private:
    void note()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        ++m_count;
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_count = 0;
    bool m_exited = false;
};

void BM_CatHandler1GB(benchmark::State& state)
{
    // Task threads run their handlers only inside a heap that takes entries.
    if (!Krgc::GCHeap::instance()) {
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        config.heapSoftLimit = 0;
        Krgc::GCHeap::initInstance(config);
    }
    registerTaskHandlerForTesting(&kCat);
    std::vector<uint8_t> block(65536, 0);
    std::vector<uint8_t> sink(DataInputBuffer::kPipeCapacity);
    for (auto _ : state) {
        std::unique_ptr<NativeProcessCore> core(createNativeProcessCore());
        DataInputBuffer output(nullptr, DataInputBuffer::kPipeCapacity);
        DataInputBuffer error(nullptr, DataInputBuffer::kPipeCapacity);
        Reports reports;
        core->standardOutputPipe()->setBuffer(&output);
        core->standardErrorPipe()->setBuffer(&error);
        if (!core->start(ZinthFileString("cat"), nullptr, 0, ZinthFileString())) {
            state.SkipWithError("start failed");
            break;
        }
        std::thread loop([&] { core->run(&reports); });
        std::thread writer([&] {
            for (uint64_t sent = 0; sent < kTotal; sent += block.size())
                core->standardInputPipe()->write(block.data(), static_cast<uint32_t>(block.size()));
            core->standardInputPipe()->close();
        });
        uint64_t received = 0;
        for (;;) {
            const uint64_t seen = reports.count();
            const uint32_t n = output.bytesAvailable();
            if (n != 0) {
                output.readRaw(sink.data(), std::min<uint32_t>(n, static_cast<uint32_t>(sink.size())));
                received += std::min<uint32_t>(n, static_cast<uint32_t>(sink.size()));
                continue;
            }
            if (reports.exited())
                break;
            reports.waitPast(seen);
        }
        writer.join();
        loop.join();
        if (received != kTotal)
            state.SkipWithError("bytes lost");
        core.reset();
    }
    unregisterTaskHandlerForTesting(&kCat);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_CatHandler1GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerDdThroughCat(benchmark::State& state)
{
    for (auto _ : state) {
        if (std::system("dd if=/dev/zero bs=64k count=16384 2>/dev/null | cat > /dev/null") != 0) {
            state.SkipWithError("dd | cat failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_PeerDdThroughCat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
