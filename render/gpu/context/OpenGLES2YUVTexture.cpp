/*
 * Keeps a decoded video frame in two CPU planes and mirrors them in two GL textures: luma, paired
 * with alpha when the video has it, and U and V interleaved at half size. Rows are copied into the
 * planes first and reach GL only at the next bindTexture, which the dirty flag tells to upload
 * both planes whole. Planes have even sizes, so odd frames get a repeated last column and row that
 * linear filtering can sample without picking up stale texels. For a frame, begin comes before
 * uploadPlanes, because it supplies the alpha plane that uploadPlanes has no parameter for.
 */
#include "render/gpu/context/OpenGLES2YUVTexture.h"

#include "host/gl/GLFunctions.h"
#include "media/streams/video/YUVImage.h"
#include "render/gpu/renderer/GpuDisplayContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uintptr_t kPlaneAlignment = 32;
// Aligning the data uses up at most 31 of these bytes, so at least 3 remain after the last row.
constexpr size_t kPlaneSlack = 34;

// Texel i of a two-channel row from two sources, the texel at index count
// repeating the last pair when the row has room for it.
void interleaveRow(uint8_t* row, const uint8_t* first, const uint8_t* second, int32_t count, bool pad) {
    for (int32_t i = 0; i < count; ++i) {
        row[2 * i] = first[i];
        row[2 * i + 1] = second[i];
    }
    // A frame one pixel wide has no whole chroma pair (count 0), so there is nothing to repeat,
    // and the guard prevents a read before the row.
    if (pad && count > 0) {
        row[2 * count] = row[2 * count - 2];
        row[2 * count + 1] = row[2 * count - 1];
    }
}

}  // namespace

OpenGLES2YUVTexture::OpenGLES2YUVTexture(GpuDisplayContext* displayContext, int32_t width, int32_t height,
                                         uint32_t flags)
    : Canvas(nullptr, width, height, (flags & kCanvasVideoAlpha) ? 8 : 7, flags), m_displayContext(displayContext) {}

// Deleting the textures goes through the display context, which therefore has to outlive this
// object.
OpenGLES2YUVTexture::~OpenGLES2YUVTexture() { freePlanes(); }

bool OpenGLES2YUVTexture::allocatePlanes() {
    const int32_t frameWidth = Canvas::width();
    const int32_t frameHeight = Canvas::height();
    // Plane sizes are stored in 16 bits. 0xFFFE is already even and fits, while 0xFFFF would round
    // up to 0x10000 and be stored as 0.
    if (frameWidth < 1 || frameHeight < 1 || frameWidth > 0xFFFE || frameHeight > 0xFFFE) {
        return false;
    }
    m_formatCode = kPlanesReady;
    // A 5 x 3 frame becomes 6 x 4: without alpha, luma has 4 rows of 6 bytes, and chroma is 3 x 2
    // texels, also 6 bytes a row. With alpha the luma rows double to 12 bytes.
    m_evenWidth = (frameWidth + 1) & ~1;
    m_evenHeight = (frameHeight + 1) & ~1;
    m_invEvenWidth = 1.0f / static_cast<float>(m_evenWidth);
    m_invEvenHeight = 1.0f / static_cast<float>(m_evenHeight);
    const bool alpha = hasAlpha();
    struct Shape {
        int32_t channels, width, height;
        int32_t glFormat;
    };
    const Shape shapes[2] = {
        {alpha ? 2 : 1, m_evenWidth, m_evenHeight, static_cast<int32_t>(alpha ? GL_LUMINANCE_ALPHA : GL_LUMINANCE)},
        {2, m_evenWidth / 2, m_evenHeight / 2, static_cast<int32_t>(GL_LUMINANCE_ALPHA)}};
    for (const Shape& shape : shapes) {
        Plane& plane = m_planes[m_planeCount];
        plane.rowBytes = shape.channels * shape.width;
        const size_t bytes = static_cast<size_t>(plane.rowBytes) * static_cast<size_t>(shape.height) + kPlaneSlack;
        // Zeroed: the slack after the data stays zero, and a plane no row
        // reached shows black, not old memory.
        plane.allocation = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!plane.allocation) {
            freePlanes();
            return false;
        }
        const uintptr_t address = reinterpret_cast<uintptr_t>(plane.allocation);
        // Moves up to the next multiple of 32: an address with remainder 8 advances by 24, and one
        // already aligned by (32 - 0) % 32 = 0. Only allocation may be passed to free, never data.
        plane.data = plane.allocation + ((kPlaneAlignment - address % kPlaneAlignment) % kPlaneAlignment);
        plane.width = static_cast<uint16_t>(shape.width);
        plane.height = static_cast<uint16_t>(shape.height);
        plane.glFormat = shape.glFormat;
        ++m_planeCount;
    }
    if (!createTextures()) {
        freePlanes();
        return false;
    }
    return true;
}

bool OpenGLES2YUVTexture::createTextures() {
    host::GLFunctions* gl = m_displayContext ? m_displayContext->gl() : nullptr;
    if (!gl || m_planeCount == 0) {
        return false;
    }
    for (int32_t p = 0; p < m_planeCount; ++p) {
        Plane& plane = m_planes[p];
        // Planes that already have a texture are passed over, so a repeated call creates just
        // those that are absent.
        if (plane.texture) {
            continue;
        }
        gl->glGenTextures(1, &plane.texture);
        if (!plane.texture) {
            return false;
        }
        gl->glBindTexture(GL_TEXTURE_2D, plane.texture);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Reserves storage without pixels; bindTexture fills it later with glTexSubImage2D, which
        // needs storage of this size and format.
        gl->glTexImage2D(GL_TEXTURE_2D, 0, plane.glFormat, plane.width, plane.height, 0,
                         static_cast<GLenum>(plane.glFormat), GL_UNSIGNED_BYTE, nullptr);
        if (gl->glGetError() != GL_NO_ERROR) {
            return false;
        }
    }
    m_texturesCreated = true;
    return true;
}

// With keepName the names are forgotten without being deleted in GL. Either way they end as 0 and
// the CPU planes stay, so the next uploadRows creates new textures.
void OpenGLES2YUVTexture::releaseTextures(bool keepName) {
    host::GLFunctions* gl = m_displayContext ? m_displayContext->gl() : nullptr;
    for (Plane& plane : m_planes) {
        if (plane.texture && !keepName && gl) {
            gl->glDeleteTextures(1, &plane.texture);
        }
        plane.texture = 0;
    }
    m_texturesCreated = false;
}

void OpenGLES2YUVTexture::freePlanes() {
    // Must come before the loop, which overwrites the texture names along with the rest of each
    // plane. All planes are visited whatever the count, so this also cleans up after an allocation
    // that stopped halfway.
    releaseTextures(false);
    for (Plane& plane : m_planes) {
        std::free(plane.allocation);
        plane = Plane{};
    }
    if (host::GLFunctions* gl = m_displayContext ? m_displayContext->gl() : nullptr) {
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }
    m_planeCount = 0;
    m_frameConsumed = true;
}

int32_t OpenGLES2YUVTexture::planeSlack(int32_t index) const {
    const Plane& plane = m_planes[index];
    if (!plane.allocation) {
        return 0;
    }
    const size_t bytes = static_cast<size_t>(plane.rowBytes) * plane.height + kPlaneSlack;
    // What remains is 34 minus the alignment offset: an offset of 16 leaves 18 bytes.
    return static_cast<int32_t>(bytes - static_cast<size_t>(plane.data - plane.allocation) -
                                static_cast<size_t>(plane.rowBytes) * plane.height);
}

bool OpenGLES2YUVTexture::uploadRows(const uint8_t* const frame[4], int32_t r0, int32_t n, int32_t yStride,
                                     int32_t uvStride, int32_t aStride) {
    const int32_t frameWidth = Canvas::width();
    const int32_t frameHeight = Canvas::height();
    // Rows before the frame, like rows after it, write nothing.
    if (r0 < 0 || r0 >= frameHeight) {
        return true;
    }
    // Cuts a band that runs past the bottom: in a frame of 40 rows, r0 = 32 with n = 16 leaves 8.
    n = std::min(n, frameHeight - r0);
    if (n < 1) {
        return true;
    }
    if (m_planeCount == 0) {
        return false;
    }
    if (!m_texturesCreated && !createTextures()) {
        return false;
    }
    if (!m_planes[0].texture || !frame[0] || !frame[1] || !frame[2]) {
        return false;
    }
    // Differs from hasAlpha() when the video is of the alpha kind but this frame came without an
    // alpha plane; the texture still has two channels, so the row layout below follows hasAlpha().
    const bool alpha = hasAlpha() && frame[3];
    // The padding column exists only for odd widths, the padding row only
    // for odd heights.
    const bool padColumn = (frameWidth & 1) != 0;
    const bool padRow = (frameHeight & 1) != 0;

    Plane& luma = m_planes[0];
    for (int32_t r = r0; r < r0 + n; ++r) {
        uint8_t* row = luma.data + static_cast<ptrdiff_t>(r) * luma.rowBytes;
        const uint8_t* y = frame[0] + static_cast<ptrdiff_t>(r) * yStride;
        if (hasAlpha()) {
            if (alpha) {
                interleaveRow(row, y, frame[3] + static_cast<ptrdiff_t>(r) * aStride, frameWidth, padColumn);
            } else {
                // Video of the alpha kind without its plane: opaque.
                for (int32_t i = 0; i < frameWidth; ++i) {
                    row[2 * i] = y[i];
                    row[2 * i + 1] = 0xFF;
                }
                if (padColumn) {
                    row[2 * frameWidth] = row[2 * frameWidth - 2];
                    row[2 * frameWidth + 1] = 0xFF;
                }
            }
        } else {
            std::memcpy(row, y, static_cast<size_t>(frameWidth));
            if (padColumn) {
                row[frameWidth] = row[frameWidth - 1];
            }
        }
    }
    // The padding row copies the last real row, so it is written only by the band that contains
    // that row.
    if (r0 + n == frameHeight && padRow) {
        std::memcpy(luma.data + static_cast<ptrdiff_t>(frameHeight) * luma.rowBytes,
                    luma.data + static_cast<ptrdiff_t>(frameHeight - 1) * luma.rowBytes,
                    static_cast<size_t>(luma.rowBytes));
    }

    Plane& chroma = m_planes[1];
    // One chroma row serves two luma rows: r0 = 16 and n = 16 cover chroma rows 8 to 15. Halving
    // rounds down, so a band should start on an even row and, unless it is the last, hold an even
    // number of rows.
    const int32_t c0 = r0 / 2;
    const int32_t cn = n / 2;
    const int32_t cw = frameWidth / 2;
    for (int32_t c = c0; c < c0 + cn; ++c) {
        interleaveRow(chroma.data + static_cast<ptrdiff_t>(c) * chroma.rowBytes,
                      frame[1] + static_cast<ptrdiff_t>(c) * uvStride, frame[2] + static_cast<ptrdiff_t>(c) * uvStride,
                      cw, padColumn);
    }
    // For 5 luma rows, 2 chroma rows are copied and row 1 is repeated into row 2. The last test
    // covers a frame one row high, where no row above exists to copy.
    if (c0 + cn == frameHeight / 2 && padRow && c0 + cn > 0) {
        std::memcpy(chroma.data + static_cast<ptrdiff_t>(c0 + cn) * chroma.rowBytes,
                    chroma.data + static_cast<ptrdiff_t>(c0 + cn - 1) * chroma.rowBytes,
                    static_cast<size_t>(chroma.rowBytes));
    }
    m_frameConsumed = false;
    m_dirty = true;
    return true;
}

bool OpenGLES2YUVTexture::bindTexture(IGPURenderInterface*, int32_t firstUnit, int32_t) {
    host::GLFunctions* gl = m_displayContext ? m_displayContext->gl() : nullptr;
    if (!gl || m_planeCount == 0) {
        return false;
    }
    // Counting down leaves firstUnit, the luma unit, as the active one. Plane p always lands on
    // unit firstUnit + p, so luma comes first and chroma second.
    for (int32_t p = m_planeCount - 1; p >= 0; --p) {
        const Plane& plane = m_planes[p];
        gl->glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(firstUnit + p));
        gl->glBindTexture(GL_TEXTURE_2D, plane.texture);
        if (m_dirty) {
            // Rows are packed tightly. With GL's default alignment of 4, a 6-byte row would be
            // read as 8 bytes and the picture would shear.
            gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, plane.width, plane.height, static_cast<GLenum>(plane.glFormat),
                                GL_UNSIGNED_BYTE, plane.data);
            if (gl->glGetError() != GL_NO_ERROR) {
                return false;
            }
        }
    }
    // Reached only after every plane has uploaded; an earlier failure keeps the flag set, so the
    // next bind sends the planes again.
    m_dirty = false;
    return true;
}

void OpenGLES2YUVTexture::discardTexture(IGPURenderInterface*, bool keepName) { releaseTextures(keepName); }

// Accepts only a picture of exactly the canvas's size, since the row copies take their widths from
// the canvas. Just the alpha pointer is kept, so the image's alpha plane must stay valid until
// uploadPlanes has run.
bool OpenGLES2YUVTexture::begin(const YUVImage* image) {
    if (!image || !image->hasPicture() || image->width != Canvas::width() || image->height != Canvas::height()) {
        return false;
    }
    m_pendingAlpha = image->planes[YUVImage::kA];
    m_pendingAlphaStride = image->aStride;
    return true;
}

void OpenGLES2YUVTexture::uploadPlanes(const uint8_t* y, int32_t yStride, const uint8_t* u, const uint8_t* v,
                                       int32_t uvStride, int32_t rows) {
    const uint8_t* const frame[4] = {y, u, v, m_pendingAlpha};
    uploadRows(frame, 0, rows, yStride, uvStride, m_pendingAlphaStride);
}

void OpenGLES2YUVTexture::setCrop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The corners may come in any order: (10, 20) and (2, 4) give x from 2 to 10 and y from 4 to
    // 20. SRECT lists both x bounds before the y bounds.
    m_crop = SRECT{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
}
