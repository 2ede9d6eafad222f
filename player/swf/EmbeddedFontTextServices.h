// EmbeddedFontTextServices: the embedded-font calls of EmbeddedFontServices
// answered by the text services. A stream is an in-memory font source over
// the font bytes, a font object is the sfnt font opened from it (its
// character map answers code lookups), and a glyph scaler is the CFF glyph
// scaler of the font, whose outline stream is handed out split into command
// words and coordinates. The guard is the text services' busy lock: one
// holder at a time, the others wait for it.
//
// The scaler's modes are the CFF scaler's own: the size mode is its render
// mode (0 one-bit, 1 grey, 2 LCD), the flags its request flags (bit 0
// hinting, bit 1 stem darkening, bits 2 and 3 the LCD filter) and the third
// mode its outline format (1 quadratic curves). A scaler is opened in render
// mode 2 with the mode given to createScaler as its flags.
#pragma once

#include "player/swf/EmbeddedFontServices.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tyk {
struct tykFont;
struct tykMemory;
} // namespace tyk

class EmbeddedFontTextServices final : public EmbeddedFontServices {
public:
    // Every block (the services', the font character's glyph table and the
    // text services' own) comes from memory; the process heap when null.
    explicit EmbeddedFontTextServices(tyk::tykMemory* memory = nullptr);
    ~EmbeddedFontTextServices();
    EmbeddedFontTextServices(const EmbeddedFontTextServices&) = delete;
    EmbeddedFontTextServices& operator=(const EmbeddedFontTextServices&) = delete;

    // The process-wide services every player hands to its DefineFont4
    // characters, made on first use and kept until the process ends.
    static EmbeddedFontTextServices* processServices();

    // A font object is the text-services font itself; these name one as
    // the other (for fonts made by the text services and given to
    // SCharacter::initTextServicesFont).
    static tyk::tykFont* textServicesFont(EmbeddedFontObject* font);
    static EmbeddedFontObject* fontObject(tyk::tykFont* font);

    void* allocate(size_t bytes) override;
    void release(void* block) override;
    EmbeddedFontStream* createStream(const uint8_t* bytes, int32_t length) override;
    void closeStream(EmbeddedFontStream* stream) override;
    EmbeddedFontObject* openFont(EmbeddedFontStream* stream) override;
    void setFontUserData(EmbeddedFontObject* font, void* data) override;
    void closeFont(EmbeddedFontObject* font) override;
    int32_t glyphForCode(EmbeddedFontObject* font, uint16_t code, uint16_t* glyph) override;
    uint32_t fontStyleFlags(EmbeddedFontObject* font) override;
    EmbeddedGlyphScaler* createScaler(EmbeddedFontObject* font, int32_t mode) override;
    void closeScaler(EmbeddedGlyphScaler* scaler) override;
    uint16_t glyphCount(EmbeddedGlyphScaler* scaler) override;
    int32_t setSizeMode(EmbeddedGlyphScaler* scaler, int32_t mode) override;
    int32_t setFlags(EmbeddedGlyphScaler* scaler, int32_t flags) override;
    int32_t setThirdMode(EmbeddedGlyphScaler* scaler, int32_t mode) override;
    // The glyph's outline box and advance, y up, at an em of
    // metricsEmPixels() pixels, under the scaler's flags (hinting and
    // darkening move the outline).
    int32_t glyphMetrics(EmbeddedGlyphScaler* scaler, uint16_t glyph, EmbeddedGlyphMetrics* out) override;
    int32_t glyphOutline(EmbeddedGlyphScaler* scaler, uint16_t glyph, const int32_t transform[4],
                         EmbeddedGlyphOutline* out) override;
    // The CFF scaler's bitmap at the matrix, the font's y axis turned
    // down as loadGlyphOutline turns it.
    int32_t glyphBitmap(EmbeddedGlyphScaler* scaler, uint16_t glyph, const EmbeddedGlyphMatrix& matrix,
                        EmbeddedGlyphBitmap* out) override;
    void enterGuard() override;
    void leaveGuard() override;
    // Takes the guard only when it is free (for work that must never wait,
    // as a purge on low memory); true when taken.
    bool tryEnterGuard();

    int32_t metricsEmPixels() const { return m_metricsEm; }
    // 1 to 2000 pixels; other values are refused (false).
    bool setMetricsEmPixels(int32_t pixels);

    // The error a split outline reports when the scaler's stream is not
    // whole elements of known kinds.
    static constexpr int32_t kBrokenOutline = 0x7f3107;

private:
    tyk::tykMemory* m_memory;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_busy = false;
    int32_t m_metricsEm = 1024;
};
