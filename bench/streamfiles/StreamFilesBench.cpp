// Parsing and sequencing the tables of a two-hour MP4 (53 fps H.264 and
// 48 kHz AAC: about 720,000 samples) beside libavformat's own index of the
// same file. ffmpeg writes the file once at start-up into a temporary folder.
#include "media/streams/files/BaseIO.h"
#include "media/streams/files/MP4File.h"
#include "player/security/OSXFileManager.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Times two ways of reaching the samples of one long MP4: MP4File parsing through ReadFileIO and
// then stepping with nextSample, and a walk over the index libavformat holds once the file is
// open. Both benchmarks fetch the movie before their timed loop, so ffmpeg's work is not measured.
// The movie is a function-local static: the first caller pays for writing it, later calls reuse
// it, and its folder is removed at process exit. Each loop sums sizes to keep the walk from being
// optimised away.
class LongMovie {
public:
    static LongMovie& instance()
    {
        static LongMovie movie;
        return movie;
    }
    const std::string& path() const { return m_path; }
    bool ready() const { return m_ready; }
    OSXFileManager& manager() { return m_manager; }

    ~LongMovie()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }

private:
    LongMovie()
    {
        // mkdtemp replaces the X's in place, so it needs a writable string. m_folder is set after
        // it succeeds; an empty m_folder tells the destructor there is nothing to remove.
        std::string pattern = (std::filesystem::temp_directory_path() / "streamfiles-bench.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        m_folder = pattern;
        m_manager.setRootFolder(m_folder.c_str());
        m_path = m_folder + "/long.mp4";
        const std::string cd = "cd '" + m_folder + "' && ";
        const std::string shortClip =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=53 -f lavfi -i sine=sample_rate=48000 "
            "-t 4 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 53 -c:a aac short.mp4";
        // One play plus 1799 repeats of the 4 s clip gives 7,200 s: 381,600 video frames and about
        // 337,500 AAC frames of 1,024 samples. Copying the streams spares encoding two hours.
        const std::string longMovie = "ffmpeg -nostdin -v error -y -stream_loop 1799 -i short.mp4 -c copy long.mp4";
        m_ready = std::system((cd + shortClip + " && " + longMovie).c_str()) == 0;
    }

    std::string m_folder;
    std::string m_path;
    OSXFileManager m_manager;
    bool m_ready = false;
};

void BM_ParseAndSequence(benchmark::State& state)
{
    LongMovie& movie = LongMovie::instance();
    if (!movie.ready()) {
        state.SkipWithError("ffmpeg could not write the movie");
        return;
    }
    auto file = std::make_unique<MP4File>();
    uint64_t samples = 0;
    for (auto _ : state) {
        ReadFileIO io(ZinthFileString(movie.path().c_str()), &movie.manager());
        io.open();
        int64_t size = 0;
        io.getSize(&size);
        io.lock(false);
        if (!file->parse(&io, size, -1)) {
            state.SkipWithError("the movie did not parse");
            break;
        }
        io.unlock(false);
        MP4File::SampleDescriptor d;
        uint64_t bytes = 0;
        samples = 0;
        // Stops at messageTotal or at the first nextSample that fails, whichever comes first, so
        // the counter shows the samples really delivered.
        for (uint64_t i = 0; i < file->messageTotal && file->nextSample(&d); ++i) {
            bytes += d.size;
            ++samples;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_ParseAndSequence)->Unit(benchmark::kMillisecond);

void BM_LibavformatIndex(benchmark::State& state)
{
    LongMovie& movie = LongMovie::instance();
    if (!movie.ready()) {
        state.SkipWithError("ffmpeg could not write the movie");
        return;
    }
    uint64_t samples = 0;
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, movie.path().c_str(), nullptr, nullptr) != 0) {
            state.SkipWithError("libavformat could not open the movie");
            break;
        }
        uint64_t bytes = 0;
        samples = 0;
        for (unsigned s = 0; s < context->nb_streams; ++s) {
            AVStream* stream = context->streams[s];
            // The MP4 demuxer fills these entries while opening the file, so no packet has to be
            // read first.
            const int count = avformat_index_get_entries_count(stream);
            for (int i = 0; i < count; ++i) {
                const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
                bytes += uint64_t(entry->size) + uint64_t(entry->pos);
                ++samples;
            }
        }
        benchmark::DoNotOptimize(bytes);
        avformat_close_input(&context);
    }
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_LibavformatIndex)->Unit(benchmark::kMillisecond);

}  // namespace
