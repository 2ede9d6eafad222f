/*
 * Sets, copies and compares the format of a text run, and caches the metrics a device measures for
 * it. The setters for face, URL and target drop the cached metrics, and ensureMetrics measures
 * again through the device when the valid bit in flags is clear. That bit and the three metric
 * fields belong together, so copies carry both and comparison ignores both.
 */
#include "text/classic/ECharFormat.h"

#include "text/classic/EDevice.h"

#include <cstring>

namespace {

// Null gives an empty string. The limit counts bytes, so with a limit of 128 a 200-byte name keeps
// its first 128.
void assignCut(ZinthString* out, const char* text, int limit) {
    if (!text) {
        *out = "";
        return;
    }
    int length = static_cast<int>(std::strlen(text));
    out->assign(text, length < limit ? length : limit);
}

bool sameBytes(const ZinthString& a, const ZinthString& b) {
    if (a.length() != b.length()) {
        return false;
    }
    return a.length() == 0 || std::memcmp(a.buffer(), b.buffer(), static_cast<size_t>(a.length())) == 0;
}

// Only A to Z change, whatever the locale; bytes above 127 stay as they are.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

ECharFormat::ECharFormat()
    : legacyFace(""), face(""), url(""), rawHtml(""), flags(0), color(0xFF000000u), size(-1), letterSpacing(0),
      ascent(-1), descent(-1), middle(-1) {
    std::memset(target, 0, sizeof target);
}

ECharFormat::ECharFormat(const ECharFormat& other)
    : legacyFace(other.legacyFace), face(other.face), url(other.url), rawHtml(other.rawHtml), flags(other.flags),
      color(other.color), size(other.size), letterSpacing(other.letterSpacing), ascent(other.ascent),
      descent(other.descent), middle(other.middle) {
    std::memcpy(target, other.target, sizeof target);
}

ECharFormat& ECharFormat::operator=(const ECharFormat& other) {
    if (this == &other) {
        return *this;
    }
    legacyFace = other.legacyFace;
    face = other.face;
    std::memcpy(target, other.target, sizeof target);
    url = other.url;
    rawHtml = other.rawHtml;
    flags = other.flags;
    color = other.color;
    size = other.size;
    letterSpacing = other.letterSpacing;
    ascent = other.ascent;
    descent = other.descent;
    middle = other.middle;
    return *this;
}

ECharFormat::~ECharFormat() = default;

// Emptying both faces first leaves the name in just the one that faceFor reads for the same
// version. letterSpacing keeps its old value.
void ECharFormat::set(const char* name, int32_t newSize, uint32_t newFlags, uint32_t newColor, int swfVersion) {
    legacyFace = "";
    face = "";
    assignCut(swfVersion <= 5 ? &legacyFace : &face, name, kCharFormatNameLimit);
    size = newSize;
    flags = newFlags;
    color = newColor;
    std::memset(target, 0, sizeof target);
    url = "";
    rawHtml = "";
    ascent = -1;
    descent = -1;
    middle = -1;
}

void ECharFormat::setFace(const char* name, int swfVersion) {
    legacyFace = "";
    face = "";
    assignCut(swfVersion <= 5 ? &legacyFace : &face, name, kCharFormatNameLimit);
    invalidateMetrics();
}

void ECharFormat::setURL(const char* text, bool keepLong) {
    if (keepLong) {
        url = text ? text : "";
    } else {
        assignCut(&url, text, kCharFormatNameLimit);
    }
    invalidateMetrics();
}

void ECharFormat::setTarget(const char* text) {
    std::memset(target, 0, sizeof target);
    if (text) {
        size_t length = std::strlen(text);
        std::memcpy(target, text, length < sizeof target ? length : sizeof target);
    }
    // A text of 32 bytes or more fills the array without a terminator, so the last byte is given
    // up: of 40 bytes, 31 are kept.
    target[sizeof target - 1] = 0;
    invalidateMetrics();
}

void ECharFormat::applyToDevice(EDevice* device, int swfVersion) const {
    device->selectFormat(*this, swfVersion);
}

bool ECharFormat::equals(const ECharFormat& other) const {
    if (!sameBytes(legacyFace, other.legacyFace) || !sameBytes(face, other.face) || !sameBytes(url, other.url) ||
        !sameBytes(rawHtml, other.rawHtml)) {
        return false;
    }
    for (int i = 0; i < kCharFormatTargetBytes; ++i) {
        if (asciiLower(target[i]) != asciiLower(other.target[i])) {
            return false;
        }
        // The two bytes matched above, so a zero here ends both targets at once.
        if (target[i] == 0) {
            break;
        }
    }
    return size == other.size && color == other.color && letterSpacing == other.letterSpacing &&
           (flags & ~kCharFormatMetricsValid) == (other.flags & ~kCharFormatMetricsValid);
}

void ECharFormat::invalidateMetrics() {
    ascent = -1;
    descent = -1;
    middle = -1;
    flags &= ~kCharFormatMetricsValid;
}

// The format must be selected before the device measures, and the valid bit is set last. The
// device's mode decides how it measures, so drawing must have begun: with no mode set,
// computeMetrics writes nothing.
void ECharFormat::ensureMetrics(EDevice* device, int swfVersion) {
    if (metricsValid()) {
        return;
    }
    device->resetTextImageEntry();
    applyToDevice(device, swfVersion);
    device->computeMetrics(&ascent, &descent, &middle);
    flags |= kCharFormatMetricsValid;
}
