/*
 * Encodes JPEG streams into memory through one shared path. The public writers call compress with
 * the kind of output they want; it checks the options, gets the samples, and flattens everything
 * into a CompressJob of plain values and pointers. runCompress hands that to libjpeg and reports a
 * fatal error as false, which compress turns into an exception once libjpeg's frames are gone. The
 * order of the libjpeg calls matters, since several of them reset what earlier ones set.
 */
#include "tests/support/media/JpegWriter.h"

#include "tests/support/media/JpegErrorTrap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace mediatest {

namespace {

enum class JpegOutput : uint8_t { Image, TablesOnly, Abbreviated };

// Everything the C-style wrapper needs, in plain data: no object with a
// destructor lives in a frame that libjpeg may longjmp across.
struct CompressJob {
    const uint8_t* samples;
    unsigned width, height;
    int components;
    J_COLOR_SPACE inputSpace;
    bool storeRgb;
    int quality;
    bool progressive;
    int lumaH, lumaV;
    unsigned restartInterval;
    bool jfif;
    const uint8_t* app14;
    unsigned app14Length;
    const unsigned* quantTables[2];
    JpegOutput output;
    unsigned char* out;
    unsigned long outSize;
    JpegErrorTrap trap;
};

bool runCompress(CompressJob* job)
{
    jpeg_compress_struct cinfo;
    // An error can jump back before jpeg_create_compress has set up the memory manager;
    // jpeg_destroy_compress skips that manager when its pointer is null, so the struct must start
    // zeroed.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = installJpegErrorTrap(&job->trap);
    if (setjmp(job->trap.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // job->out starts null, which makes libjpeg allocate the buffer itself.
    jpeg_mem_dest(&cinfo, &job->out, &job->outSize);
    cinfo.image_width = job->width;
    cinfo.image_height = job->height;
    cinfo.input_components = job->components;
    cinfo.in_color_space = job->inputSpace;
    jpeg_set_defaults(&cinfo);
    // The defaults store RGB input as YCbCr, so real RGB has to be asked for. This call also
    // resets the JFIF flag and the sampling factors, and must therefore stay ahead of the lines
    // that set them.
    if (job->inputSpace == JCS_RGB && job->storeRgb)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    jpeg_set_quality(&cinfo, job->quality, TRUE);
    // Has to follow jpeg_set_quality, which fills both slots and would overwrite these tables. The
    // scale of 100 percent keeps each entry as given (16 stays 16), and TRUE clamps entries to 1
    // to 255.
    for (int slot = 0; slot < 2; ++slot) {
        if (job->quantTables[slot])
            jpeg_add_quant_table(&cinfo, slot, job->quantTables[slot], 100, TRUE);
    }
    cinfo.write_JFIF_header = job->jfif ? TRUE : FALSE;
    cinfo.comp_info[0].h_samp_factor = job->lumaH;
    cinfo.comp_info[0].v_samp_factor = job->lumaV;
    cinfo.restart_interval = job->restartInterval;
    if (job->progressive)
        jpeg_simple_progression(&cinfo);

    if (job->output == JpegOutput::TablesOnly) {
        jpeg_write_tables(&cinfo);
        jpeg_destroy_compress(&cinfo);
        return true;
    }
    // Suppressing marks the tables as already sent. jpeg_start_compress must then get FALSE,
    // because TRUE would clear those marks and write the tables into the image again.
    const bool abbreviated = job->output == JpegOutput::Abbreviated;
    if (abbreviated)
        jpeg_suppress_tables(&cinfo, TRUE);
    jpeg_start_compress(&cinfo, abbreviated ? FALSE : TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    if (job->app14)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 14, job->app14, job->app14Length);
    const size_t rowBytes = size_t {job->width} * static_cast<size_t>(job->components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job->samples + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

int componentsOf(JpegColor color)
{
    switch (color) {
    case JpegColor::Grey: return 1;
    case JpegColor::Cmyk: return 4;
    default: return 3;
    }
}

J_COLOR_SPACE inputSpaceOf(JpegColor color)
{
    switch (color) {
    case JpegColor::Grey: return JCS_GRAYSCALE;
    case JpegColor::Cmyk: return JCS_CMYK;
    default: return JCS_RGB;
    }
}

// A table of 64 entries as libjpeg takes it; empty: none.
std::vector<unsigned> quantTable(const std::vector<uint16_t>& entries)
{
    if (entries.empty())
        return {};
    if (entries.size() != 64)
        throw std::invalid_argument("a quantisation table has 64 entries");
    return std::vector<unsigned>(entries.begin(), entries.end());
}

std::vector<uint8_t> compress(const JpegOptions& o, JpegOutput output)
{
    if (o.width == 0 || o.height == 0)
        throw std::invalid_argument("a JPEG image needs a size");
    const std::vector<uint8_t> samples = jpegSamples(o);
    const bool subsampled = o.color == JpegColor::YCbCr;
    const std::vector<unsigned> luma = quantTable(o.lumaTable);
    const std::vector<unsigned> chroma = quantTable(o.chromaTable);

    // The job borrows raw pointers into samples, luma, chroma and the options, so all of them must
    // outlive runCompress. The empty braces also make job.out null and its size 0.
    CompressJob job {};
    job.samples = samples.data();
    job.width = o.width;
    job.height = o.height;
    job.components = componentsOf(o.color);
    job.inputSpace = inputSpaceOf(o.color);
    job.storeRgb = o.color == JpegColor::Rgb;
    job.quality = o.quality;
    job.progressive = o.progressive;
    job.lumaH = subsampled ? o.lumaH : 1;
    job.lumaV = subsampled ? o.lumaV : 1;
    job.restartInterval = o.restartInterval;
    // A JFIF marker would make readers take three components for YCbCr:
    // RGB and CMYK images carry the APP14 colour-transform marker alone.
    job.jfif = o.jfif && (o.color == JpegColor::Grey || o.color == JpegColor::YCbCr);
    job.app14 = o.app14 ? o.app14->data() : nullptr;
    job.app14Length = o.app14 ? static_cast<unsigned>(o.app14->size()) : 0;
    job.quantTables[0] = luma.empty() ? nullptr : luma.data();
    job.quantTables[1] = chroma.empty() ? nullptr : chroma.data();
    job.output = output;

    const bool ok = runCompress(&job);
    std::vector<uint8_t> bytes;
    if (ok && job.out)
        bytes.assign(job.out, job.out + job.outSize);
    std::free(job.out);
    if (!ok)
        throw std::runtime_error(std::string("libjpeg: ") + job.trap.message);
    return bytes;
}

}  // namespace

std::vector<uint8_t> jpegSamples(const JpegOptions& o)
{
    const size_t components = static_cast<size_t>(componentsOf(o.color));
    const size_t count = size_t {o.width} * o.height * components;
    if (!o.pixels.empty()) {
        if (o.pixels.size() != count)
            throw std::invalid_argument("JPEG pixels are width x height x components samples");
        return o.pixels;
    }
    // Smooth ramps of up to 127 over a seeded base of up to 127 per
    // component: compressible without wrapping, and different for every seed.
    std::vector<uint8_t> samples(count);
    for (size_t y = 0; y < o.height; ++y) {
        for (size_t x = 0; x < o.width; ++x) {
            for (size_t c = 0; c < components; ++c) {
                // Integer division keeps each term at 126 or less, so a sample is at most 127 +
                // 126 = 253. In an 8 × 8 image with seed 1, the last pixel's first component is 37
                // + 111 = 148. The base repeats modulo 128, so seeds 128 apart give the same
                // pattern.
                const size_t ramp = (x * 127 / o.width + y * 127 / o.height) / 2;
                const size_t base = (o.seed * 37 + c * 53) % 128;
                samples[(y * o.width + x) * components + c] = static_cast<uint8_t>(base + ramp);
            }
        }
    }
    return samples;
}

std::vector<uint8_t> writeJpeg(const JpegOptions& options)
{
    return compress(options, JpegOutput::Image);
}

std::vector<uint8_t> writeJpegTablesOnly(const JpegOptions& options)
{
    return compress(options, JpegOutput::TablesOnly);
}

std::vector<uint8_t> writeAbbreviatedJpeg(const JpegOptions& options)
{
    if (options.progressive)
        throw std::invalid_argument("an abbreviated image is baseline");
    return compress(options, JpegOutput::Abbreviated);
}

std::vector<uint8_t> withErrorHeaderPrefix(std::span<const uint8_t> jpeg)
{
    // The data's own start marker follows the prefix, so a complete JPEG begins FF D9 FF D8 FF D8.
    // The input is not inspected.
    constexpr uint8_t kPrefix[] = {0xFF, 0xD9, 0xFF, 0xD8};
    std::vector<uint8_t> out(sizeof kPrefix + jpeg.size());
    std::copy(std::begin(kPrefix), std::end(kPrefix), out.begin());
    std::copy(jpeg.begin(), jpeg.end(), out.begin() + sizeof kPrefix);
    return out;
}

std::vector<uint8_t> deblockingMarkerData(uint16_t strength)
{
    return {'Z', 'i', 'n', 't', 'h', 0, 0, static_cast<uint8_t>(strength >> 8), static_cast<uint8_t>(strength)};
}

}  // namespace mediatest
