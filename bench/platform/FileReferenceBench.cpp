// A local load through a file reference beside the system's own tool: a
// file (ZINTH_BENCH_FILEREF_BYTES, 1 GB when unset, in the temporary
// directory) loaded by the reference's worker in 512 KiB chunks into a
// byte array the bench keeps between rounds, the bench's main thread
// running the manager's tick on every turn (a player's frame takes one chunk
// per tick); beside `cat file > /dev/null`. Once with the array's first load
// timed, once with its pages made by an untimed load.
#include "bench/FileReferenceBenchPlayer.h"
#include "platform/filereference/FileReference.h"
#include "platform/filereference/FileReferenceManager.h"
#include "platform/files/CTFileManager.h"
#include "platform/files/PlatformFileReference.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/SystemAlloc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int64_t benchBytes()
{
    const char* text = std::getenv("ZINTH_BENCH_FILEREF_BYTES");
    return text ? std::atoll(text) : int64_t{1000} * 1000 * 1000;
}

// A byte array over one buffer that stays allocated between rounds. Its
// storage is made as a ByteArray's buffer of 2 MB or more is: a private
// anonymous mapping rounded to 2 MB and advised to use huge pages, whose
// pages come in as they are first written.
class BufferBytes final : public FileReferenceBytes {
public:
    BufferBytes() = default;
    BufferBytes(const BufferBytes&) = delete;
    BufferBytes& operator=(const BufferBytes&) = delete;
    ~BufferBytes() override
    {
        if (m_data)
            ::munmap(m_data, m_capacity);
    }
    void retainBytes() override {}
    void releaseBytes() override {}
    uint32_t length() const override { return m_length; }
    uint32_t position() const override { return m_position; }
    void setPosition(uint32_t position) override { m_position = position; }
    bool reserve(uint32_t bytes, std::string*) override
    {
        if (m_capacity < bytes) {
            if (m_data)
                ::munmap(m_data, m_capacity);
            const size_t length = (size_t{bytes} + kLargePage - 1) & ~(kLargePage - 1);
            void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            m_data = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
            m_capacity = m_data ? length : 0;
            if (m_data)
                Krgc::adviseLargePages(m_data, length);
        }
        m_length = 0;
        return m_data != nullptr;
    }
    void writeAt(uint32_t position, const uint8_t* data, uint32_t count) override
    {
        std::memcpy(m_data + position, data, count);
        m_length = std::max(m_length, position + count);
    }
    uint32_t readAt(uint32_t, uint8_t*, uint32_t) const override { return 0; }
    // The buffer stays where it is until a larger reserve, as an array's own
    // storage does.
    uint8_t* lendStorage(uint32_t bytes) override { return m_capacity >= bytes ? m_data : nullptr; }
    void setLentLength(uint32_t length) override { m_length = length; }

private:
    static constexpr size_t kLargePage = size_t{2} << 20;
    uint8_t* m_data = nullptr;
    size_t m_capacity = 0;
    uint32_t m_length = 0;
    uint32_t m_position = 0;
};

using Owner = benchsupport::FileReferenceBenchOwner;
using BenchPlayer = benchsupport::FileReferenceBenchPlayer;

std::string benchFile(int64_t size)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zinth-fileref-bench-" + std::to_string(size) + ".bin");
    if (std::filesystem::exists(path) && static_cast<int64_t>(std::filesystem::file_size(path)) == size)
        return path.string();
    FILE* out = std::fopen(path.c_str(), "wb");
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31);
    for (int64_t left = size; out && left > 0; left -= static_cast<int64_t>(block.size()))
        std::fwrite(block.data(), 1, static_cast<size_t>(std::min<int64_t>(left, block.size())), out);
    if (out)
        std::fclose(out);
    return path.string();
}

// The loads of one run. With a warmed array, one untimed load first makes
// its pages (a fresh 1 GB array's pages are zeroed by the kernel as they are
// first written, which no peer that reads into a small buffer pays).
void loadThroughFileReference(benchmark::State& state, bool warmedArray)
{
    const int64_t size = benchBytes();
    const std::string path = benchFile(size);
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    Krgc::GCHeap::initInstance(config);
    auto* gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    {
        FakeSecurityPlayer security(gc);
        BenchPlayer player;
        player.context = security.securityContextTable().contextForUrlWithOptions(
            "http://bench.example/movie.swf", 10, true, 1, SecurityMovie{}, false, nullptr, false);
        if (!player.context) {
            state.SkipWithError("no security context");
            return;
        }
        PlatformFileReferenceManager manager(&player);
        Owner owner;
        BufferBytes bytes;
        FileReference* ref = manager.createReference(&owner);
        ref->setPath(path);
        ref->rememberCallerContext();
        auto loadOnce = [&] {
            owner.done = false;
            if (!ref->startLoad(&bytes)) {
                state.SkipWithError("the load was refused");
                return false;
            }
            manager.activate(ref);
            while (!owner.done && !owner.failed)
                manager.service(&player);
            if (owner.failed || bytes.length() != static_cast<uint32_t>(size)) {
                state.SkipWithError("the load failed");
                return false;
            }
            return true;
        };
        if (!warmedArray || loadOnce()) {
            for (auto _ : state) {
                if (!loadOnce())
                    break;
            }
        }
        state.SetBytesProcessed(state.iterations() * size);
    }
    delete gc;
    Krgc::GCHeap::destroyInstance();
}

// The first of the three loads goes into the array's fresh pages.
void BM_LoadThroughFileReference(benchmark::State& state)
{
    loadThroughFileReference(state, false);
}
BENCHMARK(BM_LoadThroughFileReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every timed load goes into pages an earlier load made.
void BM_LoadIntoAWarmedArray(benchmark::State& state)
{
    loadThroughFileReference(state, true);
}
BENCHMARK(BM_LoadIntoAWarmedArray)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LoadWithCat(benchmark::State& state)
{
    const int64_t size = benchBytes();
    const std::string path = benchFile(size);
    for (auto _ : state) {
        pid_t child = ::fork();
        if (child == 0) {
            FILE* sink = std::freopen("/dev/null", "w", stdout);
            (void)sink;
            ::execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("cat failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LoadWithCat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
