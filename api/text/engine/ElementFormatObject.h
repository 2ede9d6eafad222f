// The native side of ElementFormat: the character format of a text-engine
// element (its font description, size, colour, alpha, baselines, kerning,
// tracking, ligatures, case and digit options, rotation and locale). The
// record ElementFormatState is what the text block reads when it applies a
// format; the description and the lock are outside it. A format is locked
// when an element takes it (or script sets locked), and a locked format
// refuses every write with IllegalOperationError 2184.
//
// Included by the compiled class library.
#pragma once

#include "api/text/engine/FontDescriptionObject.h"

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

class CorePlayer;

namespace tyk {
struct tykLocale;
}

namespace tolvane {

class String;

struct ElementFormatState {
    CorePlayer* player = nullptr;
    double alpha = 1.0;
    double baselineShift = 0.0;
    uint32_t color = 0;
    int32_t breakOpportunity = 0;  // "auto", "none", "any", "all"
    int32_t digitCase = 0;         // "default", "lining", "oldStyle"
    int32_t digitWidth = 0;        // "default", "proportional", "tabular"
    int32_t ligatureLevel = 2;     // "none", "minimum", "common", "uncommon", "exotic"
    int32_t kerning = 1;           // "off", "on", "auto"
    int32_t textRotation = 0;      // the rotation codes, 4 "auto"
    // The text-services locale of locale, found on first use.
    const tyk::tykLocale* cachedLocale = nullptr;
    int32_t dominantBaseline = 3;   // "ideographicTop" ... "descent" (0..5)
    int32_t alignmentBaseline = 3;  // the same, and 6 "useDominantBaseline"
    // The record of the current description (null until one is set).
    FontDescriptionState* fontState = nullptr;
    // The locale text as script set it, unchecked.
    Krgc::WriteBarrierRC<String*> locale;
    double fontSize = 0.0;
    double trackingRight = 0.0;
    double trackingLeft = 0.0;
    int32_t typographicCase = 0;  // "default", "title", "caps", "smallCaps", "uppercase", "lowercase",
                                  // "capsAndSmallCaps"

    // The text-services locale record of locale, else that of "en" (kept
    // once found: a format in use is locked, so its locale no longer moves).
    const tyk::tykLocale* localeRecord(AvmCore* core);
};

class ElementFormatObject final : public ScriptObject {
public:
    static constexpr int32_t kClassId = 198;
    static constexpr int32_t kLockedError = 2184;

    ElementFormatObject(VTable* vtable, ScriptObject* delegate);

    // ---- Natives
    FontDescriptionObject* get_fontDescription() { return m_fontDescription.value(); }
    void set_fontDescription(FontDescriptionObject* value);
    double get_fontSize() { return m_state.fontSize; }
    void set_fontSize(double value);
    uint32_t get_color() { return m_state.color; }
    void set_color(uint32_t value);
    double get_alpha() { return m_state.alpha; }
    void set_alpha(double value);
    String* get_textRotation();
    void set_textRotation(String* value);
    String* get_dominantBaseline();
    void set_dominantBaseline(String* value);
    String* get_alignmentBaseline();
    void set_alignmentBaseline(String* value);
    double get_baselineShift() { return m_state.baselineShift; }
    void set_baselineShift(double value);
    String* get_kerning();
    void set_kerning(String* value);
    double get_trackingRight() { return m_state.trackingRight; }
    void set_trackingRight(double value);
    double get_trackingLeft() { return m_state.trackingLeft; }
    void set_trackingLeft(double value);
    String* get_locale();
    void set_locale(String* value);
    String* get_breakOpportunity();
    void set_breakOpportunity(String* value);
    String* get_digitCase();
    void set_digitCase(String* value);
    String* get_digitWidth();
    void set_digitWidth(String* value);
    String* get_ligatureLevel();
    void set_ligatureLevel(String* value);
    String* get_typographicCase();
    void set_typographicCase(String* value);
    bool get_locked() { return m_locked; }
    void set_locked(bool value);
    // A FontMetrics of the resolved font at fontSize (zeros for a font whose
    // units per em are 0).
    ScriptObject* getFontMetrics();

    // ---- For the elements and the text engine
    ElementFormatState* state() { return &m_state; }
    bool locked() const { return m_locked; }
    void lock() { m_locked = true; }

private:
    void checkUnlocked();

    ElementFormatState m_state;
    Krgc::WriteBarrierRC<FontDescriptionObject*> m_fontDescription;
    bool m_locked = false;
};

class ElementFormatClass final : public ClassClosure {
public:
    explicit ElementFormatClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<ElementFormatObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
