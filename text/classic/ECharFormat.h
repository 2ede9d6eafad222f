// The character format of a run of text in a classic text field: face, size,
// colour, style bits, link and the cached metrics the layout reads.
//
// Formats are copied by value into the field's interning table; the copy
// keeps the cached metrics. Sizes are stored negated in twips (-240 is 240
// twips, 12 points).
#pragma once

#include "player/foundation/text/ZinthString.h"

#include <cstdint>

class EDevice;

// Bits of ECharFormat::flags that the device reads; the field owns the others.
constexpr uint32_t kCharFormatBold = 0x1;
constexpr uint32_t kCharFormatItalic = 0x2;
constexpr uint32_t kCharFormatUnderline = 0x8;
constexpr uint32_t kCharFormatJapaneseFace = 0x40;
constexpr uint32_t kCharFormatKerning = 0x100;
constexpr uint32_t kCharFormatMetricsValid = 0x4000;

// Face names and URLs are cut to this many bytes (unless a URL is kept long).
constexpr int kCharFormatNameLimit = 128;
constexpr int kCharFormatTargetBytes = 32;

class ECharFormat {
public:
    ECharFormat();
    ECharFormat(const ECharFormat& other);
    ECharFormat& operator=(const ECharFormat& other);
    virtual ~ECharFormat();

    // Names the face (into the legacy face for SWF 5 and earlier), stores
    // size, flags and colour, clears target, URL and image tag text and forgets
    // the metrics.
    void set(const char* name, int32_t size, uint32_t flags, uint32_t color, int swfVersion);
    virtual void setFace(const char* name, int swfVersion);
    void setURL(const char* url, bool keepLong);
    void setTarget(const char* text);
    // Makes this format the device's current one. The device decides what it
    // keeps of it (EDevice::selectFormat).
    virtual void applyToDevice(EDevice* device, int swfVersion) const;

    // Equal faces, URL, image tag text, size, colour, letter spacing and flags
    // (without the metrics-valid bit); targets compare ignoring ASCII case.
    bool equals(const ECharFormat& other) const;
    void invalidateMetrics();
    // Applies the format to the device and asks it for the metrics, once.
    void ensureMetrics(EDevice* device, int swfVersion);
    bool metricsValid() const { return (flags & kCharFormatMetricsValid) != 0; }

    // The face list the given content version reads.
    const ZinthString& faceFor(int swfVersion) const { return swfVersion <= 5 ? legacyFace : face; }

    ZinthString legacyFace;
    ZinthString face;
    char target[kCharFormatTargetBytes];
    ZinthString url;
    ZinthString rawHtml;
    uint32_t flags;
    uint32_t color;
    int32_t size;
    int32_t letterSpacing;
    int32_t ascent;
    int32_t descent;
    int32_t middle;
};
