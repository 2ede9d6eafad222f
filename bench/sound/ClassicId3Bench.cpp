// The ID3 version 2 tag reader against libid3tag on the same bytes in the
// same run: 1,000 generated tags of about 64 KB each (versions 2.3 and 2.4,
// a third unsynchronised, a quarter of the frames compressed, the four text
// encodings), every frame read. Ours: parseHeader, then nextFrame until the
// frames end (each text in UTF-8). libid3tag: id3_tag_parse (every frame
// decoded into its fields) and id3_tag_delete.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <id3tag.h>

#include "media/sound/decoders/ID3V2.h"
#include "tests/support/media/Id3TagWriter.h"

namespace {

constexpr int kTags = 1000;
constexpr size_t kTagBytes = 64 * 1024;

const std::vector<std::vector<uint8_t>>& tags()
{
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::mt19937 random(64);
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < kTags; ++i)
            out.push_back(mediatest::generateId3Tag(random, kTagBytes, 256).bytes);
        return out;
    }();
    return all;
}

void BM_Id3ReaderEveryFrame(benchmark::State& state)
{
    const auto& all = tags();
    size_t frames = 0;
    for (auto _ : state) {
        ID3V2 reader;
        for (const auto& tag : all) {
            reader.parseHeader(tag.data(), int32_t(tag.size()));
            const char* id = nullptr;
            const char* text = nullptr;
            while (reader.nextFrame(&id, &text, 10)) {
                benchmark::DoNotOptimize(text);
                ++frames;
            }
        }
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Id3ReaderEveryFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Libid3tagParse(benchmark::State& state)
{
    const auto& all = tags();
    size_t frames = 0;
    for (auto _ : state) {
        for (const auto& tag : all) {
            id3_tag* parsed = id3_tag_parse(tag.data(), tag.size());
            if (parsed) {
                frames += parsed->nframes;
                id3_tag_delete(parsed);
            }
        }
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Libid3tagParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
