// 1 GB through a "cat" task handler behind the process core's real pipes:
// a writer thread (in the background worker's place) writes 64 KiB blocks to
// the standard input, the handler copies them to its standard output, the
// I/O thread moves them into the 32 KiB output buffer and the bench's main
// thread reads them out as the data reports come. Beside it, in the same
// run: `dd if=/dev/zero bs=64k count=16384 | cat > /dev/null`, the same
// with a second cat (the path's two pipe hops between processes), and the
// same four threads handing the bytes over through two plain pipes and a
// bare 32 KiB ring with no process core (what the shape of the path costs
// before any of the core's work).
#include "platform/process/CTProcess.h"
#include "platform/process/DataInputBuffer.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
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

// Counts the reports and wakes the reader when it waits for one, as a main
// thread's event loop is woken only when it sleeps: a report that finds the
// reader busy costs no lock and no wake-up.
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
        m_exited.store(true);
        note();
    }
    uint64_t count() const { return m_count.load(); }
    bool exited() const { return m_exited.load(); }
    void waitPast(uint64_t seen)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Sequentially consistent on both sides: either the reporter sees
        // the reader waiting and wakes it, or the reader sees the count.
        m_waiting.store(true);
        m_changed.wait(lock, [&] { return m_count.load() > seen; });
        m_waiting.store(false);
    }

private:
    void note()
    {
        m_count.fetch_add(1);
        if (m_waiting.load()) {
            // Taking the lock orders this report after the reader's look
            // at the count; the wake-up itself comes after the lock is let
            // go, so that the reader does not wake into a held lock.
            { const std::lock_guard<std::mutex> lock(m_lock); }
            m_changed.notify_one();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::atomic<uint64_t> m_count{0};
    std::atomic<bool> m_exited{false};
    std::atomic<bool> m_waiting{false};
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

// Runs a shell pipeline of the 1 GB once an iteration.
void runShellPeer(benchmark::State& state, const char* pipeline)
{
    for (auto _ : state) {
        if (std::system(pipeline) != 0) {
            state.SkipWithError(pipeline);
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_PeerDdThroughCat(benchmark::State& state)
{
    runShellPeer(state, "dd if=/dev/zero bs=64k count=16384 2>/dev/null | cat > /dev/null");
}
BENCHMARK(BM_PeerDdThroughCat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The two pipe hops of the handler's path (into its standard input, out of
// its standard output) between processes, with no ring after them.
void BM_PeerDdThroughCatTwice(benchmark::State& state)
{
    runShellPeer(state, "dd if=/dev/zero bs=64k count=16384 2>/dev/null | cat | cat > /dev/null");
}
BENCHMARK(BM_PeerDdThroughCatTwice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The four threads of BM_CatHandler1GB with nothing between them but two
// pipes and a ring of the output buffer's size: the writer's 64 KiB blocks,
// the same cat, an I/O thread that waits in poll, reads into the ring's
// contiguous free region and wakes the reader when it waits, and a reader
// that empties the ring and writes a wake byte when it had been full.
void BM_FloorSameHandOffs(benchmark::State& state)
{
    constexpr uint32_t kRing = DataInputBuffer::kPipeCapacity;
    std::vector<uint8_t> block(65536, 0);
    std::vector<uint8_t> ring(kRing);
    std::vector<uint8_t> sink(kRing);
    for (auto _ : state) {
        int input[2];
        int output[2];
        int wake[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            state.SkipWithError("no pipes");
            break;
        }
        std::mutex lock;
        std::condition_variable changed;
        uint32_t available = 0;
        uint32_t readIndex = 0;
        uint32_t writeIndex = 0;
        bool ended = false;
        bool waiting = false;
        std::thread writer([&] {
            for (uint64_t sent = 0; sent < kTotal; sent += block.size()) {
                for (size_t done = 0; done < block.size();) {
                    const ssize_t put = ::write(input[1], block.data() + done, block.size() - done);
                    if (put <= 0)
                        break;
                    done += static_cast<size_t>(put);
                }
            }
            ::close(input[1]);
        });
        std::thread cat([&] {
            const int descriptors[3] = {input[0], output[1], -1};
            catRun(&kCat, nullptr, descriptors, 0, nullptr);
            ::close(output[1]);
        });
        std::thread io([&] {
            for (;;) {
                bool full;
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    full = available == kRing;
                }
                pollfd waits[2] = {{wake[0], POLLIN, 0}, {output[0], POLLIN, 0}};
                poll(waits, full ? 1 : 2, -1);
                if (waits[0].revents) {
                    char dropped[2];
                    [[maybe_unused]] const ssize_t got = ::read(wake[0], dropped, sizeof dropped);
                }
                if (full || !waits[1].revents)
                    continue;
                uint32_t length;
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    length = writeIndex < readIndex ? readIndex - writeIndex : kRing - writeIndex;
                }
                const ssize_t got = ::read(output[0], ring.data() + writeIndex, length);
                bool wakeReader;
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    if (got <= 0) {
                        ended = true;
                    } else {
                        writeIndex = (writeIndex + static_cast<uint32_t>(got)) % kRing;
                        available += static_cast<uint32_t>(got);
                    }
                    wakeReader = waiting || ended;
                }
                if (wakeReader)
                    changed.notify_one();
                if (got <= 0)
                    break;
            }
        });
        uint64_t received = 0;
        for (;;) {
            std::unique_lock<std::mutex> hold(lock);
            waiting = true;
            changed.wait(hold, [&] { return available != 0 || ended; });
            waiting = false;
            if (available == 0)
                break;
            const uint32_t count = available;
            const uint32_t tail = kRing - readIndex;
            if (count > tail) {
                std::memcpy(sink.data(), ring.data() + readIndex, tail);
                std::memcpy(sink.data() + tail, ring.data(), count - tail);
            } else {
                std::memcpy(sink.data(), ring.data() + readIndex, count);
            }
            const bool wasFull = count == kRing;
            readIndex = (readIndex + count) % kRing;
            available = 0;
            hold.unlock();
            received += count;
            if (wasFull) {
                const char byte = 'x';
                [[maybe_unused]] const ssize_t put = ::write(wake[1], &byte, 1);
            }
        }
        writer.join();
        cat.join();
        io.join();
        for (const int end : {input[0], output[0], wake[0], wake[1]})
            ::close(end);
        if (received != kTotal)
            state.SkipWithError("bytes lost");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_FloorSameHandOffs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
