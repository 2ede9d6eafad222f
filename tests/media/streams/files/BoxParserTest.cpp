// The box walk over generated files: the three outcomes, the headers, the
// sample descriptions, the six tables with their limits, the tags, chapters
// and download hints, and the message count.
#include "media/streams/files/MP4File.h"
#include "MovieSpecs.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace boxes;

// Hands back the file object even when the parse answers false, so a test can still look at
// stopped, trackCount or messageTotal afterwards. The answer itself goes through result, which is
// written without a check and so must not be null.
std::unique_ptr<MP4File> parsedFile(const Bytes& bytes, bool sizeKnown, bool* result)
{
    // The object lives on the heap, so the caller owns it and it outlives this function together
    // with the tables the parse filled in.
    auto file = std::make_unique<MP4File>();
    *result = parseBytes(*file, bytes, sizeKnown);
    return file;
}

// The payload is eight bytes, four of text and a 32-bit zero. Tests that put their own movie box
// together place this box in front of it, and the outcome table uses it alone as a complete file
// without a movie.
Bytes ftypBox()
{
    Bytes p;
    putText(p, "isom");
    put32(p, 0);
    return box("ftyp", p);
}

TEST(BoxParserTest, AGeneratedMovieIsCompleteWithItsTracksAndCount)
{
    const BuiltMovie movie = buildMovie({avcTrack(45), aacTrack(50)});
    bool ok = false;
    auto file = parsedFile(movie.file, true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(file->complete);
    EXPECT_FALSE(file->stopped);
    ASSERT_EQ(file->trackCount, 2u);
    EXPECT_EQ(file->movieTimescale, 1000u);
    const MP4File::Track& video = file->tracks[0];
    const MP4File::Track& audio = file->tracks[1];
    EXPECT_TRUE(video.usable() && video.isVideo && !video.isAudio);
    EXPECT_TRUE(audio.usable() && audio.isAudio && !audio.isVideo);
    EXPECT_EQ(video.timescale, 30000u);
    EXPECT_EQ(video.duration, 45u * 1001u);
    EXPECT_EQ(audio.timescale, 44100u);
    EXPECT_EQ(file->avcProfile, 100u);
    EXPECT_EQ(file->avcLevel, 31u);
    EXPECT_EQ(file->aacObjectType, 2u);
    EXPECT_EQ(audio.descriptions[0].sampleRate, 44100.0);
    EXPECT_EQ(audio.descriptions[0].channels, 2u);
    EXPECT_EQ(file->videoWidth, 640u);
    EXPECT_EQ(file->videoHeight, 480u);
    // The configuration lies right behind the "avcC" header.
    const MP4File::SampleDescription& d = video.descriptions[0];
    // The offset is a position in the whole file and points at the payload. The four bytes before
    // it are therefore the box type, whose first letter is checked next, and the payload starts
    // with a 1 followed by the profile, 100.
    EXPECT_EQ(d.configLength, 7u);
    EXPECT_EQ(movie.file[d.configOffset - 4], 'a');
    EXPECT_EQ(movie.file[d.configOffset], 1);
    EXPECT_EQ(movie.file[d.configOffset + 1], 100);
    // Samples of both tracks, the AVC configuration and end, the AAC configuration.
    EXPECT_EQ(file->messageTotal, 45u + 50u + 3u);
    // 45 video samples give two sync samples, the second being number 31. Sample numbers are
    // one-based, while chunkOffsets is indexed from zero, so chunk 4 is found at index 3 below.
    EXPECT_EQ(video.syncCount, 2u);
    EXPECT_EQ(video.syncSamples[1].sampleNumber, 31u);
    // Sample 31 lies in chunk 4 after samples 30 of sizes 100 + i.
    EXPECT_EQ(video.syncSamples[1].offset, movie.chunkOffsets[0][3]);
    // Thirty samples of 1001 units precede sample 31, so its time is 30030, or 1.001 seconds at
    // the timescale of 30000.
    EXPECT_EQ(video.syncSamples[1].time, 30u * 1001u);
    // The movie box lies behind the media data, so the walk has to step over mdat to reach it. The
    // next test relies on the same order: cutting bytes off the end of the file damages the movie
    // box.
    EXPECT_GT(file->moovPosition, movie.mdatStart);
}

// Each row: the bytes, whether the size is known, then the outcome.
TEST(BoxParserTest, TheThreeOutcomes)
{
    const Bytes whole = buildMovie({avcTrack(10)}).file;
    const Bytes partial(whole.begin(), whole.end() - 20);
    // A header of size 0, which by the format means a box running to the end of the file, goes in
    // front of a whole movie. With no known end the walk cannot get past it, so the answer is "not
    // yet", although a full movie box follows.
    Bytes sizeZero;
    put32(sizeZero, 0);
    putText(sizeZero, "ftyp");
    append(sizeZero, whole);
    // A 32-bit size of 1 announces a 64-bit size behind the type. This one has its top bit set and
    // is negative as a signed number. More bytes cannot repair it, so the file stops even while
    // its size is unknown.
    Bytes negative;
    put32(negative, 1);
    putText(negative, "free");
    put64(negative, 0x8000000000000000ull);
    // Four of the eight bytes of the 64-bit size are present. Unlike the negative size, this can
    // still become valid as data arrives, so the file must not stop.
    Bytes shortLarge;
    put32(shortLarge, 1);
    putText(shortLarge, "free");
    put32(shortLarge, 0);
    struct Case {
        const char* name;
        Bytes bytes;
        // A limit of -1 goes to parse unchanged and means the final size is not known. The value
        // -2 exists in this table alone and is replaced before the call.
        int64_t limit;  // -2: the bytes' size
        bool result;
        bool stopped;
    };
    // The partial rows share the same bytes, 20 short of the whole, and differ in the limit. With
    // the full size as limit the missing 20 bytes can still come. With a limit 40 below the full
    // size the movie box ends 40 bytes past the end of the file, so waiting is pointless and the
    // file stops.
    const Case cases[] = {
        {"whole movie", whole, -2, true, false},
        {"movie box not all there, size unknown", partial, -1, false, false},
        {"movie box beyond the known size", partial, int64_t(whole.size()) - 40, false, true},
        {"movie box still downloading", partial, int64_t(whole.size()), false, false},
        {"first box of size 0", sizeZero, -1, false, false},
        {"negative 64-bit size", negative, -1, false, true},
        {"64-bit size cut short", shortLarge, -1, false, false},
        {"no movie box in a complete file", ftypBox(), -2, false, true},
        {"a box shorter than its header", concat({ftypBox(), Bytes{0, 0, 0, 3, 'f', 'r', 'e', 'e'}}), -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemIO io;
        fill(io, c.bytes);
        MP4File file;
        // The source is locked around each parse. Passing false leaves the reader's saved position
        // alone, as a writer does. Source and file are new for each row, so a stopped file cannot
        // affect the next one.
        io.lock(false);
        EXPECT_EQ(file.parse(&io, c.limit == -2 ? int64_t(c.bytes.size()) : c.limit, -1), c.result);
        EXPECT_EQ(file.stopped, c.stopped);
        EXPECT_EQ(file.complete, c.result);
        // A stopped file answers false at once from then on.
        if (c.stopped) {
            EXPECT_FALSE(file.parse(&io, -1, -1));
        }
        io.unlock(false);
    }
}

TEST(BoxParserTest, SixtyFiveTracksAreRefused)
{
    Bytes moov = mvhd(1000, 0);
    // The unit matrix of a track header: 0x10000 is 1.0 with 16 fraction bits, and the last
    // element is 1.0 with 30 fraction bits, hence 0x40000000.
    const int32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 65; ++i)
        append(moov, box("trak", tkhd(identity)));
    const Bytes bytes = concat({ftypBox(), box("moov", moov)});
    // Still downloading: try again later.
    bool ok = true;
    auto downloading = parsedFile(bytes, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(downloading->stopped);
    // Storage ends at 64 tracks, and the 65th is refused rather than written past them. The same
    // bytes give "not yet" while the size is unknown and a stopped file once it is known.
    EXPECT_EQ(downloading->trackCount, 64u);
    // The whole file is present: it can never succeed.
    auto whole = parsedFile(bytes, true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(whole->stopped);
}

TEST(BoxParserTest, TheTrackMatrixScalesTheDisplayedSize)
{
    struct Case {
        int32_t a, b, c, d;
        uint32_t width, height;
    };
    // Odd sizes make the rounding visible: half of 641 is 320.5 and becomes 321, half of 481 is
    // 240.5 and becomes 241. In the last row a and d are 0, so the displayed size has to come from
    // b and c, and a negative factor must not produce a negative size.
    const Case cases[] = {
        {0x10000, 0, 0, 0x10000, 641, 481},
        {0x8000, 0, 0, 0x8000, 321, 241},  // half, rounded to nearest
        {0, 0x10000, -0x10000, 0, 481, 641},  // turned a quarter: the sizes swap
    };
    for (const Case& c : cases) {
        const int32_t matrix[9] = {c.a, c.b, 0, c.c, c.d, 0, 0, 0, 0x40000000};
        TrackSpec spec = simpleTrack(visualEntry("VP6F", 641, 481, {}), 3);
        // The sample table holds a description and stts but no chunk or size tables. That is
        // enough here: the parse still succeeds and the description keeps its scaled size, though
        // such a track lacks tables it needs to be played.
        Bytes stbl = stsd({spec.entry});
        append(stbl, pairs("stts", spec.deltas, 2));
        const Bytes moov = concat({mvhd(1000, 300), box("trak", concat({tkhd(matrix), box("mdia", concat({mdhd(1000, 300), box("minf", box("stbl", stbl))}))}))});
        bool ok = false;
        auto file = parsedFile(concat({ftypBox(), box("moov", moov)}), true, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(file->tracks[0].descriptions[0].width, c.width);
        EXPECT_EQ(file->tracks[0].descriptions[0].height, c.height);
        EXPECT_EQ(file->videoWidth, c.width);
    }
}

// A one-track movie whose table box is replaced.
Bytes movieWithTable(const char* type, const Bytes& replacement)
{
    TrackSpec spec = simpleTrack(plainEntry("VP6F"), 3);
    spec.entry = visualEntry("VP6F", 64, 48, {});
    BuiltMovie movie = buildMovie({spec});
    // Rebuild the table box list with the replacement.
    Bytes stbl = stsd({spec.entry});
    // Swaps in the replacement for the table named by type. The replacement may carry another box
    // type, which is how a co64 box takes the place of stco.
    auto pick = [&](const char* t, const Bytes& normal) { return std::string(t) == type ? replacement : normal; };
    append(stbl, pick("stts", pairs("stts", spec.deltas, 2)));
    append(stbl, pick("stsc", pairs("stsc", spec.chunkRuns, 3)));
    append(stbl, pick("stsz", stsz(0, spec.sizes)));
    std::vector<uint32_t> offsets;
    for (uint64_t o : movie.chunkOffsets[0])
        offsets.push_back(uint32_t(o));
    append(stbl, pick("stco", pairs("stco", offsets, 1)));
    // These have no normal counterpart in the list above, so they are added behind it. The "extra"
    // name lets a test append a second copy of a table that is already there.
    if (std::string(type) == "ctts" || std::string(type) == "stss" || std::string(type) == "extra")
        append(stbl, replacement);
    const int32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    const Bytes moov = concat({mvhd(1000, 300), box("trak", concat({tkhd(identity), box("mdia", concat({mdhd(1000, 300), box("minf", box("stbl", stbl))}))}))});
    // Keep ftyp and mdat, then the new moov (the old one is dropped).
    Bytes file(movie.file.begin(), movie.file.begin() + long(movie.mdatStart - 8));
    // mdatStart points at the payload, so the box header begins eight bytes earlier. Copying ftyp
    // and mdat unchanged keeps the chunk offsets valid, since the new movie box goes behind them
    // and its length shifts nothing.
    size_t at = movie.mdatStart - 8;
    const uint32_t mdatSize = (uint32_t(movie.file[at]) << 24) | (uint32_t(movie.file[at + 1]) << 16) |
                              (uint32_t(movie.file[at + 2]) << 8) | movie.file[at + 3];
    append(file, Bytes(movie.file.begin() + long(at), movie.file.begin() + long(at + mdatSize)));
    append(file, box("moov", moov));
    return file;
}

TEST(BoxParserTest, TableLimitsAndValues)
{
    Bytes bigCount;
    // 1398102 is the first stts count refused outright, while 1398101 passes that limit. The
    // second box still stops the file, because it ends right behind its count and holds no
    // entries.
    put32(bigCount, 1398102);
    Bytes underCount;
    put32(underCount, 1398101);  // in range, but the box cannot hold it
    Bytes tooBigSample;
    // The payload is a common sample size followed by a sample count. 16777216 is 2^24, the first
    // size refused, so the count of 3 makes no difference.
    put32(tooBigSample, 16777216);
    put32(tooBigSample, 3);
    Bytes emptySizes;
    put32(emptySizes, 0);
    put32(emptySizes, 0);
    Bytes negativeOffset;
    put32(negativeOffset, 1);
    put64(negativeOffset, 0x8000000000000000ull);
    struct Case {
        const char* name;
        const char* type;
        Bytes box;
        bool result;
        bool stopped;
    };
    const Case cases[] = {
        {"stts count of 0", "stts", table("stts", {}), false, true},
        {"stts count at the limit", "stts", fullBox("stts", 0, bigCount), false, true},
        {"stts count beyond its box", "stts", fullBox("stts", 0, underCount), false, true},
        {"stss count of 0 is allowed", "stss", table("stss", {}), true, false},
        {"stsz sample size at the limit", "stsz", fullBox("stsz", 0, tooBigSample), false, true},
        {"stsz of no samples", "stsz", fullBox("stsz", 0, emptySizes), false, true},
        {"co64 negative offset", "stco", fullBox("co64", 0, negativeOffset), false, true},
        {"stsc of 2^24 samples per chunk", "stsc", table("stsc", {{1, 16777216, 1}}), false, true},
        {"second stts", "extra", table("stts", {{3, 100}}), false, true},
        {"ctts with values", "ctts", table("ctts", {{3, 5}}), true, false},
        {"stts of version 1 is skipped", "stts", box("stts", Bytes{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        auto file = parsedFile(movieWithTable(c.type, c.box), true, &ok);
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(file->stopped, c.stopped);
    }
    // A version-1 stts is skipped: the track misses a table and is not counted.
    bool ok = false;
    auto skipped = parsedFile(movieWithTable("stts", box("stts", Bytes{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1})), true, &ok);
    // The skipped stts leaves the track one table short. The parse still answers true, but the
    // track's 3 samples add nothing to the message total.
    EXPECT_EQ(skipped->tracks[0].tableCount, 5u);
    EXPECT_EQ(skipped->messageTotal, 0u);

    // A delta with its top bit set does not fail the file. It is stored as 0 and the run keeps its
    // count of 3, so the sample count stays intact.
    auto topBit = parsedFile(movieWithTable("stts", table("stts", {{3, 0x80000000u}})), true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(topBit->tracks[0].timeToSample[0].delta, 0u);
    EXPECT_EQ(topBit->tracks[0].timeToSample[0].count, 3u);

    // With a common size of 77 for 1000 samples, one entry is stored instead of 1000. Code that
    // looks up sizes must therefore not index this array by sample number without regard to
    // sizeCount.
    auto fixed = parsedFile(movieWithTable("stsz", stsz(77, {}, 1000)), true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fixed->tracks[0].sizeCount, 1u);
    EXPECT_EQ(fixed->tracks[0].sizes[0], 77u);

    // First chunks 1 and 3 are stored as 0 and 2. An extra entry behind the last run, not included
    // in chunkMapCount, holds the largest 32-bit value, so the end of each run can be read from
    // the entry after it, even for the last.
    auto chunkMap = parsedFile(movieWithTable("stsc", table("stsc", {{1, 1, 1}, {3, 1, 1}})), true, &ok);
    ASSERT_TRUE(ok);
    const MP4File::Track& t = chunkMap->tracks[0];
    ASSERT_EQ(t.chunkMapCount, 2u);
    EXPECT_EQ(t.chunkMap[1].firstChunk, 2u);  // stored zero-based
    EXPECT_EQ(t.chunkMap[2].firstChunk, 0xFFFFFFFFu);  // the sentinel
}

TEST(BoxParserTest, AudioAndVideoDescriptionsDecideWhichTracksAreSupported)
{
    struct Case {
        const char* name;
        std::vector<Bytes> entries;
        std::vector<bool> supported;
        double firstRate;
    };
    // The sample rate follows the index in esds, not the entry: index 3 gives 48000 although the
    // entry says 44100, and index 13 gives 0 while the track stays supported. Support also depends
    // on order, since one supported audio track rules out a later AAC or MP3 track, whereas two
    // VP6 tracks are both accepted.
    const Case cases[] = {
        {"object type 29 is not supported", {audioEntry("mp4a", 2, 44100, esds(29, 4, 2))}, {false}, 44100},
        {"frequency index 3", {audioEntry("mp4a", 2, 44100, esds(2, 3, 2))}, {true}, 48000},
        {"frequency index 13", {audioEntry("mp4a", 2, 44100, esds(2, 13, 2))}, {true}, 0},
        {"only the first AAC track",
         {audioEntry("mp4a", 2, 44100, esds(2, 4, 2)), audioEntry("mp4a", 2, 44100, esds(2, 4, 2))},
         {true, false},
         44100},
        {"an MP3 track after a supported audio track",
         {audioEntry("mp4a", 2, 44100, esds(2, 4, 2)), audioEntry(".mp3", 2, 44100, {})},
         {true, false},
         44100},
        {"every VP6 track", {visualEntry("VP6F", 64, 48, {}), visualEntry("VP6F", 64, 48, {})}, {true, true}, 0},
        {"avc1 without avcC", {visualEntry("avc1", 64, 48, {})}, {false}, 0},
        {"timed text and images", {plainEntry("tx3g", 40), plainEntry("jpeg")}, {true, true}, 0},
        {"unknown formats", {plainEntry("mp4v"), plainEntry("s263")}, {false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TrackSpec> specs;
        for (const Bytes& entry : c.entries)
            specs.push_back(simpleTrack(entry, 2));
        bool ok = false;
        auto file = parsedFile(buildMovie(specs).file, true, &ok);
        ASSERT_TRUE(ok);
        for (size_t i = 0; i < c.supported.size(); ++i)
            EXPECT_EQ(file->tracks[i].isSupported, c.supported[i]) << i;
        EXPECT_EQ(file->tracks[0].descriptions[0].sampleRate, c.firstRate);
    }
    bool ok = false;
    // An avc1 entry without avcC just leaves its track unsupported. An avcC that is present but
    // has profile 66 ends the whole file, even though its size is known and all bytes are there.
    auto badAvc = parsedFile(buildMovie({simpleTrack(visualEntry("avc1", 64, 48, avcC(66, 30, 2)), 2)}).file, true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(badAvc->stopped);
}

TEST(BoxParserTest, TracksMissingATableAreNeverCounted)
{
    TrackSpec noHeader = avcTrack(20);
    noHeader.omitMdhd = true;
    bool ok = false;
    auto file = parsedFile(buildMovie({noHeader, aacTrack(30)}).file, true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(file->tracks[0].usable());
    EXPECT_EQ(file->tracks[0].tableCount, 5u);
    // The AVC configuration and end still count (avcSeen), the video samples do not.
    EXPECT_EQ(file->messageTotal, 30u + 3u);
}

TEST(BoxParserTest, TagsChaptersAndDownloadHints)
{
    // Builds one tag: the key box wraps a "data" box holding the value type, a 32-bit zero and
    // then the raw value. The type decides how the value is read, such as text for 1 and a
    // big-endian integer for 21, where the bytes 0 and 120 give 120.
    auto item = [](const char* key, uint32_t type, const Bytes& value) {
        Bytes data;
        put32(data, type);
        put32(data, 0);
        append(data, value);
        return box(key, box("data", data));
    };
    Bytes trkn;
    put16(trkn, 0);
    put16(trkn, 3);
    put16(trkn, 12);
    Bytes name;
    putText(name, "A title");
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    Bytes tempo = {0, 120};
    const Bytes ilst = box("ilst", concat({item("trkn", 0, trkn), item("\xA9nam", 1, name), item("covr", 13, jpeg),
                                           item("covr", 13, jpeg), item("tmpo", 21, tempo)}));
    Bytes hdlr(25, 0);
    Bytes titl = {0, 0, 0, 0};
    // The language packs three letters of five bits each, counted from 1 for "a". 0x15C7 splits
    // into 5, 14 and 7, which is "eng".
    put16(titl, 0x15C7);
    putText(titl, "Title");
    // Four bytes of version and flags, then a one-byte chapter count. Each chapter is a 64-bit
    // start time, a length byte and that many characters without a terminating zero, so the parser
    // has to add one for the titles to compare as strings.
    Bytes chpl = {0, 0, 0, 0, 2};
    put64(chpl, 0);
    put8(chpl, 5);
    putText(chpl, "Intro");
    put64(chpl, 50000);
    put8(chpl, 3);
    putText(chpl, "End");
    const Bytes udta = box("udta", concat({box("meta", concat({Bytes{0, 0, 0, 0}, box("hdlr", hdlr), ilst})), box("titl", titl)}));
    const BuiltMovie movie = buildMovie({avcTrack(5)}, concat({udta, box("chpl", chpl)}));
    // Behind version and flags come pairs of a download rate and the initial delay for it. The box
    // is 28 bytes long with its header, and everything behind ftyp moves by that much.
    Bytes pdin = {0, 0, 0, 0};
    put32(pdin, 64000);
    put32(pdin, 7);
    put32(pdin, 128000);
    put32(pdin, 3);
    Bytes withPdin;
    const size_t ftypSize = (size_t(movie.file[2]) << 8) | movie.file[3];
    withPdin.assign(movie.file.begin(), movie.file.begin() + long(ftypSize));
    append(withPdin, box("pdin", pdin));
    // Offsets of the chunks move by the pdin box: parse only, not sequence.
    append(withPdin, Bytes(movie.file.begin() + long(ftypSize), movie.file.end()));

    bool ok = false;
    auto file = parsedFile(withPdin, true, &ok);
    ASSERT_TRUE(ok);
    // Five tags come from ilst and the sixth is titl from udta. The two equal covr items are both
    // kept, so repeated keys do not replace each other, and tmpo is found at index 4.
    ASSERT_EQ(file->tagCount, 6u);
    EXPECT_EQ(file->tags[0].key, fourCC("trkn"));
    EXPECT_EQ(file->tags[0].valueCount, 2u);
    EXPECT_EQ(file->tags[0].values[0], 3u);
    EXPECT_EQ(file->tags[0].values[1], 12u);
    EXPECT_STREQ(file->tags[1].text.data(), "A title");
    EXPECT_EQ(file->tags[2].binaryLength, jpeg.size());
    EXPECT_EQ(file->tags[2].binaryData, jpeg);
    EXPECT_EQ(file->tags[4].dataType, 21u);
    EXPECT_EQ(file->tags[4].valueCount, 1u);
    EXPECT_EQ(file->tags[4].values[0], 120u);
    EXPECT_EQ(file->tags[5].key, fourCC("titl"));
    EXPECT_STREQ(decodeLanguage(file->tags[5].language).text, "eng");
    EXPECT_STREQ(file->tags[5].text.data(), "Title");
    ASSERT_EQ(file->chapterCount, 2u);
    EXPECT_STREQ(file->chapters[0].title, "Intro");
    EXPECT_EQ(file->chapters[1].startTime, 50000u);
    ASSERT_EQ(file->pdinCount, 2u);
    EXPECT_EQ(file->pdinEntries[1].rate, 128000u);
    EXPECT_EQ(file->pdinEntries[1].initialDelay, 3u);
}

TEST(BoxParserTest, ALargeBoxFormAndNestedWalkReadTheSame)
{
    const BuiltMovie movie = buildMovie({avcTrack(12)});
    bool ok = false;
    auto plain = parsedFile(movie.file, true, &ok);
    ASSERT_TRUE(ok);
    // The same movie box in the 64-bit size form.
    size_t at = 0;
    Bytes rebuilt;
    // Copies the top-level boxes one by one and rewrites just moov. The step relies on every box
    // having a 32-bit size of at least 8; a size of 0 would leave the position where it is.
    while (at < movie.file.size()) {
        const uint32_t size = (uint32_t(movie.file[at]) << 24) | (uint32_t(movie.file[at + 1]) << 16) |
                              (uint32_t(movie.file[at + 2]) << 8) | movie.file[at + 3];
        const Bytes payload(movie.file.begin() + long(at + 8), movie.file.begin() + long(at + size));
        const std::string type(reinterpret_cast<const char*>(&movie.file[at + 4]), 4);
        append(rebuilt, type == "moov" ? largeBox("moov", payload) : box(type.c_str(), payload));
        at += size;
    }
    auto large = parsedFile(rebuilt, true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(large->messageTotal, plain->messageTotal);
    // The boxes before moov keep their lengths, so it starts at the same place in both files. Its
    // header grows from 8 to 16 bytes, and the difference of 8 shows that moovPosition is where
    // the payload begins.
    EXPECT_EQ(large->moovPosition, plain->moovPosition + 8);
}

// 2^24 messages are more than a stream can index. A complete file with that
// many can never succeed, so it is invalid at once; while it downloads the
// answer stays "not yet".
TEST(BoxParserTest, AMovieOfTwoToTheTwentyFourMessages)
{
    // 2^20 chunks of 16 samples give exactly 2^24 messages, the first total refused. Single stts,
    // stsc and stsz entries describe all the samples, so the chunk list is the one large table.
    const uint32_t chunks = 1u << 20;
    Bytes stco;
    put32(stco, chunks);
    for (uint32_t i = 0; i < chunks; ++i)
        put32(stco, 64);
    Bytes stbl = concat({stsd({visualEntry("VP6F", 64, 48, {})}), table("stts", {{1u << 24, 1}}),
                         table("stsc", {{1, 16, 1}}), stsz(1, {}, 1u << 24), fullBox("stco", 0, stco)});
    const int32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    const Bytes moov = concat({mvhd(1000, 300), box("trak", concat({tkhd(identity), box("mdia", concat({mdhd(1000, 300), box("minf", box("stbl", stbl))}))}))});
    const Bytes bytes = concat({ftypBox(), box("moov", moov)});
    bool ok = true;
    auto whole = parsedFile(bytes, true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(whole->stopped);
    EXPECT_GE(whole->messageTotal, MP4File::kMessageLimit);
    auto downloading = parsedFile(bytes, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(downloading->stopped);
    // One sample fewer per chunk fits.
    stbl = concat({stsd({visualEntry("VP6F", 64, 48, {})}), table("stts", {{1u << 24, 1}}),
                   table("stsc", {{1, 15, 1}}), stsz(1, {}, 1u << 24), fullBox("stco", 0, stco)});
    const Bytes fits = concat({ftypBox(), box("moov", concat({mvhd(1000, 300), box("trak", concat({tkhd(identity), box("mdia", concat({mdhd(1000, 300), box("minf", box("stbl", stbl))}))}))}))});
    auto smaller = parsedFile(fits, true, &ok);
    EXPECT_TRUE(ok);
    // 15 times 2^20 is 15728640, below 2^24. stts and stsz still announce 2^24 samples, so the
    // total follows the chunks and their runs. VP6 adds no configuration messages, which makes the
    // number exact.
    EXPECT_EQ(smaller->messageTotal, uint64_t(chunks) * 15);
}

}  // namespace
