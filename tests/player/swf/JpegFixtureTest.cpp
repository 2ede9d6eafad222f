/*
 * Encodes JPEG fixtures with the test support's writer and decodes them with libjpeg to see that
 * they say what their options ask for. decode fills a plain DecodeJob, runDecode drives libjpeg on
 * it, and decode then copies the results into a Decoded and frees the sample buffer. A libjpeg
 * error jumps back into runDecode, which returns false, while warnings are counted and let
 * decoding go on. The tests cover complete files, tables and image in separate streams, prefixed
 * and cut streams, and options that must be refused.
 */
#include "tests/support/media/JpegErrorTrap.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/media/MediaBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

namespace mediatest {
namespace {

using Bytes = std::vector<uint8_t>;

// What libjpeg's decompress API reports about a stream.
struct Decoded {
    bool ok = false;
    // Stays 0 when no tables stream is given.
    int tablesResult = 0;  // jpeg_read_header of the tables stream, when one is given
    unsigned width = 0, height = 0;
    int components = 0;
    bool progressive = false, jfif = false;
    Bytes app14;
    Bytes samples;
    int warnings = 0;
    std::string message;
};

// Plain data only: libjpeg may longjmp across the frame that holds it.
struct DecodeJob {
    // Null for an ordinary complete file.
    const uint8_t* tables;
    unsigned long tablesLength;
    const uint8_t* image;
    unsigned long imageLength;
    int tablesResult;
    unsigned width, height;
    int components;
    bool progressive, jfif;
    uint8_t app14[256];
    unsigned app14Length;
    // Allocated by runDecode and freed by decode, on success and failure alike.
    uint8_t* samples;
    JpegErrorTrap trap;
};

// Results go through the pointer into the caller's storage, so whatever was read before an error
// is still valid after the jump. Locals changed after setjmp could not be relied on there.
bool runDecode(DecodeJob* job)
{
    jpeg_decompress_struct d;
    // Zeroed so that the error path may destroy the object even if creating it failed: the destroy
    // call skips an object without a memory manager.
    std::memset(&d, 0, sizeof d);
    // Installed before the object is created, because creation can already report an error through
    // it.
    d.err = installJpegErrorTrap(&job->trap);
    if (setjmp(job->trap.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    // Must come before the header is read, or the markers pass by unsaved.
    jpeg_save_markers(&d, JPEG_APP0 + 14, 0xFFFF);
    if (job->tables) {
        jpeg_mem_src(&d, job->tables, job->tablesLength);
        // FALSE accepts a stream without an image. Its quantisation and Huffman tables stay in d,
        // where the abbreviated image read next finds them.
        job->tablesResult = jpeg_read_header(&d, FALSE);
    }
    jpeg_mem_src(&d, job->image, job->imageLength);
    // TRUE turns a stream without an image into an error.
    jpeg_read_header(&d, TRUE);
    job->width = d.image_width;
    job->height = d.image_height;
    job->components = d.num_components;
    job->progressive = d.progressive_mode;
    job->jfif = d.saw_JFIF_marker;
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next) {
        // Data longer than the array is left out and the length stays as it was.
        if (m->marker == JPEG_APP0 + 14 && m->data_length <= sizeof job->app14) {
            std::memcpy(job->app14, m->data, m->data_length);
            job->app14Length = m->data_length;
        }
    }
    jpeg_start_decompress(&d);
    const size_t stride = size_t {d.output_width} * static_cast<size_t>(d.output_components);
    // Plain malloc, stored in the job at once: a jump out of libjpeg would skip the destructor of
    // a vector, while this pointer still reaches the caller.
    job->samples = static_cast<uint8_t*>(std::malloc(stride * d.output_height));
    while (d.output_scanline < d.output_height) {
        // libjpeg advances output_scanline as rows are delivered, which both moves the row pointer
        // and ends the loop.
        JSAMPROW row = job->samples + d.output_scanline * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

Decoded decode(const Bytes& image, const Bytes* tables = nullptr)
{
    // Value-initialised, so the lengths, pointers and flags that an early error leaves untouched
    // read as zero.
    DecodeJob job {};
    job.image = image.data();
    job.imageLength = image.size();
    if (tables) {
        job.tables = tables->data();
        job.tablesLength = tables->size();
    }
    Decoded out;
    out.ok = runDecode(&job);
    out.tablesResult = job.tablesResult;
    out.width = job.width;
    out.height = job.height;
    out.components = job.components;
    out.progressive = job.progressive;
    out.jfif = job.jfif;
    out.app14.assign(job.app14, job.app14 + job.app14Length);
    // After a failure the buffer may be only partly written, so it is freed below without being
    // copied.
    if (out.ok && job.samples)
        out.samples.assign(job.samples, job.samples + size_t {job.width} * job.height * job.components);
    std::free(job.samples);
    out.warnings = job.trap.warnings;
    out.message = job.trap.message;
    return out;
}

// Average absolute difference per sample: {10, 20} against {13, 19} gives (3 + 1) / 2 = 2.
// EXPECT_EQ does not stop the function, so the loop keeps to the shorter of the two.
double meanError(const Bytes& a, const Bytes& b)
{
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        sum += std::abs(int {a[i]} - int {b[i]});
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// Looks at byte pairs without parsing segments. Entropy-coded data does not add false hits, since
// an FF there is followed by a stuffed 00.
size_t countMarkers(const Bytes& bytes, uint8_t first, uint8_t last)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        n += bytes[i] == 0xFF && bytes[i + 1] >= first && bytes[i + 1] <= last;
    return n;
}

JpegOptions options(uint32_t w, uint32_t h, JpegColor color)
{
    JpegOptions o;
    o.width = w;
    o.height = h;
    o.color = color;
    return o;
}

TEST(JpegFixtureTest, EveryFixtureDecodesWithItsSizeComponentsModeAndMarkers)
{
    std::vector<std::pair<const char*, JpegOptions>> cases;
    cases.emplace_back("1x1 grey", options(1, 1, JpegColor::Grey));
    cases.emplace_back("7x5 4:2:0", options(7, 5, JpegColor::YCbCr));
    auto progressiveGrey = options(17, 9, JpegColor::Grey);
    progressiveGrey.progressive = true;
    cases.emplace_back("17x9 grey progressive", progressiveGrey);
    auto restarts = options(33, 65, JpegColor::YCbCr);
    restarts.progressive = true;
    restarts.lumaH = 2;
    restarts.lumaV = 1;
    // Restart markers in a progressive file whose size is not a multiple of the block size.
    restarts.restartInterval = 2;
    restarts.seed = 5;
    cases.emplace_back("33x65 4:2:2 progressive with restarts", restarts);
    auto best = options(16, 16, JpegColor::YCbCr);
    best.quality = 100;
    best.lumaH = 1;
    best.lumaV = 1;
    best.jfif = false;
    cases.emplace_back("16x16 4:4:4 quality 100 without JFIF", best);
    auto marked = options(40, 24, JpegColor::YCbCr);
    marked.quality = 10;
    marked.app14 = deblockingMarkerData(0x0200);
    cases.emplace_back("40x24 with the deblocking marker", marked);
    // The standard APP14 colour-transform marker: its five identifier bytes,
    // version 100, two flag words and transform 0 (none).
    constexpr uint8_t kTransformMarkerId[5] = {0x41, 0x64, 0x6F, 0x62, 0x65};
    auto transformMarked = options(9, 9, JpegColor::Grey);
    transformMarked.app14 = Bytes(std::begin(kTransformMarkerId), std::end(kTransformMarkerId));
    // Seven more bytes bring the marker data to 12.
    transformMarked.app14->insert(transformMarked.app14->end(), {0, 100, 0, 0, 0, 0, 0});
    transformMarked.restartInterval = 1;
    cases.emplace_back("9x9 grey with chosen APP14 bytes", transformMarked);

    for (const auto& [name, o] : cases) {
        const Bytes jpeg = writeJpeg(o);
        const Decoded d = decode(jpeg);
        ASSERT_TRUE(d.ok) << name << ": " << d.message;
        EXPECT_EQ(o.width, d.width) << name;
        EXPECT_EQ(o.height, d.height) << name;
        EXPECT_EQ(o.color == JpegColor::Grey ? 1 : 3, d.components) << name;
        EXPECT_EQ(o.progressive, d.progressive) << name;
        EXPECT_EQ(o.jfif, d.jfif) << name;
        EXPECT_EQ(o.app14.value_or(Bytes {}), d.app14) << name;
        EXPECT_EQ(0, d.warnings) << name;
        // JPEG is lossy, so the pixels are compared by mean error; the fixture of quality 10 gets
        // the wider limit.
        EXPECT_LT(meanError(jpegSamples(o), d.samples), o.quality >= 75 ? 3.0 : 12.0) << name;
        // RST0 to RST7 must be present exactly when a restart interval is set.
        EXPECT_EQ(o.restartInterval > 0, countMarkers(jpeg, 0xD0, 0xD7) > 0) << name;
        EXPECT_EQ(jpeg, writeJpeg(o)) << name;  // deterministic
    }
    EXPECT_EQ((Bytes {'Z', 'i', 'n', 't', 'h', 0, 0, 0x02, 0x00}), deblockingMarkerData(0x0200));
}

// Samples are shifted down by 128 before the transform, so this grey has nothing but zero
// coefficients and quantisation cannot change it.
TEST(JpegFixtureTest, AGreyPixelOf128DecodesExactly)
{
    auto o = options(1, 1, JpegColor::Grey);
    o.pixels = {0x80};
    const Decoded d = decode(writeJpeg(o));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(Bytes {0x80}, d.samples);
}

TEST(JpegFixtureTest, TablesOnlyAndAbbreviatedImageDecodeTogetherAndFailAlone)
{
    auto o = options(24, 16, JpegColor::YCbCr);
    o.seed = 9;
    const Bytes tables = writeJpegTablesOnly(o);
    const Bytes image = writeAbbreviatedJpeg(o);
    // SOI, quantisation and Huffman tables, EOI; no frame.
    EXPECT_EQ((Bytes {0xFF, 0xD8}), Bytes(tables.begin(), tables.begin() + 2));
    EXPECT_EQ((Bytes {0xFF, 0xD9}), Bytes(tables.end() - 2, tables.end()));
    EXPECT_GT(countMarkers(tables, 0xDB, 0xDB), 0u);
    EXPECT_GT(countMarkers(tables, 0xC4, 0xC4), 0u);
    // 0xC0 to 0xC2 are the baseline, extended and progressive frame headers.
    EXPECT_EQ(0u, countMarkers(tables, 0xC0, 0xC2));
    EXPECT_EQ(0u, countMarkers(image, 0xDB, 0xDB));
    EXPECT_EQ(0u, countMarkers(image, 0xC4, 0xC4));

    const Decoded together = decode(image, &tables);
    ASSERT_TRUE(together.ok) << together.message;
    EXPECT_EQ(JPEG_HEADER_TABLES_ONLY, together.tablesResult);
    EXPECT_EQ(24u, together.width);
    // The same tables as a complete file of the same options: the same pixels.
    EXPECT_EQ(decode(writeJpeg(o)).samples, together.samples);

    // Without the tables libjpeg has nothing to decode the scan with and reports an error.
    const Decoded imageAlone = decode(image);
    EXPECT_FALSE(imageAlone.ok);
    EXPECT_FALSE(imageAlone.message.empty());
    const Decoded tablesAlone = decode(tables);
    EXPECT_FALSE(tablesAlone.ok);

    o.progressive = true;
    EXPECT_THROW(writeAbbreviatedJpeg(o), std::invalid_argument);
}

TEST(JpegFixtureTest, PrefixedAndTruncatedForms)
{
    const auto o = options(20, 20, JpegColor::YCbCr);
    const Bytes jpeg = writeJpeg(o);
    // The four bytes in front are an end and a start of image, so the file's own start marker
    // becomes the second one.
    const Bytes prefixed = withErrorHeaderPrefix(jpeg);
    EXPECT_EQ((Bytes {0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8}), Bytes(prefixed.begin(), prefixed.begin() + 6));
    EXPECT_EQ(jpeg, Bytes(prefixed.begin() + 4, prefixed.end()));
    EXPECT_FALSE(decode(prefixed).ok);  // a stream may not start with an end of image

    // Cut inside the entropy-coded data of the first scan: libjpeg completes
    // the image with a warning.
    for (const bool progressive : {false, true}) {
        auto cut = options(64, 64, JpegColor::YCbCr);
        cut.progressive = progressive;
        const Bytes whole = writeJpeg(cut);
        // Finds the first start of scan; the bound keeps the two length bytes behind the marker
        // readable.
        size_t scan = 0;
        while (scan + 3 < whole.size() && !(whole[scan] == 0xFF && whole[scan + 1] == 0xDA))
            ++scan;
        // The length counts its own two bytes but not the marker: a header of length 12, as three
        // components need, puts the scan data at scan + 14.
        const size_t scanData = scan + 2 + (size_t {whole[scan + 2]} << 8 | whole[scan + 3]);
        ASSERT_LT(scanData + 8, whole.size());
        const Decoded d = decode(truncated(whole, scanData + 8));
        EXPECT_TRUE(d.ok) << d.message;
        EXPECT_GT(d.warnings, 0);  // premature end of data
        EXPECT_EQ(64u, d.height);
    }
    EXPECT_THROW(truncated(jpeg, jpeg.size() + 1), std::out_of_range);
}

TEST(JpegFixtureTest, RefusesOptionsThatDescribeNoImage)
{
    auto empty = options(0, 4, JpegColor::Grey);
    EXPECT_THROW(writeJpeg(empty), std::invalid_argument);
    auto wrongPixels = options(2, 2, JpegColor::YCbCr);
    // A 2x2 colour image needs 12 samples, not 3.
    wrongPixels.pixels = {1, 2, 3};
    EXPECT_THROW(writeJpeg(wrongPixels), std::invalid_argument);
    auto badQuality = options(2, 2, JpegColor::YCbCr);
    badQuality.lumaH = 5;  // libjpeg refuses sampling factors above 4
    EXPECT_THROW(writeJpeg(badQuality), std::runtime_error);
}

}  // namespace
}  // namespace mediatest
