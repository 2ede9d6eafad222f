/*
 * Draws device-font text as textured quads and keeps the rendered coverage, so that repeated runs
 * can skip the CPU rendering. drawTextRun measures and cuts the run, builds a RunKey and walks the
 * image list. A hit is drawn and moved to the front; a miss evicts from the tail, renders into the
 * device's canvas, uploads the pixels and then draws through the same drawImage. List links, owner
 * pointers and the pixel total change together in pushFront and unlink, so list changes must go
 * through these two. Colour is applied when the quad is drawn and is not part of the key.
 */
#include "render/gpu/context/TextImageCache.h"

#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPUTextureRepInterface.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/DrawTransform.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kTextImageFormat = 14;

// The multiplier is 8.8 fixed point, so 256 leaves a channel as it is. A channel of 200 with mul
// 128 and add 10 gives 10 + (25600 >> 8) = 110. Clamping to 0..255 keeps a channel from spilling
// into its neighbours when transformColour packs them.
int32_t transformChannel(int32_t c, int32_t mul, int32_t add) {
    return std::clamp(add + ((c * mul) >> 8), 0, 255);
}

uint32_t transformColour(uint32_t argb, const ColorTransform& t) {
    const int32_t a = transformChannel(static_cast<int32_t>(argb >> 24), t.aMul, t.aAdd);
    const int32_t r = transformChannel(static_cast<int32_t>((argb >> 16) & 0xFF), t.rMul, t.rAdd);
    const int32_t g = transformChannel(static_cast<int32_t>((argb >> 8) & 0xFF), t.gMul, t.gAdd);
    const int32_t b = transformChannel(static_cast<int32_t>(argb & 0xFF), t.bMul, t.bAdd);
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// The run's key: 8-bit text (codes above 255 as two bytes, high first) for
// encodings below 6 or all-ASCII runs, else UTF-16. One of the two is set.
struct RunKey {
    char* text8 = nullptr;
    uint16_t* text16 = nullptr;

    RunKey(const uint16_t* characters, int32_t count, int32_t encoding) {
        const bool ascii = std::all_of(characters, characters + count, [](uint16_t c) { return c < 128; });
        // ASCII runs take the 8-bit form whatever the encoding, so the same ASCII text gives equal
        // keys under different encodings.
        if (encoding < 6 || ascii) {
            // Two bytes per character is the worst case, plus the terminator: 3 characters get 7
            // bytes. A code of 0x4E2D is written as 0x4E, 0x2D.
            text8 = new char[static_cast<size_t>(count) * 2 + 1];
            char* out = text8;
            for (int32_t i = 0; i < count; ++i) {
                if (characters[i] > 255) {
                    *out++ = static_cast<char>(characters[i] >> 8);
                }
                *out++ = static_cast<char>(characters[i] & 0xFF);
            }
            *out = 0;
        } else {
            text16 = new uint16_t[static_cast<size_t>(count) + 1];
            std::copy(characters, characters + count, text16);
            text16[count] = 0;
        }
    }
    ~RunKey() {
        delete[] text8;
        delete[] text16;
    }
    RunKey(const RunKey&) = delete;
    RunKey& operator=(const RunKey&) = delete;

    // The two forms never match each other: an 8-bit key needs an image with text8, a UTF-16 key
    // one with text16.
    bool matches(const TextImage& image) const {
        if (text8) {
            return image.text8 && std::strcmp(text8, image.text8) == 0;
        }
        if (!image.text16) {
            return false;
        }
        const uint16_t* a = text16;
        const uint16_t* b = image.text16;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        // The loop stops at the first difference or at the end of the key, so the units are equal
        // here only when both strings ended together. "ab" against "abc" compares 0 with 'c' and
        // fails.
        return *a == *b;
    }
    // Hands the copies to an image.
    void moveTo(TextImage* image) {
        // Ownership moves with the pointers. Clearing them keeps the destructor from freeing
        // strings the image now holds.
        image->text8 = text8;
        image->text16 = text16;
        text8 = nullptr;
        text16 = nullptr;
    }
};

// Sets the device's colour transform to identity for the rendering and puts
// the old one back.
class IdentityColourTransform {
public:
    explicit IdentityColourTransform(TextImageDevice* device) : m_device(device) {
        if (const ColorTransform* transform = device->textColorTransform()) {
            m_saved = *transform;
            m_had = true;
            device->setTextColorTransform(&kIdentityColorTransform);
        }
    }
    ~IdentityColourTransform() { restore(); }
    void restore() {
        // The flag makes restore act once, so drawTextRun can call it early and the destructor
        // still covers the paths that return before that.
        if (m_had) {
            m_device->setTextColorTransform(&m_saved);
            m_had = false;
        }
    }
    IdentityColourTransform(const IdentityColourTransform&) = delete;
    IdentityColourTransform& operator=(const IdentityColourTransform&) = delete;

private:
    TextImageDevice* m_device;
    ColorTransform m_saved{};
    bool m_had = false;
};

}  // namespace

// ---- TextImage ----

TextImage::~TextImage() {
    delete[] text8;
    delete[] text16;
    // An image that failed halfway through its setup can also be destroyed here: without a rep or
    // a renderer the matching step is skipped. The list is not touched, so a linked image must be
    // unlinked first.
    if (rep) {
        rep->release(renderer, false);
        delete rep;
    }
    if (renderer) {
        renderer->unregisterResource(this);
    }
}

bool TextImage::bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t) {
    return rep && rep->bind(renderInterface, unit);
}

void TextImage::unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) {
    if (rep) {
        rep->unbind(renderInterface, unit);
    }
}

void TextImage::discardTexture(IGPURenderInterface* renderInterface, bool keepName) {
    if (rep) {
        rep->release(renderInterface, keepName);
    }
    // Unlinking comes before the delete, so that the owner's list and pixel total no longer count
    // this image. The caller must not use the image after this call.
    if (owner) {
        owner->unlink(this);
    }
    delete this;
}

// ---- TextImageCache ----

TextImageCache::TextImageCache(TextImageDevice* device, TextImageHost* host, Opengles2RenderInterface* renderer)
    : m_device(device), m_host(host), m_renderer(renderer) {
    if (m_renderer) {
        next = m_renderer->textImages();
        if (next) {
            next->prev = this;
        }
        m_renderer->setTextImages(this);
    }
}

TextImageCache::~TextImageCache() {
    // Images still point at these font entries while they are being freed. That works because
    // removeImage never reads through an image's font pointer.
    while (TextImageFontEntry* entry = m_fonts) {
        m_fonts = entry->next;
        delete[] entry->name;
        delete entry;
    }
    m_currentFont = nullptr;
    while (m_mruHead) {
        removeImage(m_mruHead);
    }
    // The cache may stand anywhere in the renderer's list, so both neighbours are joined, or the
    // head is moved on. destroyTextImageCaches relies on this to reach the end of its loop.
    if (m_renderer) {
        if (prev) {
            prev->next = next;
        } else if (m_renderer->textImages() == this) {
            m_renderer->setTextImages(next);
        }
        if (next) {
            next->prev = prev;
        }
    }
    prev = next = nullptr;
    if (m_device) {
        m_device->forgetTextImageCache(this);
    }
}

int32_t TextImageCache::imageCount() const {
    int32_t count = 0;
    for (const TextImage* image = m_mruHead; image; image = image->next) {
        ++count;
    }
    return count;
}

// The image's width and height must be set before this call and stay unchanged while it is linked,
// since unlink subtracts the same product from the total.
void TextImageCache::pushFront(TextImage* image) {
    image->owner = this;
    image->prev = nullptr;
    image->next = m_mruHead;
    (m_mruHead ? m_mruHead->prev : m_mruTail) = image;
    m_mruHead = image;
    m_totalPixels += image->imageWidth * image->imageHeight;
}

void TextImageCache::unlink(TextImage* image) {
    (image->prev ? image->prev->next : m_mruHead) = image->next;
    (image->next ? image->next->prev : m_mruTail) = image->prev;
    image->prev = image->next = nullptr;
    image->owner = nullptr;
    m_totalPixels -= image->imageWidth * image->imageHeight;
}

// Unlinking and pushing again subtracts and adds the same pixel count, so the total stays as it
// was.
void TextImageCache::moveToFront(TextImage* image) {
    if (image != m_mruHead) {
        unlink(image);
        pushFront(image);
    }
}

void TextImageCache::removeImage(TextImage* image) {
    if (image->owner == this) {
        unlink(image);
    }
    if (image->rep) {
        image->rep->release(m_renderer, false);
    }
    delete image;
}

TextImageFontEntry* TextImageCache::fontEntry(int32_t encoding) {
    TextImageHost::Font font{};
    // A current font that is already set is returned without asking the host, so a font change is
    // seen only after resetCurrentFont.
    if (m_currentFont || !m_host || !m_host->currentFont(&font)) {
        return m_currentFont;
    }
    const uint8_t style = static_cast<uint8_t>(font.styleBits & 3);
    const auto size = static_cast<int16_t>(font.size);
    int16_t metrics[2] = {0, 0};
    m_device->fontEntryMetrics(&metrics[0], &metrics[1]);
    const char* name = (encoding < 6 ? font.name8 : font.nameOther);
    name = name ? name : "";
    const auto length = static_cast<int32_t>(std::strlen(name));
    // Reusing an equal entry lets drawTextRun compare fonts by address. Entries live until the
    // cache is destroyed, so those addresses stay valid for the cached images.
    for (TextImageFontEntry* entry = m_fonts; entry; entry = entry->next) {
        if (entry->style == style && entry->size == size && entry->metrics[0] == metrics[0] &&
            entry->metrics[1] == metrics[1] && entry->nameLength == length && std::strcmp(entry->name, name) == 0) {
            return entry;
        }
    }
    auto* entry = new TextImageFontEntry{};
    // The entry owns a copy of the name, terminator included, and the cache's destructor frees it.
    entry->name = new char[static_cast<size_t>(length) + 1];
    std::memcpy(entry->name, name, static_cast<size_t>(length) + 1);
    entry->nameLength = length;
    entry->style = style;
    entry->size = size;
    entry->metrics[0] = metrics[0];
    entry->metrics[1] = metrics[1];
    entry->next = m_fonts;
    m_fonts = entry;
    m_currentFont = entry;
    return entry;
}

void TextImageCache::drawImage(TextImage* image, int32_t x0, int32_t y0, uint32_t argb) {
    if (!m_renderer || !image->rep) {
        return;
    }
    const int32_t factor = m_host ? m_host->antialiasFactor() : 1;
    // Positions are in canvas pixels. The 16.16 matrix scales them by the antialiasing factor:
    // with a factor of 2, x = 50 lands at 100.
    MATRIX scale;
    matrixSetScale(factor * 0x10000, factor * 0x10000, &scale);
    const auto w = static_cast<float>(image->imageWidth);
    const auto h = static_cast<float>(image->imageHeight);
    const auto x = static_cast<float>(x0);
    const auto y = static_cast<float>(y0);
    const float positions[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    // Texture coordinates are in texels, from 0 to the image's size, not normalised to 0..1.
    const float textureCoordinates[8] = {0, 0, w, 0, w, h, 0, h};
    const uint32_t colours[4] = {argb, argb, argb, argb};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    // The renderer's text program with the transform and the image to sample.
    DrawTransform transform;
    transform.matrix = scale;
    // drawTextRun has already put the colour transform into argb, so identity here keeps it from
    // being applied twice.
    transform.colorTransform = kIdentityColorTransform;
    if (!m_renderer->prepareText(&transform, image)) {
        return;
    }
    m_renderer->drawTexturedTriangles(positions, textureCoordinates, colours, indices, 6);
}

void TextImageCache::drawTextRun(Canvas* canvas, int32_t x, int32_t y, const uint16_t* characters, int32_t count,
                                 uint32_t argb, int32_t encoding, const MATRIX*, const SRECT* clip) {
    if (!m_host || !m_renderer || !m_device || !canvas || !characters || count <= 0) {
        return;
    }
    // Measure.
    const int32_t w = m_device->textWidth(characters, count);
    int32_t ascent = 0;
    int32_t descent = 0;
    m_device->fontMetrics(&ascent, &descent);
    const int32_t h = ascent + descent;
    // With a width of 100, an ascent of 12 and a descent of 4, h is 16 and the area is 104 wide.
    const int32_t areaWidth = w + h / 4;

    // The area, cut by the clip. A run cut by the clip holds only its part
    // inside: it is marked clipped, so that it is reused only where it is
    // cut the same way.
    const SRECT run{x, x + areaWidth, y - ascent, y + descent};
    SRECT area = run;
    if (clip) {
        area.xmin = std::max(area.xmin, clip->xmin);
        area.xmax = std::min(area.xmax, clip->xmax);
        area.ymin = std::max(area.ymin, clip->ymin);
        area.ymax = std::min(area.ymax, clip->ymax);
    }
    if (area.xmin >= area.xmax || area.ymin >= area.ymax) {
        return;
    }
    bool clipped = !(area == run);
    int32_t width = areaWidth;
    int32_t height = h;
    // The image is rendered inside the canvas, so a run that is too large or already cut is
    // limited to the canvas's size. With x = -10, an area width of 104 and a clip starting at 0,
    // the part kept is 0..94, so width is 94.
    if (areaWidth > canvas->width() || h > canvas->height() || clipped) {
        area.xmin = std::max(area.xmin, 0);
        area.ymin = std::max(area.ymin, 0);
        area.xmax = std::min(area.xmax, area.xmin + canvas->width());
        area.ymax = std::min(area.ymax, area.ymin + canvas->height());
        clipped = true;
        width = area.xmax - area.xmin;
        height = area.ymax - area.ymin;
    }
    // Raising the minimums to 0 can empty an area that lay wholly at negative coordinates.
    if (width <= 0 || height <= 0) {
        return;
    }

    // The canvas's layout as an upload format.
    const int32_t bytesPerPixel = canvas->width() > 0 ? canvas->rowBytes() / canvas->width() : 0;
    const int32_t uploadFormat = bytesPerPixel == 1 ? 14 : bytesPerPixel == 2 ? 8 : 12;

    RunKey key(characters, count, encoding);
    // The transform goes into argb before the lookup because hits and misses both draw with it.
    // The device is then set to identity, so renderRun does not apply it again.
    if (const ColorTransform* transform = m_device->textColorTransform()) {
        argb = transformColour(argb, *transform);
    }
    IdentityColourTransform identity(m_device);

    // Look up.
    TextImageFontEntry* font = fontEntry(encoding);
    const int32_t clipDX = x - area.xmin;
    const int32_t clipDY = y - area.ymin;
    for (TextImage* image = m_mruHead; image; image = image->next) {
        if (image->font != font || !key.matches(*image)) {
            continue;
        }
        // An uncut image serves any position. A cut one must have the same offset from the
        // baseline origin and the same size. A match that fails this or has lost its texture is
        // replaced, which leaves one image per font and text.
        const bool reusable = !image->clipped || (clipped && image->clipDX == clipDX && image->clipDY == clipDY &&
                                                  image->imageWidth == width && image->imageHeight == height);
        if (reusable && image->rep && image->rep->hasTexture()) {
            drawImage(image, x - image->originX, y - image->originY, argb);
            moveToFront(image);
            return;
        }
        removeImage(image);
        break;
    }

    // Miss: make room, render, upload.
    const int64_t budget = static_cast<int64_t>(canvas->width()) * canvas->height();
    // With a 400 by 300 canvas the budget is 120000. If 119000 pixels are held, a new 104 by 16
    // image needs 1664 more, so the tail goes. The new image is no larger than the canvas, so it
    // fits once the list is empty.
    while (m_mruTail && budget < static_cast<int64_t>(m_totalPixels) + static_cast<int64_t>(width) * height) {
        removeImage(m_mruTail);
    }
    if (!canvas->lock(nullptr)) {
        return;
    }
    uint8_t* pixels = canvas->pixels();
    const int32_t rowBytes = canvas->rowBytes();
    if (!pixels) {
        canvas->unlock(false);
        return;
    }
    // The canvas is shared between runs, so the rows to be uploaded are cleared first; otherwise
    // pixels of an earlier run would end up in this texture.
    std::memset(pixels, 0, static_cast<size_t>(rowBytes) * static_cast<size_t>(std::min(height, canvas->height())));
    canvas->unlock(false);
    // The origin is shifted so that the kept area starts at the canvas's corner. For x = -10 and
    // an area starting at 0, the run is drawn from -10 and its first 10 columns fall outside.
    m_device->renderRun(canvas, x - area.xmin, y - area.ymin, characters, count, argb);
    identity.restore();

    auto* image = new TextImage;
    image->renderer = m_renderer;
    m_renderer->registerResource(image);
    image->rep = m_renderer->createTextureRep(image);
    // The canvas is locked last, so a failure here leaves no lock to undo. The image is not in the
    // list yet, and deleting it frees the rep and unregisters it.
    if (!image->rep || !image->rep->allocate(m_renderer, width, height, kTextImageFormat) || !canvas->lock(nullptr)) {
        delete image;
        return;
    }
    const bool uploaded =
        canvas->pixels() && image->rep->upload(m_renderer, 0, 0, width, height, canvas->pixels(), rowBytes,
                                               uploadFormat, nullptr);
    canvas->unlock(false);
    if (!uploaded) {
        delete image;
        return;
    }
    // The key is handed over only after the upload succeeded; until then RunKey frees the strings
    // on every early return.
    key.moveTo(image);
    image->font = fontEntry(encoding);
    image->clipped = clipped;
    if (clipped) {
        image->clipDX = clipDX;
        image->clipDY = clipDY;
    }
    // The baseline's offset inside the image lets a later hit place it anywhere. An uncut run with
    // an ascent of 12 stores originY 12, so a baseline at y = 100 puts the top at 88.
    image->originX = static_cast<int16_t>(x - area.xmin);
    image->originY = static_cast<int16_t>(y - area.ymin);
    image->imageWidth = static_cast<uint16_t>(width);
    image->imageHeight = static_cast<uint16_t>(height);
    pushFront(image);
    drawImage(image, area.xmin, area.ymin, argb);
}

void destroyTextImageCaches(Opengles2RenderInterface* renderer) {
    // Each cache takes itself off the renderer's list in its destructor, so the head is read
    // afresh every time.
    while (TextImageCache* cache = renderer->textImages()) {
        delete cache;
    }
}
