// The character format of the device-font text device: an ECharFormat that
// remembers the device font resolved for it and the flags it was resolved
// with.
#pragma once

#include "text/classic/ECharFormat.h"

#include <cstdint>
#include <string>

namespace tyk {
struct tykFont;
}

class DeviceFontCache;
class RichEdit;

// A device font at a size: the text services' font (the registry owns it),
// the face name that found it and the size in pixels it was asked at.
struct DeviceFont {
    tyk::tykFont* font = nullptr;
    int32_t pointSize = 0;
    std::string faceName;
    explicit operator bool() const { return font != nullptr; }
};

class CTECharFormat final : public ECharFormat {
public:
    CTECharFormat() = default;
    CTECharFormat(const CTECharFormat& other) : ECharFormat(other) {}
    // Copies the format's fields; the resolved font is dropped.
    CTECharFormat& operator=(const ECharFormat& other);
    CTECharFormat& operator=(const CTECharFormat& other) { return *this = static_cast<const ECharFormat&>(other); }

    // Forgets the resolved font with the face.
    void setFace(const char* name, int swfVersion) override;
    // Stores a resolved font; a different one invalidates the metrics.
    void storeFont(const DeviceFont& font);

    // The device font for this format: the face list of the version is
    // mapped, split at commas and tried name by name; when none is installed
    // the last-resort face of the version and language is used.
    const DeviceFont& resolveFont(DeviceFontCache* cache, RichEdit* owner, int swfVersion, float pixelSize);

    DeviceFont uiFont;
    uint32_t uiFontFlags = 0;
};
