// The native side of FontDescription: which font a run of text-engine text
// asks for (a name or a comma-separated list of names, weight, posture,
// device or embedded lookup, and two rendering options). The record is what
// the text engine reads when it resolves the font; the lock is outside it.
// A description is locked when a format takes it (or script sets locked),
// and a locked description refuses every write with IllegalOperationError
// 2185.
//
// Included by the compiled class library.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

class CorePlayer;

namespace tolvane {

class String;

struct FontDescriptionState {
    // The player of the object's core (null without one).
    CorePlayer* player = nullptr;
    // The names as script set them, unparsed; the empty string at first.
    Krgc::WriteBarrierRC<String*> fontName;
    uint8_t bold = 0;         // fontWeight: 1 "bold", 0 "normal"
    uint8_t italic = 0;       // fontPosture: 1 "italic", 0 "normal"
    uint8_t embeddedCFF = 0;  // fontLookup: 1 "embeddedCFF", 0 "device"
    int32_t renderingMode = 1;  // 0 "cff", 1 "normal"
    int32_t cffHinting = 1;     // 0 "none", 1 "horizontalStem"
};

class FontDescriptionObject final : public ScriptObject {
public:
    static constexpr int32_t kClassId = 201;
    static constexpr int32_t kLockedError = 2185;

    FontDescriptionObject(VTable* vtable, ScriptObject* delegate);

    // ---- Natives
    String* get_fontName();
    void set_fontName(String* value);
    String* get_fontWeight();
    void set_fontWeight(String* value);
    String* get_fontPosture();
    void set_fontPosture(String* value);
    String* get_fontLookup();
    void set_fontLookup(String* value);
    String* get_renderingMode();
    void set_renderingMode(String* value);
    String* get_cffHinting();
    void set_cffHinting(String* value);
    bool get_locked() const { return m_locked; }
    void set_locked(bool value);

    // ---- For the formats and the text engine
    FontDescriptionState* state() { return &m_state; }
    void lock() { m_locked = true; }

private:
    // IllegalOperationError 2185 when locked.
    void checkUnlocked();

    FontDescriptionState m_state;
    bool m_locked = false;
};

class FontDescriptionClass final : public ClassClosure {
public:
    explicit FontDescriptionClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<FontDescriptionObject>(ivtable, prototype);
    }

    // An embedded CFF font of exactly that name and style in the movie of the
    // running code, with font data. An empty or null name answers false
    // before the other arguments are checked.
    bool isFontCompatible(String* fontName, String* fontWeight, String* fontPosture);
    // A device font of that name opens; weight and posture are checked but
    // do not change the answer.
    bool isDeviceFontCompatible(String* fontName, String* fontWeight, String* fontPosture);
};

}  // namespace tolvane
