// The sample sequence of generated movies: decode-time interleaving, the
// configuration messages, sync marks, the size cap, composition offsets, the
// end of sequence and the early ends when tables disagree.
#include "media/streams/files/MP4File.h"
#include "MovieSpecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace boxes;
using Descriptor = MP4File::SampleDescriptor;

// Uses up the file's sequence, so a second call on the same file would not start again from the
// first sample.
std::vector<Descriptor> sequence(MP4File& file)
{
    std::vector<Descriptor> out;
    Descriptor d;
    // Bounded: a sequence is never longer than the count (plus a margin that
    // shows an overrun).
    while (out.size() < file.messageTotal + 8 && file.nextSample(&d))
        out.push_back(d);
    return out;
}

// The default limit of -2 stands for the size of the bytes; any other value, -1 included, goes to
// parse as it is. A failed parse is recorded by the EXPECT, and the file is returned all the same.
// The source ends with this function, so the returned file must work without it.
std::unique_ptr<MP4File> parsed(const Bytes& bytes, int64_t limit = -2)
{
    auto file = std::make_unique<MP4File>();
    MemIO io;
    fill(io, bytes);
    io.lock(false);
    EXPECT_TRUE(file->parse(&io, limit == -2 ? int64_t(bytes.size()) : limit, -1));
    io.unlock(false);
    return file;
}

TEST(SequencerTest, AnAvcAndAacMovieInDecodeOrder)
{
    // At 10 per chunk, 45 samples make four full chunks and one of 5; the 50 audio samples make
    // chunks of 20, 20 and 10.
    const TrackSpec video = avcTrack(45);
    const TrackSpec audio = aacTrack(50);
    const BuiltMovie movie = buildMovie({video, audio});
    auto file = parsed(movie.file);
    const auto messages = sequence(*file);
    // The total counts more than samples: 45 video, 50 audio, two configurations and the end of
    // sequence make 98.
    ASSERT_EQ(messages.size(), file->messageTotal);

    // The configurations come first (both tracks start at time 0: the lower
    // track index first), then the first samples from the same chunk offsets.
    EXPECT_EQ(messages[0].kind, MP4File::kAVCConfig);
    EXPECT_EQ(messages[0].offset, file->tracks[0].descriptions[0].configOffset);
    EXPECT_EQ(messages[0].size, 7u);
    EXPECT_EQ(messages[0].time, 0);
    EXPECT_EQ(messages[0].sync, 1);
    EXPECT_EQ(messages[1].kind, MP4File::kAVC);
    EXPECT_EQ(messages[1].offset, movie.chunkOffsets[0][0]);
    EXPECT_EQ(messages[1].track, 0);
    EXPECT_EQ(messages[2].kind, MP4File::kAACConfig);
    EXPECT_EQ(messages[2].sync, 2);
    EXPECT_EQ(messages[3].kind, MP4File::kAAC);
    EXPECT_EQ(messages[3].offset, movie.chunkOffsets[1][0]);
    EXPECT_EQ(messages.back().kind, MP4File::kAVCEndOfSequence);
    // The end of sequence carries the time at which the last video sample ends, about 1.5 s, one
    // frame after that sample starts. It is the last message because the audio is shorter, about
    // 1.16 s.
    EXPECT_EQ(messages.back().time, int32_t(std::nearbyint(45.0 * 1001 / 30000 * 1000)));
    Descriptor after;
    EXPECT_FALSE(file->nextSample(&after));

    // Every sample of each track in order, at its place in the media data,
    // with decode times that never go back across tracks.
    std::vector<size_t> next(2, 0);
    std::vector<uint64_t> expectedOffset = {movie.chunkOffsets[0][0], movie.chunkOffsets[1][0]};
    const TrackSpec* specs[2] = {&video, &audio};
    double lastSeconds = 0;
    for (const Descriptor& d : messages) {
        if (d.kind != MP4File::kAVC && d.kind != MP4File::kAAC)
            continue;
        const TrackSpec& spec = *specs[d.track];
        size_t& i = next[d.track];
        const uint32_t perChunk = d.track == 0 ? 10 : 20;
        // At a chunk's first sample the expected offset is reset from the chunk table; inside a
        // chunk it grows by the sample sizes. Video sample 1 is thus 100 bytes after sample 0,
        // while sample 10 starts the second chunk.
        if (i % perChunk == 0)
            expectedOffset[d.track] = movie.chunkOffsets[d.track][i / perChunk];
        EXPECT_EQ(d.offset, expectedOffset[d.track]) << "track " << int(d.track) << " sample " << i;
        EXPECT_EQ(d.size, spec.sizes[i]);
        const uint32_t delta = d.track == 0 ? 1001 : 1024;
        EXPECT_EQ(d.time, int32_t(std::nearbyint(double(i) * delta / spec.timescale * 1000)));
        const double seconds = double(i) * delta / spec.timescale;
        // The small tolerance absorbs floating-point rounding between the two timescales.
        EXPECT_GE(seconds + 1e-9, lastSeconds);
        lastSeconds = seconds;
        // Sync samples 1 and 31 of the video track.
        const bool listed = d.track == 0 && (i == 0 || i == 30);
        // The audio track has no sync table here, so its samples carry 0 although its
        // configuration message carries 2.
        EXPECT_EQ(d.sync, listed ? 1 : 0) << i;
        expectedOffset[d.track] += spec.sizes[i];
        ++i;
    }
    // Without these counts, a sequence that dropped the last samples of a track could pass the
    // loop.
    EXPECT_EQ(next[0], 45u);
    EXPECT_EQ(next[1], 50u);
}

TEST(SequencerTest, SyncMarksDependOnTheCodec)
{
    TrackSpec audio = aacTrack(40);
    audio.syncs = {1, 31};
    TrackSpec vp6 = simpleTrack(visualEntry("VP6F", 64, 48, {}), 40);
    vp6.syncs = {1, 31};
    const TrackSpec noTable = simpleTrack(visualEntry("VP6F", 64, 48, {}), 40);
    struct Case {
        const char* name;
        TrackSpec spec;
        int mark;
    };
    // The mark is the value expected on listed samples: 2 for AAC and 1 for VP6. Sync numbers are
    // 1-based, so entries 1 and 31 are samples 0 and 30 below.
    const Case cases[] = {{"AAC", audio, 2}, {"VP6", vp6, 1}, {"no sync table", noTable, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = parsed(buildMovie({c.spec}).file);
        int sample = 0;
        for (const Descriptor& d : sequence(*file)) {
            // A configuration message is not a sample, and counting it would shift the expected
            // sync positions by one.
            if (d.kind == MP4File::kAACConfig)
                continue;
            const bool listed = c.mark != 0 && (sample == 0 || sample == 30);
            EXPECT_EQ(d.sync, listed ? c.mark : 0) << sample;
            ++sample;
        }
        EXPECT_EQ(sample, 40);
    }
}

TEST(SequencerTest, ASecondDescriptionBringsANewConfiguration)
{
    TrackSpec video = avcTrack(80);
    // Each run is first chunk, samples per chunk, description. The 80 samples fill 8 chunks, so
    // chunks 1 to 5 hold samples 1 to 50 under the first description.
    video.chunkRuns = {1, 10, 1, 6, 10, 2};  // chunk 6 (1-based) on: description 2
    video.entry = concat({video.entry, visualEntry("avc1", 320, 240, avcC(77, 40))});
    BuiltMovie movie = buildMovie({video});
    // The builder writes an entry count of 1: make it 2.
    const Bytes needle = {'s', 't', 's', 'd'};
    // The match points at the box type. After its 4 bytes come 4 of version and flags, then the
    // count with its highest byte first, so the low byte is 11 bytes on.
    auto at = std::search(movie.file.begin(), movie.file.end(), needle.begin(), needle.end());
    ASSERT_NE(at, movie.file.end());
    *(at + 4 + 4 + 3) = 2;
    auto file = parsed(movie.file);
    ASSERT_EQ(file->tracks[0].descriptionCount, 2u);
    const auto messages = sequence(*file);
    std::vector<size_t> configs;
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i].kind == MP4File::kAVCConfig)
            configs.push_back(i);
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0], 0u);
    // Before chunk 6's first sample (sample 51), from the second description.
    const Descriptor& config = messages[configs[1]];
    EXPECT_EQ(config.offset, file->tracks[0].descriptions[1].configOffset);
    EXPECT_EQ(messages[configs[1] + 1].offset, movie.chunkOffsets[0][5]);
    // One configuration and 50 samples come before it, which puts it at index 51.
    EXPECT_EQ(configs[1], 1u + 50u);
}

TEST(SequencerTest, TimesCompositionAndTheSizeCap)
{
    // With 90000 ticks a second, a delta of 45000 puts the samples at 0, 500 and 1000 ms, and the
    // composition offset of 9000 is 100 ms.
    TrackSpec spec = simpleTrack(visualEntry("VP6F", 64, 48, {}), 3, 90000, 45000);
    spec.sizes = {5000, 20, 30};
    spec.ctts = {3, 9000};
    const BuiltMovie movie = buildMovie({spec});
    auto file = parsed(movie.file);
    // Set after the parse, so the tables were read under the real file size and only the
    // sequencing sees the smaller one.
    file->limit = 1000;  // a file of 1000 bytes caps every size there
    const auto messages = sequence(*file);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].size, 1000u);  // capped
    // The cap changes just the reported size; the next sample still lies the full 5000 bytes
    // further on.
    EXPECT_EQ(messages[1].offset, messages[0].offset + 5000);
    EXPECT_EQ(messages[1].time, 500);
    EXPECT_EQ(messages[1].compositionOffset, 100);
    EXPECT_EQ(messages[2].time, 1000);
}

TEST(SequencerTest, TablesThatDisagreeEndTheSequenceEarly)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> ctts;
        std::vector<uint32_t> deltas;
        std::vector<uint32_t> runs;
        size_t expected;
    };
    // The expected counts follow from the tables: the composition entry covers 4 samples; the time
    // entries cover 3 + 2 = 5; chunks 1 to 3 give one sample each before the empty run at chunk 4;
    // and with the first run at chunk 2, chunk 1 has no entry, so nothing comes out.
    const Case cases[] = {
        {"composition table shorter than the track", {4, 0}, {10, 100, 0, 0}, {1, 1, 1}, 4},
        {"time-to-sample table shorter than the track", {}, {3, 100, 2, 50}, {1, 1, 1}, 5},
        {"a chunk-map run of no samples", {}, {10, 100}, {1, 1, 1, 4, 0, 1}, 3},
        {"a chunk map that starts after the first chunk", {}, {10, 100}, {2, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackSpec spec = simpleTrack(visualEntry("VP6F", 64, 48, {}), 10);
        spec.ctts = c.ctts;
        spec.deltas = c.deltas;
        // Drops the padding pair of the first case, so {10, 100, 0, 0} becomes {10, 100}. The
        // second case has 2 at that place and stays whole.
        if (spec.deltas.size() > 2 && spec.deltas[2] == 0)
            spec.deltas.resize(2);
        spec.chunkRuns = c.runs;
        const BuiltMovie movie = buildMovie({spec});
        auto file = parsed(movie.file);
        const auto messages = sequence(*file);
        // These VP6 tracks bring no configuration or end message, so the message count is the
        // sample count.
        EXPECT_EQ(messages.size(), c.expected);
        for (const Descriptor& d : messages)
            EXPECT_LE(d.offset + d.size, movie.file.size());
    }
}

}  // namespace
