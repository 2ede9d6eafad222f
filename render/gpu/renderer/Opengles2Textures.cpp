/*
 * Keeps pixels in GL textures and binds them to texture units for drawing. A texture rep sizes a
 * texture and uploads converted pixels into it, Opengles2Texture holds RGBA storage that can also
 * be a framebuffer's colour attachment, and a gradient ramp paints its stops into a one-row
 * texture through a rep. For gradients, rampFor picks a cached ramp, whose bindTexture then
 * allocates, builds, uploads and binds as far as needed. The format table steers allocation and
 * upload, so initializeTextureFormats must run before either.
 */
#include "render/gpu/renderer/Opengles2Textures.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/renderer/PixelConverter.h"
#include "render/software/Gradient.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// The unpack alignment GL may assume for rows of a buffer.
GLint unpackAlignment(const void* buffer, int32_t rowBytes) {
    // A low bit set in either the address or the row size limits the alignment, so both are
    // combined. An address divisible by 8 with 12-byte rows gives 4; 9-byte rows give 1. GL rounds
    // each row up to the alignment, so too large a value would make it skip bytes between rows.
    const uintptr_t low = (reinterpret_cast<uintptr_t>(buffer) | static_cast<uintptr_t>(rowBytes)) & 7;
    if (low == 0) {
        return 8;
    }
    if ((low & 3) == 0) {
        return 4;
    }
    return (low & 1) == 0 ? 2 : 1;
}

// offset + (channel x multiplier >> 8), clamped to a byte.
uint32_t transformChannel(uint32_t channel, int16_t multiplier, int16_t offset) {
    // A multiplier of 256 leaves the channel unchanged. Channel 200 with multiplier 128 and offset
    // 10 gives 100 + 10 = 110; with offset -150 it gives -50, clamped to 0.
    const int32_t v = offset + ((static_cast<int32_t>(channel) * multiplier) >> 8);
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

// The clamp in transformChannel keeps each result within its own byte, so the shifted parts cannot
// spill into a neighbouring channel.
uint32_t transformColour(uint32_t argb, const ColorTransform& t) {
    return transformChannel(argb >> 24, t.aMul, t.aAdd) << 24 |
           transformChannel((argb >> 16) & 0xFF, t.rMul, t.rAdd) << 16 |
           transformChannel((argb >> 8) & 0xFF, t.gMul, t.gAdd) << 8 | transformChannel(argb & 0xFF, t.bMul, t.bAdd);
}

}  // namespace

// ---- IGPUTextureRepOpengles2 ----

IGPUTextureRepOpengles2::IGPUTextureRepOpengles2(Opengles2RenderInterface* renderer) : m_renderer(renderer) {}

// Makes no GL call, because keepName is true. An owner that wants the texture itself deleted has
// to call release with keepName false first.
IGPUTextureRepOpengles2::~IGPUTextureRepOpengles2() { release(nullptr, true); }

// With keepName true the GL name is only forgotten, not deleted. In both cases the rep ends up
// empty: bind and upload fail until allocate has run again.
void IGPUTextureRepOpengles2::release(IGPURenderInterface*, bool keepName) {
    if (m_name && !keepName && m_renderer) {
        m_renderer->gl().glDeleteTextures(1, &m_name);
    }
    m_name = 0;
    m_uploadFormat = kNoTextureFormat;
    m_textureWidth = m_textureHeight = m_contentWidth = m_contentHeight = 0;
}

bool IGPUTextureRepOpengles2::bind(IGPURenderInterface*, int32_t unit) {
    if (!m_name) {
        return false;
    }
    host::GLFunctions& gl = m_renderer->gl();
    // The chosen unit stays active after the call, so later glBindTexture calls act on it until
    // another unit is selected.
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl.glBindTexture(GL_TEXTURE_2D, m_name);
    return true;
}

void IGPUTextureRepOpengles2::unbind(IGPURenderInterface*, int32_t unit) {
    host::GLFunctions& gl = m_renderer->gl();
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

// Creates storage without contents, keeping an existing name. Invalid arguments also release the
// texture the rep already had, so a failed call of that kind does not leave the old one usable.
bool IGPUTextureRepOpengles2::allocate(IGPURenderInterface* renderer, int32_t width, int32_t height, int32_t format) {
    if (format < 0 || format >= kNoTextureFormat || width <= 0 || height <= 0 || !renderer) {
        release(renderer, false);
        return false;
    }
    host::GLFunctions& gl = m_renderer->gl();
    if (!m_name) {
        gl.glGenTextures(1, &m_name);
        if (!m_name) {
            return false;
        }
    }
    // The content size stays as requested while the texture size is limited to what GL accepts.
    // With a limit of 2048, content of 4096 by 1000 gets a texture of 2048 by 1000, and upload
    // scales by the ratio of the two.
    m_contentWidth = m_textureWidth = width;
    m_contentHeight = m_textureHeight = height;
    m_renderer->clampTextureSize(&m_textureWidth, &m_textureHeight);
    // Two lookups: the first finds the code the format uploads as, the second that code's GL
    // parameters. Format 13, for example, is stored as format 15.
    m_uploadFormat = m_renderer->textureFormat(format).uploadFormat;
    const auto& upload = m_renderer->textureFormat(m_uploadFormat);
    gl.glBindTexture(GL_TEXTURE_2D, m_name);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(upload.internalFormat), m_textureWidth, m_textureHeight, 0,
                    upload.format, upload.type, nullptr);
    // The default minification filter expects mipmaps, which this texture lacks, so sampling needs
    // this setting. Clamping is likewise required by ES 2 for sides that are not powers of two.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool IGPUTextureRepOpengles2::upload(IGPURenderInterface*, int32_t x, int32_t y, int32_t width, int32_t height,
                                     const uint8_t* pixels, int32_t rowBytes, int32_t format,
                                     const uint32_t* palette) {
    // The rectangle is checked against the content size, since callers do not know about a smaller
    // texture. The 64-bit sums keep a large x + width from wrapping past the test.
    if (!pixels || !m_name || width <= 0 || height <= 0 || x < 0 || y < 0 || x + int64_t{width} > m_contentWidth ||
        y + int64_t{height} > m_contentHeight || m_uploadFormat >= kNoTextureFormat) {
        return false;
    }
    // Content coordinates to texture coordinates when the texture is
    // smaller than its content.
    int32_t tx = x;
    int32_t ty = y;
    int32_t tw = width;
    int32_t th = height;
    bool scaled = false;
    if (m_contentHeight != m_textureHeight) {
        // Position and size both round down, so the scaled rectangle cannot reach beyond the
        // texture. With content 4096 high in a texture of 2048, y 101 and height 51 become 50 and
        // 25, while a height of 1 becomes 0 and is dropped below.
        ty = static_cast<int32_t>(int64_t{m_textureHeight} * y / m_contentHeight);
        th = static_cast<int32_t>(int64_t{height} * m_textureHeight / m_contentHeight);
        scaled = true;
    }
    if (m_contentWidth != m_textureWidth) {
        tx = static_cast<int32_t>(int64_t{m_textureWidth} * x / m_contentWidth);
        tw = static_cast<int32_t>(int64_t{width} * m_textureWidth / m_contentWidth);
        scaled = true;
    }
    if (tw <= 0 || th <= 0) {
        return true;  // nothing of the rectangle survives the scaling
    }
    const auto& target = m_renderer->textureFormat(m_uploadFormat);
    const int32_t uploadBits = target.bits;
    const uint8_t* buffer = pixels;
    int32_t bufferRowBytes = rowBytes;
    std::unique_ptr<uint8_t[]> converted;
    // The caller's buffer can go to GL as it is only if the rows are tightly packed: no row length
    // is passed on to GL. A 32-bit image 10 pixels wide needs 40-byte rows; with 44 it takes the
    // converting path even if the format matches.
    const bool direct = !scaled && format == m_uploadFormat && int64_t{rowBytes} == int64_t{width} * uploadBits / 8;
    if (!direct) {
        // Formats that others upload as have 8, 16, 24 or 32 bits, so the division is exact and
        // the converted rows have no padding.
        bufferRowBytes = static_cast<int32_t>(int64_t{tw} * uploadBits / 8);
        converted.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bufferRowBytes) * static_cast<size_t>(th)]);
        if (!converted) {
            return false;
        }
        // The source describes the caller's full rectangle and the destination the scaled one, so
        // scalePixels changes format and size in one pass. The palette belongs to the source
        // alone.
        std::unique_ptr<PixelConverterDescription> source(
            createConverter(format, const_cast<uint8_t*>(pixels), rowBytes, width, height, palette));
        std::unique_ptr<PixelConverterDescription> destination(
            createConverter(m_uploadFormat, converted.get(), bufferRowBytes, tw, th, nullptr));
        if (!source || !destination) {
            return false;
        }
        scalePixels(*source, *destination);
        buffer = converted.get();
    }
    host::GLFunctions& gl = m_renderer->gl();
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment(buffer, bufferRowBytes));
    gl.glBindTexture(GL_TEXTURE_2D, m_name);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, tx, ty, tw, th, target.format, target.type, buffer);
    const GLenum error = gl.glGetError();
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return error == GL_NO_ERROR;
}

// ---- Opengles2Texture ----

Opengles2Texture::Opengles2Texture(Opengles2RenderInterface* renderer, bool smooth)
    : m_renderer(renderer), m_smooth(smooth) {}

// Deletes through m_renderer, so the renderer must outlive a texture that still has a name.
Opengles2Texture::~Opengles2Texture() {
    if (m_name) {
        gl().glDeleteTextures(1, &m_name);
    }
}

host::GLFunctions& Opengles2Texture::gl() const { return m_renderer->gl(); }

// Only records the new size; glName creates the storage later. Sides do not shrink when less is
// asked for, and growing either one discards the contents of the whole texture.
void Opengles2Texture::ensureSize(int32_t width, int32_t height) {
    GLint maximum = 0;
    gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximum);
    const auto grow = [maximum](int32_t have, int32_t want) {
        if (have >= want) {
            return have;
        }
        if (want <= 1 || maximum <= 1) {
            return 1;
        }
        // Wanting 300 gives 512. Wanting 5000 with a limit of 4096 gives 4096, so the result can
        // be smaller than requested. The final minimum covers a limit that is not a power of two.
        int64_t size = 1;
        while (size < want && size < maximum) {
            size <<= 1;
        }
        return static_cast<int32_t>(std::min<int64_t>(size, maximum));
    };
    const int32_t newWidth = grow(m_width, width);
    const int32_t newHeight = grow(m_height, height);
    if (newWidth != m_width || newHeight != m_height) {
        m_width = newWidth;
        m_height = newHeight;
        m_dirty = true;
    }
}

// Creates or resizes the storage on demand, with undefined contents. Only that path binds the
// texture, so callers must bind the returned name themselves.
uint32_t Opengles2Texture::glName() {
    if (!m_name || m_dirty) {
        host::GLFunctions& g = gl();
        if (!m_name) {
            g.glGenTextures(1, &m_name);
        }
        g.glBindTexture(GL_TEXTURE_2D, m_name);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const GLint filter = m_smooth ? GL_LINEAR : GL_NEAREST;
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        m_dirty = false;
    }
    return m_name;
}

// The caller must have bound the framebuffer that is to receive the texture; with framebuffer 0
// bound there is nothing to attach to. On failure framebuffer 0 is bound instead, and the viewport
// has already been changed.
bool Opengles2Texture::attachToFramebuffer() {
    host::GLFunctions& g = gl();
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glName(), 0);
    g.glViewport(0, 0, m_width, m_height);
    if (g.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        return true;
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
}

bool Opengles2Texture::bindTexture(IGPURenderInterface*, int32_t unit, int32_t) {
    const uint32_t name = glName();
    host::GLFunctions& g = gl();
    g.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    g.glBindTexture(GL_TEXTURE_2D, name);
    const GLint filter = m_smooth ? GL_LINEAR : GL_NEAREST;
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return true;
}

void Opengles2Texture::unbindTexture(IGPURenderInterface*, int32_t) { gl().glBindTexture(GL_TEXTURE_2D, 0); }

// With keepName true the size survives, and the next glName recreates the texture at that size.
// Deleting an existing texture also zeroes the size, so ensureSize must run before glName is used
// again.
void Opengles2Texture::discardTexture(IGPURenderInterface*, bool keepName) {
    if (m_name && !keepName) {
        gl().glDeleteTextures(1, &m_name);
        m_width = m_height = 0;
    }
    m_name = 0;
    m_dirty = true;
}

// ---- GLGPUGradientRamp ----

GLGPUGradientRamp::GLGPUGradientRamp(const GPUGradientRampRecord& record, const ColorTransform& transform)
    : m_record(record), m_transform(transform) {}

GLGPUGradientRamp::~GLGPUGradientRamp() {
    delete m_rep;
    if (m_renderer) {
        m_renderer->unregisterResource(this);
    }
}

// Keeps the rep and its texture; the dirty flag makes the next bindTexture repaint the texels in
// place.
void GLGPUGradientRamp::reuse(const GPUGradientRampRecord& record, const ColorTransform& transform) {
    m_record = record;
    m_transform = transform;
    m_dirty = true;
}

bool GLGPUGradientRamp::bindTexture(IGPURenderInterface* renderer, int32_t unit, int32_t) {
    if (!renderer) {
        return false;
    }
    // A rep works through the renderer that made it, so a change of renderer drops the rep and
    // moves the registration before a new one is created.
    if (renderer != m_renderer) {
        if (m_renderer) {
            m_renderer->unregisterResource(this);
        }
        delete m_rep;
        m_rep = nullptr;
        m_renderer = renderer;
        renderer->registerResource(this);
    }
    if (!m_rep) {
        m_rep = static_cast<IGPUTextureRepOpengles2*>(renderer->createTextureRep(this));
        if (!m_rep) {
            return false;
        }
    }
    if (!m_rep->hasTexture()) {
        // A texture released by discardTexture has lost its texels, so they are uploaded again
        // even if the stops are unchanged.
        m_dirty = true;
        // Format 15 is the table's 32-bit RGBA layout without red and blue swapped, which is the
        // byte order buildTexels writes. The upload below must name the same code.
        if (!m_rep->allocate(renderer, kTexels, 1, 15)) {
            return false;
        }
    }
    if (m_dirty) {
        uint8_t texels[kTexels * 4];
        buildTexels(m_record, m_transform, texels);
        if (!m_rep->upload(renderer, 0, 0, kTexels, 1, texels, kTexels * 4, 15, nullptr)) {
            return false;
        }
        // Cleared only after a successful upload, so a failure is retried on the next bind.
        m_dirty = false;
    }
    return m_rep->bind(renderer, unit);
}

void GLGPUGradientRamp::unbindTexture(IGPURenderInterface* renderer, int32_t unit) {
    if (m_rep) {
        m_rep->unbind(renderer, unit);
    }
}

void GLGPUGradientRamp::discardTexture(IGPURenderInterface* renderer, bool keepName) {
    if (m_rep) {
        m_rep->release(renderer, keepName);
    }
}

// Walks the texels from left to right along with the stops, blending between the colours c0 at
// start and c1 at end. A texel's index is compared directly with the stops' ratios. The output is
// RGBA with colour premultiplied by alpha.
void GLGPUGradientRamp::buildTexels(const GPUGradientRampRecord& record, const ColorTransform& transform,
                                    uint8_t texels[kTexels * 4]) {
    const uint32_t count = std::min(record.stopCount, GPUGradientRampRecord::kMaxStops);
    uint32_t colours[GPUGradientRampRecord::kMaxStops];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t c = record.colors[i];
        // The colour transform works on the stops' own (sRGB) channels, as
        // the software rasteriser applies it, before the ramp goes into
        // linear light.
        if (transform.flags != 0) {
            c = transformColour(c, transform);
        }
        if (record.linearRGB == 1) {
            colourSrgbToLinear(&c);
        }
        colours[i] = c;
    }
    // Without stops the ramp is fully transparent. This has to come before colours[0] and
    // ratios[0] are read.
    if (count == 0) {
        std::fill_n(texels, kTexels * 4, uint8_t{0});
        return;
    }
    // Both colours start as the first stop's and weight as 0, so texels up to the first ratio get
    // that colour unblended.
    uint32_t c0 = colours[0];
    uint32_t c1 = colours[0];
    int32_t end = record.ratios[0];
    int32_t start = 0;
    int64_t weight = 0;
    uint32_t next = 1;
    for (int32_t i = 0; i < kTexels; ++i) {
        // Every stop whose segment ended before this texel moves the walk
        // on; stops whose ratio falls below the one before stand at it (a
        // hard edge).
        while (i > end) {
            const int32_t oldEnd = end;
            c0 = c1;
            if (next < count) {
                c1 = colours[next];
                // If this stop lies at or before the previous one, the segment has no length and
                // the loop runs again at once. The colour then jumps without a blend.
                end = std::max<int32_t>(record.ratios[next], oldEnd);
                ++next;
            } else {
                // No stops are left: c0 and c1 are now both the last colour, which makes weight 0
                // and keeps the rest of the ramp flat.
                end = 255;
            }
            // The reciprocal of the segment length in 16.16 fixed point, which saves a division
            // per channel. Zero marks a segment that needs no blend and also avoids dividing by a
            // zero length.
            weight = c0 != c1 && end != oldEnd ? 65536 / (end - oldEnd) : 0;
            start = oldEnd;
        }
        uint32_t texel = c0;
        if (weight != 0) {
            texel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int64_t a = (c0 >> shift) & 0xFF;
                const int64_t b = (c1 >> shift) & 0xFF;
                // Adding 0x8000 rounds to nearest. From 0 at ratio 0 to 255 at ratio 255 the
                // weight is 65536 / 255 = 257; at texel 128 the sum is 255 x 128 = 32640, and
                // 32640 x 257 + 32768 shifted down gives 128.
                const int64_t v = (weight * (a * (end - i) + b * (i - start)) + 0x8000) >> 16;
                texel |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << shift;
            }
        }
        // The blend ran in linear light for these ramps, so the result goes back to sRGB before it
        // is stored.
        if (record.linearRGB == 1) {
            colourLinearToSrgb(&texel);
        }
        const uint32_t alpha = texel >> 24;
        uint8_t* out = texels + i * 4;
        // The shift stands in for a division by 255, so a channel of 255 at alpha 255 is stored as
        // 254, while alpha itself is stored unchanged.
        out[0] = static_cast<uint8_t>((((texel >> 16) & 0xFF) * alpha) >> 8);
        out[1] = static_cast<uint8_t>((((texel >> 8) & 0xFF) * alpha) >> 8);
        out[2] = static_cast<uint8_t>(((texel & 0xFF) * alpha) >> 8);
        out[3] = static_cast<uint8_t>(alpha);
    }
}

// ---- The renderer's texture tables and ramp cache ----

void Opengles2RenderInterface::initializeTextureFormats() {
    // {GL internal format, GL format, GL type, uploads as, bits, red/blue}.
    // Formats 10 and 13 (a fourth byte that is not alpha) and 5 and 6 (alpha
    // in the top bit, which no ES type has) are converted on upload: to the
    // byte layouts 11 and 15 with alpha 255, and to 15.
    static const TextureFormat kTable[kTextureFormats] = {
        {GL_RGBA, 0, 0, 11, 1, 1, {}},
        {GL_RGBA, 0, 0, 11, 2, 1, {}},
        {GL_RGBA, 0, 0, 11, 4, 1, {}},
        {GL_RGBA, 0, 0, 11, 8, 1, {}},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4, 16, 0, {}},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 15, 16, 0, {}},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 15, 16, 0, {}},
        {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, 0, {}},
        {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, 0, {}},
        {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 9, 24, 0, {}},
        {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE, 11, 32, 1, {}},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 11, 32, 1, {}},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 12, 32, 1, {}},
        {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE, 15, 32, 0, {}},
        {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 14, 8, 0, {}},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 15, 32, 0, {}},
        {0, 0, 0, 0, 0, 0, {}},
    };
    for (int32_t i = 0; i < kTextureFormats; ++i) {
        m_formats[i] = kTable[i];
    }
    // Each format reports the red/blue flag of the layout it uploads as.
    for (int32_t i = 0; i + 1 < kTextureFormats; ++i) {
        // The last entry, the empty format, is left out.
        m_formats[i].swapsRedBlue = kTable[kTable[i].uploadFormat].swapsRedBlue;
    }
}

// A code out of range yields the empty last entry, so the reference is valid for every argument.
const Opengles2RenderInterface::TextureFormat& Opengles2RenderInterface::textureFormat(int32_t code) const {
    return m_formats[code >= 0 && code < kTextureFormats ? code : kTextureFormats - 1];
}

// The caller owns the returned rep; a gradient ramp, for instance, deletes it itself.
IGPUTextureRepInterface* Opengles2RenderInterface::createTextureRep(IGPUTextureInterface*) {
    return new IGPUTextureRepOpengles2(this);
}

uint32_t Opengles2RenderInterface::formatSwapsRedBlue(int32_t code) {
    return code >= 0 && code < kTextureFormats - 1 ? m_formats[code].swapsRedBlue : 0;
}

void Opengles2RenderInterface::clampTextureSize(int32_t* width, int32_t* height) {
    // A limit of 0 or less leaves the size alone. The sides are limited separately, so the
    // proportions may change; upload scales each axis by its own ratio.
    if (m_maxTextureSize > 0) {
        *width = std::min(*width, m_maxTextureSize);
        *height = std::min(*height, m_maxTextureSize);
    }
}

namespace {

// The hash only says where to look, and different gradients can share it, so the values that shape
// the texels are compared in full. Ratios and colours count only up to the number of stops in use.
bool sameRamp(const GLGPUGradientRamp& ramp, const GPUGradientRampRecord& record, const ColorTransform& transform) {
    const GPUGradientRampRecord& have = ramp.record();
    if (have.stopCount != record.stopCount || have.kind != record.kind || have.linearRGB != record.linearRGB ||
        !(ramp.transform() == transform)) {
        return false;
    }
    const uint32_t count = std::min(record.stopCount, GPUGradientRampRecord::kMaxStops);
    return std::equal(record.ratios, record.ratios + count, have.ratios) &&
           std::equal(record.colors, record.colors + count, have.colors);
}

// One transform word: the multiplier in the low, the offset in the high 16
// bits.
uint32_t transformWord(int16_t multiplier, int16_t offset) {
    // Going through uint16_t keeps a negative multiplier from spreading its sign into the offset
    // half. Multiplier 256 with offset -1 gives 0xFFFF0100.
    return static_cast<uint16_t>(multiplier) | static_cast<uint32_t>(static_cast<uint16_t>(offset)) << 16;
}

}  // namespace

// Looks the ramp up in a fixed table by probing from the hash's slot onwards. Ramps with the same
// start slot form a run, marked by their tag and ordered by last use. The table keeps the ramp,
// and a later call may refill it with another gradient, so the result should be used before asking
// for the next.
GLGPUGradientRamp* Opengles2RenderInterface::rampFor(const GPUGradientRampRecord& record,
                                                     const ColorTransform* given) {
    const ColorTransform& transform = given ? *given : m_identityColorTransform;
    uint32_t hash = record.rampHash;
    // A transform without flags does not affect the texels, so the record's own hash is enough.
    // The mixing below only spreads ramps over the slots; sameRamp decides what matches.
    if (transform.flags != 0) {
        const uint32_t wa = transformWord(transform.aMul, transform.aAdd);
        const uint32_t wr = transformWord(transform.rMul, transform.rAdd);
        const uint32_t wg = transformWord(transform.gMul, transform.gAdd);
        const uint32_t wb = transformWord(transform.bMul, transform.bAdd);
        const uint32_t g = (wg << 4) ^ (wr << 2) ^ wa ^ (wb << 8) ^ ((wb >> 8) & 0xFFFF) ^ (wa >> 16) ^
                           ((wr >> 14) & 0xFFFF) ^ ((wg >> 12) & 0xFFFF);
        hash = g ^ record.rampHash ^ ((g >> 8) & 0xFF);
    }
    // The mask works as a remainder only if kRampSlots is a power of two; slot uses it to wrap
    // around at both ends of the table.
    const int32_t start = static_cast<int32_t>(hash & (kRampSlots - 1));
    const auto slot = [](int32_t i) { return i & (kRampSlots - 1); };
    int32_t found = start;
    for (int32_t i = start;;) {
        GLGPUGradientRamp*& ramp = m_gradientRamps[i];
        if (!ramp) {
            ramp = new GLGPUGradientRamp(record, transform);
            found = i;
            break;
        }
        if (sameRamp(*ramp, record, transform)) {
            found = i;
            break;
        }
        // With start 5, tag 5 in slots 5 and 6 and tag 7 in slot 7, a miss takes over slot 6, the
        // least recently used of its run. If slot 5 itself carries another tag, that ramp is
        // replaced.
        if (ramp->tag != start) {
            // Another run begins here: the last ramp of this run (or, at the
            // start, the foreign one) is taken over.
            found = i == start ? start : slot(i - 1);
            m_gradientRamps[found]->reuse(record, transform);
            break;
        }
        i = slot(i + 1);
        // The probe has gone round a full table in which every ramp belongs to this run, so the
        // start slot is refilled.
        if (i == start) {
            found = start;
            m_gradientRamps[start]->reuse(record, transform);
            break;
        }
    }
    // Most recently used first: the ramp moves to the run's start slot and
    // those in between move one slot on.
    GLGPUGradientRamp* ramp = m_gradientRamps[found];
    // Needed for new ramps and for ones taken from another run; the probe above relies on the tag
    // to see where a run ends.
    ramp->tag = start;
    // Ramps A, B, C in slots 5, 6, 7 become C, A, B when C is found. The slots passed over all
    // carry this run's tag, so no other run's ramp is moved.
    for (int32_t i = found; i != start; i = slot(i - 1)) {
        std::swap(m_gradientRamps[i], m_gradientRamps[slot(i - 1)]);
    }
    return ramp;
}
