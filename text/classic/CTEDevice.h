// The device-font text device of the classic text field: faces named by the
// character formats resolve to the system's fonts through the text services'
// registry, and device-font text is measured with those fonts' metrics.
// Device text is drawn in software as the fonts' glyph outlines (drawText),
// or in GPU mode from images of its runs that the device renders once;
// rectangles and lines go through the base device's drawing.
#pragma once

#include "text/classic/CTECharFormat.h"
#include "text/classic/EDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Canvas;
class CTEDevice;
class RasterPlayerServices;

// The device's GPU mode, made by the GPU renderer's layer (which the text
// field cannot see): while the device holds one, drawText hands every run
// to it, which draws the run from a cached image of its coverage.
class GpuTextRuns {
public:
    virtual ~GpuTextRuns() = default;
    virtual void drawRun(CTEDevice& device, int32_t x, int32_t y, const EChar* items, int count, uint32_t color,
                         int swfVersion) = 0;
    // A character format computed its metrics for the first time: the
    // font of the next run is looked up again.
    virtual void resetFont() = 0;
};

// The two-bit style code of the font lookups: 2 for bold plus 1 for italic.
constexpr uint32_t styleCodeOf(uint32_t flags) {
    return ((flags & kCharFormatBold) ? 2u : 0u) | ((flags & kCharFormatItalic) ? 1u : 0u);
}

// The player's cache of resolved device fonts: four entries of (face name,
// size, style), most recently used first.
class DeviceFontCache {
public:
    static constexpr int kCapacity = 4;
    // A hit moves the entry to the front.
    bool find(const std::string& name, int32_t size, uint32_t style, DeviceFont* out);
    // Inserting into a full cache drops the last entry.
    void insert(const std::string& name, int32_t size, uint32_t style, const DeviceFont& font);
    int count() const { return m_count; }

private:
    struct Entry {
        std::string name;
        int32_t size = 0;
        uint32_t style = 0;
        DeviceFont font;
    };
    Entry m_entries[kCapacity];
    int m_count = 0;
};

class CTEDevice final : public EDevice {
public:
    explicit CTEDevice(DeviceFontCache* cache);
    ~CTEDevice() override;

    bool endDrawing() override;
    double measureText(const EChar* items, int count, int swfVersion, int32_t* outHeight) override;
    void getDeviceMetrics(int32_t* ascent, int32_t* descent, int32_t* middle) override;
    void ensureCurrentMetrics(int swfVersion) override;
    bool kerningEnabled() override;
    int32_t letterSpacing() override;
    int32_t fontSize() override;
    void selectFormat(const ECharFormat& format, int swfVersion) override;
    // Embedded fonts of the current format (CTEDeviceDraw.cpp).
    const void* findEmbeddedFont(int32_t* codeTableOffset) override;
    uint16_t* getGlyphIndices(const EChar* items, int count) override;
    const void* getKerningTable() override;

    // Generic face names ("_sans", "_serif", "_typewriter" and the Japanese
    // ones, in Shift-JIS or UTF-8) to faces; any other text unchanged. The
    // whole text is compared, ASCII case ignored.
    static std::string mapGenericFace(const std::string& name);
    // As mapGenericFace, but "_sans" is "Arial" (the text engine's rule).
    static std::string mapGenericFaceForEngine(const std::string& name);
    // The font for a face name (UTF-8) in a style at a size; the platform's
    // default face when the name is valid but not installed, nothing for a
    // name that is not UTF-8.
    static DeviceFont createUIFont(const std::string& name, uint32_t style, int32_t size);
    // Through the cache when there is one. True only when the name itself
    // is installed (the default face does not count as found).
    static bool resolveUIFont(DeviceFontCache* cache, const std::string& name, DeviceFont* out, int32_t size,
                              uint32_t style);
    static bool fontExists(const std::string& name);
    // Pixel size of a format for the field (sizes are negated twips).
    static float getPixelSize(const ECharFormat& format, RichEdit* owner);
    // Family names of the installed fonts (UTF-8, at most 256 bytes each,
    // sorted, each once; names beginning with "." left out).
    static std::vector<std::string> familyNames();
    // Appends familyNames to names.
    static void listFonts(std::vector<std::string>* names);

    // The language whose fallback fonts are searched for characters missing
    // from the current font; "zh-Hans" and "zh-Hant" stand for "zh-CN" and
    // "zh-TW". Starts as the process's locale.
    std::string preferredLanguage;

    CTECharFormat current;
    DeviceFont uiFont;
    tyk::tykFont* tykFont = nullptr;
    DeviceFontCache* player;
    float pixelSize = 0;
    // Font resolutions done by selectFormat (equal formats skip them).
    int resolutions = 0;

    // ---- Drawing device-font text in software (CTEDeviceDraw.cpp): the
    // glyphs of the run's fonts as outline fill edges on the field's node,
    // the pen as the measuring walk moves it, in the colour's red, green
    // and blue (opaque), cut by the device's clip.
    // In GPU mode the run goes to the device's GpuTextRuns instead.
    void drawText(int32_t x, int32_t y, const EChar* items, int count, uint32_t color, int swfVersion) override;
    // Renders a run into a canvas through a rasteriser pass of the device's
    // own (the text images of GPU mode): the baseline origin at canvas
    // pixel (x, y), factor render units per pixel, the glyphs filled in the
    // colour's red, green and blue, opaque, only in the canvas rows above
    // the run's descent. The pass does not clear the canvas: the glyphs go
    // over what it holds. False without a resolved font, a player with its
    // raster globals, or canvas pixels.
    bool renderRunIntoCanvas(RasterPlayerServices* player, Canvas* canvas, int32_t factor, int32_t x, int32_t y,
                             const EChar* items, int count, uint32_t color, int swfVersion);
    // Puts the device into GPU mode (null: back to software); the device
    // owns the runs and tears them down with itself.
    void setGpuTextRuns(std::unique_ptr<GpuTextRuns> runs);
    GpuTextRuns* gpuTextRuns() const { return m_gpuRuns.get(); }
    void resetTextImageEntry() override;
    // Where the walk put a glyph: its font, its index and the pen's x
    // (layout units from the run's start; a font change starts its segment
    // on a whole pixel).
    struct GlyphPlacement {
        tyk::tykFont* font;
        uint32_t glyph;
        double x;
    };

private:
    std::unique_ptr<GpuTextRuns> m_gpuRuns;
    // Measures a run; with placed, also lists where each glyph goes.
    double walkRun(const EChar* items, int count, int swfVersion, std::vector<GlyphPlacement>* placed = nullptr);
};
