/*
 * Keeps the state of a text device through nested drawing sessions, chooses between device fonts
 * and embedded fonts, and converts character cells to plain strings. beginDrawing sets the mode
 * that computeMetrics and measureRun then follow, either to the device-font methods, which measure
 * nothing here, or to the embedded-font ones. The mode is chosen at the outermost begin and stays
 * set after the matching endDrawing.
 */
#include "text/classic/EDevice.h"

#include "text/classic/RichEdit.h"

#include <cstring>
#include <new>

EDevice::EDevice()
    : owner(nullptr), target(nullptr), clip{kRectHugeMin, kRectHugeMax, kRectHugeMin, kRectHugeMax},
      imageBounds{0, 0, 0, 0}, nodeLineStroker(nullptr), ownerLineStroker(nullptr), mode(kDeviceModeNone),
      formatSelected(0), depth(0), textImage(nullptr), gpuClipDepth(0) {}

// The GPU text image belongs to the GPU layer, which owns its teardown; the
// device only drops its reference.
EDevice::~EDevice() {
    releaseLineStrokers();
}

void EDevice::drawLine(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) {}
void EDevice::drawHook(void*) {}

// INT32_MIN / -1 would overflow, so it answers 0, as a zero divisor does. Other quotients truncate
// toward zero: -7 by 2 gives -3.
int32_t EDevice::divide(int32_t a, int32_t b) {
    if (b == 0 || (a == INT32_MIN && b == -1)) {
        return 0;
    }
    return a / b;
}

void EDevice::beginDevice(const EDrawingRequest*) {}

// True only for the end that closes the outermost begin: two begins and two ends answer false,
// then true. A surplus end answers false and leaves depth at 0.
bool EDevice::endDrawing() {
    if (depth == 0) {
        return false;
    }
    return --depth == 0;
}

double EDevice::measureText(const EChar*, int, int, int32_t*) {
    return 0;
}

void EDevice::drawText(int32_t, int32_t, const EChar*, int, uint32_t, int) {}
void EDevice::fillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void EDevice::getDeviceMetrics(int32_t*, int32_t*, int32_t*) {}
void EDevice::ensureCurrentMetrics(int) {}

const void* EDevice::findEmbeddedFont(int32_t* codeTableOffset) {
    if (codeTableOffset) {
        *codeTableOffset = 0;
    }
    return nullptr;
}

uint16_t* EDevice::getGlyphIndices(const EChar*, int) {
    return nullptr;
}

const void* EDevice::getKerningTable() {
    return nullptr;
}

bool EDevice::kerningEnabled() {
    return false;
}

int32_t EDevice::letterSpacing() {
    return 0;
}

int32_t EDevice::fontSize() {
    return 0;
}

void EDevice::selectFormat(const ECharFormat&, int) {
    formatSelected = 1;
}

void EDevice::beginDrawing(const EDrawingRequest* request) {
    if (request) {
        // A nested begin replaces target and clip too, and endDrawing does not bring the outer
        // ones back. A null request keeps the current ones.
        target = request->target;
        if (request->clip) {
            clip = *request->clip;
        } else {
            clip = SRECT{kRectHugeMin, kRectHugeMax, kRectHugeMin, kRectHugeMax};
        }
    }
    if (depth++ != 0) {
        return;
    }
    // Without an owner, device fonts are used. beginDevice runs for that mode alone.
    if (owner && owner->usesEmbeddedFonts()) {
        mode = kDeviceModeEmbeddedFonts;
        return;
    }
    mode = kDeviceModeDeviceFonts;
    beginDevice(request);
}

void EDevice::computeMetrics(int32_t* ascent, int32_t* descent, int32_t* middle) {
    if (mode == kDeviceModeDeviceFonts) {
        getDeviceMetrics(ascent, descent, middle);
    } else if (mode == kDeviceModeEmbeddedFonts) {
        // Zero metrics without a font character (EDeviceDraw.cpp).
        embeddedMetrics(ascent, descent, middle);
    }
}

double EDevice::measureRun(const EChar* items, int count, double* trailingKern, pellior::SPelliorRenderer* renderer,
                           uint32_t, double origin) {
    // Cleared before the early returns, so an empty run reports 0; the device-font branch leaves
    // it at 0 too.
    if (trailingKern) {
        *trailingKern = 0;
    }
    if (!items || count <= 0) {
        return 0;
    }
    if (mode == kDeviceModeDeviceFonts) {
        return measureText(items, count, owner ? owner->swfVersion() : 10, nullptr);
    }
    // Embedded-font mode (EDeviceDraw.cpp): 0 without a font character.
    return measureEmbeddedRun(items, count, trailingKern, renderer, origin);
}

void EDevice::resetTextImageEntry() {}

bool EDevice::isSpaceForGlyphs(uint16_t code) {
    return code == 0x20 || code == 0xA0 || (code >= 0x2000 && code <= 0x200B) || code == 0x202F ||
           code == 0x205F || code == 0x3000 || code == 0xFEFF;
}

// A null or empty run counts as ASCII.
bool EDevice::allAscii(const EChar* items, int count) {
    for (int i = 0; items && i < count; ++i) {
        if (items[i].code > 127) {
            return false;
        }
    }
    return true;
}

// The result ends in a zero, even for count 0, and the caller must free it with delete[]. Null
// means a negative count or no memory.
uint16_t* EDevice::copyCodes(const EChar* items, int count) {
    if (count < 0) {
        return nullptr;
    }
    auto* out = new (std::nothrow) uint16_t[static_cast<size_t>(count) + 1];
    if (!out) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = items[i].code;
    }
    out[count] = 0;
    return out;
}

char* EDevice::codesToCString(const EChar* items, int count, int swfVersion) {
    if (count < 0) {
        return nullptr;
    }
    // Four bytes a cell is enough: in UTF-8 a single cell takes at most three and a surrogate pair
    // four for its two cells, while the branch for version 5 and earlier writes at most two.
    auto* out = new (std::nothrow) char[static_cast<size_t>(count) * 4 + 1];
    if (!out) {
        return nullptr;
    }
    char* p = out;
    for (int i = 0; i < count; ++i) {
        uint32_t c = items[i].code;
        if (swfVersion <= 5) {
            // High byte first: 0x82A0 becomes 82 A0, and 0x41 stays a single byte.
            if (c > 255) {
                *p++ = static_cast<char>(c >> 8);
            }
            *p++ = static_cast<char>(c & 0xFF);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && items[i + 1].code >= 0xDC00 &&
            items[i + 1].code <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the second cell is then skipped
            // as already used.
            c = 0x10000 + ((c - 0xD800) << 10) + (items[i + 1].code - 0xDC00u);
            ++i;
        }
        p = putUtf8(p, c);
    }
    *p = 0;
    return out;
}

// Writes one to four bytes without a terminator and returns the position after them, where the
// next character goes. 0x20AC becomes E2 82 AC.
char* EDevice::putUtf8(char* out, uint32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}
