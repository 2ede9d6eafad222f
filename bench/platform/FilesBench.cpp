/*
 * Times CTFileManager against two yardsticks: its copy of one large file against the cp command,
 * and its directory listing against std::filesystem. Function-local statics build the test data on
 * first use, inside one scratch folder, and later calls share it. The two copy benchmarks write to
 * the same destination path and unlink it after each copy, so they must run one at a time. Both
 * listing benchmarks check their totals, so a listing that skips entries shows up as an error and
 * not as a fast result.
 */
#include "platform/files/CTFileManager.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One scratch folder for the whole run, removed at exit.
const std::string& scratchFolder()
{
    // Never destroyed: the exit handler that removes the folder reads it.
    static const std::string* folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/zinth-bench-files-XXXXXX";
        // mkdtemp fills in the X's of pattern itself, and the condition runs before the copy is
        // made, so made holds the real name. On failure it holds an empty string, which the exit
        // handler tests for.
        auto* made = new std::string(::mkdtemp(pattern.data()) ? pattern : std::string());
        std::atexit([] {
            std::error_code ignored;
            if (!scratchFolder().empty())
                std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

size_t copyBytes()
{
    const char* text = std::getenv("ZINTH_BENCH_COPY_BYTES");
    return text && *text ? static_cast<size_t>(std::strtoull(text, nullptr, 10)) : size_t{1} << 30;
}

// The large source file, written once with bytes that do not compress.
const std::string& largeSource()
{
    static const std::string path = [] {
        std::string file = scratchFolder() + "/source.bin";
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<uint32_t> block(1u << 18);
        uint32_t state = 12345;
        size_t left = copyBytes();
        while (left > 0) {
            for (uint32_t& word : block) {
                state = state * 1664525u + 1013904223u;
                word = state;
            }
            // The last block may be cut: 1500000 bytes go out as 1048576 and then 451424.
            size_t chunk = std::min(left, block.size() * sizeof(uint32_t));
            // A short write aborts just as a failed one does, so no benchmark runs on a truncated
            // source.
            if (::write(fd, block.data(), chunk) != static_cast<ssize_t>(chunk))
                std::abort();
            left -= chunk;
        }
        ::fsync(fd);
        ::close(fd);
        return file;
    }();
    return path;
}

const std::string& manyEntries()
{
    // Every hundredth entry, from 0 to 99900, is a directory: 1000 directories and 99000 empty
    // files, the totals that both listing benchmarks test for.
    static const std::string path = [] {
        std::string folder = scratchFolder() + "/many";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 100000; ++i) {
            std::string name = folder + "/entry" + std::to_string(i);
            if (i % 100 == 0)
                std::filesystem::create_directory(name);
            else
                ::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
        }
        return folder;
    }();
    return path;
}

void BM_CopyPath(benchmark::State& state)
{
    CTFileManager files(0);
    ZinthFileString source(largeSource().c_str());
    ZinthFileString destination((scratchFolder() + "/copy.bin").c_str());
    for (auto _ : state) {
        if (!files.copyPath(source, destination, false))
            state.SkipWithError("copyPath failed");
        // The removal is not timed, and it makes each copy create its destination afresh instead
        // of overwriting the last one.
        state.PauseTiming();
        ::unlink(destination.utf8());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * copyBytes()));
}

void BM_CpNoReflink(benchmark::State& state)
{
    const std::string destination = scratchFolder() + "/copy.bin";
    const std::string& source = largeSource();
    for (auto _ : state) {
        const char* args[] = {"cp", "--reflink=never", source.c_str(), destination.c_str(), nullptr};
        pid_t child = 0;
        int status = 0;
        // posix_spawnp returns an error number, not -1, hence the test against 0. A nonzero status
        // covers both a failing exit code and death by a signal.
        if (::posix_spawnp(&child, "cp", nullptr, nullptr, const_cast<char**>(args), environ) != 0 ||
            ::waitpid(child, &status, 0) < 0 || status != 0)
            state.SkipWithError("cp failed");
        state.PauseTiming();
        ::unlink(destination.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * copyBytes()));
}

void BM_IterateManager(benchmark::State& state)
{
    CTFileManager files(0);
    ZinthFileString folder(manyEntries().c_str());
    for (auto _ : state) {
        size_t count = 0;
        size_t directories = 0;
        FileIteratorEntry entry;
        // A successful open has already filled entry with the first item, so the loop counts
        // before it asks for the next. A null iterator leaves both counts at 0 and fails the check
        // below.
        IFileIterator* iterator = files.openDirectoryIterator(folder, entry);
        if (iterator) {
            do {
                ++count;
                // The check for 1000 relies on kind adding 1 for a directory and 0 for a file.
                directories += entry.kind;
                benchmark::DoNotOptimize(entry.path.utf8());
            } while (files.iteratorNext(iterator, entry));
            files.iteratorClose(iterator);
        }
        if (count != 100000 || directories != 1000)
            state.SkipWithError("wrong listing");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 100000));
}

void BM_IterateStdFilesystem(benchmark::State& state)
{
    for (auto _ : state) {
        size_t count = 0;
        size_t directories = 0;
        for (const auto& entry : std::filesystem::directory_iterator(manyEntries())) {
            ++count;
            directories += entry.is_directory() ? 1 : 0;
            std::string name = entry.path().filename().string();
            benchmark::DoNotOptimize(name.data());
        }
        if (count != 100000 || directories != 1000)
            state.SkipWithError("wrong listing");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 100000));
}

}  // namespace

// The two copies take turns, round after round, so that a change in the
// machine's load reaches both alike.
const int kCopyRounds = [] {
    // Runs during static initialization, which registers the benchmarks before main. Four rounds
    // of two iterations give eight copies for each side. Wall time is used because cp works in a
    // child process, whose CPU time is not this thread's.
    for (int round = 0; round < 4; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("BM_CopyPath" + suffix).c_str(), BM_CopyPath)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2);
        benchmark::RegisterBenchmark(("BM_CpNoReflink" + suffix).c_str(), BM_CpNoReflink)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2);
    }
    return 4;
}();
BENCHMARK(BM_IterateManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateStdFilesystem)->Unit(benchmark::kMillisecond);
