// Static text in device fonts, drawn by the player: the display list hands
// each run of a DefineText whose fonts carry no outlines (character codes,
// their x steps in device pixels, the font's name, colour and glyph matrix)
// to the player's device-text hook. The hook finds the font as the classic
// text fields do (the text device's font lookup and cache), walks each
// glyph's outline from the font's file, scan-converts it into exact pixel
// coverage and blends the run's colour into the pixels of the target the
// list is drawing into, inside the area being redrawn. The list has already
// painted what lay under the text.
#include "player/core/CorePlayer.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/text/DeviceStaticText.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/software/RPixel.h"
#include "render/software/RRaster.h"
#include "render/software/TargetFormats.h"
#include "text/classic/CTEDevice.h"
#include "text/classic/DeviceGlyphOutlines.h"
#include "text/services/fonts/raster/tykRaster.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/tykMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Glyph space: the em square is 1024 units, y down.
constexpr double kGlyphEm = 1024.0;
// A coordinate the glyph scan takes (16.16, well inside its limits).
constexpr double kLargestCoordinate = 16000.0;

void* deviceTextAlloc(tyk::tykMemory*, std::size_t size)
{
    return std::malloc(size);
}
void* deviceTextRealloc(tyk::tykMemory*, void* block, std::size_t size)
{
    return std::realloc(block, size);
}
void deviceTextFree(tyk::tykMemory*, void* block)
{
    std::free(block);
}

int32_t toFixed(double value)
{
    return static_cast<int32_t>(std::lround(std::clamp(value, -kLargestCoordinate, kLargestCoordinate) * 65536.0));
}

// One glyph's outline, font units (y up), into the glyph scan in device
// pixels: scaled to the 1024-unit em, flipped, moved along the run by the
// pen, then through the run's matrix.
class GlyphToDevice final : public DeviceGlyphOutlines::Sink {
public:
    GlyphToDevice(tyk::tykRaster* scan, const MATRIX& run, double unitsToEm, double penX)
        : m_scan(scan),
          m_a(matrixGetA(&run)),
          m_b(matrixGetB(&run)),
          m_c(matrixGetC(&run)),
          m_d(matrixGetD(&run)),
          m_tx(run.tx + penX),
          m_ty(run.ty),
          m_scale(unitsToEm)
    {
    }
    void moveTo(double x, double y) override { element(tyk::tykPathMove, point(x, y)); }
    void lineTo(double x, double y) override { element(tyk::tykPathLine, point(x, y)); }
    void quadTo(double cx, double cy, double x, double y) override
    {
        element(tyk::tykPathQuadratic, point(cx, cy), point(x, y));
    }
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override
    {
        element(tyk::tykPathCubic, point(c1x, c1y), point(c2x, c2y), point(x, y));
    }

private:
    tyk::tykPathPoint point(double x, double y) const
    {
        const double gx = x * m_scale;
        const double gy = -y * m_scale;
        return {toFixed(m_a * gx + m_c * gy + m_tx), toFixed(m_b * gx + m_d * gy + m_ty)};
    }
    void element(int32_t kind, tyk::tykPathPoint p1, tyk::tykPathPoint p2 = {}, tyk::tykPathPoint p3 = {})
    {
        tyk::tykPathElement e{};
        e.kind = kind;
        e.pt0 = m_scan->current;
        e.pt1 = p1;
        e.pt2 = p2;
        e.pt3 = p3;
        tyk::tykPathSink* sink = &m_scan->sink;
        switch (kind) {
        case tyk::tykPathMove:
            sink->move(sink, &e);
            break;
        case tyk::tykPathLine:
            sink->line(sink, &e);
            break;
        case tyk::tykPathQuadratic:
            sink->quadratic(sink, &e);
            break;
        default:
            sink->cubic(sink, &e);
            break;
        }
    }

    tyk::tykRaster* m_scan;
    double m_a, m_b, m_c, m_d, m_tx, m_ty;
    double m_scale;
};

}  // namespace

class CorePlayerState::DeviceTextAnswers final : public DeviceTextHook {
public:
    explicit DeviceTextAnswers(CorePlayer& player) : m_player(player)
    {
        m_memory.alloc = deviceTextAlloc;
        m_memory.realloc = deviceTextRealloc;
        m_memory.free = deviceTextFree;
        tyk::tykRasterInit(&m_scan, &m_memory, &m_status);
    }
    ~DeviceTextAnswers() override { tyk::tykRasterFree(&m_scan); }
    DeviceTextAnswers(const DeviceTextAnswers&) = delete;
    DeviceTextAnswers& operator=(const DeviceTextAnswers&) = delete;

    bool deviceFontExists(const std::string& name) override
    {
        DeviceFont font;
        return CTEDevice::resolveUIFont(&m_player.deviceFontCache(), name, &font, kLookupSize, 0);
    }

    void drawDeviceTextRun(const DeviceTextRun& run, void* context) override
    {
        RRaster* r = rasterDrawingInto(context);
        if (!r || run.count <= 0 || run.colour[3] == 0)
            return;
        DeviceFont font;
        if (!CTEDevice::resolveUIFont(&m_player.deviceFontCache(), run.fontName, &font, kLookupSize, 0))
            return;
        tyk::tykStatus status = 0;
        const int32_t em = tyk::tykFontUnitsPerEm(&status, font.font);
        if (status || em <= 0)
            return;
        const MATRIX matrix = runMatrix(run);
        double pen = 0;
        for (int32_t i = 0; i < run.count && i < DeviceTextRun::kMaxCodes; ++i) {
            status = 0;
            const uint32_t glyph = tyk::tykFontGlyphForChar(&status, font.font, run.codes[i]);
            if (!status && glyph != 0)
                drawGlyph(r, font.font, glyph, matrix, kGlyphEm / em, pen, run.colour);
            pen += run.steps[i];
        }
    }

private:
    // The size the lookup asks for: the outlines are scaled by the run.
    static constexpr int32_t kLookupSize = 12;

    // The run's glyph matrix in float form (older content hands its y scale
    // in 1/64 units and the ratio of its x and y scales).
    static MATRIX runMatrix(const DeviceTextRun& run)
    {
        MATRIX m = run.matrix;
        if (!run.floatMatrix) {
            const float d = static_cast<float>(run.yScale64) / 64.0f;
            const float a = d * static_cast<float>(run.xToYRatio) / 65536.0f;
            const int32_t tx = m.tx;
            const int32_t ty = m.ty;
            matrixSetScaleFloat(a, d, &m);
            m.tx = tx;
            m.ty = ty;
        } else if (!matrixIsFloat(&m)) {
            matrixToFloat(&m);
        }
        return m;
    }

    // The rasteriser of the display list that draws into the context, while
    // it has a target bound.
    RRaster* rasterDrawingInto(void* context)
    {
        for (DisplayList* list : m_player.frameDisplayLists()) {
            if (static_cast<void*>(list->displayContext) != context || !list->renderState)
                continue;
            RRaster* r = list->renderState->raster;
            return r && r->pixelBase && r->canvas ? r : nullptr;
        }
        return nullptr;
    }

    void drawGlyph(RRaster* r, const tyk::tykFont* font, uint32_t glyph, const MATRIX& matrix, double unitsToEm,
                   double pen, const uint8_t (&colour)[4])
    {
        m_status = 0;
        tyk::tykRasterReset(&m_scan, false);
        GlyphToDevice sink(&m_scan, matrix, unitsToEm, pen);
        if (!DeviceGlyphOutlines::walk(font, glyph, sink))
            return;
        tyk::tykRasterFinish(&m_scan);
        const uint64_t area = tyk::tykRasterArea(&m_scan);
        if (m_status || area == 0 || area > tyk::tykRasterAreaLimit)
            return;
        m_coverage.assign(static_cast<size_t>(area), 0);
        tyk::tykCffBitmap bitmap{};
        bitmap.buffer = m_coverage.data();
        bitmap.capacity = static_cast<uint32_t>(area);
        tyk::tykRasterScan(&m_scan, &bitmap);
        if (m_status)
            return;
        blend(r, colour);
    }

    // The coverage of the last scan blended in the colour, inside the
    // pixels being redrawn.
    void blend(RRaster* r, const uint8_t (&colour)[4])
    {
        const RSpanReader read = r->spanReader;
        const RSpanWriter write = r->spanWriter;
        if (!read || !write)
            return;
        const SRECT& clip = r->pixelClip;
        const int32_t width = m_scan.x1 - m_scan.x0;
        const int32_t x0 = std::max(m_scan.x0, clip.xmin);
        const int32_t x1 = std::min(m_scan.x1, clip.xmax);
        const int32_t y0 = std::max(m_scan.y0, clip.ymin);
        const int32_t y1 = std::min(m_scan.y1, clip.ymax);
        if (x0 >= x1 || y0 >= y1)
            return;
        m_pixels.resize(static_cast<size_t>(x1 - x0));
        const uint32_t alpha = colour[3];
        for (int32_t y = y0; y < y1; ++y) {
            const uint8_t* cover = m_coverage.data() + static_cast<size_t>(y - m_scan.y0) * width + (x0 - m_scan.x0);
            rasterSelectRow(r, y);
            read(r, x0, x1, m_pixels.data());
            for (int32_t x = 0; x < x1 - x0; ++x) {
                // The source's share, premultiplied: coverage times alpha.
                const uint32_t share = (uint32_t{cover[x]} * alpha + 127) / 255;
                if (!share)
                    continue;
                RPixel& p = m_pixels[x];
                const uint32_t keep = 255 - share;
                p.r = static_cast<uint16_t>((colour[0] * share + std::min<uint32_t>(p.r, 255) * keep + 127) / 255);
                p.g = static_cast<uint16_t>((colour[1] * share + std::min<uint32_t>(p.g, 255) * keep + 127) / 255);
                p.b = static_cast<uint16_t>((colour[2] * share + std::min<uint32_t>(p.b, 255) * keep + 127) / 255);
                p.a = static_cast<uint16_t>((255 * share + std::min<uint32_t>(p.a, 255) * keep + 127) / 255);
            }
            write(r, x0, x1, m_pixels.data(), 0);
        }
    }

    CorePlayer& m_player;
    tyk::tykMemory m_memory{};
    tyk::tykStatus m_status = 0;
    tyk::tykRaster m_scan{};
    std::vector<uint8_t> m_coverage;
    std::vector<RPixel> m_pixels;
};

void CorePlayerState::DeviceTextAnswersDelete::operator()(DeviceTextAnswers* answers) const
{
    delete answers;
}

DeviceTextHook* CoreDisplayAnswers::deviceTextHook()
{
    if (!m_deviceTextAnswers)
        m_deviceTextAnswers.reset(new DeviceTextAnswers(self()));
    return m_deviceTextAnswers.get();
}
