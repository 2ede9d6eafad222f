// Image and MP3 files loaded where a movie is expected: the movies written
// around them, read back tag by tag with the test's own reader, and the same
// loads played through the movie path (the bitmap defined and placed, the
// sound defined with its counted samples, a streaming MP3 fed to a channel).
#include "host/cg/PngWriter.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/StreamRing.h"
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/SwfTestReader.h"
#include "tests/player/swf/TagRunner.h"
#include "tests/support/media/GifWriter.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/media/Mp3Writer.h"
#include "tests/support/swfplayer/FakeTransport.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds PNG, GIF, JPEG and MP3 bytes to a movie and checks the SWF movies written around them.
// CapturingMovie keeps what the header stage is handed instead of reading it; the fixture's
// wrapped and streamed helpers push files through it, and swfcheck walks the result tag by tag.
// The later tests use a plain ScriptPlayer, so the written movie is really read: FakeTransport
// pushes the load, a display list is attached, and seekFrame then runs the tags. The ring buffer
// is tested on its own, and a mutation test feeds in damaged files.
Bytes joinedPieces(const std::vector<Bytes>& pieces) {
    Bytes all;
    for (const Bytes& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// A movie whose header stage keeps the movies it is handed.
class CapturingMovie : public ScriptPlayer {
public:
    using ScriptPlayer::ScriptPlayer;
    // Copies the bytes and does not call the base, so nothing in the written movie is read or
    // played and its pieces can be examined afterwards.
    void processHeader(const uint8_t* data, int32_t length, uint8_t*) override {
        pieces.emplace_back(data, data + length);
    }
    Bytes joined() const { return joinedPieces(pieces); }
    // One entry per call of the header stage, in order of arrival. Empty means that no movie was
    // written, which several tests check for.
    std::vector<Bytes> pieces;
};

Bytes png(uint32_t width, uint32_t height) {
    host::PngImage image;
    image.width = width;
    image.height = height;
    return host::writePng(image);
}

// One frame covers the whole screen, with every pixel set to index 1, white. A minimum code size
// of 2 is the smallest GIF allows, even for a table of two colours.
Bytes gif(uint16_t width, uint16_t height) {
    mediatest::GifImage image;
    image.screenWidth = width;
    image.screenHeight = height;
    image.globalColors = {{0, 0, 0}, {255, 255, 255}};
    mediatest::GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.minCodeSize = 2;
    // Widening before the multiplication matters: two uint16_t values promote to int, and 65535 *
    // 65535 would overflow it.
    frame.indices.assign(size_t{width} * height, 1);
    image.frames = {frame};
    return mediatest::writeGif(image);
}

// Grey at quality 10 keeps the output small even for the 4000 by 3000 image.
Bytes jpeg(uint32_t width, uint32_t height) {
    mediatest::JpegOptions options;
    options.width = width;
    options.height = height;
    options.color = mediatest::JpegColor::Grey;
    options.quality = 10;
    return mediatest::writeJpeg(options);
}

// Callers divide the size by the count to get the length of a frame, so the frames written here
// have to be equally long.
Bytes mp3(const mediatest::Mp3Frame& frame, size_t count) { return mediatest::writeMp3Frames(frame, count); }

// An MPEG-2 Layer III frame holds 576 samples. At 22.05 kHz that lasts as long as 1152 samples at
// 44.1 kHz, the rate in which the tests count.
mediatest::Mp3Frame mpeg2At22050() {
    mediatest::Mp3Frame frame;
    frame.version = mediatest::MpegVersion::Mpeg2;
    frame.sampleRate = 22050;
    frame.bitrateKbps = 64;
    return frame;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The offsets index walk.data, so the tag must come from the same walk. The tag's own header is
// not part of the result.
Bytes bodyOf(const swfcheck::Walk& walk, const swfcheck::TagRead& tag) {
    return Bytes(walk.data.begin() + static_cast<std::ptrdiff_t>(tag.bodyOffset),
                 walk.data.begin() + static_cast<std::ptrdiff_t>(tag.bodyOffset + tag.length));
}

// Codes keep file order, so comparing the list checks the number of tags and their sequence at
// once; the tests do that before they index into walk.tags.
std::vector<uint16_t> codesOf(const swfcheck::Walk& walk) {
    std::vector<uint16_t> codes;
    for (const swfcheck::TagRead& tag : walk.tags) {
        codes.push_back(tag.code);
    }
    return codes;
}

// A streaming movie has no file length until it ends: the walk reads what
// was written.
swfcheck::Walk walkStream(Bytes movie) {
    const auto length = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) {
        // Writes the size into header bytes 4 to 7, lowest byte first: 5000 is 0x1388 and becomes
        // 88 13 00 00. The movie needs at least eight bytes, and it is taken by value so the
        // caller's copy stays unpatched.
        movie[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    return swfcheck::walkMovie(movie);
}

class WrappedContentTest : public SwfTest {
protected:
    tolvane::LoaderObject* loader() {
        // A made-up address that serves as an identity and points to no object. The name "L" is
        // how it appears in the player's call log.
        auto* l = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
        player->name(l, "L");
        return l;
    }
    // The movie written around a whole file loaded by a movie of that
    // version (with a Loader, or as an event-sound load).
    Bytes wrapped(const Bytes& file, int version, bool withLoader, uint16_t loadFlags = 0) {
        CapturingMovie* m = movie<CapturingMovie>("m");
        m->m_version = version;
        m->m_loader = withLoader ? loader() : nullptr;
        m->m_loadFlags = loadFlags;
        m->pushData(file.data(), static_cast<int32_t>(file.size()));
        m->endOfData();
        // Joined before destroy, because the pieces belong to the movie.
        Bytes movie = m->joined();
        // The loader is not a real object, so the movie must let go of it before it is torn down.
        m->m_loader = nullptr;
        destroy(m);
        return movie;
    }
    // The pieces of a streaming MP3 load pushed in those blocks.
    std::vector<Bytes> streamed(const std::vector<Bytes>& blocks, int version, CapturingMovie** kept = nullptr) {
        CapturingMovie* m = movie<CapturingMovie>("s");
        m->m_version = version;
        m->m_loadFlags = ScriptPlayer::kLoadAsStreamingSound;
        // endOfData is not called here, so the pieces are what the pushes alone produced and the
        // load is still open.
        for (const Bytes& block : blocks) {
            m->pushData(block.data(), static_cast<int32_t>(block.size()));
        }
        std::vector<Bytes> pieces = m->pieces;
        // A caller that passes `kept` receives the live movie and has to destroy it; otherwise it
        // ends here and the copied pieces are all that remains.
        if (kept) {
            *kept = m;
        } else {
            destroy(m);
        }
        return pieces;
    }
};

// Follows one small ring through write, read, wrap, peek and drop; each expectation depends on the
// bytes left by the steps before it.
TEST(StreamRingTest, ReadsWrapAndPeekWithoutMoving) {
    StreamRing* ring = StreamRing::create(10);
    ASSERT_NE(ring, nullptr);
    const uint8_t first[7] = {1, 2, 3, 4, 5, 6, 7};
    ring->write(first, 7);
    uint8_t out[16] = {};
    EXPECT_EQ(readRing(ring, out, 4, true), 4);
    EXPECT_EQ((Bytes(out, out + 4)), (Bytes{1, 2, 3, 4}));
    const uint8_t second[6] = {8, 9, 10, 11, 12, 13};
    // Three of the seven bytes are still held, so seven of ten are free and a chunk of six is
    // smaller than the room.
    ASSERT_LT(6, ring->freeSpace());
    // Seven bytes were already written to a ring of ten, so these six run past its end and the
    // next read has to join two stretches.
    ring->write(second, 6);
    EXPECT_EQ(ring->held(), 9);
    EXPECT_EQ(ring->freeSpace(), 1) << "one byte always stays free";
    // More asked than held: what is held, across the wrap, position kept.
    EXPECT_EQ(readRing(ring, out, 16, false), 9);
    EXPECT_EQ((Bytes(out, out + 9)), (Bytes{5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(ring->held(), 9);
    ring->peekNewest(out, 3);
    EXPECT_EQ((Bytes(out, out + 3)), (Bytes{11, 12, 13}));
    // Asking for more than is held drops what there is and returns that number, 9 here. The ring
    // is then empty and a read returns 0.
    EXPECT_EQ(ring->drop(100), 9);
    EXPECT_EQ(readRing(ring, out, 4, true), 0);
    StreamRing::destroy(ring);

    // The stream's ring takes a chunk only when it is smaller than the room.
    StreamRing* stream = StreamRing::create(StreamRing::kStreamCapacity);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->freeSpace(), 10000);
    // With 10000 bytes free, 9999 is the largest chunk that is still smaller than the room.
    Bytes big(9999, 0x55);
    stream->write(big.data(), 9999);
    EXPECT_EQ(stream->held(), 9999);
    EXPECT_EQ(stream->freeSpace(), 1);
    StreamRing::destroy(stream);
}

TEST_F(WrappedContentTest, ImageMoviesTagByTag) {
    // Set before any load, since the value is written into the image tag; the Loader cases read it
    // back as 0.5 * 256 = 128.
    player->jpegDeblocking = 0.5;
    const Bytes pngFile = png(3, 2);
    const Bytes gifFile = gif(5, 4);
    const Bytes jpegFile = jpeg(9, 7);
    struct Case {
        const char* name;
        const Bytes* file;
        int version;
        bool loader;
        bool isJpeg;
        int32_t width, height;
        // The version byte expected in the written movie, which can differ from the version of the
        // loading movie: 9 and 10 give 8, while 6, 7 and 8 keep theirs.
        uint8_t movieVersion;
        std::vector<uint16_t> tags;
    };
    // Without a Loader the tags are image, shape, placement and ShowFrame. With one, a four-byte
    // tag comes first, then the image and a placement that carries its own bounds, and there is no
    // shape.
    const std::vector<uint16_t> plain = {21, 2, 26, 1};
    const std::vector<uint16_t> loaded = {69, 90, 85, 1};
    const Case cases[] = {
        {"png with a Loader", &pngFile, 9, true, false, 3, 2, 8, loaded},
        {"png without", &pngFile, 8, false, false, 3, 2, 8, plain},
        {"gif without", &gifFile, 10, false, false, 5, 4, 8, plain},
        {"jpeg without, version 6", &jpegFile, 6, false, true, 9, 7, 6, plain},
        {"jpeg without, version 7", &jpegFile, 7, false, true, 9, 7, 7, plain},
        {"jpeg with a Loader", &jpegFile, 10, true, true, 9, 7, 8, loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes movie = wrapped(*c.file, c.version, c.loader);
        const swfcheck::Walk walk = swfcheck::walkMovie(movie);
        ASSERT_EQ(walk.available, movie.size()) << "the file length is the movie's";
        EXPECT_EQ(movie[3], c.movieVersion);
        // Sizes are written in twips, twenty to a pixel, so the 3 by 2 PNG gives a frame of 60 by
        // 40.
        const int32_t w = c.width * 20;
        const int32_t h = c.height * 20;
        // The frame rectangle follows the eight bytes of signature, version and file length. The
        // readers below move forward with every call, so the checks have to stay in field order.
        swfcheck::Reader header(walk.data, 8);
        const swfcheck::RectRead frame = swfcheck::readRect(header);
        EXPECT_EQ(frame.xmax, w);
        EXPECT_EQ(frame.ymax, h);
        // The frame rate is 8.8 fixed point, so this is 12 frames a second.
        EXPECT_EQ(header.u16(), 0x0C00);
        EXPECT_EQ(walk.frameCount, 1);
        ASSERT_EQ(codesOf(walk), c.tags);
        // JPEG data is preceded by an end-of-image and a start-of-image marker; PNG and GIF files
        // go in unchanged. The prefix counts towards the alpha offset checked below.
        const Bytes prefix = c.isJpeg ? Bytes{0xFF, 0xD9, 0xFF, 0xD8} : Bytes{};
        const Bytes image = concat({prefix, *c.file});
        if (c.loader) {
            EXPECT_EQ(bodyOf(walk, walk.tags[0]), (Bytes{8, 0, 0, 0}));
            const Bytes bits = bodyOf(walk, walk.tags[1]);
            swfcheck::Reader r(bits);
            EXPECT_EQ(r.u16(), 1);
            // The offset counts from just after its own field: two bytes of deblocking value, the
            // prefix and the file. It therefore points at the end of the tag, with no alpha data
            // after the image.
            EXPECT_EQ(r.u32(), c.file->size() + 2 + prefix.size()) << "the alpha offset";
            EXPECT_EQ(r.u16(), 128) << "deblocking 0.5 in 8.8";
            EXPECT_EQ(Bytes(bits.begin() + 8, bits.end()), image);
            const Bytes place = bodyOf(walk, walk.tags[2]);
            swfcheck::Reader p(place);
            EXPECT_EQ(p.u16(), 1);
            EXPECT_EQ(p.u16(), 1);
            const swfcheck::RectRead bounds = swfcheck::readRect(p);
            EXPECT_EQ((std::vector<int32_t>{bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax}), (std::vector<int32_t>{0, w, 0, h}));
            // The remaining checks concern the shape and its placement by id, which this layout
            // doesn't have.
            continue;
        }
        const Bytes bits = bodyOf(walk, walk.tags[0]);
        // Character id 1, low byte first; the shape's second fill and the placement chain depend
        // on this number.
        EXPECT_EQ(Bytes(bits.begin(), bits.begin() + 2), (Bytes{1, 0}));
        EXPECT_EQ(Bytes(bits.begin() + 2, bits.end()), image);

        // The shape: two clipped bitmap fills at twenty twips a pixel, a
        // rectangle drawn from (w, h) with fill style 1 = 2.
        const Bytes shape = bodyOf(walk, walk.tags[1]);
        swfcheck::Reader s(shape);
        EXPECT_EQ(s.u16(), 2);
        const swfcheck::RectRead bounds = swfcheck::readRect(s);
        EXPECT_EQ((std::vector<int32_t>{bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax}), (std::vector<int32_t>{0, w, 0, h}));
        EXPECT_EQ(s.u8(), 2);
        // The order of the fills matters. Fill indices count from 1, so the index 2 selected
        // further down is the fill with bitmap id 1, not the one with 0xFFFF.
        for (uint16_t id : {uint16_t{0xFFFF}, uint16_t{1}}) {
            // The fill type follows the version of the written movie, not that of the movie that
            // loads it.
            EXPECT_EQ(s.u8(), c.movieVersion >= 8 ? 0x43 : 0x41);
            EXPECT_EQ(s.u16(), id);
            const swfcheck::MatrixRead m = swfcheck::readMatrix(s);
            // Scales are 16.16 fixed point, so 20 << 16 is 20.0: one bitmap pixel covers twenty
            // twips.
            EXPECT_EQ(m.scaleX, 20 << 16);
            EXPECT_EQ(m.scaleY, 20 << 16);
            EXPECT_FALSE(m.hasRotate);
            EXPECT_EQ(m.tx, 0);
        }
        EXPECT_EQ(s.u8(), 0) << "no line styles";
        // The high half of this byte gives the width of a fill index, 2 bits, and the low half
        // that of a line index, 0 bits. That is why the fill is read with ub(2) and no line index
        // is read.
        EXPECT_EQ(s.u8(), 0x20);
        EXPECT_EQ(s.ub(1), 0u);
        // The flags announce a move and a new fill style 1 and nothing else, so the record goes on
        // with the move and then the fill index.
        EXPECT_EQ(s.ub(5), 0b00101u);
        const unsigned moveBits = s.ub(5);
        EXPECT_EQ(s.sb(moveBits), w);
        EXPECT_EQ(s.sb(moveBits), h);
        EXPECT_EQ(s.ub(2), 2u);
        // From (w, h) the edges go left, up, right and down again. For 60 by 40 that is -60, -40,
        // +60 and +40, which add up to zero, so the outline closes.
        const int32_t deltas[4][2] = {{-w, 0}, {0, -h}, {w, 0}, {0, h}};
        for (const auto& d : deltas) {
            EXPECT_EQ(s.ub(2), 3u) << "a straight edge";
            // An edge stores its bit count less two, so a stored 5 means values of 7 bits.
            const unsigned n = s.ub(4) + 2;
            EXPECT_EQ(s.ub(1), 0u);
            const bool vertical = s.ub(1) != 0;
            EXPECT_EQ(vertical, d[0] == 0);
            EXPECT_EQ(s.sb(n), vertical ? d[1] : d[0]);
        }
        EXPECT_EQ(s.ub(6), 0u) << "end of shape";

        const Bytes place = bodyOf(walk, walk.tags[2]);
        swfcheck::Reader p(place);
        EXPECT_EQ(p.u8(), 0x02);
        EXPECT_EQ(p.u16(), 1);
        // Character 2 is the shape; the bitmap itself is never placed directly in this layout.
        EXPECT_EQ(p.u16(), 2);
        const swfcheck::MatrixRead unannounced = swfcheck::readMatrix(p);
        // The shape is shifted by half its size so that its centre falls on the origin: 60 by 40
        // twips gives -30 and -20.
        EXPECT_EQ(unannounced.tx, -w / 2);
        EXPECT_EQ(unannounced.ty, -h / 2);
    }
}

// Each side is limited to 2880 pixels by itself and the proportions are not kept: 4000 by 3000 is
// described as a square of 57600 twips.
TEST_F(WrappedContentTest, LargeJpegIsDescribedAtTheLargestBitmap) {
    const Bytes movie = wrapped(jpeg(4000, 3000), 9, false);
    const swfcheck::Walk walk = swfcheck::walkMovie(movie);
    EXPECT_EQ(movie[3], 8) << "the image movie of a version-9 movie";
    swfcheck::Reader header(walk.data, 8);
    const swfcheck::RectRead frame = swfcheck::readRect(header);
    EXPECT_EQ(frame.xmax, 2880 * 20);
    EXPECT_EQ(frame.ymax, 2880 * 20);
}

// Sample counts are in 44.1 kHz units whatever the rate of the file, so 100 frames of 1152 and 100
// half-rate frames of 576 both give 115200.
TEST_F(WrappedContentTest, Mp3SoundMoviesCountTheirSamples) {
    const mediatest::Mp3Frame at44100;
    // The 0xFF in the junk is followed by 0x01, which does not complete a frame sync, so the
    // search has to go on past it to the real first frame.
    const Bytes junk = {'I', 'D', 0x00, 0xFF, 0x01, 0x02};
    struct Case {
        const char* name;
        Bytes file;
        // Where the sound data must begin in the file; anything before that offset is left out of
        // the tag.
        size_t firstFrame;
        uint32_t samples;
    };
    const Case cases[] = {
        {"100 frames of 1152 at 44.1 kHz", mp3(at44100, 100), 0, 115200},
        {"100 frames of 576 at 22.05 kHz", mp3(mpeg2At22050(), 100), 0, 115200},
        {"junk before the first frame", concat({junk, mp3(at44100, 3)}), junk.size(), 3 * 1152},
        {"a single frame that fills the data", mp3(mpeg2At22050(), 1), 0, 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes movie = wrapped(c.file, 9, false, ScriptPlayer::kLoadAsEventSound);
        ASSERT_FALSE(movie.empty());
        const swfcheck::Walk walk = swfcheck::walkMovie(movie);
        EXPECT_EQ(movie[3], 8);
        EXPECT_EQ(walk.available, movie.size());
        swfcheck::Reader header(walk.data, 8);
        const swfcheck::RectRead frame = swfcheck::readRect(header);
        EXPECT_EQ((std::vector<int32_t>{frame.xmin, frame.xmax, frame.ymin, frame.ymax}), (std::vector<int32_t>{0, 20, 0, 20}));
        ASSERT_EQ(codesOf(walk), std::vector<uint16_t>{1022}) << "no ShowFrame follows";
        const Bytes sound = bodyOf(walk, walk.tags[0]);
        swfcheck::Reader r(sound);
        EXPECT_EQ(r.u16(), 1);
        EXPECT_EQ(r.u8(), 0x2F);
        EXPECT_EQ(r.u32(), c.samples);
        EXPECT_EQ(r.u16(), 0);
        // The id, the format byte, the sample count and the last 16-bit field take 2 + 1 + 4 + 2 =
        // 9 bytes, and the MP3 data follows them.
        EXPECT_EQ(Bytes(sound.begin() + 9, sound.end()),
                  Bytes(c.file.begin() + static_cast<std::ptrdiff_t>(c.firstFrame), c.file.end()));
    }

    // Data without a recognisable frame still makes a sound movie, whole and
    // without samples.
    CapturingMovie* m = movie<CapturingMovie>("raw");
    // No byte here is 0xFF, so no frame sync can be found. wrapContent is called directly and told
    // the kind, so the data does not have to be recognised as MP3 first.
    const Bytes noise = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    m->wrapContent(noise.data(), static_cast<int32_t>(noise.size()), ScriptPlayer::kWrapMp3);
    const swfcheck::Walk walk = swfcheck::walkMovie(m->joined());
    ASSERT_EQ(codesOf(walk), std::vector<uint16_t>{1022});
    const Bytes sound = bodyOf(walk, walk.tags[0]);
    // Starts at offset 3, past the id and the format byte, where the sample count lies.
    EXPECT_EQ(swfcheck::Reader(sound, 3).u32(), 0u);
    EXPECT_EQ(Bytes(sound.begin() + 9, sound.end()), noise);
}

TEST_F(WrappedContentTest, UnreadableImageHeadersMakeNoMovie) {
    host::PngImage badCrc;
    badCrc.damage = host::PngDamage::BadCrc;
    badCrc.damagedChunk = "IHDR";
    host::PngImage noWidth;
    noWidth.declaredWidth = 0;
    const Bytes jpegFile = jpeg(8, 8);
    struct Case {
        const char* name;
        Bytes file;
        int32_t kind;
    };
    // None of these files yields a usable size: a damaged IHDR, a zero width, a JPEG that ends
    // after 20 bytes, tables without a picture, and a GIF that stops after its signature.
    const Case cases[] = {
        {"png with a bad IHDR", host::writePng(badCrc), ScriptPlayer::kWrapPng},
        {"png of width 0", host::writePng(noWidth), ScriptPlayer::kWrapPng},
        {"jpeg cut inside its header", Bytes(jpegFile.begin(), jpegFile.begin() + 20), ScriptPlayer::kWrapJpeg},
        {"jpeg tables only", mediatest::writeJpegTablesOnly({}), ScriptPlayer::kWrapJpeg},
        {"gif of six bytes", Bytes{'G', 'I', 'F', '8', '9', 'a'}, ScriptPlayer::kWrapGif},
    };
    for (const Case& c : cases) {
        CapturingMovie* m = movie<CapturingMovie>("bad");
        m->wrapContent(c.file.data(), static_cast<int32_t>(c.file.size()), c.kind);
        // Failure shows as the absence of any piece, so a partly written movie would fail here
        // too.
        EXPECT_TRUE(m->pieces.empty()) << c.name;
        destroy(m);
    }

    // Through a load with a Loader: no movie, and the load ends normally.
    ScriptPlayer* m = movie("loaded");
    m->m_version = 9;
    m->m_loader = loader();
    FakeTransport transport(m);
    transport.push({host::writePng(badCrc)});
    transport.finish(true, 9);
    EXPECT_EQ(m->m_fileLength, -1) << "no movie header was read";
    // A damaged image does not count as a failed load: completion is reported exactly once and no
    // error is logged.
    EXPECT_EQ(player->callsStartingWith("loader complete L").size(), 1u);
    EXPECT_TRUE(player->callsStartingWith("loader error").empty());
    // The stand-alone loader address must be gone before the fixture tears the movie down.
    m->m_loader = nullptr;
}

TEST_F(WrappedContentTest, StreamingMovieFrameByFrame) {
    const mediatest::Mp3Frame at44100;
    const Bytes frames = mp3(at44100, 12);
    // The frames are equally long, so frame i starts at i * frameBytes; the block checks below
    // rely on that.
    const size_t frameBytes = frames.size() / 12;

    CapturingMovie* s = nullptr;
    // Both pushes go to the same movie, and wherever byte 5000 falls, the joined pieces must read
    // as one stream. The movie is kept for the counters checked further down.
    const std::vector<Bytes> pieces = streamed({Bytes(frames.begin(), frames.begin() + 5000), Bytes(frames.begin() + 5000, frames.end())}, 9, &s);
    ASSERT_FALSE(pieces.empty());
    const Bytes movie = joinedPieces(pieces);
    EXPECT_EQ(movie[3], 6) << "the streaming movie of a version-9 movie";
    EXPECT_EQ(movie[17], 0x00);
    // 1152 samples at 44.1 kHz last 26.12 ms, which makes 38.28 frames a second. The whole number
    // is stored here, and the fraction byte before it stays zero.
    EXPECT_EQ(movie[18], 38) << "26.12 ms frames: 38 a second";
    const swfcheck::Walk walk = walkStream(movie);
    // The header announces 1000 frames although twelve were pushed; the real number is kept in
    // m_frameCount.
    EXPECT_EQ(walk.frameCount, 1000);
    ASSERT_GE(walk.tags.size(), 3u);
    EXPECT_EQ(walk.tags[0].code, 18);
    // 0x80 0x04 is 0x0480 with the low byte first, which is 1152.
    EXPECT_EQ(bodyOf(walk, walk.tags[0]), (Bytes{0x2F, 0x2F, 0x80, 0x04, 0, 0})) << "1152 samples a frame";
    // ShowFrame, then a silent block the size of the first frame, then each
    // frame in its own block.
    std::vector<uint16_t> expected = {18, 1, 19, 19};
    // Each later frame adds a ShowFrame and a block, giving 26 tags. The stream ends on a block,
    // since the next ShowFrame comes with the next frame.
    for (int i = 1; i < 12; ++i) {
        expected.insert(expected.end(), {1, 19});
    }
    ASSERT_EQ(codesOf(walk), expected);
    // The whole body is zeros, including the place where the other blocks carry their sample
    // counts.
    EXPECT_EQ(bodyOf(walk, walk.tags[2]), Bytes(frameBytes, 0));
    for (size_t i = 0; i < 12; ++i) {
        // Blocks are two tags apart from index 3 on: frame 0 is tag 3 and frame 11 is tag 25.
        const Bytes block = bodyOf(walk, walk.tags[3 + 2 * i]);
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), (Bytes{0x80, 0x04, 0x80, 0x04}));
        EXPECT_EQ(Bytes(block.begin() + 4, block.end()),
                  Bytes(frames.begin() + static_cast<std::ptrdiff_t>(i * frameBytes),
                        frames.begin() + static_cast<std::ptrdiff_t>((i + 1) * frameBytes)));
    }
    EXPECT_EQ(s->m_frameCount, 12);
    EXPECT_NEAR(s->m_frameInterval, 1152 * 1000.0 / 44100, 1e-3);
    // Twelve frames of 26.12 ms come to about 313.47 ms.
    EXPECT_NEAR(s->m_streamDuration, 12 * 1152 * 1000.0 / 44100, 1e-2);
    destroy(s);

    // Version 8 and 7 keep theirs.
    for (int version : {7, 8}) {
        EXPECT_EQ(streamed({frames}, version).front()[3], version);
    }
}

// At 32 kHz a frame is worth 1152 * 44100 / 32000 = 1587.6 samples, so blocks have to alternate
// between 1587 and 1588. The running total goes 1587, 3175, 4762, 6350, 7938, 9525; rounding each
// block by itself would drift away from it.
TEST_F(WrappedContentTest, StreamingSampleCountsCarryTheRemainder) {
    mediatest::Mp3Frame at32000;
    at32000.sampleRate = 32000;
    const Bytes frames = mp3(at32000, 6);
    const std::vector<Bytes> pieces = streamed({frames}, 9);
    ASSERT_EQ(pieces.size(), 1u);
    const swfcheck::Walk walk = walkStream(pieces[0]);
    int64_t total = 0;
    int blocks = 0;
    // Starts past the stream head, the first ShowFrame and the silent block, then steps by two
    // over the ShowFrames in between.
    for (size_t i = 3; i < walk.tags.size(); i += 2) {
        ASSERT_EQ(walk.tags[i].code, 19);
        const Bytes block = bodyOf(walk, walk.tags[i]);
        const uint16_t samples = swfcheck::Reader(block).u16();
        ++blocks;
        total += samples;
        // Whole samples so far: the running total at 44.1 kHz, floored.
        EXPECT_EQ(total, int64_t{blocks} * 1152 * 44100 / 32000) << blocks;
    }
    EXPECT_EQ(blocks, 6);
}

TEST_F(WrappedContentTest, StreamingSplitsAndOversizeFrames) {
    const mediatest::Mp3Frame at44100;
    const Bytes frames = mp3(at44100, 20);
    // The same stream whatever the cuts (the ring keeps what waits).
    const std::vector<Bytes> whole = streamed({frames}, 9);
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::vector<Bytes> cut = streamed(FakeTransport::randomBlocks(frames, seed, 1, 700), 9);
        const Bytes a = joinedPieces(whole);
        const Bytes b = joinedPieces(cut);
        // The frame rate is patched into the piece that carries the header,
        // from the frames of that piece: compare the tags after it.
        const swfcheck::Walk wa = walkStream(a);
        const swfcheck::Walk wb = walkStream(b);
        // Equal code lists also mean equally many tags, which the loop below needs before it
        // indexes both walks.
        ASSERT_EQ(codesOf(wa), codesOf(wb)) << seed;
        for (size_t i = 0; i < wa.tags.size(); ++i) {
            EXPECT_EQ(bodyOf(wa, wa.tags[i]), bodyOf(wb, wb.tags[i])) << seed << " tag " << i;
        }
    }

    // 320 kbit/s at 32 kHz: frames of 1440 bytes are more than the stream
    // takes. Dropped; the frames of the next block still play.
    mediatest::Mp3Frame oversize;
    oversize.bitrateKbps = 320;
    oversize.sampleRate = 32000;
    ASSERT_GT(*mediatest::mp3FrameLength(oversize), 1050u);
    // Not even a movie header is written while no frame has been accepted.
    EXPECT_TRUE(streamed({mp3(oversize, 3)}, 9).empty());
    // The oversize frame ends the first block, so the two frames of the second block show that the
    // stream recovers: 2 + 2 frames are taken.
    const std::vector<Bytes> mixed = streamed({concat({mp3(at44100, 2), mp3(oversize, 1)}), mp3(at44100, 2)}, 9);
    int taken = 0;
    for (const swfcheck::TagRead& tag : walkStream(joinedPieces(mixed)).tags) {
        // The stream writes one ShowFrame per accepted frame, so counting code 1 counts the frames
        // taken.
        taken += tag.code == 1 ? 1 : 0;
    }
    EXPECT_EQ(taken, 4);
}

TEST_F(WrappedContentTest, SoundObjectSeesId3Data) {
    CapturingMovie* m = movie<CapturingMovie>("snd");
    auto* soundObject = reinterpret_cast<ScriptObjectHandle*>(0x50D);
    // The handle is a made-up address. It must be set before the push, as the data is offered to
    // it while it arrives.
    m->m_soundObject = soundObject;
    m->m_loadFlags = ScriptPlayer::kLoadAsStreamingSound;
    const Bytes frames = mp3(mediatest::Mp3Frame{}, 4);
    m->pushData(frames.data(), static_cast<int32_t>(frames.size()));
    // Reads are grouped by a number: in this test 2 receives the pushed data, 4 its last 128
    // bytes, the size of an ID3v1 tag, and 3 a whole file wrapped in one call.
    ASSERT_EQ(player->id3Reads[2].size(), 1u);
    EXPECT_EQ(player->id3Reads[2][0], frames);
    ASSERT_EQ(player->id3Reads[4].size(), 1u);
    EXPECT_EQ(player->id3Reads[4][0], Bytes(frames.end() - 128, frames.end())) << "the newest 128 bytes";

    CapturingMovie* whole = movie<CapturingMovie>("whole");
    whole->m_soundObject = soundObject;
    whole->wrapContent(frames.data(), static_cast<int32_t>(frames.size()), ScriptPlayer::kWrapMp3);
    ASSERT_EQ(player->id3Reads[3].size(), 1u);
    EXPECT_EQ(player->id3Reads[3][0], frames);
    // Both movies live until the fixture is torn down, so the made-up handle is removed from them
    // first.
    m->m_soundObject = nullptr;
    whole->m_soundObject = nullptr;
}

TEST_F(WrappedContentTest, MutatedFilesInRandomSplits) {
    const Bytes files[] = {png(4, 3), gif(4, 3), jpeg(16, 8), mp3(mediatest::Mp3Frame{}, 6),
                           mp3(mpeg2At22050(), 6)};
    // Runs parallel to `files`: entry k is the kind of file k, so the two arrays have to change
    // together.
    const int32_t kinds[] = {ScriptPlayer::kWrapPng, ScriptPlayer::kWrapGif, ScriptPlayer::kWrapJpeg,
                             ScriptPlayer::kWrapMp3, ScriptPlayer::kWrapMp3};
    std::mt19937 random(47);
    const uint64_t iterations = definitionFuzzIterations();
    for (uint64_t i = 0; i < iterations; ++i) {
        // Cycles through the five files, so iteration 7 takes file 2, the JPEG.
        const size_t which = i % std::size(files);
        // A fresh copy, so damage does not build up from one iteration to the next.
        Bytes file = files[which];
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < flips; ++k) {
            // The XOR value is 1 to 255 and never 0, so every flip changes the byte it hits.
            file[random() % file.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        if (random() % 4 == 0) {
            // The new size is between 1 and the old one, so the file is never empty.
            file.resize(1 + random() % file.size());
        }
        CapturingMovie* m = movie<CapturingMovie>("fuzz");
        m->wrapContent(file.data(), static_cast<int32_t>(file.size()), kinds[which]);
        // A damaged file may give no piece at all, which is fine; a piece that is written must be
        // as long as its header says.
        for (const Bytes& piece : m->pieces) {
            const swfcheck::Walk walk = swfcheck::walkMovie(piece);
            EXPECT_EQ(walk.available, piece.size()) << "a written movie is whole";
        }
        destroy(m);
        // MP3 data has a second way in, the streaming load. Its pieces carry no final length, so
        // they are checked for being non-empty and are not walked. The iteration number seeds the
        // cuts, which keeps them repeatable.
        if (kinds[which] == ScriptPlayer::kWrapMp3) {
            const std::vector<Bytes> pieces = streamed(FakeTransport::randomBlocks(file, static_cast<uint32_t>(i), 1, 900), 9);
            for (const Bytes& piece : pieces) {
                EXPECT_FALSE(piece.empty());
            }
        }
    }
}

// ---- Real use: the loads pushed as the transport pushes them, played by
// the movie path.

// The header stage reads the header at the movie's own read position, so a
// loaded movie's first frame plays from its first tag.
int32_t playFirstFrame(ScriptPlayer* m) {
    EXPECT_EQ(m->m_pos, m->m_firstTagPos) << "the header stage leaves the reader at the first tag";
    // -1 means that no frame has been played yet, so the seek below is what runs the first tags.
    EXPECT_EQ(m->m_currentFrame, -1);
    // The result is 0 once the frame is complete and 1 when its tags have run but no ShowFrame
    // closed it, as with an event sound.
    return m->seekFrame(0, true);
}

TEST_F(WrappedContentTest, PngLoadPlaysAsAOneFrameMovie) {
    // A classic loadMovie into a clip: the movie's frame is played once the
    // load is there.
    ScriptPlayer* m = movie("png");
    m->m_version = 8;
    FakeView* view = player->newView();
    view->root = player->newNode();
    ScriptThread::setDisplayList(m, view->opaque(), false);
    FakeTransport transport(m);
    const Bytes file = png(6, 5);
    // Blocks of 37 bytes are shorter than the file, so the image has to be gathered over several
    // pushes before it can be wrapped.
    transport.push(FakeTransport::fixedBlocks(file, 37));
    transport.finish(true, 8);
    EXPECT_EQ(m->m_loadState, 0);
    EXPECT_EQ(m->m_version, 8) << "the movie's version is the wrapper's";
    EXPECT_EQ(m->m_frameCount, 1);
    EXPECT_EQ(playFirstFrame(m), 0);
    // Ids 1 and 2 are the ones the wrapper gives to the image and its shape, so finding them shows
    // that the written tags were run by the player.
    SCharacter* bitmap = CharacterDictionary::find(m, 1);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->m_type, SCharacter::kBitmap);
    EXPECT_NE(bitmap->u.bitmap.bitmap, nullptr);
    SCharacter* shape = CharacterDictionary::find(m, 2);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->m_type, SCharacter::kShape);
    EXPECT_EQ(shape->m_bounds.xmax, 6 * 20);
    EXPECT_EQ(shape->m_bounds.ymax, 5 * 20);
    bool placed = false;
    // Matches depth and character together, because a placement at depth 1 alone would not show
    // that it is the shape.
    for (const PlaceInfo& info : player->placements) {
        placed = placed || (info.depth == 1 && info.character == shape);
    }
    EXPECT_TRUE(placed) << "the shape that shows the bitmap sits at depth 1";
}

TEST_F(WrappedContentTest, Mp3LoadDefinesItsSound) {
    ScriptPlayer* m = movie("mp3");
    m->m_version = 9;
    m->m_loadFlags = ScriptPlayer::kLoadAsEventSound;
    FakeTransport transport(m);
    const Bytes file = mp3(mpeg2At22050(), 40);
    transport.push(FakeTransport::randomBlocks(file, 7, 50, 400));
    transport.finish(true, 9);
    // The sound object plays the loaded movie's frame.
    FakeView* view = player->newView();
    view->root = player->newNode();
    // The display list is attached after the load here. That is early enough, since no tag runs
    // before the first frame is played.
    ScriptThread::setDisplayList(m, view->opaque(), false);
    // No ShowFrame follows the sound: the frame waits, its tags have run.
    EXPECT_EQ(playFirstFrame(m), 1);
    SCharacter* sound = CharacterDictionary::find(m, 1);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->m_type, SCharacter::kSound);
    // 40 frames of 576 samples, doubled for 44.1 kHz, make 46080.
    EXPECT_EQ(sound->u.sound.sampleCount, 40 * 576 * 2) << "counted at 44.1 kHz";
}

TEST_F(WrappedContentTest, StreamingMp3FeedsAChannelFrameByFrame) {
    // A classic Sound.loadSound as a stream: the blocks arrive in random
    // cuts, the movie's timeline starts the stream at its first block, and
    // the channel pulls one frame's block per call.
    auto* channel = reinterpret_cast<CSoundChannel*>(0xC4A7);
    player->name(channel, "channel");
    // The address is no real channel; the fake player hands it out when the movie asks for one. It
    // has to be set before frame 1 plays, because that frame starts the stream.
    player->channelToMake = channel;
    ScriptPlayer* m = movie("stream");
    m->m_version = 9;
    m->m_loadFlags = ScriptPlayer::kLoadAsStreamingSound;
    FakeView* view = player->newView();
    view->root = player->newNode();
    ScriptThread::setDisplayList(m, view->opaque(), false);
    constexpr int kFrames = 10;
    const Bytes file = mp3(mediatest::Mp3Frame{}, kFrames);
    const size_t frameBytes = file.size() / kFrames;
    FakeTransport transport(m);
    // The load is left open on purpose until later: the first fetch loop must run out of data
    // without the stream coming to its end.
    transport.push(FakeTransport::randomBlocks(file, 3, 100, 900));
    ASSERT_EQ(m->m_loadState, 0);

    m->m_flags |= ScriptThread::kFlagPlaying;
    // Frame 0 holds the stream head, frame 1 the silent first block, which
    // starts the channel.
    playFirstFrame(m);
    // 0 means that frame 1 is complete, which the ShowFrame before the next block makes possible.
    EXPECT_EQ(m->seekFrame(1, false), 0);
    SoundStreamState* state = m->m_soundStream;
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->m_channel, channel);
    // One call in the log shows that the channel was started once, not again for each block.
    EXPECT_EQ(player->callsStartingWith("mix ").size(), 1u);
    EXPECT_EQ(state->m_samplesPerBlock, 1152);

    int delivered = 0;
    // The loop normally stops when a fetch returns something other than 1 because the blocks have
    // run out; the limit of 30 calls keeps a fault from looping forever.
    for (int call = 0; call < 3 * kFrames && !state->m_ended; ++call) {
        if (m->fetchStreamBlocks() != 1) {
            break;
        }
        ++delivered;
    }
    // The silent block (zeros: no samples counted), then every frame's
    // bytes in its own block.
    ASSERT_EQ(player->streamBlocks.size(), static_cast<size_t>(kFrames + 1));
    EXPECT_EQ(player->streamBlocks[0].samples, 0);
    // Starts at 1 to skip the silent block; the ten that follow carry 1152 samples each.
    for (size_t i = 1; i < player->streamBlocks.size(); ++i) {
        EXPECT_EQ(player->streamBlocks[i].samples, 1152) << i;
        EXPECT_TRUE(player->streamBlocks[i].mp3);
    }
    // The record describes the block fetched last, so its bytes are compared with the last
    // frameBytes bytes of the file.
    EXPECT_EQ(state->m_record.byteLength, static_cast<int32_t>(frameBytes));
    EXPECT_EQ(std::memcmp(state->m_record.data, file.data() + file.size() - frameBytes, frameBytes), 0)
        << "the last block carries the last frame";
    EXPECT_FALSE(state->m_ended) << "the End comes with the end of the load";

    transport.finish(true, 9);
    EXPECT_EQ(m->m_streamStallTime, -1);
    // Fetching goes on after the load has finished, because the end of the stream is noticed by a
    // fetch and not by finish itself.
    while (!state->m_ended && m->fetchStreamBlocks() == 1) {
        ++delivered;
    }
    EXPECT_TRUE(state->m_ended);
    // Counts the successful fetches of both loops, and there must be at least one per frame.
    EXPECT_GE(delivered, kFrames);
    // Ends the stream before tear-down, since its channel is only a made-up address.
    m->stopStreamSound();
}

}  // namespace
