#include "text/classic/CTECharFormat.h"

#include "text/classic/CTEDevice.h"
#include "text/classic/DeviceFontHelpers.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditServices.h"

#include <cstring>

namespace {

constexpr size_t kFaceNameLimit = 255;

bool containsMincho(const std::string& name) {
    return fontNameContains("\xE6\x98\x8E\xE6\x9C\x9D", name.c_str()) ||  // UTF-8
           fontNameContains("\x96\xBE\x92\xA9", name.c_str()) ||          // Shift-JIS
           fontNameContains("Mincho", name.c_str());
}

// The face tried when no name of a format's list is installed.
std::string lastResortFace(const CTECharFormat& format, RichEdit* owner, int swfVersion,
                           const std::string& lastTried, uint32_t style, int32_t size, DeviceFontCache* cache,
                           DeviceFont* out) {
    static const std::string kJapaneseGothic = "Hiragino Kaku Gothic ProN";
    if (swfVersion <= 5) {
        return (format.flags & kCharFormatJapaneseFace) ? kJapaneseGothic : "Times New Roman";
    }
    int language = owner && owner->services ? owner->services->fontLanguageCode(*owner) : 1;
    switch (language) {
        case 2: {
            // Hiragino Mincho Pro W3 for a Mincho face, else Osaka (its dash is
            // U+2212), then the Japanese Gothic.
            std::string face = containsMincho(lastTried)
                                   ? "\xE3\x83\x92\xE3\x83\xA9\xE3\x82\xAE\xE3\x83\x8E\xE6\x98\x8E\xE6\x9C\x9D Pro W3"
                                   : "Osaka\xE2\x88\x92\xE7\xAD\x89\xE5\xB9\x85";
            if (CTEDevice::resolveUIFont(cache, face, out, size, style)) {
                return face;
            }
            return kJapaneseGothic;
        }
        case 3:
            return "AppleGothic";
        case 4:
            return "Heiti SC";
        case 5:
            return "Heiti TC";
        default:
            return "Times New Roman";
    }
}

}  // namespace

CTECharFormat& CTECharFormat::operator=(const ECharFormat& other) {
    ECharFormat::operator=(other);
    uiFont = DeviceFont{};
    uiFontFlags = 0;
    return *this;
}

void CTECharFormat::setFace(const char* name, int swfVersion) {
    ECharFormat::setFace(name, swfVersion);
    uiFont = DeviceFont{};
}

void CTECharFormat::storeFont(const DeviceFont& font) {
    if (font.font == uiFont.font && font.pointSize == uiFont.pointSize && font.faceName == uiFont.faceName) {
        return;
    }
    uiFont = font;
    invalidateMetrics();
}

const DeviceFont& CTECharFormat::resolveFont(DeviceFontCache* cache, RichEdit* owner, int swfVersion,
                                             float pixelSize) {
    const int32_t size = static_cast<int32_t>(pixelSize);
    // A font resolved at another pixel size (the field's scale changed since)
    // is resolved again.
    if (uiFont && uiFontFlags == flags && uiFont.pointSize == size) {
        return uiFont;
    }
    const uint32_t style = styleCodeOf(flags);
    const ZinthString& list = faceFor(swfVersion);
    const std::string mapped = CTEDevice::mapGenericFace(list.buffer() ? std::string(list.buffer(), static_cast<size_t>(list.length())) : std::string());
    std::string lastTried;
    size_t start = 0;
    while (start <= mapped.size()) {
        size_t comma = mapped.find(',', start);
        size_t end = comma == std::string::npos ? mapped.size() : comma;
        std::string name = mapped.substr(start, end - start);
        start = end + 1;
        if (name.size() > kFaceNameLimit) {
            name.resize(kFaceNameLimit);
        }
        if (!name.empty()) {
            lastTried = name;
            DeviceFont found;
            if (CTEDevice::resolveUIFont(cache, name, &found, size, style)) {
                storeFont(found);
                uiFontFlags = flags;
                return uiFont;
            }
        }
        if (comma == std::string::npos) {
            break;
        }
    }
    DeviceFont found;
    std::string face = lastResortFace(*this, owner, swfVersion, lastTried, style, size, cache, &found);
    if (!found && !CTEDevice::resolveUIFont(cache, face, &found, size, style)) {
        // Not installed either: the platform's default face stands in.
        found = CTEDevice::createUIFont(face, style, size);
    }
    storeFont(found);
    uiFontFlags = flags;
    return uiFont;
}
