// TextField: the binding record of a classic variable whose value is mirrored
// into the edit-text fields bound to a name. A bound atom (kind 7) points at
// it and stands for its value.
//
// A new record holds undefined in both atoms and no count: it waits in its
// collector's zero-count table until the first atom that stores it counts it.
// Destruction releases the value, then the name (the members go in reverse
// order), then leaves the zero-count table.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/RCScriptAtom.h"
#include "vm/gc/RCObject.h"

class TextField final : public Krgc::RCObject {
public:
    TextField() = default;

    // Stores v into the value atom (counted, with the marking barrier) when
    // the effective words differ.
    void setValue(ScriptAtom v);
    // Stores the binding name when the words differ.
    void setBindingName(ScriptAtom name);

    // The classic TextField natives, table 104 (natives/TextFieldNatives.cpp):
    // the constructor, the property accessors, the methods, creating a text
    // field in a clip (200) and the device font list (201).
    static constexpr int32_t kNativeTable = 104;
    static void classicNatives(NativeCallInfo* call);

    // The binding name (a name atom) and the value, in this order.
    RCScriptAtom m_bindingName;
    RCScriptAtom m_value;
};
