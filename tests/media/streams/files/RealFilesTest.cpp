// Real MP4, F4V, 3GP and QuickTime files written by ffmpeg: the tracks,
// tables, samples and metadata objects agree with what ffprobe reports.
#include "media/streams/files/XMPFile.h"
#include "vm/gc/SystemAlloc.h"
#include "Amf0Decoder.h"
#include "RealFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace streamfiles;

// ffprobe prints the profile as a name, while the parser keeps the number from the AVC
// configuration. Both Baseline names map to 66 because they share that number and differ only in a
// constraint flag. An unlisted name gives 0.
uint32_t profileNumber(const std::string& name)
{
    if (name == "Baseline" || name == "Constrained Baseline")
        return 66;
    if (name == "Main")
        return 77;
    if (name == "Extended")
        return 88;
    if (name == "High")
        return 100;
    return 0;
}

// Takes the part after the slash, so "1/12800" gives 12800; text without a slash gives 0. The
// numerator is ignored, which makes the result the ticks per second only when it is 1.
uint32_t denominator(const std::string& timeBase)
{
    const size_t slash = timeBase.find('/');
    return slash == std::string::npos ? 0 : uint32_t(std::stoul(timeBase.substr(slash + 1)));
}

// The streams that are tracks (an attached picture is a tag of the file).
std::vector<Record> trackStreams(const std::string& name)
{
    // The order of the streams is kept, because the tests pair record i with tracks[i]. For
    // movie.mp4 the PNG picture, mapped last, drops out and leaves video at 0 and audio at 1.
    std::vector<Record> out;
    for (const Record& r : RealFiles::instance().streams(name))
        if (r.count("disposition:attached_pic") == 0 || r.at("disposition:attached_pic") != "1")
            out.push_back(r);
    return out;
}

TEST(RealFilesTest, TracksAndHeadersMatchFfprobe)
{
    STREAMFILES_NEED_FFMPEG();
    for (const char* name : {"movie.mp4", "movie.f4v", "clip.3gp", "subs.mp4", "images.mov"}) {
        SCOPED_TRACE(name);
        auto file = std::make_unique<MP4File>();
        ASSERT_TRUE(parseLocal(RealFiles::instance().path(name), *file));
        const auto streams = trackStreams(name);
        // An ASSERT, because the loop below indexes the tracks by stream number and means nothing
        // if the counts differ.
        ASSERT_EQ(file->trackCount, streams.size());
        for (size_t i = 0; i < streams.size(); ++i) {
            const MP4File::Track& track = file->tracks[i];
            EXPECT_EQ(track.timescale, denominator(streams[i].at("time_base"))) << i;
            // ffprobe stretches a subtitle stream to the movie's length; the
            // media duration of audio and video is the media header's.
            if (streams[i].at("codec_type") != "subtitle") {
                EXPECT_EQ(track.duration, std::stoull(streams[i].at("duration_ts"))) << i;
            }
            // The profile and level are fields of the whole file, not of a track. Comparing them
            // per stream works because none of these movies has more than one H.264 track.
            if (streams[i].at("codec_name") == "h264") {
                EXPECT_EQ(file->avcProfile, profileNumber(streams[i].at("profile")));
                EXPECT_EQ(file->avcLevel, uint32_t(std::stoul(streams[i].at("level"))));
                EXPECT_EQ(track.descriptions[0].width, uint32_t(std::stoul(streams[i].at("width"))));
                EXPECT_EQ(track.descriptions[0].height, uint32_t(std::stoul(streams[i].at("height"))));
            }
            const std::string codec = streams[i].at("codec_name");
            // The H.263 video of clip.3gp is the codec outside this list: its track must still be
            // counted and have the right timescale and duration, but must not be usable.
            const bool supported = codec == "h264" || codec == "aac" || codec == "mov_text" || codec == "mjpeg";
            EXPECT_EQ(track.usable(), supported) << codec;
        }
    }
}

TEST(RealFilesTest, SequencedSamplesMatchFfprobesPackets)
{
    STREAMFILES_NEED_FFMPEG();
    for (const char* name : {"movie.mp4", "clip.3gp", "subs.mp4", "images.mov"}) {
        SCOPED_TRACE(name);
        auto file = std::make_unique<MP4File>();
        ASSERT_TRUE(parseLocal(RealFiles::instance().path(name), *file));
        const auto samples = allSamples(*file);
        EXPECT_LE(samples.size(), file->messageTotal);
        // Packets are grouped by stream index and looked up below by d.track, so both numberings
        // have to agree. A packet without a file position cannot be compared and is left out.
        std::map<int, std::vector<Record>> expected;
        for (const Record& p : RealFiles::instance().packets(name))
            if (p.at("pos") != "N/A")
                expected[std::stoi(p.at("stream_index"))].push_back(p);
        // Taken from the unfiltered list, since packets carry ffprobe's own stream index.
        const auto streams = RealFiles::instance().streams(name);
        std::map<int, size_t> seen;
        for (const auto& d : samples) {
            // These messages are added by the sequencer and have no packet in ffprobe's list, so
            // they must not advance the per-track counter.
            if (d.kind == MP4File::kAVCConfig || d.kind == MP4File::kAACConfig || d.kind == MP4File::kAVCEndOfSequence)
                continue;
            const auto& list = expected[d.track];
            size_t& i = seen[d.track];
            // Stops the test before list[i] would read past the end when the sequencer yields more
            // samples than ffprobe lists.
            ASSERT_LT(i, list.size()) << "track " << int(d.track);
            const Record& p = list[i];
            EXPECT_EQ(d.offset, std::stoull(p.at("pos"))) << i;
            EXPECT_EQ(d.size, std::stoul(p.at("size"))) << i;
            const double scale = double(denominator(streams[d.track].at("time_base")));
            // Converts ticks to milliseconds in floating point and then rounds: dts 512 with time
            // base 1/12800 is 0.04 s, so 40 is expected.
            EXPECT_EQ(d.time, int32_t(std::nearbyint(std::stod(p.at("dts")) / scale * 1000))) << i;
            ++i;
        }
        for (const auto& [track, list] : expected) {
            // The loop above finds wrong or surplus samples; this finds missing ones. Tracks that
            // are not usable are passed over, such as the H.263 video, whose packets are listed
            // all the same.
            if (file->tracks[track].usable()) {
                EXPECT_EQ(seen[track], list.size()) << "track " << track;
            }
        }
    }
}

// Builds the message, decodes it again and returns its body. The checks are EXPECTs because
// gtest's ASSERT macros cannot be used in a function that returns a value.
amf0::Value metaData(MP4File& file, bool amf3)
{
    uint32_t length = 0;
    uint8_t* bytes = file.buildMetaData(amf3, &length);
    std::string name;
    amf0::Value body;
    EXPECT_TRUE(amf0::decode(bytes, length, amf3, name, body));
    // The caller owns the buffer that buildMetaData returns, and it is released only after
    // decoding has read it.
    Krgc::systemFreeIfSet(bytes);
    EXPECT_EQ(name, "onMetaData");
    return body;
}

TEST(RealFilesTest, OnMetaDataDescribesTheMovieAndCarriesTheCover)
{
    STREAMFILES_NEED_FFMPEG();
    auto file = std::make_unique<MP4File>();
    ASSERT_TRUE(parseLocal(RealFiles::instance().path("movie.mp4"), *file));
    const auto streams = trackStreams("movie.mp4");
    const amf0::Value v = metaData(*file, true);
    // Ticks divided by ticks per second. The two tracks have different time bases, so the
    // durations must be turned into seconds before they can be compared.
    const double videoSeconds = std::stod(streams[0].at("duration_ts")) / denominator(streams[0].at("time_base"));
    const double audioSeconds = std::stod(streams[1].at("duration_ts")) / denominator(streams[1].at("time_base"));
    // The movie's duration is that of its longer track.
    EXPECT_DOUBLE_EQ(v["duration"].number, std::max(videoSeconds, audioSeconds));
    EXPECT_EQ(v["width"].number, std::stod(streams[0].at("width")));
    EXPECT_EQ(v["height"].number, std::stod(streams[0].at("height")));
    EXPECT_EQ(v["videocodecid"].text, "avc1");
    EXPECT_EQ(v["audiocodecid"].text, "mp4a");
    EXPECT_EQ(v["audiosamplerate"].number, 44100);
    EXPECT_DOUBLE_EQ(v["videoframerate"].number, 25.0);
    EXPECT_EQ(v["tags"]["\xC2\xA9nam"].text, "Test title");
    const auto cover = fileBytes(RealFiles::instance().path("cover.png"));
    ASSERT_EQ(v["tags"]["covr"].elements.size(), 1u);
    // The picture must come back byte for byte. Building the string from iterators keeps the zero
    // bytes that a PNG contains.
    EXPECT_EQ(v["tags"]["covr"].elements[0].text, std::string(cover.begin(), cover.end()));
    EXPECT_FALSE(v["seekpoints"].elements.empty());
}

// Reads the bytes of one sample through a file source.
std::vector<uint8_t> sampleBytes(const std::string& path, const MP4File::SampleDescriptor& d)
{
    // Reads the whole file for each call, which is fine for these short clips. A sample reaching
    // past the end gives an empty vector, not a shortened one.
    const auto bytes = fileBytes(path);
    if (d.offset + d.size > bytes.size())
        return {};
    return std::vector<uint8_t>(bytes.begin() + long(d.offset), bytes.begin() + long(d.offset + d.size));
}

TEST(RealFilesTest, TimedTextAndImageSamplesBecomeTheirObjects)
{
    STREAMFILES_NEED_FFMPEG();
    auto file = std::make_unique<MP4File>();
    const std::string subs = RealFiles::instance().path("subs.mp4");
    ASSERT_TRUE(parseLocal(subs, *file));
    std::vector<std::string> texts;
    for (const auto& d : allSamples(*file)) {
        if (d.kind != MP4File::kText)
            continue;
        const auto sample = sampleBytes(subs, d);
        uint32_t length = 0;
        // The second argument selects the encoding and must match the flag given to decode, here
        // false for both.
        uint8_t* bytes = file->buildTextData(d.track, false, sample.data(), uint32_t(sample.size()), &length);
        std::string name;
        amf0::Value body;
        ASSERT_TRUE(amf0::decode(bytes, length, false, name, body));
        Krgc::systemFreeIfSet(bytes);
        EXPECT_EQ(name, "onTextData");
        EXPECT_EQ(body["trackid"].number, d.track);
        // Stretches without a subtitle, such as 2.5 s to 4 s, can be samples of their own with no
        // text. Only samples that show something are collected.
        if (!body["text"].text.empty())
            texts.push_back(body["text"].text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"First line", "Second line"}));
    const amf0::Value info = metaData(*file, false)["trackinfo"];
    ASSERT_EQ(info.elements.size(), 2u);
    // The subtitles are the second track, after the video, hence element 1.
    const amf0::Value& text = info.elements[1]["sampledescription"].elements[0];
    EXPECT_EQ(text["sampletype"].text, "tx3g");
    EXPECT_TRUE(text.has("defaulttextbox"));
    EXPECT_TRUE(text.has("defaultstyle"));

    // A fresh parser for the second movie, so nothing from the subtitle file can carry over into
    // the image checks.
    auto images = std::make_unique<MP4File>();
    const std::string mov = RealFiles::instance().path("images.mov");
    ASSERT_TRUE(parseLocal(mov, *images));
    const auto samples = allSamples(*images);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples[0].kind, MP4File::kImage);
    const auto frame = sampleBytes(mov, samples[0]);
    ASSERT_GE(frame.size(), 2u);
    EXPECT_EQ(frame[0], 0xFF);  // a JPEG start of image
    EXPECT_EQ(frame[1], 0xD8);
    uint32_t length = 0;
    uint8_t* bytes = images->buildImageData(0, true, frame.data(), uint32_t(frame.size()), &length);
    std::string name;
    amf0::Value body;
    ASSERT_TRUE(amf0::decode(bytes, length, true, name, body));
    Krgc::systemFreeIfSet(bytes);
    EXPECT_EQ(name, "onImageData");
    // The JPEG data must pass through unchanged, zero bytes included.
    EXPECT_EQ(body["data"].text, std::string(frame.begin(), frame.end()));
}

TEST(RealFilesTest, AFragmentedMovieHasOnlyItsMovieBoxTables)
{
    STREAMFILES_NEED_FFMPEG();
    // The fragments are not read: the movie box's tables are empty, and an
    // empty time-to-sample table makes the file invalid for this reader.
    auto file = std::make_unique<MP4File>();
    // A false result alone could also mean that more data is needed; stopped tells that the parser
    // has given up on the file.
    EXPECT_FALSE(parseLocal(RealFiles::instance().path("fragmented.mp4"), *file));
    EXPECT_TRUE(file->stopped);
    // Two streams were mapped into this file, yet the count is 1: reading ends at the first track
    // with empty tables. The position checked next shows that the movie box itself was found.
    EXPECT_EQ(file->trackCount, 1u);
    EXPECT_NE(file->moovPosition, 0u);
}

TEST(RealFilesTest, AnXmpPacketInAUuidBoxReachesOnXMPDataWhole)
{
    STREAMFILES_NEED_FFMPEG();
    std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>";
    // The entries add 52,890 bytes, so the packet is far longer than a typical small box, and a
    // packet cut short anywhere fails the final comparison.
    for (int i = 0; i < 2000; ++i)
        packet += "<rdf:li>entry " + std::to_string(i) + "</rdf:li>";
    packet += "</x:xmpmeta><?xpacket end='w'?>";
    auto bytes = fileBytes(RealFiles::instance().path("movie.mp4"));
    // A uuid box starts its content with a 16-byte user type, and the packet follows directly
    // after it.
    std::vector<uint8_t> payload(XMPFile::kXmpUserType, XMPFile::kXmpUserType + 16);
    payload.insert(payload.end(), packet.begin(), packet.end());
    // A box size counts the 8 header bytes too, and it is written with the highest byte first: a
    // size of 300 becomes 0, 0, 1, 44.
    const uint32_t size = uint32_t(payload.size() + 8);
    const uint8_t header[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                               'u', 'u', 'i', 'd'};
    // Adding at the end leaves all earlier bytes in place, so the chunk offsets in the movie's
    // tables stay valid.
    bytes.insert(bytes.end(), header, header + 8);  // after the movie box, at the end
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    const std::string path = RealFiles::instance().path("xmp.mp4");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is opened for reading below.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

    ReadFileIO io(ZinthFileString(path.c_str()), &RealFiles::instance().manager());
    ASSERT_TRUE(io.open());
    XMPFile xmp;
    io.lock(false);
    const bool found = xmp.parse(&io, int64_t(bytes.size()), -1);
    // Unlocking comes before the ASSERT, which would otherwise leave the test with the lock still
    // held.
    io.unlock(false);
    ASSERT_TRUE(found);
    uint32_t length = 0;
    uint8_t* data = xmp.buildXMPData(true, &length);
    std::string name;
    amf0::Value body;
    ASSERT_TRUE(amf0::decode(data, length, true, name, body));
    Krgc::systemFreeIfSet(data);
    EXPECT_EQ(name, "onXMPData");
    EXPECT_EQ(body["data"].text, packet);
    // The movie is still read the same with the box behind it.
    auto file = std::make_unique<MP4File>();
    EXPECT_TRUE(parseLocal(path, *file));
}

// The tables of two parses are the same when their sample sequences are.
void expectSameSequence(MP4File& a, MP4File& b)
{
    // Checked first because the total also bounds how far allSamples reads. Both files are used up
    // by this function. A failed ASSERT here leaves only the helper, not the calling test.
    ASSERT_EQ(a.messageTotal, b.messageTotal);
    const auto first = allSamples(a);
    const auto second = allSamples(b);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].offset, second[i].offset) << i;
        EXPECT_EQ(first[i].size, second[i].size) << i;
        EXPECT_EQ(first[i].time, second[i].time) << i;
        EXPECT_EQ(first[i].kind, second[i].kind) << i;
    }
}

TEST(RealFilesTest, AFileArrivingInSteps)
{
    STREAMFILES_NEED_FFMPEG();
    const std::string path = RealFiles::instance().path("movie.mp4");
    const auto bytes = fileBytes(path);
    auto whole = std::make_unique<MP4File>();
    ASSERT_TRUE(parseLocal(path, *whole));
    // ffmpeg writes the movie box last: "not yet" until it is whole.
    const uint64_t moovEnd = bytes.size();
    // One parser object is used for all steps, and its parse is called again after each piece
    // arrives.
    auto growing = std::make_unique<MP4File>();
    MemIO io;
    io.open();
    bool done = false;
    // The position moves inside the body, so the loop ends when the parse is complete or the bytes
    // have run out.
    for (size_t at = 0; at < bytes.size() && !done;) {
        const size_t step = std::min<size_t>(4096, bytes.size() - at);
        io.lock(false);
        // Writing happens at the current position, so this seek makes each piece land at the end
        // wherever the last parse left off.
        io.seekTo(0, BaseIO::kFromEnd);
        io.write(bytes.data() + at, int32_t(step));
        at += step;
        // Passes -1 where parseLocal gives the file size, since the final length is not known
        // while the file is still arriving.
        done = growing->parse(&io, -1, -1);
        io.unlock(false);
        EXPECT_FALSE(growing->stopped) << at;
        // The parse must finish on the last step and not before. A file of 10,000 bytes would
        // arrive as 4096, 4096 and 1808, with done true only after the third.
        EXPECT_EQ(done, at >= moovEnd) << at;
    }
    ASSERT_TRUE(done);
    expectSameSequence(*whole, *growing);
}

}  // namespace
