#include "host/frontend/LayerCompositor.h"

#include "host/cg/PixelMap.h"
#include "host/ui/Layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace host {

namespace {

static_assert(std::endian::native == std::endian::little, "frames are written as little-endian words");

constexpr uint32_t kBlack = 0xFF000000u;
constexpr double kFlatTerm = 1e-6;

// A rectangle of some layer's coordinates that bounds what is drawn.
struct ClipArea {
    PixelMap toLayer;
    double left, top, right, bottom;
    // Its bounding box in frame pixels.
    int64_t x0, y0, x1, y1;
};

struct PixelBox {
    int64_t x0, y0, x1, y1;
};

// The frame pixels the rectangle's image under `m` may touch.
PixelBox boxOf(const PixelMap& m, double left, double top, double right, double bottom, uint32_t width,
               uint32_t height) {
    PixelBounds bounds;
    if (!pixelMapBounds(m, left, top, right, bottom, &bounds)) {
        return {0, 0, 0, 0};
    }
    const auto clampTo = [](double value, uint32_t limit) {
        return static_cast<int64_t>(std::clamp(value, 0.0, static_cast<double>(limit)));
    };
    return {clampTo(std::floor(bounds.minX), width), clampTo(std::floor(bounds.minY), height),
            clampTo(std::ceil(bounds.maxX), width), clampTo(std::ceil(bounds.maxY), height)};
}

// Draws into a pixel buffer it is lent: the buffer is filled black for
// the frame, keeping its storage.
class FrameCanvas {
public:
    FrameCanvas(uint32_t width, uint32_t height, std::vector<uint32_t>& pixels)
        : m_width(width), m_height(height), m_pixels(pixels)
    {
        m_pixels.assign(size_t{width} * height, kBlack);
    }

    // The rectangle (layer coordinates) under `toFrame`: the colour, then the
    // image stretched over it, with the opacity (0 … 255), inside the clips.
    void drawRect(const PixelMap& toFrame, double left, double top, double right, double bottom, uint32_t color,
                  const Image* image, uint32_t opacity, const std::vector<ClipArea>& clips) {
        const bool hasColor = (color >> 24) != 0 || (color & 0xFFFFFF) != 0;
        PixelMap toLayer;
        if ((!hasColor && !image) || opacity == 0 || right <= left || bottom <= top || !pixelMapInvert(toFrame, &toLayer)) {
            return;
        }
        PixelBox box = boxOf(toFrame, left, top, right, bottom, m_width, m_height);
        for (const ClipArea& clip : clips) {
            box.x0 = std::max(box.x0, clip.x0);
            box.y0 = std::max(box.y0, clip.y0);
            box.x1 = std::min(box.x1, clip.x1);
            box.y1 = std::min(box.y1, clip.y1);
        }
        const double width = right - left;
        const double height = bottom - top;
        // A quarter turn made of 32-bit sines and cosines leaves terms of about
        // 1e-8 where there should be 0: such a map is taken as not turned.
        if (std::fabs(toFrame.b) < kFlatTerm && std::fabs(toFrame.c) < kFlatTerm && clips.empty()) {
            PixelMap straight = toLayer;
            straight.b = straight.c = 0;
            drawSeparable(straight, box, left, top, right, bottom, false, hasColor, color, image, opacity);
            return;
        }
        // Turned by a quarter (the interface shown upright in landscape):
        // each frame column is one layer row, each frame row one layer
        // column.
        if (std::fabs(toFrame.a) < kFlatTerm && std::fabs(toFrame.d) < kFlatTerm && clips.empty()) {
            PixelMap turned = toLayer;
            turned.a = turned.d = 0;
            drawSeparable(turned, box, left, top, right, bottom, true, hasColor, color, image, opacity);
            return;
        }
        for (int64_t y = box.y0; y < box.y1; ++y) {
            uint32_t* row = m_pixels.data() + static_cast<size_t>(y) * m_width;
            const double cy = static_cast<double>(y) + 0.5;
            for (int64_t x = box.x0; x < box.x1; ++x) {
                const double cx = static_cast<double>(x) + 0.5;
                const double u = toLayer.a * cx + toLayer.c * cy + toLayer.e;
                const double v = toLayer.b * cx + toLayer.d * cy + toLayer.f;
                if (!(u >= left && u < right && v >= top && v < bottom) || !insideClips(clips, cx, cy)) {
                    continue;
                }
                uint32_t sample = 0;
                if (image) {
                    sample = image->pixel(sampleIndex(u - left, width, image->width()),
                                          sampleIndex(v - top, height, image->height()));
                }
                compose(row[x], hasColor, color, image != nullptr, sample, opacity);
            }
        }
    }

    // The frame's image: a copy of the buffer (made without clearing it
    // first), so that the buffer can be drawn again.
    std::shared_ptr<const Image> image() const {
        std::vector<uint8_t> bytes(m_pixels.size() * sizeof(uint32_t));
        std::memcpy(bytes.data(), m_pixels.data(), bytes.size());
        return Image::create(m_width, m_height, PixelLayout::Xrgb32Little, size_t{m_width} * 4, std::move(bytes));
    }

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

private:
    // The sample an offset into a span of `extent` points falls on, of `count`.
    static uint32_t sampleIndex(double offset, double extent, uint32_t count) {
        return std::min<uint32_t>(static_cast<uint32_t>(offset / extent * count), count - 1);
    }

    static void compose(uint32_t& pixel, bool hasColor, uint32_t color, bool hasImage, uint32_t sample,
                        uint32_t opacity) {
        if (hasColor) {
            // An opaque colour at full opacity covers what is below.
            pixel = coversWith(color, opacity) ? color : compositeOver(color, pixel, opacity);
        }
        if (hasImage) {
            pixel = (sample >> 24) == 255 && opacity == 255 ? sample : compositeOver(sample, pixel, opacity);
        }
        pixel |= kBlack;
    }

    // A rectangle that is not clipped and either not turned or turned by a
    // quarter: the layer coordinate of each frame column (upright its x,
    // turned its y) and of each frame row (the other one) is worked out
    // once, and so is the sample index along it.
    void drawSeparable(const PixelMap& toLayer, const PixelBox& box, double left, double top, double right,
                       double bottom, bool turned, bool hasColor, uint32_t color, const Image* image,
                       uint32_t opacity) {
        // Along a layer axis: where it starts, how long it is, how many
        // samples the image has along it.
        struct Axis {
            double start, extent;
            uint32_t samples;
        };
        const Axis across{left, right - left, image ? image->width() : 0};
        const Axis down{top, bottom - top, image ? image->height() : 0};
        const Axis& byColumn = turned ? down : across;
        const Axis& byRow = turned ? across : down;
        std::vector<uint32_t> columnSamples;
        std::vector<int64_t> inside;
        for (int64_t x = box.x0; x < box.x1; ++x) {
            const double cx = static_cast<double>(x) + 0.5;
            const double at = turned ? toLayer.b * cx + toLayer.f : toLayer.a * cx + toLayer.e;
            if (at >= byColumn.start && at < byColumn.start + byColumn.extent) {
                inside.push_back(x);
                columnSamples.push_back(
                    image ? sampleIndex(at - byColumn.start, byColumn.extent, byColumn.samples) : 0);
            }
        }
        // Opaque pixels drawn whole over nothing of their own are copied (a
        // stage layer shown upright at its own size is one run of words a
        // row); an opaque colour is filled.
        const bool copies = image && !hasColor && opacity == 255 && image->layout() == PixelLayout::Xrgb32Little;
        const bool fills = !image && coversWith(color, opacity);
        bool contiguous = !turned && !inside.empty();
        for (size_t i = 1; contiguous && i < inside.size(); ++i) {
            contiguous = inside[i] == inside[0] + static_cast<int64_t>(i) && columnSamples[i] == columnSamples[0] + i;
        }
        for (int64_t y = box.y0; y < box.y1; ++y) {
            const double cy = static_cast<double>(y) + 0.5;
            const double at = turned ? toLayer.c * cy + toLayer.e : toLayer.d * cy + toLayer.f;
            if (!(at >= byRow.start && at < byRow.start + byRow.extent)) {
                continue;
            }
            uint32_t* row = m_pixels.data() + static_cast<size_t>(y) * m_width;
            const uint32_t rowSample = image ? sampleIndex(at - byRow.start, byRow.extent, byRow.samples) : 0;
            if (copies && !turned) {
                copyOpaqueRow(row, image->row(rowSample), inside, columnSamples, contiguous);
            } else if (copies) {
                for (size_t i = 0; i < inside.size(); ++i) {
                    uint32_t word;
                    std::memcpy(&word, image->row(columnSamples[i]) + size_t{rowSample} * 4, 4);
                    row[inside[i]] = word | kBlack;
                }
            } else if (fills) {
                fillRow(row, inside, color);
            } else {
                for (size_t i = 0; i < inside.size(); ++i) {
                    uint32_t sample = 0;
                    if (image) {
                        sample = turned ? image->pixel(rowSample, columnSamples[i])
                                        : image->pixel(columnSamples[i], rowSample);
                    }
                    compose(row[inside[i]], hasColor, color, image != nullptr, sample, opacity);
                }
            }
        }
    }

    // An opaque colour at full opacity covers what is below it.
    static bool coversWith(uint32_t color, uint32_t opacity) { return (color >> 24) == 255 && opacity == 255; }

    // The frame pixels of a row that an opaque colour covers (the columns in
    // increasing order).
    static void fillRow(uint32_t* row, const std::vector<int64_t>& inside, uint32_t color) {
        if (inside.empty()) {
            return;
        }
        if (inside.back() - inside.front() + 1 == static_cast<int64_t>(inside.size())) {
            std::fill_n(row + inside.front(), inside.size(), color | kBlack);
            return;
        }
        for (const int64_t x : inside) {
            row[x] = color | kBlack;
        }
    }

    // Bytes B, G, R, x read as a little-endian word are the frame's word
    // once the skipped byte is made opaque.
    static void copyOpaqueRow(uint32_t* row, const uint8_t* source, const std::vector<int64_t>& inside,
                              const std::vector<uint32_t>& columns, bool contiguous) {
        if (contiguous) {
            uint32_t* out = row + inside.front();
            const uint8_t* in = source + size_t{columns.front()} * 4;
            for (size_t i = 0; i < inside.size(); ++i) {
                uint32_t word;
                std::memcpy(&word, in + i * 4, 4);
                out[i] = word | kBlack;
            }
            return;
        }
        for (size_t i = 0; i < inside.size(); ++i) {
            uint32_t word;
            std::memcpy(&word, source + size_t{columns[i]} * 4, 4);
            row[inside[i]] = word | kBlack;
        }
    }

    static bool insideClips(const std::vector<ClipArea>& clips, double cx, double cy) {
        for (const ClipArea& clip : clips) {
            const double u = clip.toLayer.a * cx + clip.toLayer.c * cy + clip.toLayer.e;
            const double v = clip.toLayer.b * cx + clip.toLayer.d * cy + clip.toLayer.f;
            if (!(u >= clip.left && u < clip.right && v >= clip.top && v < clip.bottom)) {
                return false;
            }
        }
        return true;
    }

    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint32_t>& m_pixels;
};

struct PendingLayer {
    std::shared_ptr<Layer> layer;
    PixelMap parentToFrame;
    float opacity;
    size_t clipCount;
};

uint32_t opacityByte(float opacity) {
    if (!(opacity > 0)) {
        return 0;
    }
    return opacity >= 1 ? 255 : static_cast<uint32_t>(std::lround(opacity * 255.0f));
}

}  // namespace

std::shared_ptr<const Image> LayerCompositor::composite(const CompositorInput& input) {
    LayerCompositor compositor;
    return compositor.compositeFrame(input);
}

std::shared_ptr<const Image> LayerCompositor::compositeFrame(const CompositorInput& input) {
    if (input.width == 0 || input.height == 0) {
        return nullptr;
    }
    FrameCanvas canvas(input.width, input.height, m_pixels);
    const PixelMap screenToFrame = pixelMapOf(input.screenToFrame);
    std::vector<ClipArea> clips;
    std::vector<PendingLayer> pending;
    for (auto it = input.roots.rbegin(); it != input.roots.rend(); ++it) {
        if (*it) {
            pending.push_back({*it, screenToFrame, 1.0f, 0});
        }
    }
    while (!pending.empty()) {
        PendingLayer item = std::move(pending.back());
        pending.pop_back();
        clips.resize(item.clipCount);
        const Layer& layer = *item.layer;
        const float opacity = item.opacity * layer.opacity();
        if (layer.isHidden() || !(opacity > 0)) {
            continue;
        }
        const PixelMap toFrame = pixelMapThen(pixelMapOf(layer.transformToSuperlayer()), item.parentToFrame);
        const Rect bounds = rectStandardize(layer.bounds());
        const double left = bounds.minX(), top = bounds.minY(), right = bounds.maxX(), bottom = bounds.maxY();
        std::shared_ptr<const Image> contents = layer.contents();
        if (!contents && layer.glContents()) {
            contents = layer.glContents()->presentedImage();
        }
        canvas.drawRect(toFrame, left, top, right, bottom, layer.backgroundColor().premultipliedArgb(),
                        contents.get(), opacityByte(opacity), clips);
        if (layer.masksToBounds()) {
            ClipArea clip{};
            if (!pixelMapInvert(toFrame, &clip.toLayer)) {
                continue;  // a flat layer clips everything below it away
            }
            clip.left = left;
            clip.top = top;
            clip.right = right;
            clip.bottom = bottom;
            const PixelBox box = boxOf(toFrame, left, top, right, bottom, canvas.width(), canvas.height());
            clip.x0 = box.x0;
            clip.y0 = box.y0;
            clip.x1 = box.x1;
            clip.y1 = box.y1;
            clips.push_back(clip);
        }
        const auto& sublayers = layer.sublayers();
        for (auto it = sublayers.rbegin(); it != sublayers.rend(); ++it) {
            pending.push_back({*it, toFrame, opacity, clips.size()});
        }
    }
    if (!rectIsEmpty(input.overlay)) {
        const Rect overlay = rectStandardize(input.overlay);
        canvas.drawRect(screenToFrame, overlay.minX(), overlay.minY(), overlay.maxX(), overlay.maxY(),
                        input.overlayColor.premultipliedArgb(), nullptr, 255, {});
    }
    return canvas.image();
}

}  // namespace host
