// The filter records: one record per kind of bitmap filter, holding the
// settings the renderer applies and the entry points of its pixel passes,
// and the list of records a display node, placement or cached surface keeps.
// A script filter object (api/filters/FilterObjects.h) embeds one record and
// every property of the object is a field of it; the display node's filter
// list holds clones, linked through next and prev.
//
// The records stand below the display list: cached surfaces call them
// directly, and the way back to script objects is a factory the filter
// natives install.
#pragma once

#include "player/foundation/geometry/SRECT.h"
#include "render/gpu/interface/IGPUFilterInterface.h"
#include "render/surfaces/shaders/ShaderIR.h"

#include "player/foundation/geometry/SPOINT.h"

#include <cassert>
#include <cstdint>
#include <memory>

class Canvas;
class ClassicPlayer;
class ScriptAtom;
struct ClassicNativeArgs;
class IGPURenderInterface;
class RenderWorkerPool;
class SBitmapCore;

namespace tolvane {
class PlayerToplevel;
class ScriptObject;
}  // namespace tolvane

// The factors a filter's pixel sizes are multiplied by (the drawing scale of
// a cached surface; 1 x 1 for bitmaps).
struct FilterScale {
    double x = 1.0;
    double y = 1.0;
};

// What an application knows beyond its canvases: the content's SWF version
// (version 10 changed some edge rules) and the render workers that may share
// a large pass (none: every row on the calling thread).
struct FilterContext {
    int32_t contentVersion = 10;
    RenderWorkerPool* workers = nullptr;
};

// The wrapped conversion of the filters' angles: the floating remainder of the
// value by 360 (its sign kept, so -30 stays -30 and 405 becomes 45), in radians.
double degreesToRadiansWrapped(double degrees);

// The last words a filter record clears as it is destroyed: byteCount bytes
// from start (a record's canary word), then the guard's own two words. A
// record's operations check the canary in debug builds, so a record used
// after its destruction fails loudly there. The dispatch pointer is never
// touched: it belongs to the compiler.
class ScrubGuard {
public:
    ScrubGuard(void* start, uint32_t byteCount) : m_start(start), m_byteCount(byteCount) {}
    ~ScrubGuard();
    ScrubGuard(const ScrubGuard&) = delete;
    ScrubGuard& operator=(const ScrubGuard&) = delete;
    void* start() const { return m_start; }
    uint32_t byteCount() const { return m_byteCount; }

private:
    void* m_start;
    uint32_t m_byteCount;
};

class SurfaceFilter {
public:
    // The filter-type codes: 0 to 7 are the identifiers of the SWF filter-list
    // record, 8 and 10 the runtime's own.
    enum Type : int32_t {
        kDropShadow = 0,
        kBlur = 1,
        kGlow = 2,
        kBevel = 3,
        kGradientGlow = 4,
        kConvolution = 5,
        kColorMatrix = 6,
        kGradientBevel = 7,
        kDisplacementMap = 8,
        kShader = 10,
    };

    // The canary of a live record; zero once it is destroyed.
    static constexpr uint32_t kLiveCanary = 0x5F11737Fu;

    SurfaceFilter() = default;
    // Unlinks the record and destroys its GPU counterpart; the guard then
    // clears the canary.
    virtual ~SurfaceFilter();
    SurfaceFilter(const SurfaceFilter&) = delete;
    SurfaceFilter& operator=(const SurfaceFilter&) = delete;

    virtual int32_t filterType() const = 0;
    virtual const char* className() const = 0;
    // A new record with the same settings, unlinked, without GPU counterpart.
    virtual SurfaceFilter* clone() const = 0;
    // Whether other is the same kind of filter with the same parameters,
    // compared exactly (a NaN never equals anything, so a record holding one
    // is unequal to itself).
    virtual bool isEqual(const SurfaceFilter& other) const = 0;

    // A new script filter object of the record's class with the record's
    // settings, made by the factory the filter natives install (null
    // without one).
    using ScriptObjectFactory = tolvane::ScriptObject* (*)(const SurfaceFilter& record,
                                                           tolvane::PlayerToplevel* toplevel);
    static void setScriptObjectFactory(ScriptObjectFactory factory);
    tolvane::ScriptObject* createScriptObject(tolvane::PlayerToplevel* toplevel) const;

    // Applying a filter to pixels. Rectangles are pixel rectangles with xmax
    // and ymax exclusive.
    //
    // out = in grown by n times the filter's reach; bounds is the rectangle
    // that inner effects are clipped to.
    virtual void growBounds(const SRECT& bounds, const SRECT& in, SRECT* out, int32_t n, const FilterScale& scale);
    // Filters srcRect of the source into the destination. dstRect is the
    // grown destination area moved left and up by the filter's reach (each
    // filter moves it back by the reach it computes); srcBounds is the part
    // of the source that holds valid pixels. False when the filter cannot be
    // applied (pixel formats, a lock refused); true also when nothing had to
    // be drawn.
    virtual bool applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context);
    // The pixel pass over one band of rows of locked canvases; may run on a
    // render worker. 1 when done (also when nothing was done), 0 when the
    // formats do not suit or memory is short.
    virtual int32_t filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                 const SRECT& bounds, const FilterScale& scale, Canvas* extraCanvas,
                                 const SRECT& extraRect);

    // The filter's GPU counterpart: the first call asks the render interface
    // to make it and keeps what it gives; a null answer is not kept (the
    // next call asks again) and the caller takes the software path.
    IGPUFilterInterface* getGPUFilter(IGPURenderInterface* renderInterface);

    // Whether the record is alive (its canary intact); every record
    // operation asserts it.
    bool isLive() const { return canary == kLiveCanary; }
    void assertLive() const { assert(isLive() && "a filter record used after its destruction"); }

    // Declared first so that they are cleared last: the canary, then the guard.
    uint32_t canary = kLiveCanary;
    ScrubGuard scrubGuard{&canary, sizeof canary};
    SurfaceFilter* next = nullptr;
    SurfaceFilter* prev = nullptr;
    // Owned; made on first GPU use, never carried by a clone or copy.
    std::unique_ptr<IGPUFilterInterface> gpuFilter;
};

// Drop shadow, and the first part of the glow, bevel and gradient records.
// Every class has one constructor taking an optional classic argument
// record (ClassicFilterArguments.h; the classic filter natives pass their
// call's arguments): without one, or with no argument, the record has its
// class's initial values, which clones and the script filter objects use.
class DropShadowFilter : public SurfaceFilter {
public:
    explicit DropShadowFilter(const ClassicNativeArgs* args = nullptr);
    // From parameters: blurX and blurY both blur, shadowColor 0xFF000000,
    // bevel and onTop off. The glow, bevel and gradient records start from
    // it and then set their own fields.
    DropShadowFilter(uint32_t color, double blur, int32_t quality, double angle, double distance, int32_t strength,
                     bool inner, bool knockout, bool compositeSource);
    ~DropShadowFilter() override;
    int32_t filterType() const override { return kDropShadow; }
    const char* className() const override { return "zinth.filters.DropShadowFilter"; }
    SurfaceFilter* clone() const override;
    bool isEqual(const SurfaceFilter& other) const override;

    // The settings of the drop-shadow part (links and GPU counterpart aside).
    void copyShadowSettings(const DropShadowFilter& from);

    // The growth, apply step and pixel pass shared by glow, bevel and the
    // gradient classes (DropShadowPass.cpp).
    void growBounds(const SRECT& bounds, const SRECT& in, SRECT* out, int32_t n, const FilterScale& scale) override;
    bool applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                        const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context) override;
    int32_t filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect, const SRECT& bounds,
                         const FilterScale& scale, Canvas* extraCanvas, const SRECT& objectRect) override;
    // Two-sided: the highlight at the offset, the shadow opposite it.
    bool bevelForm() const { return filterType() == kBevel || filterType() == kGradientBevel; }
    // Coverage may go negative: bevels and the gradient classes.
    bool signedForm() const;
    // The colour of the ramp entry a coverage picks; none outside the
    // gradient classes.
    virtual const uint32_t* gradientRampEntries() const { return nullptr; }

    // ARGB words: the colour in the low 24 bits, the alpha 0-255 on top.
    uint32_t color = 0xFF000000u;
    uint32_t shadowColor = 0xFF000000u;
    double blurX = 4.0;
    double blurY = 4.0;
    int32_t quality = 1;
    // 8.8 fixed point: 256 is 1.0.
    int32_t strength = 256;
    double angle = 0.7853981633974483;
    double distance = 4.0;
    bool inner = false;
    bool knockout = false;
    // The object itself is drawn.
    bool compositeSource = true;
    // Two-colour bevel form (the bevel and the gradient bevel).
    bool bevel = false;
    // Bevels: applied on both sides.
    bool onTop = false;
};

class GlowFilter final : public DropShadowFilter {
public:
    explicit GlowFilter(const ClassicNativeArgs* args = nullptr);
    int32_t filterType() const override { return kGlow; }
    const char* className() const override { return "zinth.filters.GlowFilter"; }
    SurfaceFilter* clone() const override;
};

class BevelFilter final : public DropShadowFilter {
public:
    explicit BevelFilter(const ClassicNativeArgs* args = nullptr);
    int32_t filterType() const override { return kBevel; }
    const char* className() const override { return "zinth.filters.BevelFilter"; }
    SurfaceFilter* clone() const override;
};

class GradientGlowAndBevelFilter final : public DropShadowFilter {
public:
    static constexpr int32_t kMaxEntries = 16;
    static constexpr int32_t kRampSize = 257;

    explicit GradientGlowAndBevelFilter(bool bevelForm, const ClassicNativeArgs* args = nullptr);
    ~GradientGlowAndBevelFilter() override;
    int32_t filterType() const override { return bevel ? kGradientBevel : kGradientGlow; }
    const char* className() const override { return bevel ? "zinth.filters.GradientBevelFilter" : "zinth.filters.GradientGlowFilter"; }
    SurfaceFilter* clone() const override;
    bool isEqual(const SurfaceFilter& other) const override;

    // The drop-shadow part, the gradient entries and the ramp.
    void copyGradientSettings(const GradientGlowAndBevelFilter& from);
    const uint32_t* gradientRampEntries() const override { return gradientRamp; }
    // Rebuilds the ramp from the entries: each of its 257 positions is the
    // colour interpolated between the two entries whose ratios enclose it
    // (the first and last entries beyond the ends), premultiplied by its alpha.
    void updateGradientRamp();

    // Entries 0..16 of ratios and colors in use; the three are the
    // rasteriser's gradient record.
    uint8_t colorCount = 0;
    uint8_t ratios[kMaxEntries] = {};
    uint32_t colors[kMaxEntries];
    uint32_t gradientRamp[kRampSize] = {};
};

class BlurFilter final : public SurfaceFilter {
public:
    explicit BlurFilter(const ClassicNativeArgs* args = nullptr);
    int32_t filterType() const override { return kBlur; }
    const char* className() const override { return "zinth.filters.BlurFilter"; }
    SurfaceFilter* clone() const override;
    bool isEqual(const SurfaceFilter& other) const override;

    // BlurPass.cpp.
    void growBounds(const SRECT& bounds, const SRECT& in, SRECT* out, int32_t n, const FilterScale& scale) override;
    bool applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                        const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context) override;
    int32_t filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect, const SRECT& bounds,
                         const FilterScale& scale, Canvas* extraCanvas, const SRECT& extraRect) override;
    // Blurs srcRect of the source into the destination with its top-left at
    // (dx, dy), both axes, quality passes; source and destination may be one
    // canvas.
    void blurRect(Canvas* source, const SRECT& srcRect, Canvas* dest, int32_t dx, int32_t dy,
                  const FilterScale& scale) const;
    // Locks canvas over srcRect grown by the margins and one pixel more
    // (clipped to the canvas) and blurs srcRect into dstRect's top-left of
    // dstCanvas; false when the lock is refused.
    bool blurRegion(Canvas* canvas, const SRECT& srcRect, Canvas* dstCanvas, const SRECT& dstRect,
                    const FilterScale& scale);
    // The margin the blur adds on each side along x and y.
    int32_t marginX(const FilterScale& scale) const;
    int32_t marginY(const FilterScale& scale) const;

    double blurX = 4.0;
    double blurY = 4.0;
    int32_t quality = 1;
};

class ColorMatrixFilter final : public SurfaceFilter {
public:
    static constexpr int32_t kValues = 20;
    // The fixed-point scale of the derived coefficients.
    static constexpr double kFixedScale = 2048.0;
    // The largest magnitude a row of the fixed form may reach.
    static constexpr double kFixedRowLimit = 32000.0;

    explicit ColorMatrixFilter(const ClassicNativeArgs* args = nullptr);
    int32_t filterType() const override { return kColorMatrix; }
    const char* className() const override { return "zinth.filters.ColorMatrixFilter"; }
    SurfaceFilter* clone() const override;
    bool isEqual(const SurfaceFilter& other) const override;

    void copyMatrixSettings(const ColorMatrixFilter& from);
    // Recomputes alphaOnly, fixedPointReady and the fixed coefficients from matrix.
    void prepare();

    // ColorMatrixPass.cpp.
    bool applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                        const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context) override;
    int32_t filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect, const SRECT& bounds,
                         const FilterScale& scale, Canvas* extraCanvas, const SRECT& extraRect) override;

    // Four rows (red, green, blue, alpha out) of four multipliers (red, green,
    // blue, alpha in) and an offset.
    float matrix[kValues] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    bool fixedPointReady = false;
    bool alphaOnly = false;
    int32_t fixedMatrix[kValues] = {};
};

class ConvolutionFilter final : public SurfaceFilter {
public:
    static constexpr int32_t kMaxSide = 15;

    explicit ConvolutionFilter(const ClassicNativeArgs* args = nullptr);

    int32_t filterType() const override { return kConvolution; }
    const char* className() const override { return "zinth.filters.ConvolutionFilter"; }
    SurfaceFilter* clone() const override;
    bool isEqual(const SurfaceFilter& other) const override;

    // Size, capacity, a copy of every value held, divisor, bias, flags and
    // colour; nothing when from is this record.
    void assign(const ConvolutionFilter& from);
    // Stores both dimensions; a product above matrixCapacity grows the values
    // (old values kept by index, zeros after), a smaller one keeps them.
    void setMatrixSize(int32_t columns, int32_t rows);

    // ConvolutionPass.cpp. Taps are whole pixels at every scale.
    void growBounds(const SRECT& bounds, const SRECT& in, SRECT* out, int32_t n, const FilterScale& scale) override;
    bool applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                        const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context) override;
    int32_t filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect, const SRECT& bounds,
                         const FilterScale& scale, Canvas* extraCanvas, const SRECT& extraRect) override;

    int32_t matrixX = 0;
    int32_t matrixY = 0;
    std::unique_ptr<float[]> matrix;
    int32_t matrixCapacity = 0;
    float divisor = 1.0f;
    float bias = 0.0f;
    bool preserveAlpha = true;
    bool clamp = true;
    uint32_t color = 0;
};

class DisplacementMapFilter final : public SurfaceFilter {
public:
    enum Mode : int32_t { kWrap = 0, kClamp = 1, kIgnore = 2, kColor = 3 };

    int32_t filterType() const override { return kDisplacementMap; }
    const char* className() const override { return "zinth.filters.DisplacementMapFilter"; }
    SurfaceFilter* clone() const override;
    bool isEqual(const SurfaceFilter& other) const override;

    explicit DisplacementMapFilter(const ClassicNativeArgs* args = nullptr);
    ~DisplacementMapFilter() override;

    // Every parameter but mapMeasured (the copy measures its map again); the
    // record's own map use is released and one use of the source's map is
    // counted. Nothing when from is this record.
    void assign(const DisplacementMapFilter& from);
    // Counts one use of map (none: no map), releases the previous map's use
    // and clears mapMeasured.
    void setMap(SBitmapCore* map);

    // DisplacementPass.cpp.
    void growBounds(const SRECT& bounds, const SRECT& in, SRECT* out, int32_t n, const FilterScale& scale) override;
    bool applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                        const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context) override;
    int32_t filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect, const SRECT& bounds,
                         const FilterScale& scale, Canvas* mapCanvas, const SRECT& mapRect) override;
    // The largest distance of each component's channel from 128 over the
    // map (0 for a selector that names no single channel).
    void measureMap();
    // The bit position of a component selector's channel; 32 (no
    // displacement) for anything but 1, 2, 4 or 8.
    static int32_t componentShift(uint32_t component);
    // The four pixels at (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) of
    // a width x height source by the mode: wrapped, clamped (clamp and
    // ignore), or the premultiplied colour outside (colour).
    void fetchQuad(Canvas* source, int64_t x, int64_t y, int32_t width, int32_t height, uint32_t quad[4]) const;
    // The mode names of the classic filter objects: lower-cased, "clamp" 1,
    // "color" 3, "ignore" 2, anything else wrap; and back ("unknown" for a
    // mode out of range).
    static int32_t modeFromString(const char* name);
    // The text of a classic value (lower-cased) by the same names.
    static int32_t modeFromString(ClassicPlayer* player, ScriptAtom value);
    static const char* modeName(int32_t mode);

    // The map image, with one counted use held by this record, or none.
    SBitmapCore* mapBitmap = nullptr;
    SPOINT mapPoint{0, 0};
    uint32_t componentX = 0;
    uint32_t componentY = 0;
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    int32_t mode = kWrap;
    uint32_t color = 0;
    bool mapMeasured = false;
    // Derived by every apply: color premultiplied by its own alpha.
    uint32_t premultipliedColor = 0;
    // Measured from the map while mapMeasured holds.
    int32_t maxDisplacementX = 0;
    int32_t maxDisplacementY = 0;
};

// A compiled pixel-shader program a shader filter renders with; counted by
// the records that hold it.
class ShaderFilterProgram {
public:
    virtual ~ShaderFilterProgram() = default;
    // The shader IR the software interpreter runs (no bytes: none; the
    // filter then draws nothing).
    virtual shaders::ShaderIR interpreterProgram() const { return {}; }
    void addRef() { ++m_refCount; }
    void release()
    {
        if (--m_refCount == 0)
            delete this;
    }
    int32_t refCount() const { return m_refCount; }

private:
    int32_t m_refCount = 0;
};

class ShaderFilter final : public SurfaceFilter {
public:
    // The usage of a program that renders a filter.
    static constexpr int32_t kFilterUsage = 1;
    // The shader-program lookup: (the shader's data object, usage, precision
    // hint 0 "full" / 1 "fast") the data's prepared program for the usage,
    // or none. The shader natives install it; without one no shader data
    // gives a program.
    using ProgramLookup = ShaderFilterProgram* (*)(tolvane::ScriptObject* shaderData, int32_t usage,
                                                   int32_t precision);
    static void setProgramLookup(ProgramLookup lookup);
    static ShaderFilterProgram* lookUpProgram(tolvane::ScriptObject* shaderData, int32_t usage, int32_t precision);

    explicit ShaderFilter(uint32_t context = 0) : interpreterContext(context) {}
    ~ShaderFilter() override;
    int32_t filterType() const override { return kShader; }
    const char* className() const override { return "zinth.filters.ShaderFilter"; }
    SurfaceFilter* clone() const override;
    bool isEqual(const SurfaceFilter& other) const override;

    // The shader data's count moves from the held one to data (nothing when
    // they are the same); in any case the shader is stored.
    void setShader(tolvane::ScriptObject* shader, ShaderFilterProgram* data);
    // The extensions, the shader and the shader data (counted once more);
    // the interpreter context is the constructor's.
    void copyFrom(const ShaderFilter& from);

    // Takes other's parameters: the extensions and the shader; the shader
    // data this record held is let go and none is taken in its place (a
    // caller that runs the copy gives it data through setShader). Nothing
    // when other is this record. Clones keep their data (copyFrom): a
    // display node's filters are clones and must draw.
    void assign(const ShaderFilter& other);

    // Grows by the extension.
    void growBounds(const SRECT& bounds, const SRECT& in, SRECT* out, int32_t n, const FilterScale& scale) override;
    // The source copied into a canvas with a one-pixel transparent frame,
    // then the program run over dstRect in bands (ShaderFilterPass.cpp).
    bool applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                        const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context) override;
    // One band: source is the bordered copy.
    int32_t filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect, const SRECT& bounds,
                         const FilterScale& scale, Canvas* extraCanvas, const SRECT& extraRect) override;

    // Not counted: the filter object holding the record keeps the shader.
    tolvane::ScriptObject* shader = nullptr;
    // Pixels the result reaches beyond the bounds on each side (before the
    // growth's scaling by n).
    int32_t leftExtension = 0;
    int32_t rightExtension = 0;
    int32_t topExtension = 0;
    int32_t bottomExtension = 0;
    // Counted; null when none.
    ShaderFilterProgram* shaderData = nullptr;
    // Handed to the shader interpreter when it is made.
    uint32_t interpreterContext = 0;
};

// The filters of a display node, placement or cached surface, in order;
// owns its records (lists never share a record).
class SurfaceFilterList {
public:
    SurfaceFilterList() = default;
    ~SurfaceFilterList() { clear(); }
    SurfaceFilterList(const SurfaceFilterList&) = delete;
    SurfaceFilterList& operator=(const SurfaceFilterList&) = delete;

    // Links the record (unlinked: its next null) at the tail.
    void append(SurfaceFilter* record);
    // Destroys every record from the head onward; the list is then empty.
    void clear();
    // Replaces this list's records with clones of the other's (nothing when
    // other is this list).
    void copyFrom(const SurfaceFilterList& other);

    SurfaceFilter* first() const { return m_head; }
    SurfaceFilter* last() const { return m_tail; }
    int32_t count() const { return m_count; }
    bool empty() const { return m_count == 0; }

private:
    SurfaceFilter* m_head = nullptr;
    SurfaceFilter* m_tail = nullptr;
    int32_t m_count = 0;
};

// dst made a copy of src filter by filter (dst's own filters destroyed
// first); nothing when they are one list. Answers dst.
SurfaceFilterList& copyFilterList(SurfaceFilterList& dst, const SurfaceFilterList& src);

