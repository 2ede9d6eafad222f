#include "host/frontend/LayerCompositor.h"

#include "host/cg/PixelMap.h"
#include "host/ui/Layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace host {

namespace {

static_assert(std::endian::native == std::endian::little, "frames are written as little-endian words");

constexpr uint32_t kBlack = 0xFF000000u;
constexpr double kFlatTerm = 1e-6;
// The frame buffers a compositor keeps: the one it draws and the last one it
// handed out, which its taker may still hold.
constexpr size_t kKeptBuffers = 2;

struct PixelBox {
    int64_t x0, y0, x1, y1;
};

PixelBox intersection(const PixelBox& a, const PixelBox& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// A rectangle of some layer's coordinates that bounds what is drawn.
struct ClipArea {
    PixelMap toLayer;
    double left, top, right, bottom;
    // Its bounding box in frame pixels, within the outer clips' boxes.
    PixelBox box;
    // The clip it lies inside (an index into the frame's clips), or none.
    int64_t outer;
};

constexpr int64_t kNoClip = -1;

// The clips of a frame: every layer that masks its sublayers adds one, which
// the steps below it name (their innermost); a chain of them through
// `outer` is the clips a step is drawn inside.
using ClipList = std::vector<ClipArea>;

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

// Frame pixels are little-endian words in a byte buffer.
uint32_t loadWord(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

void storeWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

// The loops below keep every count and address in locals: the frame's
// bytes may alias anything, so a stored pixel would otherwise make the
// compiler load them again for every pixel (and not vectorise).
void fillWords(uint8_t* out, size_t count, uint32_t word) {
    for (size_t i = 0; i < count; ++i) {
        storeWord(out + i * 4, word);
    }
}

// An opaque colour at full opacity covers what is below.
bool coversWith(uint32_t color, uint32_t opacity) { return (color >> 24) == 255 && opacity == 255; }

// The sample an offset into a span of `extent` points falls on, of `count`.
uint32_t sampleIndex(double offset, double extent, uint32_t count) {
    return std::min<uint32_t>(static_cast<uint32_t>(offset / extent * count), count - 1);
}

// Along a layer axis: where it starts, how long it is, how many samples the
// image has along it.
struct Axis {
    double start, extent;
    uint32_t samples;

    bool holds(double at) const { return at >= start && at < start + extent; }
    uint32_t sampleAt(double at) const { return samples ? sampleIndex(at - start, extent, samples) : 0; }
};

// One rectangle the walk of the layer trees draws (layer coordinates under
// `toFrame`): its colour, then its image stretched over it, with the
// opacity (0 … 255), inside its clips.
//
// A rectangle that is not clipped and either not turned or turned by a
// quarter is separable: the layer coordinate of each frame column (upright
// its x, turned its y) and of each frame row (the other one) is worked out
// once, and so is the sample index along it.
struct DrawStep {
    PixelMap toLayer;
    double left, top, right, bottom;
    bool hasColor;
    uint32_t color;
    std::shared_ptr<const Image> image;
    uint32_t opacity;
    int64_t clip;
    PixelBox box;

    bool separable = false;
    bool turned = false;
    // The layer axes that frame columns and rows run along.
    Axis byColumn{}, byRow{};
    // Every pixel it touches is set whole, whatever was below: opaque
    // contents at full opacity (copied), or an opaque colour without
    // contents (filled).
    bool copies = false;
    bool fills = false;

    // The layer coordinate of a frame column's centre along `byColumn`, and
    // of a frame row's along `byRow`.
    double columnAt(int64_t x) const {
        const double cx = static_cast<double>(x) + 0.5;
        return turned ? toLayer.b * cx + toLayer.f : toLayer.a * cx + toLayer.e;
    }
    double rowAt(int64_t y) const {
        const double cy = static_cast<double>(y) + 0.5;
        return turned ? toLayer.c * cy + toLayer.e : toLayer.d * cy + toLayer.f;
    }

    // Sets every pixel of a frame of that size. A column's coordinate grows
    // (or shrinks) with the column, rounding included, so the columns are
    // all inside when the first and the last are; so are the rows.
    bool covers(uint32_t width, uint32_t height) const {
        return separable && (copies || fills) && box.x0 == 0 && box.y0 == 0 && box.x1 == width && box.y1 == height &&
               byColumn.holds(columnAt(0)) && byColumn.holds(columnAt(width - 1)) && byRow.holds(rowAt(0)) &&
               byRow.holds(rowAt(height - 1));
    }

    // Covers the frame with its image's pixels unchanged, one for one: the
    // frame, drawn with nothing over it, is that image.
    bool isWholeFrame(uint32_t width, uint32_t height) const {
        if (!covers(width, height) || !copies || turned || image->width() != width || image->height() != height ||
            image->scale() != 1) {
            return false;
        }
        for (uint32_t x = 0; x < width; ++x) {
            if (byColumn.sampleAt(columnAt(x)) != x) {
                return false;
            }
        }
        for (uint32_t y = 0; y < height; ++y) {
            if (byRow.sampleAt(rowAt(y)) != y) {
                return false;
            }
        }
        return true;
    }
};

// The frame columns and rows inside a separable step, in increasing order,
// with the sample index of each along the image's matching axis.
struct Spans {
    std::vector<int64_t> columns, rows;
    std::vector<uint32_t> columnSamples, rowSamples;

    void of(const DrawStep& step) {
        columns.clear();
        rows.clear();
        columnSamples.clear();
        rowSamples.clear();
        for (int64_t x = step.box.x0; x < step.box.x1; ++x) {
            const double at = step.columnAt(x);
            if (step.byColumn.holds(at)) {
                columns.push_back(x);
                columnSamples.push_back(step.byColumn.sampleAt(at));
            }
        }
        for (int64_t y = step.box.y0; y < step.box.y1; ++y) {
            const double at = step.rowAt(y);
            if (step.byRow.holds(at)) {
                rows.push_back(y);
                rowSamples.push_back(step.byRow.sampleAt(at));
            }
        }
    }
};

// The step of the rectangle; none when it draws nothing.
std::optional<DrawStep> planStep(const PixelMap& toFrame, double left, double top, double right, double bottom,
                                 uint32_t color, std::shared_ptr<const Image> image, uint32_t opacity,
                                 const ClipList& clips, int64_t clip, uint32_t width, uint32_t height) {
    DrawStep step{};
    step.hasColor = (color >> 24) != 0 || (color & 0xFFFFFF) != 0;
    if ((!step.hasColor && !image) || opacity == 0 || right <= left || bottom <= top ||
        !pixelMapInvert(toFrame, &step.toLayer)) {
        return std::nullopt;
    }
    step.left = left;
    step.top = top;
    step.right = right;
    step.bottom = bottom;
    step.color = color;
    step.image = std::move(image);
    step.opacity = opacity;
    step.clip = clip;
    step.box = boxOf(toFrame, left, top, right, bottom, width, height);
    if (clip != kNoClip) {
        step.box = intersection(step.box, clips[static_cast<size_t>(clip)].box);
    }
    // A quarter turn made of 32-bit sines and cosines leaves terms of about
    // 1e-8 where there should be 0: such a map is taken as not turned.
    // Turned by a quarter (the interface shown upright in landscape), each
    // frame column is one layer row and each frame row one layer column.
    const bool upright = std::fabs(toFrame.b) < kFlatTerm && std::fabs(toFrame.c) < kFlatTerm;
    const bool turned = std::fabs(toFrame.a) < kFlatTerm && std::fabs(toFrame.d) < kFlatTerm;
    if (clip != kNoClip || !(upright || turned)) {
        return step;
    }
    step.separable = true;
    step.turned = !upright;
    if (step.turned) {
        step.toLayer.a = step.toLayer.d = 0;
    } else {
        step.toLayer.b = step.toLayer.c = 0;
    }
    const Image* sampled = step.image.get();
    const Axis across{left, right - left, sampled ? sampled->width() : 0};
    const Axis down{top, bottom - top, sampled ? sampled->height() : 0};
    step.byColumn = step.turned ? down : across;
    step.byRow = step.turned ? across : down;
    // Opaque contents at full opacity hide the colour under them.
    step.copies = sampled && opacity == 255 && sampled->layout() == PixelLayout::Xrgb32Little;
    step.fills = !sampled && coversWith(color, opacity);
    return step;
}

// Draws steps into a frame buffer it is lent (words B, G, R, x; every row
// `width` words).
class FrameCanvas {
public:
    FrameCanvas(uint32_t width, uint32_t height, uint8_t* pixels, const ClipList& clips)
        : m_width(width), m_height(height), m_pixels(pixels), m_clips(clips) {}

    // The first row word by word, the others copied from it.
    void fillBlack() {
        const size_t rowBytes = size_t{m_width} * 4;
        fillWords(m_pixels, m_width, kBlack);
        for (uint32_t y = 1; y < m_height; ++y) {
            std::memcpy(m_pixels + y * rowBytes, m_pixels, rowBytes);
        }
    }

    void draw(const DrawStep& step) {
        if (step.separable) {
            drawSeparable(step);
            return;
        }
        const PixelMap& toLayer = step.toLayer;
        const double width = step.right - step.left;
        const double height = step.bottom - step.top;
        for (int64_t y = step.box.y0; y < step.box.y1; ++y) {
            uint8_t* row = rowAt(y);
            const double cy = static_cast<double>(y) + 0.5;
            for (int64_t x = step.box.x0; x < step.box.x1; ++x) {
                const double cx = static_cast<double>(x) + 0.5;
                const double u = toLayer.a * cx + toLayer.c * cy + toLayer.e;
                const double v = toLayer.b * cx + toLayer.d * cy + toLayer.f;
                if (!(u >= step.left && u < step.right && v >= step.top && v < step.bottom) ||
                    !insideClips(step.clip, cx, cy)) {
                    continue;
                }
                uint32_t sample = 0;
                if (step.image) {
                    sample = step.image->pixel(sampleIndex(u - step.left, width, step.image->width()),
                                               sampleIndex(v - step.top, height, step.image->height()));
                }
                compose(row + x * 4, step, sample);
            }
        }
    }

private:
    uint8_t* rowAt(int64_t y) const { return m_pixels + static_cast<size_t>(y) * m_width * 4; }

    // Frame pixels are opaque whatever their x byte holds.
    static void compose(uint8_t* at, const DrawStep& step, uint32_t sample) {
        uint32_t pixel = loadWord(at) | kBlack;
        if (step.hasColor) {
            pixel = coversWith(step.color, step.opacity) ? step.color
                                                         : compositeOver(step.color, pixel, step.opacity);
        }
        if (step.image) {
            pixel = (sample >> 24) == 255 && step.opacity == 255 ? sample
                                                                : compositeOver(sample, pixel, step.opacity);
        }
        storeWord(at, pixel | kBlack);
    }

    void drawSeparable(const DrawStep& step) {
        m_spans.of(step);
        const std::vector<int64_t>& columns = m_spans.columns;
        const std::vector<uint32_t>& columnSamples = m_spans.columnSamples;
        if (columns.empty()) {
            return;
        }
        const Image* image = step.image.get();
        // Opaque pixels are copied (a stage layer shown upright at its own
        // size is one run of words a row); an opaque colour is filled.
        const bool adjacent = columns.back() - columns.front() + 1 == static_cast<int64_t>(columns.size());
        bool contiguous = adjacent && !step.turned;
        for (size_t i = 1; contiguous && image && i < columns.size(); ++i) {
            contiguous = columnSamples[i] == columnSamples[0] + i;
        }
        const uint8_t* filled = nullptr;
        for (size_t j = 0; j < m_spans.rows.size(); ++j) {
            uint8_t* row = rowAt(m_spans.rows[j]);
            const uint32_t rowSample = m_spans.rowSamples[j];
            if (step.copies && !step.turned) {
                copyOpaqueRow(row, image->row(rowSample), contiguous);
            } else if (step.copies) {
                const size_t count = columns.size();
                const int64_t* at = columns.data();
                const uint32_t* samples = columnSamples.data();
                const uint8_t* in = image->bytes() + size_t{rowSample} * 4;
                const size_t inRow = image->rowBytes();
                for (size_t i = 0; i < count; ++i) {
                    std::memcpy(row + at[i] * 4, in + samples[i] * inRow, 4);
                }
            } else if (step.fills && adjacent) {
                // The first row is filled word by word, the others copied
                // from it.
                uint8_t* out = row + columns.front() * 4;
                if (j == 0) {
                    fillWords(out, columns.size(), step.color | kBlack);
                    filled = out;
                } else {
                    std::memcpy(out, filled, columns.size() * 4);
                }
            } else if (step.fills) {
                const size_t count = columns.size();
                const int64_t* at = columns.data();
                const uint32_t word = step.color | kBlack;
                for (size_t i = 0; i < count; ++i) {
                    storeWord(row + at[i] * 4, word);
                }
            } else {
                for (size_t i = 0; i < columns.size(); ++i) {
                    uint32_t sample = 0;
                    if (image) {
                        sample = step.turned ? image->pixel(rowSample, columnSamples[i])
                                             : image->pixel(columnSamples[i], rowSample);
                    }
                    compose(row + columns[i] * 4, step, sample);
                }
            }
        }
    }

    // Bytes B, G, R, x are the frame's bytes (its x byte is not part of
    // the picture): a run of them is one copy.
    void copyOpaqueRow(uint8_t* row, const uint8_t* source, bool contiguous) const {
        const size_t count = m_spans.columns.size();
        const int64_t* at = m_spans.columns.data();
        const uint32_t* samples = m_spans.columnSamples.data();
        if (contiguous) {
            std::memcpy(row + at[0] * 4, source + size_t{samples[0]} * 4, count * 4);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(row + at[i] * 4, source + size_t{samples[i]} * 4, 4);
        }
    }

    bool insideClips(int64_t innermost, double cx, double cy) const {
        for (int64_t at = innermost; at != kNoClip; at = m_clips[static_cast<size_t>(at)].outer) {
            const ClipArea& clip = m_clips[static_cast<size_t>(at)];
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
    uint8_t* m_pixels;
    const ClipList& m_clips;
    Spans m_spans;
};

struct PendingLayer {
    std::shared_ptr<Layer> layer;
    PixelMap parentToFrame;
    float opacity;
    int64_t clip;
};

uint32_t opacityByte(float opacity) {
    if (!(opacity > 0)) {
        return 0;
    }
    return opacity >= 1 ? 255 : static_cast<uint32_t>(std::lround(opacity * 255.0f));
}

// What the layer trees draw, in order, and the clips the steps name.
std::vector<DrawStep> stepsOf(const CompositorInput& input, ClipList& clips) {
    const uint32_t width = input.width;
    const uint32_t height = input.height;
    std::vector<DrawStep> steps;
    const auto add = [&](std::optional<DrawStep> step) {
        if (step) {
            steps.push_back(std::move(*step));
        }
    };
    const PixelMap screenToFrame = pixelMapOf(input.screenToFrame);
    std::vector<PendingLayer> pending;
    for (auto it = input.roots.rbegin(); it != input.roots.rend(); ++it) {
        if (*it) {
            pending.push_back({*it, screenToFrame, 1.0f, kNoClip});
        }
    }
    while (!pending.empty()) {
        PendingLayer item = std::move(pending.back());
        pending.pop_back();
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
        add(planStep(toFrame, left, top, right, bottom, layer.backgroundColor().premultipliedArgb(),
                     std::move(contents), opacityByte(opacity), clips, item.clip, width, height));
        int64_t inside = item.clip;
        if (layer.masksToBounds()) {
            ClipArea clip{};
            if (!pixelMapInvert(toFrame, &clip.toLayer)) {
                continue;  // a flat layer clips everything below it away
            }
            clip.left = left;
            clip.top = top;
            clip.right = right;
            clip.bottom = bottom;
            clip.box = boxOf(toFrame, left, top, right, bottom, width, height);
            clip.outer = item.clip;
            if (item.clip != kNoClip) {
                clip.box = intersection(clip.box, clips[static_cast<size_t>(item.clip)].box);
            }
            inside = static_cast<int64_t>(clips.size());
            clips.push_back(clip);
        }
        const auto& sublayers = layer.sublayers();
        for (auto it = sublayers.rbegin(); it != sublayers.rend(); ++it) {
            pending.push_back({*it, toFrame, opacity, inside});
        }
    }
    if (!rectIsEmpty(input.overlay)) {
        const Rect overlay = rectStandardize(input.overlay);
        add(planStep(screenToFrame, overlay.minX(), overlay.minY(), overlay.maxX(), overlay.maxY(),
                     input.overlayColor.premultipliedArgb(), nullptr, 255, clips, kNoClip, width, height));
    }
    return steps;
}

}  // namespace

std::shared_ptr<const Image> LayerCompositor::composite(const CompositorInput& input) {
    LayerCompositor compositor;
    return compositor.compositeFrame(input);
}

std::shared_ptr<const Image> LayerCompositor::compositeFrame(const CompositorInput& input) {
    const uint32_t width = input.width;
    const uint32_t height = input.height;
    if (width == 0 || height == 0 || size_t{width} > SIZE_MAX / 4 / height) {
        return nullptr;
    }
    ClipList clips;
    const std::vector<DrawStep> steps = stepsOf(input, clips);
    // What is under the last step that sets every pixel is never seen: the
    // drawing starts there, and the frame is filled black only when no step
    // covers it.
    size_t first = steps.size();
    while (first > 0 && !steps[first - 1].covers(width, height)) {
        --first;
    }
    if (first > 0 && first == steps.size() && steps.back().isWholeFrame(width, height)) {
        return steps.back().image;
    }
    std::shared_ptr<Image> buffer = takeBuffer(width, height);
    FrameCanvas canvas(width, height, buffer->mutableBytes(), clips);
    if (first == 0) {
        canvas.fillBlack();
    } else {
        --first;
    }
    for (size_t i = first; i < steps.size(); ++i) {
        canvas.draw(steps[i]);
    }
    // The frame holds the buffer through a handle of its own: once every
    // copy of the frame is gone (weak references to it expire with it),
    // only the compositor holds the buffer and draws it again.
    auto handle = std::make_shared<std::shared_ptr<Image>>(std::move(buffer));
    Image* image = handle->get();
    return std::shared_ptr<const Image>(std::move(handle), image);
}

std::shared_ptr<Image> LayerCompositor::takeBuffer(uint32_t width, uint32_t height) {
    for (const std::shared_ptr<Image>& buffer : m_buffers) {
        if (buffer.use_count() == 1 && buffer->width() == width && buffer->height() == height) {
            return buffer;
        }
    }
    // A new buffer in place of one of another size that no one holds, or
    // else of the oldest: a frame someone holds stays theirs.
    if (m_buffers.size() >= kKeptBuffers) {
        auto spare = std::find_if(m_buffers.begin(), m_buffers.end(),
                                  [](const std::shared_ptr<Image>& buffer) { return buffer.use_count() == 1; });
        m_buffers.erase(spare != m_buffers.end() ? spare : m_buffers.begin());
    }
    const size_t rowBytes = size_t{width} * 4;
    m_buffers.push_back(std::make_shared<Image>(width, height, PixelLayout::Xrgb32Little, rowBytes,
                                                std::vector<uint8_t>(rowBytes * height), 1.0f));
    return m_buffers.back();
}

}  // namespace host
