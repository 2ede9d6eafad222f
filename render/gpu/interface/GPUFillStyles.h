// How the GPU renderer colours the triangles of one style index of a shape:
// a solid colour, a bitmap or a gradient, and for strokes the width, caps,
// joins and miter limit. Styles are plain heap objects made by the display
// list (shape conversion, bitmaps, glyph runs, triangle lists) and by the
// renderer for its own quads; a shape owns its styles, a stroke style owns
// its fill. The render interface reads the fields to choose the program,
// the textures and the uniforms of each draw.
//
// The morph variants hold a start and an end value of each morphing field
// and compute the current values for a ratio between 0.0 and 1.0; the plain
// styles ignore the ratio. Main thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

class IGPUTextureInterface;

// A matrix in the fixed-point layout of the player's MATRIX: a, b, c, d in
// 16.16 fixed point, tx and ty in twips.
struct GPUFixedMatrix {
    int32_t a = 65536;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 65536;
    int32_t tx = 0;
    int32_t ty = 0;
};

class GPUFillStyle {
public:
    static constexpr int32_t kSolid = 0;
    static constexpr int32_t kBitmap = 1;
    static constexpr int32_t kGradient = 2;

    virtual ~GPUFillStyle() = default;
    // The display object's morph ratio, 0.0 (start) to 1.0 (end); only the
    // morph variants use it.
    virtual void setMorphRatio(float) {}

    // 1 when the fill can produce pixels whose alpha is below 0xFF.
    uint8_t translucent = 0;
    // kSolid, kBitmap or kGradient.
    int32_t type = kSolid;

    // The morph position of a ratio in 16.16: rounded to nearest (ties to
    // even) or truncated toward zero; ratios beyond the 32-bit range are
    // held at its ends.
    static int32_t morphPosition(float ratio, bool roundToNearest) {
        const double scaled = static_cast<double>(ratio) * 65536.0;
        if (!(scaled == scaled)) {
            return 0;
        }
        const double limited = std::clamp(scaled, -2147483648.0, 2147483647.0);
        return static_cast<int32_t>(roundToNearest ? std::nearbyint(limited) : std::trunc(limited));
    }
    // start + (((end - start) x t + 32768) >> 16), the product in 64 bits.
    static int64_t lerpValue(int64_t start, int64_t end, int32_t t) {
        return start + (((end - start) * t + 32768) >> 16);
    }
    // Each 8-bit channel of two ARGB words, kept to 8 bits.
    static uint32_t lerpColor(uint32_t start, uint32_t end, int32_t t) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int64_t c = lerpValue((start >> shift) & 0xFF, (end >> shift) & 0xFF, t);
            out |= (static_cast<uint32_t>(c) & 0xFF) << shift;
        }
        return out;
    }
    static GPUFixedMatrix lerpMatrix(const GPUFixedMatrix& start, const GPUFixedMatrix& end, int32_t t) {
        GPUFixedMatrix m;
        m.a = static_cast<int32_t>(lerpValue(start.a, end.a, t));
        m.b = static_cast<int32_t>(lerpValue(start.b, end.b, t));
        m.c = static_cast<int32_t>(lerpValue(start.c, end.c, t));
        m.d = static_cast<int32_t>(lerpValue(start.d, end.d, t));
        m.tx = static_cast<int32_t>(lerpValue(start.tx, end.tx, t));
        m.ty = static_cast<int32_t>(lerpValue(start.ty, end.ty, t));
        return m;
    }
    // Stroke widths in twips, kept to 16 bits unsigned.
    static uint16_t lerpWidth(uint16_t start, uint16_t end, int32_t t) {
        return static_cast<uint16_t>(lerpValue(start, end, t));
    }

protected:
    GPUFillStyle() = default;
    explicit GPUFillStyle(int32_t kind) : type(kind) {}
};

// One ARGB colour, opaque black at first.
class GPUSolidFillStyle : public GPUFillStyle {
public:
    GPUSolidFillStyle() : GPUFillStyle(kSolid) {}

    // Translucent exactly when the alpha byte is not 0xFF.
    void setColor(uint32_t argb) {
        m_color = argb;
        translucent = (argb >> 24) != 0xFF ? 1 : 0;
    }
    uint32_t color() const { return m_color; }

private:
    uint32_t m_color = 0xFF000000u;
};

// A bitmap placed on the shape by a 2D matrix (shape units to bitmap
// pixels' space), or by a 4 x 4 texture matrix given by the creator
// (matrix4x4) or cached by the render interface (textureMatrixCached).
// matrix3d is kept row by row: row i holds (d/dx, d/dy, d/dz, constant) of
// output coordinate i (u, v, t, w); `mapping` is the same storage seen as
// four rows.
class GPUBitmapFillStyle : public GPUFillStyle {
public:
    GPUBitmapFillStyle() : GPUFillStyle(kBitmap) {}

    // The bitmap to sample; not owned.
    IGPUTextureInterface* bitmap = nullptr;
    // 1: the bitmap repeats outside its bounds; 0: clipped.
    int32_t repeat = 0;
    // 1: bilinear sampling; 0: nearest pixel.
    uint8_t smooth = 0;
    // 1: the creator gave the texture matrix as matrix3d.
    uint8_t matrix4x4 = 0;
    // 1: matrix3d holds the texture matrix the renderer computed from
    // matrix on an earlier draw.
    uint8_t textureMatrixCached = 0;
    // 1: the vertices carry their own (u, v, t).
    uint8_t vertexUV = 0;
    // a, b, c, d, tx, ty.
    float matrix[6] = {1, 0, 0, 1, 0, 0};
    union {
        float matrix3d[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float mapping[4][4];
    };

    void setMatrix(float a, float b, float c, float d, float tx, float ty) {
        matrix[0] = a, matrix[1] = b, matrix[2] = c, matrix[3] = d, matrix[4] = tx, matrix[5] = ty;
        matrix4x4 = 0;
        textureMatrixCached = 0;
    }
    void setFixedMatrix(const GPUFixedMatrix& m) {
        constexpr float kFixedUnit = 1.52587890625e-05f;
        setMatrix(static_cast<float>(m.a) * kFixedUnit, static_cast<float>(m.b) * kFixedUnit,
                  static_cast<float>(m.c) * kFixedUnit, static_cast<float>(m.d) * kFixedUnit,
                  static_cast<float>(m.tx), static_cast<float>(m.ty));
    }
    void setMatrix3D(const float m[16]) {
        std::memmove(matrix3d, m, sizeof matrix3d);
        matrix4x4 = 1;
        textureMatrixCached = 0;
    }
    void cacheTextureMatrix(const float m[16]) {
        std::memmove(matrix3d, m, sizeof matrix3d);
        textureMatrixCached = 1;
    }
};

// The ramp record of a gradient: everything its 256-texel colour ramp is
// made from, copied whole as the key of the renderer's ramp cache.
struct GPUGradientRampRecord {
    static constexpr uint32_t kMaxStops = 16;

    // 0 linear, 1 radial, 2 radial with a focal point.
    int32_t kind = 0;
    // 0 pad, 1 repeat, 2 reflect.
    int32_t spreadMode = 0;
    // 1: colours interpolate in linear light.
    int32_t linearRGB = 0;
    // The focal point along the radius, in [-0.9765625, 0.9765625].
    float focalPoint = 0;
    uint32_t stopCount = 0;
    uint8_t ratios[kMaxStops] = {};
    uint32_t colors[kMaxStops] = {};
    uint32_t rampHash = 0;
};

class GPUGradientFillStyle : public GPUFillStyle, public GPUGradientRampRecord {
public:
    static constexpr float kMaxFocalPoint = 0.9765625f;

    explicit GPUGradientFillStyle(int32_t gradientKind = 0) : GPUFillStyle(kGradient) { kind = gradientKind; }

    const GPUGradientRampRecord& rampRecord() const { return *this; }

    // The gradient square mapped to shape units: the ramp square [0,1]^2
    // for linear gradients, the unit circle for radial ones. a, b, c, d,
    // tx, ty.
    float matrix[6] = {1, 0, 0, 1, 0, 0};

    // At most 16 stops; translucent when a kept colour's alpha is not 0xFF.
    void setStops(uint32_t count, const uint32_t* argb, const uint8_t* stopRatios) {
        const uint32_t n = std::min(count, kMaxStops);
        uint8_t anyTranslucent = 0;
        for (uint32_t i = 0; i < n; ++i) {
            colors[i] = argb[i];
            ratios[i] = stopRatios[i];
            anyTranslucent |= (argb[i] >> 24) != 0xFF ? 1 : 0;
        }
        translucent = anyTranslucent;
        stopCount = n;
        updateHash();
    }
    void setSpreadMode(int32_t mode) {
        spreadMode = mode;
        updateHash();
    }
    void setLinearRGB(int32_t on) {
        linearRGB = on;
        updateHash();
    }
    void setFocalPoint(float f) {
        if (!(f >= -kMaxFocalPoint)) {
            f = f != f ? 0.0f : -kMaxFocalPoint;
        } else if (f > kMaxFocalPoint) {
            f = kMaxFocalPoint;
        }
        focalPoint = f;
    }
    // The character's gradient matrix, mapping the gradient square of
    // 32768 twips (-16384 to 16384) to the shape.
    void setMatrix(const GPUFixedMatrix& m) {
        constexpr float kEighth = 0.00390625f;
        if (kind == 0) {
            matrix[0] = static_cast<float>(int64_t{m.a} * 128) * kEighth;
            matrix[1] = static_cast<float>(int64_t{m.b} * 128) * kEighth;
            matrix[2] = static_cast<float>(int64_t{m.c} * 128) * kEighth;
            matrix[3] = static_cast<float>(int64_t{m.d} * 128) * kEighth;
            matrix[4] = static_cast<float>(int64_t{m.tx} - ((int64_t{m.a} + m.c) >> 2));
            matrix[5] = static_cast<float>(int64_t{m.ty} - ((int64_t{m.b} + m.d) >> 2));
        } else {
            matrix[0] = static_cast<float>(int64_t{m.a} * 64) * kEighth;
            matrix[1] = static_cast<float>(int64_t{m.b} * 64) * kEighth;
            matrix[2] = static_cast<float>(int64_t{m.c} * 64) * kEighth;
            matrix[3] = static_cast<float>(int64_t{m.d} * 64) * kEighth;
            matrix[4] = static_cast<float>(m.tx);
            matrix[5] = static_cast<float>(m.ty);
        }
    }
    // The ramp hash over kind, linearRGB and the colours (ratios, spread and
    // focal point are compared by the cache itself).
    void updateHash() {
        uint32_t h = static_cast<uint32_t>(linearRGB) << 6 ^ static_cast<uint32_t>(kind) << 4 ^ stopCount;
        for (uint32_t i = 0; i < stopCount && i < kMaxStops; ++i) {
            const uint32_t c = colors[i];
            h ^= i == 0 ? c : (c >> i | c << (32 - i));
        }
        h ^= h >> 16;
        h ^= (h >> 8) & 0xFF;
        rampHash = h;
    }
};

class GPUSolidMorphFillStyle : public GPUSolidFillStyle {
public:
    uint32_t startColor = 0xFF000000u;
    uint32_t endColor = 0xFF000000u;

    void setMorphRatio(float ratio) override {
        setColor(lerpColor(startColor, endColor, morphPosition(ratio, true)));
    }
};

class GPUBitmapMorphFillStyle : public GPUBitmapFillStyle {
public:
    GPUFixedMatrix startMatrix;
    GPUFixedMatrix endMatrix;

    void setMorphRatio(float ratio) override {
        setFixedMatrix(lerpMatrix(startMatrix, endMatrix, morphPosition(ratio, false)));
    }
};

class GPUGradientMorphFillStyle : public GPUGradientFillStyle {
public:
    explicit GPUGradientMorphFillStyle(int32_t gradientKind = 0) : GPUGradientFillStyle(gradientKind) {}

    uint32_t morphStopCount = 0;
    uint32_t startColors[kMaxStops] = {};
    uint32_t endColors[kMaxStops] = {};
    uint8_t startRatios[kMaxStops] = {};
    uint8_t endRatios[kMaxStops] = {};
    GPUFixedMatrix startMatrix;
    GPUFixedMatrix endMatrix;
    float lastRatio = -1.0f;

    void setMorphStops(uint32_t count, const uint32_t* fromColors, const uint8_t* fromRatios, const uint32_t* toColors,
                       const uint8_t* toRatios) {
        morphStopCount = std::min(count, kMaxStops);
        std::copy_n(fromColors, morphStopCount, startColors);
        std::copy_n(fromRatios, morphStopCount, startRatios);
        std::copy_n(toColors, morphStopCount, endColors);
        std::copy_n(toRatios, morphStopCount, endRatios);
    }

    void setMorphRatio(float ratio) override {
        if (ratio == lastRatio) {
            return;
        }
        const int32_t t = morphPosition(ratio, false);
        uint8_t anyTranslucent = 0;
        for (uint32_t i = 0; i < morphStopCount; ++i) {
            ratios[i] = static_cast<uint8_t>(lerpValue(startRatios[i], endRatios[i], t));
            colors[i] = lerpColor(startColors[i], endColors[i], t);
            anyTranslucent |= (colors[i] >> 24) != 0xFF ? 1 : 0;
        }
        translucent = anyTranslucent;
        stopCount = morphStopCount;
        updateHash();
        lastRatio = ratio;
        setMatrix(lerpMatrix(startMatrix, endMatrix, t));
    }
};

// A stroke: the fill that colours it (owned), the width in shape units,
// caps (0 round, 1 none, 2 square), join (0 round, 1 bevel, 2 miter) and
// the scale flags (bit 2: no horizontal scaling, bit 1: no vertical).
class GPUStrokeStyle {
public:
    GPUStrokeStyle() = default;
    virtual ~GPUStrokeStyle() { delete fill; }
    GPUStrokeStyle(const GPUStrokeStyle&) = delete;
    GPUStrokeStyle& operator=(const GPUStrokeStyle&) = delete;

    virtual void setMorphRatio(float) {}

    GPUFillStyle* fill = nullptr;
    float width = 0;
    float miterLimit = 4.0f;
    int32_t startCap = 0;
    int32_t endCap = 0;
    int32_t join = 0;
    int32_t scaleFlags = 0;

    // Takes ownership; a fill given before is deleted.
    void setFill(GPUFillStyle* style) {
        if (style != fill) {
            delete fill;
        }
        fill = style;
    }
    void setWidth(uint16_t twips) { width = static_cast<float>(twips); }
    // An 8.8 fixed-point factor; factors below 1.0 give 1.0.
    void setMiterLimit(uint16_t factor) { miterLimit = factor <= 255 ? 1.0f : static_cast<float>(factor) * 0.00390625f; }
};

class GPUMorphStrokeStyle : public GPUStrokeStyle {
public:
    uint16_t startWidth = 1;
    uint16_t endWidth = 1;

    void setMorphRatio(float ratio) override {
        setWidth(GPUFillStyle::lerpWidth(startWidth, endWidth, GPUFillStyle::morphPosition(ratio, false)));
        if (fill) {
            fill->setMorphRatio(ratio);
        }
    }
};
