// The bytes of a picked picture: its media buffer encodes it once as JPEG
// (quality 0.9) on demand and hands out ranges of the bytes; the stream
// forwards to its buffer; the photo folder is chosen from the environment,
// reads PNG and JPEG pictures (hostile files refused in bounded time) and
// saves new JPEG files; the scripted picker answers its requests in order.
#include "tests/media/capture/picker/PickedImageSupport.h"

#include "host/cg/PngWriter.h"
#include "host/ui/MediaPicker.h"
#include "media/capture/picker/CTMediaStream.h"
#include "media/capture/picker/JpegEncoder.h"
#include "media/capture/picker/MediaBuffer.h"
#include "media/capture/picker/PhotoLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

namespace picked_test {
namespace {

// Follows a buffer through its states: before the load it reports no bytes and refuses reads, and
// the load both makes the bytes and drops the picture.
TEST(MediaBuffer, EncodesOnceOnDemandAndLetsThePictureGo)
{
    std::shared_ptr<const host::Image> picture = testPicture(320, 200);
    // The weak pointer watches the picture without keeping it alive. The move on the next line
    // leaves the test with no owning pointer, so expiry shows that the buffer let go.
    std::weak_ptr<const host::Image> watched = picture;
    MediaBuffer buffer(std::move(picture));
    EXPECT_FALSE(buffer.isBufferLoaded());
    EXPECT_EQ(buffer.availableSize(), 0u);
    uint8_t byte = 0;
    EXPECT_FALSE(buffer.readBufferTo(&byte, 1, 0)) << "nothing to read before the load";
    ASSERT_TRUE(buffer.loadDataBuffer());
    EXPECT_TRUE(buffer.isBufferLoaded());
    EXPECT_TRUE(watched.expired()) << "the picture is released once encoded";
    const uint32_t length = buffer.availableSize();
    ASSERT_GT(length, 100u);
    std::vector<uint8_t> bytes(length);
    ASSERT_TRUE(buffer.readBufferTo(bytes.data(), length, 0));
    const std::optional<Decoded> decoded = decodeJpeg(bytes);
    ASSERT_TRUE(decoded.has_value()) << "the bytes are a JPEG file";
    // The original is gone by now, so an equal picture is made again; testPicture depends on
    // nothing but its size. At least 35 dB allows an average error of about 4.5 levels per
    // channel.
    EXPECT_GE(psnr(*testPicture(320, 200), *decoded), 35.0);
    // A second load costs nothing and changes nothing.
    EXPECT_TRUE(buffer.loadDataBuffer());
    EXPECT_EQ(buffer.availableSize(), length);
}

// A range is accepted when it lies wholly within the bytes, and an empty range exactly at the end
// still counts as inside.
TEST(MediaBuffer, RangesOutsideTheBytesAreRefused)
{
    MediaBuffer buffer(testPicture(64, 64));
    ASSERT_TRUE(buffer.loadDataBuffer());
    const uint32_t length = buffer.availableSize();
    std::vector<uint8_t> all(length);
    ASSERT_TRUE(buffer.readBufferTo(all.data(), length, 0));
    // The largest values guard against a bounds check that wraps: in 32 bits 0xFFFFFFFF + 1 is 0,
    // and 0xFFFFFFFF twice is 0xFFFFFFFE, so comparing a 32-bit sum with the length could let the
    // first of these through.
    const struct {
        const char* label;
        uint32_t offset;
        uint32_t size;
        bool accepted;
    } rows[] = {
        {"the last bytes exactly", length - 10, 10, true},
        {"one byte beyond", length - 10, 11, false},
        {"nothing at the end", length, 0, true},
        {"an offset beyond the end", length + 1, 0, false},
        {"the largest offset", 0xFFFFFFFFu, 1, false},
        {"the largest size", 0, 0xFFFFFFFFu, false},
        {"both largest", 0xFFFFFFFFu, 0xFFFFFFFFu, false},
    };
    for (const auto& row : rows) {
        // A refused range touches nothing of the destination.
        std::vector<uint8_t> into(16, 0xEE);
        // The buffer takes the size before the offset. Sixteen bytes are enough for the
        // destination because the largest accepted row copies 10 and refused rows must write
        // nothing.
        const bool read = buffer.readBufferTo(into.data(), row.size, row.offset);
        EXPECT_EQ(read, row.accepted) << row.label;
        if (read && row.size > 0) {
            EXPECT_EQ(0, std::memcmp(into.data(), all.data() + row.offset, row.size)) << row.label;
        }
        if (!read) {
            // The fill value 0xEE must survive in all 16 bytes, which rules out a partial copy
            // made before the refusal.
            EXPECT_EQ(into, std::vector<uint8_t>(16, 0xEE)) << row.label;
        }
    }
}

TEST(MediaBuffer, WithoutAPictureNothingLoads)
{
    MediaBuffer buffer;
    EXPECT_FALSE(buffer.loadDataBuffer());
    EXPECT_FALSE(buffer.isBufferLoaded());
    EXPECT_EQ(buffer.availableSize(), 0u);
}

// The stream is useful only once it has an image; until then each forwarded call answers false or
// 0 rather than failing.
TEST(CTMediaStream, ForwardsToItsBufferAndReplacesIt)
{
    std::unique_ptr<CTMediaStream> stream(CTMediaStream::create());
    uint8_t byte = 0;
    EXPECT_FALSE(stream->loadDataBuffer()) << "no buffer";
    EXPECT_FALSE(stream->isBufferLoaded());
    EXPECT_EQ(stream->availableSize(), 0u);
    // The stream's readBuffer takes the offset before the size, the reverse of MediaBuffer's
    // readBufferTo. Both are integers, so the compiler won't notice a swap.
    EXPECT_FALSE(stream->readBuffer(&byte, 0, 1));
    std::shared_ptr<const host::Image> first = testPicture(16, 16);
    std::weak_ptr<const host::Image> firstWatched = first;
    stream->setImage(std::move(first));
    // Replacing the image before any load must release the first picture at once, since no
    // encoding has happened that would have let it go.
    stream->setImage(testPicture(48, 32));
    EXPECT_TRUE(firstWatched.expired()) << "the old buffer and its picture are let go";
    ASSERT_TRUE(stream->loadDataBuffer());
    std::vector<uint8_t> bytes(stream->availableSize());
    ASSERT_TRUE(stream->readBuffer(bytes.data(), 0, static_cast<uint32_t>(bytes.size())));
    const std::optional<Decoded> decoded = decodeJpeg(bytes);
    ASSERT_TRUE(decoded.has_value());
    // The two pictures differ in size, so the decoded width and height alone tell which one was
    // encoded.
    EXPECT_EQ(decoded->width, 48u) << "the second picture's bytes";
    EXPECT_EQ(decoded->height, 32u);
}

// The quality is scaled by 100 and held to 1 to 100: 0.004 comes to 0.4 and is raised to 1, and
// 7.0 is cut to 100. NaN fails every ordered comparison, so it is a case of its own and must end
// at 1.
TEST(JpegEncoder, QualitiesMapOntoLibjpegsScale)
{
    const struct {
        float quality;
        int expected;
    } rows[] = {{0.9f, 90}, {1.0f, 100}, {0.0f, 1}, {-3.0f, 1}, {7.0f, 100}, {0.004f, 1}, {NAN, 1}, {0.5f, 50}};
    for (const auto& row : rows)
        EXPECT_EQ(JpegEncoder::libjpegQuality(row.quality), row.expected) << row.quality;
    // Higher quality is never smaller on the same picture.
    std::vector<uint8_t> low, high;
    ASSERT_TRUE(JpegEncoder::encode(*testPicture(200, 120), 0.3f, &low));
    ASSERT_TRUE(JpegEncoder::encode(*testPicture(200, 120), 1.0f, &high));
    EXPECT_LT(low.size(), high.size());
    const std::optional<Decoded> best = decodeJpeg(high);
    ASSERT_TRUE(best.has_value());
    // The limit of 40 dB means a mean square error of at most about 6.5, tighter than the 35 dB
    // asked of the media buffer's own encoding.
    EXPECT_GE(psnr(*testPicture(200, 120), *best), 40.0);
}

// The stored colour is already multiplied by alpha, which equals the colour over black. Using it
// as it stands gives 0x80, whereas dividing by the alpha would give white.
TEST(JpegEncoder, TranslucentPixelsAreTheirColourOverBlack)
{
    // Premultiplied half-transparent white is mid grey.
    const std::shared_ptr<const host::Image> picture =
        host::Image::filled(32, 32, host::PixelLayout::Argb32LittlePremultiplied, 0x80808080u);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(JpegEncoder::encode(*picture, 1.0f, &bytes));
    const std::optional<Decoded> decoded = decodeJpeg(bytes);
    ASSERT_TRUE(decoded.has_value());
    // The sample is the pixel at column 16, row 16, whose bytes start at 2112. The fourth byte is
    // unused, and the tolerance of 2 leaves room for rounding in the JPEG colour conversion.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(decoded->bgrx[size_t(16 * 32 + 16) * 4 + channel], 0x80, 2) << channel;
}

// The first variable that is set and not empty wins, in the order photo folder, XDG folder, home.
// Only the home folder gets "/Pictures" added, and with none of them the answer is an empty
// string.
TEST(PhotoLibrary, TheFolderComesFromTheEnvironmentInOrder)
{
    const struct Saved {
        const char* name;
        std::optional<std::string> value;
    } names[] = {{"ZINTH_PHOTO_DIR", {}}, {"XDG_PICTURES_DIR", {}}, {"HOME", {}}};
    // The values are copied into strings because later setenv and unsetenv calls can invalidate
    // what getenv returned.
    std::vector<Saved> saved;
    for (const auto& n : names) {
        const char* v = std::getenv(n.name);
        saved.push_back({n.name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    const struct {
        const char* photo;
        const char* xdg;
        const char* home;
        std::string expected;
    } rows[] = {
        {"/tmp/a", "/tmp/b", "/home/c", "/tmp/a"},
        {nullptr, "/tmp/b", "/home/c", "/tmp/b"},
        {"", "/tmp/b", "/home/c", "/tmp/b"},
        {nullptr, nullptr, "/home/c", "/home/c/Pictures"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& row : rows) {
        // Every row sets or unsets all three variables, so nothing is left over from the row
        // before.
        const std::pair<const char*, const char*> values[] = {
            {"ZINTH_PHOTO_DIR", row.photo}, {"XDG_PICTURES_DIR", row.xdg}, {"HOME", row.home}};
        for (const auto& [name, value] : values) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        // This is an EXPECT and not an ASSERT, so a failing row doesn't return early and skip the
        // restoring loop below.
        EXPECT_EQ(PhotoLibrary::folder(), row.expected);
    }
    for (const auto& s : saved) {
        if (s.value)
            setenv(s.name, s.value->c_str(), 1);
        else
            unsetenv(s.name);
    }
}

// Covers both directions through one temporary folder: a PNG written by the test is read back,
// then a JPEG is saved twice and the first copy is read back and compared.
TEST(PhotoLibrary, ReadsPngAndJpegPicturesAndSavesNewFiles)
{
    TempPhotoFolder folder;
    EXPECT_TRUE(PhotoLibrary::available());
    host::PngImage png;
    png.width = 40;
    png.height = 30;
    png.colorType = host::PngColorType::Rgb;
    writeFile(folder.path() + "/a.png", host::writePng(png));
    const std::shared_ptr<const host::Image> fromPng = PhotoLibrary::readImage(folder.path() + "/a.png");
    ASSERT_NE(fromPng, nullptr);
    EXPECT_EQ(fromPng->width(), 40u);
    EXPECT_EQ(fromPng->height(), 30u);
    // The first sample of the PNG is its first pixel's red.
    const std::vector<uint16_t> samples = host::pngSamples(png);
    // Bits 16 to 23 of a pixel hold its red.
    EXPECT_EQ((fromPng->pixel(0, 0) >> 16) & 0xFF, samples[0]);

    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(JpegEncoder::encode(*testPicture(64, 48), 1.0f, &jpeg));
    std::string saved, error;
    ASSERT_TRUE(PhotoLibrary::saveJpeg(jpeg, &saved, &error)) << error;
    std::string second;
    ASSERT_TRUE(PhotoLibrary::saveJpeg(jpeg, &second, &error)) << error;
    EXPECT_NE(saved, second) << "each save gets a new name";
    EXPECT_EQ(readAll(saved), jpeg);
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"IMG_0001.jpg", "IMG_0002.jpg", "a.png"}));
    const std::shared_ptr<const host::Image> fromJpeg = PhotoLibrary::readImage(saved);
    ASSERT_NE(fromJpeg, nullptr);
    EXPECT_EQ(fromJpeg->width(), 64u);
    const std::optional<Decoded> direct = decodeJpeg(jpeg);
    ASSERT_TRUE(direct.has_value());
    // Both sides decode the same JPEG bytes, so the encoder's loss drops out and the limit can be
    // as high as 60 dB, a mean square error of about 0.065.
    EXPECT_GE(psnr(*fromJpeg, *direct), 60.0) << "the reader decodes as libjpeg does";
}

TEST(PhotoLibrary, HostileFilesAreRefusedInBoundedTime)
{
    TempPhotoFolder folder;
    // The fixed seed gives the same 4 MiB of noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(4u << 20);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random());
    host::PngImage huge;
    huge.width = 2;
    huge.height = 2;
    // The header claims nearly 2^31 pixels a side over data for 2 by 2. At four bytes a pixel that
    // is almost 2^64 bytes, so the reader has to refuse without trying to allocate the claimed
    // size.
    huge.declaredWidth = 0x7FFFFFFF;
    huge.declaredHeight = 0x7FFFFFFF;
    host::PngImage cut;
    cut.width = 300;
    cut.height = 300;
    cut.damage = host::PngDamage::TruncatedIdat;
    std::vector<uint8_t> jpegCut;
    ASSERT_TRUE(JpegEncoder::encode(*testPicture(300, 300), 0.9f, &jpegCut));
    // Keeping the first third leaves the start of the file in place and drops the end of the
    // picture data.
    jpegCut.resize(jpegCut.size() / 3);
    // These bytes are the JPEG start marker and the first byte of the next marker, so the file
    // looks like a JPEG at first and the noise is met by the JPEG reader.
    std::vector<uint8_t> jpegNoise = {0xFF, 0xD8, 0xFF};
    jpegNoise.insert(jpegNoise.end(), noise.begin(), noise.end());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool decodes;
    } rows[] = {
        {"empty.png", {}, false},
        {"noise.png", noise, false},
        {"huge.png", host::writePng(huge), false},
        {"cut.png", host::writePng(cut), false},
        {"noise.jpg", jpegNoise, false},
        // libjpeg fills a cut picture's missing rows: it still decodes.
        {"cut.jpg", jpegCut, true},
    };
    for (const auto& row : rows) {
        const std::string path = folder.path() + "/" + row.name;
        writeFile(path, row.bytes);
        // The clock starts after the file is written, so only reading and decoding count towards
        // the limit.
        const auto start = std::chrono::steady_clock::now();
        const bool decoded = PhotoLibrary::readImage(path) != nullptr;
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(decoded, row.decodes) << row.name;
        EXPECT_LT(spent, std::chrono::seconds(5)) << row.name;
    }
    EXPECT_EQ(PhotoLibrary::readImage(folder.path() + "/missing.png"), nullptr);
}

// Answers are queued first, and each present and answer pair then uses one. The outcome reaches
// the test through the callback given to present.
TEST(ScriptedMediaPicker, AnswersInOrderOnePickerAtATime)
{
    TempPhotoFolder folder;
    // The files are made out of order on purpose: index 0 must mean a.jpg and index 2 c.mov, as in
    // a sorted listing. Index 9 is beyond the three files and ends as a cancel.
    for (const char* name : {"b.png", "a.jpg", "c.mov"})
        writeFile(folder.path() + "/" + name, {1, 2, 3});
    host::ScriptedMediaPicker picker;
    picker.pickFile(0);
    picker.pickFile(2);
    picker.pickFile(9);
    picker.pickPath("/movies/take.mov", host::kMediaTypeMovie);
    std::vector<std::string> outcomes;
    const auto record = [&](const host::MediaPickerOutcome& o) {
        // The text after the last slash is kept, so the outcome doesn't depend on the random
        // folder name. Without a slash, rfind gives npos, and npos + 1 is 0, which keeps the whole
        // path.
        outcomes.push_back(o.cancelled ? "cancel" : o.mediaType + " " + o.path.substr(o.path.rfind('/') + 1));
    };
    host::MediaPickerRequest request;
    request.folder = folder.path();
    EXPECT_FALSE(picker.answer()) << "no picker is up";
    // Five rounds run against four queued answers, so the last shows that an empty queue answers
    // with a cancel.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(picker.present(request, record));
        // The refused second call must not use up a queued answer, or the outcomes below would be
        // out of step.
        EXPECT_FALSE(picker.present(request, record)) << "one picker at a time";
        EXPECT_TRUE(picker.isUp());
        ASSERT_TRUE(picker.answer());
        EXPECT_FALSE(picker.isUp());
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"public.image a.jpg", "public.movie c.mov", "cancel",
                                                  "public.movie take.mov", "cancel"}));
    // The refusal holds for one call: the next present with the same request succeeds.
    picker.refuseNext();
    EXPECT_FALSE(picker.present(request, record));
    ASSERT_TRUE(picker.present(request, record));
    picker.dismiss();
    EXPECT_FALSE(picker.answer()) << "a dismissed picker has no outcome";
    // Still five outcomes, so neither the refused nor the dismissed picker called the callback.
    EXPECT_EQ(outcomes.size(), 5u);
}

}  // namespace
}  // namespace picked_test
