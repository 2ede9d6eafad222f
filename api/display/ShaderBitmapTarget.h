// How shader jobs reach the pixels of a BitmapData target. The BitmapData
// natives own the bitmap and its canvas; they install one access object for
// the process. Without one, no BitmapData can be a job's target (start
// raises ArgumentError 2004, as for a BitmapData without pixels).
#pragma once

#include <cstdint>

namespace tolvane {

class ScriptObject;

// The canvas of a BitmapData: its first memory row, bytes per row, size in
// pixels, and whether rows are stored bottom-up.
struct ShaderBitmapPixels {
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool bottomUp = false;
};

class ShaderBitmapTarget {
public:
    // Flushes the bitmap's pending drawing (SBitmapCore::flushPendingDrawing)
    // and describes its canvas; false when the BitmapData has no bitmap, or
    // its bitmap no canvas with a non-zero row size.
    virtual bool prepare(ScriptObject* bitmapData, ShaderBitmapPixels* out) = 0;
    // Locks the BitmapData and its canvas for writing and describes the
    // canvas; false (nothing locked) when the pixels are gone.
    virtual bool lock(ScriptObject* bitmapData, ShaderBitmapPixels* out) = 0;
    // Unlocks both after lock; the whole bitmap is marked changed.
    virtual void unlock(ScriptObject* bitmapData) = 0;

    static void install(ShaderBitmapTarget* access);
    static ShaderBitmapTarget* installed();

protected:
    ~ShaderBitmapTarget() = default;
};

}  // namespace tolvane
