// The native side of TabStop: one tab stop of a text block (alignment,
// position in pixels from the line's left edge, decimal token). Changing a
// stop does not invalidate the lines of a block; the next line creation
// reads its current values.
//
// Included by the compiled class library.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class String;

class TabStopObject final : public ScriptObject {
public:
    static constexpr int32_t kClassId = 212;

    TabStopObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // "start", "center", "end", "decimal".
    String* get_alignment();
    void set_alignment(String* value);
    double get_position() { return m_position; }
    // ArgumentError 2004 below 0; NaN is stored.
    void set_position(double value);
    String* get_decimalAlignmentToken() { return m_decimalAlignmentToken.value(); }
    void set_decimalAlignmentToken(String* value);

    int32_t alignment() const { return m_alignment; }

private:
    int32_t m_alignment = 0;
    double m_position = 0;
    Krgc::WriteBarrierRC<String*> m_decimalAlignmentToken;
};

class TabStopClass final : public ClassClosure {
public:
    explicit TabStopClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TabStopObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
