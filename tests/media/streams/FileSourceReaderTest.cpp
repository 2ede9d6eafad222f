// The file source's worker, driven pass by pass on the test thread: FLV
// tags as read, the end of data and the added end of sequence, seeks from
// the index with the configurations sent again, the failure list, MP4
// movies wrapped into FLV-style messages, and progressive downloads.
#include "FileSourceFixture.h"
#include "tests/media/streams/files/MovieSpecs.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace filesourcetest;
using filesource::FileStream;

namespace {

// The tests call runPass themselves, so no thread races with their checks and a failing pass can
// be repeated. The usual order is play, passes with the ring drained, service(), then a look at
// the recorded codes.
class FileSourceReaderTest : public FileSourceTest {
protected:
    // A driven source playing a local file.
    std::unique_ptr<FileStream> playFile(const std::string& path, int32_t version)
    {
        // Each call replaces the recorder, so in a test that loops over rows the codes belong to
        // the latest play alone and do not add up across rows.
        stream = newRecordingStream();
        auto source = drivenSource(stream, version);
        source->play(fileUrl(path));
        return source;
    }
    // Passes until the worker is idle, the ring drained after each.
    std::vector<Seen> runAndDrain(FileStream& source, int limit = 200000)
    {
        std::vector<Seen> all;
        // It starts as true so that the first pass runs. A pass that produces nothing is still
        // drained before the loop ends, while a false return from runPass ends it at once. The
        // limit stops a reader that would never come to rest.
        bool produced = true;
        for (int k = 0; k < limit && produced; ++k) {
            if (!source.runPass(&produced))
                break;
            std::vector<Seen> more = drain(source);
            all.insert(all.end(), more.begin(), more.end());
        }
        return all;
    }
    // Set by playFile, or by the test itself when it builds its own source; null until then.
    RecordingStream* stream = nullptr;
};

TEST_F(FileSourceReaderTest, ThreeTagsComeAsTheyWereReadThenTheEndOfData)
{
    Bytes file = flvHeader();
    addTag(file, 8, 0, {0x2F, 0xAA, 0xBB});
    addTag(file, 9, 40, sorensonKey(7));
    // The time needs more than 24 bits. An FLV tag stores the low part 0x000050 first and the high
    // byte 0x01 after it, so a reader that skipped the high byte would answer 80 instead of
    // 16,777,296.
    addTag(file, 18, 0x01000050, {0x02, 0x00, 0x01, 'x'});
    auto source = playFile(saved("three.flv", file), 11);
    // Nothing is drained between these passes, so all three messages must wait in the ring
    // together and come out in file order.
    runPasses(*source);
    const std::vector<Seen> seen = drain(*source);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, 8);
    EXPECT_EQ(seen[0].body, (Bytes{0x2F, 0xAA, 0xBB}));
    EXPECT_EQ(seen[1].type, 9);
    EXPECT_EQ(seen[1].time, 40u);
    EXPECT_EQ(seen[1].body, sorensonKey(7));
    EXPECT_EQ(seen[2].type, 18);
    EXPECT_EQ(seen[2].time, 0x01000050u);  // the extended time byte
    const uint32_t flags = source->currentFlags();
    EXPECT_TRUE(flags & FileStream::endOfData);
    EXPECT_TRUE(flags & FileStream::playStarted);
    // The passes leave their outcome in the flags; service() has to run before the codes are
    // compared.
    source->service();
    EXPECT_EQ(stream->codes(), std::vector<std::string>{"NetStream.Play.Start"});
}

TEST_F(FileSourceReaderTest, AnAvcFileEndsWithAnEndOfSequenceOnlyWhereItLacksOne)
{
    // Two conditions decide about the added message: the version and whether the file closes its
    // own sequence. Each of the last two rows changes one of them against the first, so a failing
    // row shows which condition broke.
    const struct {
        const char* name;
        int32_t version;
        bool ownEnd;
        bool added;
    } rows[] = {
        {"version 11 adds one", 11, false, true},
        {"version 10 adds none", 10, false, false},
        {"the file's own end", 11, true, false},
    };
    for (const auto& row : rows) {
        Bytes file = flvHeader();
        addTag(file, 9, 0, avcConfig(1));
        addTag(file, 9, 0, avcKey(2));
        addTag(file, 9, 4000, avcInter(3));
        if (row.ownEnd)
            addTag(file, 9, 4040, avcEnd());
        auto source = playFile(saved("avc.flv", file), row.version);
        const std::vector<Seen> seen = runAndDrain(*source);
        // Configuration, key frame and inter frame make three tags, and the file's own end makes
        // four. The first row therefore expects 3 + 1 = 4 messages, the second 3 and the third 4.
        const size_t tags = row.ownEnd ? 4 : 3;
        ASSERT_EQ(seen.size(), tags + (row.added ? 1 : 0)) << row.name;
        if (row.added) {
            EXPECT_EQ(seen.back().type, 9) << row.name;
            // The added message is stamped one millisecond after the last tag: 4000 + 1.
            EXPECT_EQ(seen.back().time, 4001u) << row.name;
            // 0x17 is a key frame of codec 7 (AVC), 0x02 the packet type for end of sequence, and
            // the three zeros are the composition time.
            EXPECT_EQ(seen.back().body, (Bytes{0x17, 0x02, 0, 0, 0})) << row.name;
        } else {
            // Without an added message the last time is 4000 for version 10 and 4040 for the file
            // with its own end.
            EXPECT_NE(seen.back().time, 4001u) << row.name;
        }
    }
}

// Video key frames at 0, 8,000 and 12,000 ms with audio between them up to
// 7,000 ms; the configurations change at 7,000.
Bytes seekableFlv()
{
    Bytes file = flvHeader();
    addTag(file, 9, 0, avcConfig(1));
    addTag(file, 8, 0, aacConfig(2));
    addTag(file, 9, 0, avcKey(10));
    for (uint32_t t = 1000; t < 8000; t += 1000) {
        // The number given to each frame names its time: inter frame 15 is at 5,000 ms, and key
        // frames 18 and 22 below are at 8,000 and 12,000. The seek test recognises frames by it.
        addTag(file, 9, t, avcInter(uint8_t(t / 1000 + 10)));
        addTag(file, 8, t, aacFrame(uint8_t(t / 1000)));
        // The new configurations follow the frames of the same time, so the order at 7,000 is
        // inter frame 17, audio 7, video configuration 3, audio configuration 4. The forward seek
        // below depends on this order.
        if (t == 7000) {
            addTag(file, 9, t, avcConfig(3));
            addTag(file, 8, t, aacConfig(4));
        }
    }
    addTag(file, 9, 8000, avcKey(18));
    addTag(file, 9, 12000, avcKey(22));
    addTag(file, 9, 13000, avcInter(23));
    return file;
}

TEST_F(FileSourceReaderTest, ASeekRestartsAtTheIndexedKeyFrameWithTheConfigurationsInForce)
{
    // At version 9 no end of sequence is added, so the message counts below hold just the file's
    // tags and the configurations sent again.
    auto source = playFile(saved("seek.flv", seekableFlv()), 9);
    runAndDrain(*source);
    source->service();
    source->requestSeek(10000);
    const std::vector<Seen> seen = runAndDrain(*source);
    // 10,000 lies between the key frames at 8,000 and 12,000, so reading restarts at 8,000: two
    // configurations, key frames 18 and 22, and inter frame 23 make five.
    ASSERT_EQ(seen.size(), 5u);
    // The newest configurations at or before 8,000 ms, stamped 8,000.
    EXPECT_EQ(seen[0].body, avcConfig(3));
    EXPECT_EQ(seen[0].time, 8000u);
    EXPECT_EQ(seen[1].body, aacConfig(4));
    EXPECT_EQ(seen[1].time, 8000u);
    EXPECT_EQ(seen[2].body, avcKey(18));
    EXPECT_EQ(seen[3].body, avcKey(22));
    EXPECT_EQ(seen[4].body, avcInter(23));
    source->service();
    EXPECT_EQ(stream->codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Seek.Notify"}));

    // Back to the start: the first configurations, at 0.
    source->requestSeek(0);
    const std::vector<Seen> again = runAndDrain(*source);
    ASSERT_FALSE(again.empty());
    // Configuration 3 was the last one sent, so getting 1 here shows that the choice follows the
    // target time and not what was sent most recently.
    EXPECT_EQ(again[0].body, avcConfig(1));
    EXPECT_EQ(again[0].time, 0u);
    source->service();

    // An entry that is no key frame moves forward to the next key frame (the
    // configuration at 7,000 is one), then back to the first entry of that
    // time; with none after it, the seek reads on and fails at the end.
    source->requestSeek(5500);
    const std::vector<Seen> forward = runAndDrain(*source);
    ASSERT_GE(forward.size(), 3u);
    // No configuration is put in front this time. The first message is the inter frame that opens
    // 7,000, and configuration 3 comes third, at its own place in the file.
    EXPECT_EQ(forward[0].body, avcInter(17));
    EXPECT_EQ(forward[0].time, 7000u);
    EXPECT_EQ(forward[2].body, avcConfig(3));
    source->service();
    source->requestSeek(13500);
    runAndDrain(*source);
    source->service();
    EXPECT_EQ(stream->codes().back(), "NetStream.Seek.InvalidTime");
    // The details give the time of the last key frame in seconds: 12,000 ms becomes "12". The
    // inter frame at 13,000 does not count.
    EXPECT_EQ(stream->statuses.back().details, "12");
}

TEST_F(FileSourceReaderTest, ASeekPastTheDownloadedPartFailsWithTheLastKeyFrameTime)
{
    const struct {
        int32_t version;
        bool reported;
    } rows[] = {{8, true}, {10, true}, {7, false}};
    for (const auto& row : rows) {
        stream = newRecordingStream();
        auto source = drivenSource(stream, row.version);
        // The download is kept in a MemIO made anew for each request; a request for the temporary
        // kind is answered with null.
        source->makeDownloadSource = [](bool temporary) -> BaseIO* { return temporary ? nullptr : new MemIO(); };
        UrlResolution url;
        url.set("http://127.0.0.1/part.flv", nullptr, false);
        source->play(url);
        Bytes file = flvHeader();
        addTag(file, 9, 0, sorensonKey(1));
        addTag(file, 9, 12500, sorensonKey(2));
        addTag(file, 9, 13000, sorensonInter(3));
        // The announced total is 100,000 bytes more than what is pushed, so the download counts as
        // unfinished and the seek to 20,000 aims at a part that has not arrived.
        source->pushData(file.data(), uint32_t(file.size()), int64_t(file.size()) + 100000);
        EXPECT_EQ(runAndDrain(*source).size(), 3u);
        source->requestSeek(20000);
        runAndDrain(*source);
        source->service();
        if (row.reported) {
            ASSERT_EQ(stream->statuses.size(), 2u) << row.version;
            EXPECT_EQ(stream->statuses[1].code, "NetStream.Seek.InvalidTime");
            EXPECT_EQ(stream->statuses[1].level, "error");
            // 12,500 ms written as seconds keeps its fraction. The later tag at 13,000 is an inter
            // frame and is passed over.
            EXPECT_EQ(stream->statuses[1].details, "12.5");
        } else {
            // Older content waits for the data instead.
            EXPECT_EQ(stream->codes(), std::vector<std::string>{"NetStream.Play.Start"}) << row.version;
            // The request is neither answered nor dropped: it stays pending, and no second status
            // is recorded.
            EXPECT_TRUE(source->currentFlags() & FileStream::seekPending);
        }
    }
}

Bytes textOf(const char* text)
{
    // The terminating zero is left out, so the file holds just the visible characters.
    return Bytes(text, text + std::strlen(text));
}

TEST_F(FileSourceReaderTest, TheFailureListEndsEachPlayWithItsCode)
{
    Bytes truncatedFlv = {'F', 'L', 'V', 1, 5, 0, 0};
    truncatedFlv.resize(12, 0);
    // Bytes 5 to 8 of an FLV header hold the data offset, high byte first. Setting the last of
    // them gives 200, while the file has 12 bytes.
    truncatedFlv[8] = 200;  // a data offset beyond the file
    boxes::Bytes invalidMp4 = boxes::box("ftyp", boxes::Bytes(8, 0));
    boxes::put32(invalidMp4, 3);  // a box smaller than its header
    boxes::putText(invalidMp4, "moov");
    // Both boxes are well formed and the movie header is there, but no track follows. This
    // separates "no supported track" from a broken structure.
    boxes::Bytes noTrack = boxes::concat({boxes::box("ftyp", boxes::Bytes(8, 0)),
                                          boxes::box("moov", boxes::mvhd(1000, 0))});
    // A movie whose movie box never comes.
    boxes::BuiltMovie movie = boxes::buildMovie({boxes::avcTrack(10)});
    // The cut falls 40 bytes after mdatStart. As the movie box comes last in a built file, it is
    // lost completely.
    boxes::Bytes noMovieBox(movie.file.begin(), movie.file.begin() + long(movie.mdatStart + 40));
    const struct {
        const char* name;
        Bytes bytes;  // empty: no file
        const char* code;
    } rows[] = {
        {"missing.flv", {}, "NetStream.Play.StreamNotFound"},
        {"notes.txt", textOf("these are not the frames you are looking for"), "NetStream.Play.StreamNotFound"},
        {"short.flv", truncatedFlv, "NetStream.Play.StreamNotFound"},
        {"invalid.mp4", invalidMp4, "NetStream.Play.FileStructureInvalid"},
        {"notrack.mp4", noTrack, "NetStream.Play.NoSupportedTrackFound"},
        {"nomoov.mp4", noMovieBox, "NetStream.Play.FileStructureInvalid"},
    };
    for (const auto& row : rows) {
        // A row without bytes is never written to the folder, so its path names a file that does
        // not exist.
        const std::string path = row.bytes.empty() ? folder.file(row.name) : saved(row.name, row.bytes);
        auto source = playFile(path, 11);
        // A result equal to the limit would mean that the reader was still busy, so a failed play
        // must also come to rest.
        EXPECT_LT(runPasses(*source, 1000), 1000) << row.name;
        source->service();
        // The whole list is compared, so a failure reported twice or preceded by a start would
        // show up here.
        EXPECT_EQ(stream->codes(), std::vector<std::string>{row.code}) << row.name;
        EXPECT_TRUE(drain(*source).empty()) << row.name;
    }
}

TEST_F(FileSourceReaderTest, ANewPlayOnTheSameSourceProbesAgainAfterAFailure)
{
    Bytes good = flvHeader();
    addTag(good, 9, 0, sorensonKey(1));
    const std::string goodPath = saved("good.flv", good);
    const std::string textPath = saved("words.txt", textOf("no media in here at all"));
    // The two bad inputs fail at different points: one file cannot be opened, the other opens but
    // its content is not recognised.
    for (const std::string& bad : {folder.file("missing.flv"), textPath}) {
        auto source = playFile(bad, 11);
        runPasses(*source);
        source->service();
        // The source object is the same, so whatever the failed play left behind must be reset by
        // play(), or the good file would be refused too.
        source->play(fileUrl(goodPath));
        runPasses(*source);
        source->service();
        EXPECT_EQ(stream->codes(),
                  (std::vector<std::string>{"NetStream.Play.StreamNotFound", "NetStream.Play.Start"}))
            << bad;
        EXPECT_EQ(drain(*source).size(), 1u) << bad;
    }
}

// ---- MP4

TEST_F(FileSourceReaderTest, AnMp4MovieBecomesMetadataConfigurationsAndWrappedSamples)
{
    boxes::BuiltMovie movie = boxes::buildMovie({boxes::avcTrack(40), boxes::aacTrack(40)});
    auto source = playFile(saved("movie.mp4", movie.file), 11);
    const std::vector<Seen> seen = runAndDrain(*source);
    // The 80 samples come with a metadata message, two configurations and an end of sequence.
    ASSERT_GT(seen.size(), 80u);
    EXPECT_EQ(seen[0].type, 18);
    EXPECT_EQ(seen[0].body[0], 0x02);  // "onMetaData" as an AMF0 string
    // An AMF0 string is a marker byte, a two-byte length and then the text, so the first letter is
    // at index 3.
    EXPECT_EQ(seen[0].body[3], 'o');
    // The AVC configuration first, then the AAC one, both at time 0.
    ASSERT_EQ(seen[1].type, 9);
    EXPECT_EQ(Bytes(seen[1].body.begin(), seen[1].body.begin() + 5), (Bytes{0x17, 0x00, 0, 0, 0}));
    // The audio configuration is searched for by content, since its index is not fixed here. 0xAF
    // announces AAC, and a second byte of 0 marks the configuration where 1 marks a raw frame.
    const auto aacConfigAt = std::find_if(seen.begin(), seen.end(), [](const Seen& s) {
        return s.type == 8 && s.body.size() > 2 && s.body[0] == 0xAF && s.body[1] == 0;
    });
    ASSERT_NE(aacConfigAt, seen.end());
    EXPECT_EQ(aacConfigAt->time, 0u);
    // The counters also serve as the number of the next expected sample, so a lost, doubled or
    // swapped sample breaks the checks from that point on.
    size_t avcFrames = 0, aacFrames = 0;
    for (const Seen& s : seen) {
        if (s.type == 9 && s.body.size() > 1 && s.body[1] == 1) {
            // Sample i of track 0: 100 + i bytes of (0 * 16 + i).
            const uint8_t sample = uint8_t(avcFrames);
            // Five bytes of wrapping stand before an AVC sample: frame and codec, packet type, and
            // three of composition time. Sample 39 is thus 5 + 100 + 39 = 144 bytes long.
            EXPECT_EQ(s.body.size(), 5u + 100 + avcFrames);
            // Every thirtieth sample is a key frame, so of these 40 samples numbers 0 and 30 carry
            // 0x17.
            EXPECT_EQ(s.body[0], avcFrames % 30 == 0 ? 0x17 : 0x27) << avcFrames;
            EXPECT_EQ(s.body[5], sample);
            ++avcFrames;
        } else if (s.type == 8 && s.body.size() > 1 && s.body[1] == 1) {
            EXPECT_EQ(s.body[0], 0xAF);
            // AAC has two bytes of wrapping and no composition time. Sample 39 is 2 + 50 + 39 = 91
            // bytes long, and its first data byte is 16 + 39 = 55.
            EXPECT_EQ(s.body.size(), 2u + 50 + aacFrames);
            EXPECT_EQ(s.body[2], uint8_t(16 + aacFrames));
            ++aacFrames;
        }
    }
    EXPECT_EQ(avcFrames, 40u);
    EXPECT_EQ(aacFrames, 40u);
    // The video track closes with an end of sequence.
    EXPECT_EQ(seen.back().type, 9);
    EXPECT_EQ(seen.back().body, (Bytes{0x17, 0x02, 0, 0, 0}));
    EXPECT_TRUE(source->currentFlags() & FileStream::endOfData);
}

TEST_F(FileSourceReaderTest, AnMp4SeekRestartsAtTheEarlierKeyFrameAndBackToZeroSendsMetadata)
{
    // Ninety samples give key frames 0, 30 and 60, at 0, 1001 and 2002 ms. The target of 1500 lies
    // between the last two of them.
    boxes::BuiltMovie movie = boxes::buildMovie({boxes::avcTrack(90)});
    auto source = playFile(saved("keys.mp4", movie.file), 11);
    runAndDrain(*source);
    source->service();
    // Samples of 1001/30000 s: sample 30 (the second key frame) at 1001 ms.
    source->requestSeek(1500);
    std::vector<Seen> seen = runAndDrain(*source);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(Bytes(seen[0].body.begin(), seen[0].body.begin() + 2), (Bytes{0x17, 0x00}));
    EXPECT_EQ(seen[0].time, 1001u);
    EXPECT_EQ(seen[1].body[0], 0x17);
    EXPECT_EQ(seen[1].body[1], 1);
    EXPECT_EQ(seen[1].time, 1001u);
    // The first data byte after the five bytes of wrapping is the sample's number, which proves
    // that the data and not just the time belongs to sample 30.
    EXPECT_EQ(seen[1].body[5], 30);
    source->service();
    EXPECT_EQ(stream->codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Seek.Notify"}));

    source->requestSeek(0);
    seen = runAndDrain(*source);
    ASSERT_FALSE(seen.empty());
    // A return to zero begins with the metadata again, whereas the seek to 1500 began with the
    // configuration.
    EXPECT_EQ(seen[0].type, 18);
    EXPECT_EQ(seen[0].time, 0u);
    source->service();

    // Beyond the last sample: the seek fails and the data ends.
    source->requestSeek(60000);
    // The last sample starts at 89 * 1001 / 30000 s, about 2970 ms, far before the target.
    runAndDrain(*source);
    source->service();
    EXPECT_EQ(stream->codes().back(), "NetStream.Seek.InvalidTime");
}

TEST_F(FileSourceReaderTest, AVp6SampleCarriesTheComplementOfTheSizeNibbles)
{
    boxes::TrackSpec vp6 = boxes::simpleTrack(boxes::visualEntry("VP6F", 640, 480, {}), 3);
    // Sync samples are numbered from 1, so the first sample is the key frame (0x14) and the other
    // two are inter frames (0x24).
    vp6.syncs = {1};
    auto source = playFile(saved("vp6.mp4", boxes::buildMovie({vp6}).file), 11);
    std::vector<Seen> frames;
    for (const Seen& s : runAndDrain(*source))
        if (s.type == 9)
            frames.push_back(s);
    // Three samples give three video messages: a VP6 track gets neither a configuration nor an end
    // of sequence.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].body[0], 0x14);
    EXPECT_EQ(frames[1].body[0], 0x24);
    // 640 is 0x280 and 480 is 0x1E0. Both end in the nibble 0, whose complement is F, so the two
    // together make 0xFF.
    for (const Seen& frame : frames)
        EXPECT_EQ(frame.body[1], 0xFF);
}

TEST_F(FileSourceReaderTest, AProgressiveMp4StartsOnlyOnceItsMovieBoxArrived)
{
    boxes::BuiltMovie movie = boxes::buildMovie({boxes::avcTrack(20), boxes::aacTrack(20)});
    stream = newRecordingStream();
    auto source = drivenSource(stream, 11);
    UrlResolution url;
    url.set("http://127.0.0.1/late.mp4", nullptr, false);
    source->play(url);
    const size_t size = movie.file.size();
    size_t sent = 0;
    // Everything but the movie box, in uneven chunks.
    const size_t moovAt = size - 1;  // the movie box is last: its last byte missing keeps it whole-less
    // The sizes run 7, 22, 67, 202, 607, 822, 467 and so on. The added 1 keeps a chunk from being
    // empty, which would leave the loop without progress, and uneven sizes let box headers be
    // split between pushes.
    for (size_t chunk = 7; sent < moovAt; chunk = chunk * 3 % 1000 + 1) {
        const size_t n = std::min(chunk, moovAt - sent);
        source->pushData(movie.file.data() + sent, uint32_t(n), int64_t(size));
        sent += n;
        runAndDrain(*source, 50);
        source->service();
        // Neither a start nor a failure may be reported while the box is incomplete; a reader that
        // took the missing bytes for a broken file would fail here.
        EXPECT_TRUE(stream->statuses.empty()) << sent;
    }
    // One byte is left, and it completes the movie box. The push after it carries no data.
    source->pushData(movie.file.data() + sent, uint32_t(size - sent), int64_t(size));
    source->pushData(nullptr, 0, 0);
    const std::vector<Seen> seen = runAndDrain(*source);
    source->service();
    EXPECT_EQ(stream->codes(), std::vector<std::string>{"NetStream.Play.Start"});
    EXPECT_GT(seen.size(), 40u);
}

}  // namespace

namespace {

// The name of a data message's AMF0 object ("" for none).
std::string dataName(const Seen& s)
{
    // The size check comes before the length bytes are read, so an empty or very short body yields
    // "" too.
    if ((s.type != 18 && s.type != 15) || s.body.size() < 3 || s.body[0] != 2)
        return "";
    const size_t n = (size_t(s.body[1]) << 8) | s.body[2];
    // For "onTextData" the length bytes are 0 and 10, and the name covers indexes 3 to 12. A
    // length that runs beyond the body yields "".
    return 3 + n <= s.body.size() ? std::string(s.body.begin() + 3, s.body.begin() + 3 + long(n)) : "";
}

TEST_F(FileSourceReaderTest, AfterASeekTheLastTextSampleBeforeTheTargetComesAgainAtTheTargetsTime)
{
    // Text samples every 500 ms beside video key frames at 0, 1001, 2002 ms.
    boxes::BuiltMovie movie =
        boxes::buildMovie({boxes::avcTrack(90), boxes::simpleTrack(boxes::plainEntry("tx3g", 40), 8, 1000, 500)});
    auto source = playFile(saved("text.mp4", movie.file), 11);
    size_t texts = 0;
    for (const Seen& s : runAndDrain(*source))
        texts += dataName(s) == "onTextData";
    // All eight samples, at 0 to 3500 ms, come once in plain playback. This is the baseline for
    // the counts after the seek.
    EXPECT_EQ(texts, 8u);
    source->service();
    source->requestSeek(2200);
    const std::vector<Seen> seen = runAndDrain(*source);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(dataName(seen[0]), "onTextData");
    // The target of 2200 restarts the video at key frame 60, at 2002 ms. The text sample of 2000
    // is the last one before it and is sent first, stamped 2002 so that times do not run
    // backwards.
    EXPECT_EQ(seen[0].time, 2002u);
    EXPECT_EQ(Bytes(seen[1].body.begin(), seen[1].body.begin() + 2), (Bytes{0x17, 0x00}));
    EXPECT_EQ(seen[2].time, 2002u);
    EXPECT_EQ(seen[2].body[1], 1);
    // The text sample of 2,000 ms itself was before the restart: it comes
    // once, as the resent one.
    size_t at2000 = 0;
    for (const Seen& s : seen)
        at2000 += dataName(s) == "onTextData" && s.time == 2000;
    EXPECT_EQ(at2000, 0u);
}

}  // namespace

namespace {

// The text of an "onTextData" object: the AMF0 string after its "text" key.
std::string textOfTextData(const uint8_t* bytes, uint32_t length)
{
    const std::string all(reinterpret_cast<const char*>(bytes), length);
    // The length 7 is given explicitly because the key begins with a zero byte, at which a plain C
    // string would end.
    const std::string key = std::string("\x00\x04text\x02", 7);
    const size_t at = all.find(key);
    if (at == std::string::npos || at + 9 > all.size())
        return "<none>";
    // The key takes 7 bytes, so the length is at offsets 7 and 8 and the text starts at 9. The
    // check above guarantees that both length bytes exist, and substr stops at the end of the
    // data.
    const size_t n = (size_t(uint8_t(all[at + 7])) << 8) | uint8_t(all[at + 8]);
    return all.substr(at + 9, n);
}

TEST(FileSourceTextSamples, ALengthPrefixBeyondTheSampleYieldsOnlyTheBytesItHolds)
{
    boxes::BuiltMovie movie = boxes::buildMovie({boxes::simpleTrack(boxes::plainEntry("tx3g", 40), 2)});
    MP4File file;
    // buildTextData is a method of the parsed movie, so a real text track has to be loaded first;
    // the sample bytes themselves come from the rows.
    ASSERT_TRUE(boxes::parseBytes(file, movie.file));
    // Exactly sized on the heap: a read past the sample is a fault.
    const struct {
        Bytes sample;
        const char* text;
    } rows[] = {
        {{0x00, 0x09, 'a', 'b', 'c'}, "abc"},
        {{0x00, 0x02, 'h', 'i'}, "hi"},
        {{0x00, 0x01, 'x', 'y'}, "x"},
        {{0x00}, ""},
    };
    // The rows cover a prefix of 9 with 3 bytes present, an exact fit, a prefix shorter than the
    // sample, and a sample too short to hold the two-byte prefix, which gives an empty text and
    // still an object.
    for (const auto& row : rows) {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[row.sample.size()]);
        std::memcpy(exact.get(), row.sample.data(), row.sample.size());
        uint32_t length = 0;
        uint8_t* object = file.buildTextData(0, false, exact.get(), uint32_t(row.sample.size()), &length);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(textOfTextData(object, length), row.text);
        // The caller owns the returned object and gives it back to the system allocator, not to
        // delete. The text compared above is a copy, so nothing refers to the object any more.
        Krgc::systemFree(object);
    }
}

}  // namespace
