// Loading a large compressed movie: pushData in 64 KiB blocks through a
// movie of the test player (sniffing, the header, inflation straight into
// the movie's buffer, frame counting), against zlib's uncompress of the same
// body into a buffer allocated beforehand (and, for the first-touch cost a
// load cannot avoid, into fresh buffers of small and of large pages).
//
// The application's own movie as the platform hands it over (the embedded
// bytes in one piece), uncompressed as it is carried, against the same movie
// compressed (CWS, zlib level 9) as it could have been carried instead.
#include "application/RootMovie.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace swftest;

constexpr size_t kBlock = 64 * 1024;
constexpr int kTags = 200000;

// About 32 MiB uncompressed: frame labels, metadata bodies of varied sizes,
// background colours and a ShowFrame every tenth tag.
const std::vector<uint8_t>& bigMovie() {
    static const std::vector<uint8_t> file = [] {
        SwfMovieBuilder movie;
        movie.add(fileAttributes(0));
        for (int i = 0; i < kTags; ++i) {
            switch (i % 10) {
            case 0:
                movie.add(frameLabel("frame" + std::to_string(i)));
                break;
            case 9:
                movie.add(showFrame());
                break;
            case 5:
                movie.add(setBackgroundColor({static_cast<uint8_t>(i), 2, 3}));
                break;
            default:
                movie.add(metadata(std::string(static_cast<size_t>(100 + (i * 7919) % 300), static_cast<char>('a' + i % 26))));
                break;
            }
        }
        movie.add(end());
        return movie.bytes(Compression::Zlib);
    }();
    return file;
}

uint32_t declaredLength(const std::vector<uint8_t>& file) {
    return uint32_t{file[4]} | uint32_t{file[5]} << 8 | uint32_t{file[6]} << 16 | uint32_t{file[7]} << 24;
}

void BM_PushCompressedMovie(benchmark::State& state) {
    const std::vector<uint8_t>& file = bigMovie();
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    Krgc::GCHeap::initInstance(config);
    auto* gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    {
        auto player = std::make_unique<TestSwfPlayer>(gc);
        player->movieCap = int64_t{1} << 30;
        for (auto _ : state) {
            ScriptPlayer* movie = new (gc) ScriptPlayer(player.get());
            for (size_t at = 0; at < file.size(); at += kBlock) {
                const size_t n = std::min(kBlock, file.size() - at);
                movie->pushData(file.data() + at, static_cast<int32_t>(n));
            }
            if (movie->m_loadState != 0 || movie->m_scriptLength != movie->m_fileLength) {
                state.SkipWithError("the movie did not load");
            }
            benchmark::DoNotOptimize(movie->m_framesLoaded);
            delete movie;
            player->calls.clear();
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * declaredLength(file));
    }
    delete gc;
    Krgc::GCHeap::destroyInstance();
}

void BM_ZlibUncompress(benchmark::State& state) {
    const std::vector<uint8_t>& file = bigMovie();
    const uint32_t length = declaredLength(file);
    std::vector<uint8_t> out(length);
    for (auto _ : state) {
        uLongf size = length - 8;
        if (uncompress(out.data(), &size, file.data() + 8, static_cast<uLong>(file.size() - 8)) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

// The same with a fresh buffer per run, as a movie has: the first touch of
// its pages is part of the cost.
void BM_ZlibUncompressFreshBuffer(benchmark::State& state) {
    const std::vector<uint8_t>& file = bigMovie();
    const uint32_t length = declaredLength(file);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[length]);
        uLongf size = length - 8;
        if (uncompress(out.get(), &size, file.data() + 8, static_cast<uLong>(file.size() - 8)) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

// The same with the fresh buffer on large pages, as the movie's allocator
// asks for them: the first-touch cost a movie load also pays.
void BM_ZlibUncompressFreshLargePages(benchmark::State& state) {
    const std::vector<uint8_t>& file = bigMovie();
    const uint32_t length = declaredLength(file);
    constexpr size_t kLargePage = size_t{2} << 20;
    for (auto _ : state) {
        void* out = std::aligned_alloc(kLargePage, (length + kLargePage - 1) / kLargePage * kLargePage);
        madvise(out, length / kLargePage * kLargePage, MADV_HUGEPAGE);
        uLongf size = length - 8;
        if (uncompress(static_cast<Bytef*>(out), &size, file.data() + 8, static_cast<uLong>(file.size() - 8)) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

// The movie's two forms: 0 the embedded FWS bytes, 1 the same movie as CWS.
std::span<const uint8_t> applicationMovie(int64_t form) {
    static const std::vector<uint8_t> compressed = [] {
        std::FILE* in = std::fopen(ZINTH_APP_MOVIE_CWS, "rb");
        std::vector<uint8_t> bytes;
        if (!in)
            return bytes;
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(in);
        return bytes;
    }();
    if (form == 0)
        return tolvane::aot::app::rootMovieSection();
    return compressed;
}

// Intake and frame counting of the whole application movie: one pushData of
// every byte, as the embedded movie is delivered.
void BM_LoadApplicationMovie(benchmark::State& state) {
    const std::span<const uint8_t> file = applicationMovie(state.range(0));
    if (file.size() < 8) {
        state.SkipWithError("the compressed movie was not built");
        return;
    }
    const uint32_t length = uint32_t{file[4]} | uint32_t{file[5]} << 8 | uint32_t{file[6]} << 16 |
                            uint32_t{file[7]} << 24;
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    Krgc::GCHeap::initInstance(config);
    auto* gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    {
        auto player = std::make_unique<TestSwfPlayer>(gc);
        for (auto _ : state) {
            ScriptPlayer* movie = new (gc) ScriptPlayer(player.get());
            movie->pushData(file.data(), static_cast<int32_t>(file.size()));
            if (movie->m_loadState != 0 || movie->m_scriptLength != static_cast<int32_t>(length) ||
                movie->m_framesLoaded < movie->m_frameCount) {
                state.SkipWithError("the movie did not load");
            }
            benchmark::DoNotOptimize(movie->m_framesLoaded);
            delete movie;
            player->calls.clear();
        }
        state.SetLabel(state.range(0) == 0 ? "FWS, as embedded" : "CWS, the same movie compressed");
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
    }
    delete gc;
    Krgc::GCHeap::destroyInstance();
}

}  // namespace

BENCHMARK(BM_LoadApplicationMovie)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibUncompressFreshLargePages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressFreshBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushCompressedMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
