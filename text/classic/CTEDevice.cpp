#include "text/classic/CTEDevice.h"

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/text/Utf8.h"
#include "text/classic/CTETextServices.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditServices.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykFallback.h"
#include "text/services/tykLocale.h"
#include "text/services/tykUnicode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct GenericFace {
    const char* name;
    const char* face;
};

constexpr const char* kJapaneseGothicFace = "Hiragino Kaku Gothic ProN";

// The Japanese names are listed in Shift-JIS and in UTF-8; the UTF-8 Mincho
// name has no leading underscore.
constexpr GenericFace kGenericFaces[] = {
    {"_sans", "Helvetica"},
    {"_serif", "Times New Roman"},
    {"_typewriter", "Courier New"},
    {"_\x83\x53\x83\x56\x83\x62\x83\x4E", kJapaneseGothicFace},
    {"_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", kJapaneseGothicFace},
    {"_\x93\x99\x95\x9D", kJapaneseGothicFace},
    {"_\xE7\xAD\x89\xE5\xB9\x85", kJapaneseGothicFace},
    {"_\x96\xBE\x92\xA9", "Heiti J"},
    {"\xE6\x98\x8E\xE6\x9C\x9D", "Heiti J"},
};

bool equalsIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<unsigned char>(x + 32);
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<unsigned char>(y + 32);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// UTF-8 to UTF-16; false for malformed text (overlong forms, surrogates,
// values past U+10FFFF and truncated sequences included).
bool utf8ToUtf16(const std::string& text, std::u16string* out) {
    out->clear();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = bytes + text.size();
    while (bytes < end) {
        Utf8Sequence sequence = decodeUtf8Sequence(bytes, end);
        uint32_t cp = sequence.value;
        if (sequence.kind != Utf8Sequence::Kind::Decoded || sequence.length > 4 || (cp >= 0x80 && sequence.length == 1) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
        bytes += sequence.length;
    }
    return true;
}

bool isPixelSpace(uint32_t code) {
    return code == 0x09 || code == 0x20 || code == 0xA0 || code == 0x1680 || code == 0x180E ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x202F || code == 0x205F || code == 0x3000;
}

// The locale name the fallback search uses for a preferred language.
std::string fallbackLocaleName(const std::string& language) {
    if (language.rfind("zh-Hans", 0) == 0) {
        return "zh-CN";
    }
    if (language.rfind("zh-Hant", 0) == 0) {
        return "zh-TW";
    }
    return language;
}

std::string processLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value && std::strcmp(value, "C") != 0 && std::strcmp(value, "POSIX") != 0) {
            std::string name(value);
            name = name.substr(0, name.find_first_of(".@"));
            std::replace(name.begin(), name.end(), '_', '-');
            return name;
        }
    }
    return "en";
}

double scaleOfFont(const tyk::tykFont* font, float pixelSize) {
    tyk::tykStatus status = 0;
    int32_t em = tyk::tykFontUnitsPerEm(&status, font);
    return em > 0 ? pixelSize / em : 0.0;
}

// A font of the fallback lists that has the character, or nothing.
tyk::tykFont* fallbackFontFor(uint32_t codePoint, const std::string& language) {
    TextServicesContext* context = getTextServices(nullptr);
    if (!context) {
        return nullptr;
    }
    tyk::tykStatus status = 0;
    const tyk::tykLocale* locale = tyk::tykFindLocale(fallbackLocaleName(language).c_str());
    tyk::tykFallbackIterator* walk =
        tyk::tykFallbackIteratorCreate(context->fallback, tyk::tykScriptCode(codePoint), codePoint, locale, &status);
    tyk::tykFont* found = nullptr;
    while (walk && !found && tyk::tykFallbackIteratorHasNext(walk)) {
        tyk::tykFont* candidate = tyk::tykFallbackIteratorNext(walk);
        tyk::tykStatus glyphStatus = 0;
        if (candidate && tyk::tykFontGlyphForChar(&glyphStatus, candidate, codePoint) != 0 && glyphStatus == 0) {
            found = candidate;
        }
    }
    tyk::tykFallbackIteratorRelease(walk);
    return found;
}

void collectFamily(void* client, const char* family) {
    static_cast<std::vector<std::string>*>(client)->emplace_back(family);
}

}  // namespace

bool DeviceFontCache::find(const std::string& name, int32_t size, uint32_t style, DeviceFont* out) {
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[i].size == size && m_entries[i].style == style && m_entries[i].name == name) {
            std::rotate(m_entries, m_entries + i, m_entries + i + 1);
            *out = m_entries[0].font;
            return true;
        }
    }
    return false;
}

void DeviceFontCache::insert(const std::string& name, int32_t size, uint32_t style, const DeviceFont& font) {
    if (m_count < kCapacity) {
        ++m_count;
    }
    std::rotate(m_entries, m_entries + m_count - 1, m_entries + m_count);
    m_entries[0] = Entry{name, size, style, font};
}

CTEDevice::CTEDevice(DeviceFontCache* cache) : preferredLanguage(processLanguage()), player(cache) {}

CTEDevice::~CTEDevice() = default;

std::string CTEDevice::mapGenericFace(const std::string& name) {
    for (const GenericFace& generic : kGenericFaces) {
        if (equalsIgnoringAsciiCase(name, generic.name)) {
            return generic.face;
        }
    }
    return name;
}

std::string CTEDevice::mapGenericFaceForEngine(const std::string& name) {
    if (equalsIgnoringAsciiCase(name, "_sans")) {
        return "Arial";
    }
    return mapGenericFace(name);
}

DeviceFont CTEDevice::createUIFont(const std::string& name, uint32_t style, int32_t size) {
    std::u16string units;
    if (!utf8ToUtf16(name, &units)) {
        return DeviceFont{};
    }
    TextServicesContext* context = getTextServices(nullptr);
    const bool bold = (style & 2) != 0;
    const bool italic = (style & 1) != 0;
    tyk::tykFont* font = findDeviceFont(context, reinterpret_cast<const uint16_t*>(units.data()),
                                        static_cast<uint32_t>(units.size()), bold, italic);
    if (font) {
        return DeviceFont{font, size, name};
    }
    char family[257];
    if (!tyk::tykDefaultDeviceFamily(family, sizeof family) || !utf8ToUtf16(family, &units)) {
        return DeviceFont{};
    }
    font = findDeviceFont(context, reinterpret_cast<const uint16_t*>(units.data()),
                          static_cast<uint32_t>(units.size()), bold, italic);
    return font ? DeviceFont{font, size, family} : DeviceFont{};
}

bool CTEDevice::resolveUIFont(DeviceFontCache* cache, const std::string& name, DeviceFont* out, int32_t size,
                              uint32_t style) {
    if (cache && !name.empty() && cache->find(name, size, style, out)) {
        return true;
    }
    DeviceFont font = createUIFont(name, style, size);
    // The platform's default face stands in for a missing name but does not
    // make the name found.
    if (!font || font.faceName != name) {
        return false;
    }
    *out = font;
    if (cache) {
        cache->insert(name, size, style, font);
    }
    return true;
}

bool CTEDevice::fontExists(const std::string& name) {
    DeviceFont font;
    return resolveUIFont(nullptr, name, &font, 12, 0);
}

float CTEDevice::getPixelSize(const ECharFormat& format, RichEdit* owner) {
    int32_t s = format.size < 0 ? -format.size : format.size / 10;
    const int version = owner ? owner->swfVersion() : 0;
    if (owner) {
        MATRIX m = owner->matrix;
        if (version > 7 && owner->services->playerIsVersion8OrLater()) {
            if (!matrixIsFloat(&m)) {
                matrixToFloat(&m);
            }
            s = static_cast<int32_t>(lrintf(static_cast<float>(s) * m._fp.d));
        } else {
            if (matrixIsFloat(&m)) {
                matrixToFixed(&m);
            }
            int64_t product = ((static_cast<int64_t>(s) * 65536 * m._fixed.d) + 0x8000) >> 16;
            s = static_cast<int32_t>(product / 65536);
        }
    }
    float result = static_cast<float>(s);
    if (version > 7 && result == 0) {
        result = 1.0f;
    }
    return result;
}

std::vector<std::string> CTEDevice::familyNames() {
    std::vector<std::string> all;
    tyk::tykDeviceFontFamilies(collectFamily, &all);
    std::vector<std::string> names;
    for (std::string& name : all) {
        if (name.empty() || name[0] == '.') {
            continue;
        }
        if (name.size() > 256) {
            name.resize(256);
        }
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void CTEDevice::listFonts(std::vector<std::string>* names) {
    std::vector<std::string> families = familyNames();
    names->insert(names->end(), families.begin(), families.end());
}

void CTEDevice::selectFormat(const ECharFormat& format, int swfVersion) {
    // The same format at the same pixel size stays selected; a scale change
    // of the field (its stage matrix) needs the font at the new size.
    const float size = getPixelSize(format, owner);
    if (formatSelected && current.equals(format) && size == pixelSize) {
        return;
    }
    formatSelected = 1;
    current = format;
    pixelSize = size;
    if (mode != kDeviceModeDeviceFonts) {
        return;
    }
    ++resolutions;
    uiFont = current.resolveFont(player, owner, swfVersion, pixelSize);
    tykFont = uiFont.font;
}

bool CTEDevice::endDrawing() {
    if (!EDevice::endDrawing()) {
        return false;
    }
    target = nullptr;
    formatSelected = 0;
    mode = kDeviceModeNone;
    return true;
}

double CTEDevice::walkRun(const EChar* items, int count, int swfVersion, std::vector<GlyphPlacement>* placed) {
    if (!tykFont || count <= 0) {
        return 0;
    }
    tyk::tykFont* font = tykFont;
    double scale = scaleOfFont(font, pixelSize);
    const int32_t spacingPixels =
        swfVersion <= 7 || !owner ? 0 : owner->scaleByMatrix(current.letterSpacing, false);
    auto spacingFor = [&](double s) { return s > 0 ? spacingPixels / s : 0.0; };
    double spacing = spacingFor(scale);
    double segmentStart = 0;
    double x = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t code = items[i].code;
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && items[i + 1].code >= 0xDC00 &&
            items[i + 1].code <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (items[i + 1].code - 0xDC00);
            ++i;
        }
        tyk::tykStatus status = 0;
        uint32_t glyph = tyk::tykFontGlyphForChar(&status, font, code);
        if (glyph == 0) {
            tyk::tykFont* other = fallbackFontFor(code, preferredLanguage);
            if (other && other != font) {
                // A new segment in the font that has the character.
                segmentStart += x;
                x = 0;
                font = other;
                scale = scaleOfFont(font, pixelSize);
                spacing = spacingFor(scale);
                status = 0;
                glyph = tyk::tykFontGlyphForChar(&status, font, code);
            }
        }
        status = 0;
        double advance = (tyk::tykFontAdvanceWidth(&status, font, glyph) + tyk::tykFontBoldAdvance(font) + spacing) *
                         scale;
        if (isPixelSpace(code)) {
            // The pen lands on a whole pixel after a space.
            advance = std::ceil(x + std::round(advance)) - x;
        }
        if (placed && glyph != 0) {
            placed->push_back(GlyphPlacement{font, glyph, std::trunc(segmentStart) + x});
        }
        x += advance;
    }
    return static_cast<int32_t>(segmentStart + x);
}

double CTEDevice::measureText(const EChar* items, int count, int swfVersion, int32_t* outHeight) {
    if (!uiFont) {
        if (outHeight) {
            *outHeight = 0;
        }
        return 0;
    }
    if (outHeight) {
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t middle = 0;
        getDeviceMetrics(&ascent, &descent, &middle);
        *outHeight = ascent + descent;
    }
    return walkRun(items, count, swfVersion);
}

void CTEDevice::getDeviceMetrics(int32_t* ascent, int32_t* descent, int32_t* middle) {
    if (!uiFont) {
        return;
    }
    int32_t ascender = 0;
    int32_t descender = 0;
    int32_t lineGap = 0;
    tyk::tykFontLineMetrics(uiFont.font, &ascender, &descender, &lineGap);
    tyk::tykStatus status = 0;
    int32_t em = tyk::tykFontUnitsPerEm(&status, uiFont.font);
    double unit = em > 0 ? static_cast<double>(uiFont.pointSize) / em : 0.0;
    *ascent = static_cast<int32_t>(ascender * unit);
    *descent = static_cast<int32_t>(std::fabs(descender * unit));
    *middle = uiFont.pointSize;
}

void CTEDevice::ensureCurrentMetrics(int swfVersion) {
    current.ensureMetrics(this, swfVersion);
}

bool CTEDevice::kerningEnabled() {
    return (current.flags & kCharFormatKerning) != 0;
}

int32_t CTEDevice::letterSpacing() {
    return current.letterSpacing;
}

int32_t CTEDevice::fontSize() {
    return current.size;
}
