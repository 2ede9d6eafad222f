// ScriptVariable: one named property of a classic object, a record of the
// object's record array.
//
// Three words: the value (an RCScriptAtom), a word this model does not use,
// and the name word. The name word holds the interned name's pointer, or the
// pointer to the record's extension with bit 2 set; bits 0 and 1 hold flags
// 1 and 2. The extension keeps the name pointer, a state byte and a 16-bit
// flag word for records that need flags above bit 1 or a state.
//
// A record is live while it has a name; records not yet used and deleted
// records have none.
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "vm/gc/GCObject.h"

#include <cstdint>

class StringRep16;

struct ScriptVariableExtension : Krgc::GCObject {
    uintptr_t name;
    uint8_t state;
    uint8_t reserved;
    uint16_t flags;
};

class ScriptVariable {
public:
    // Flags of a record.
    enum Flags : uint16_t {
        kHidden = 0x1,          // hidden from enumeration
        kNotDeletable = 0x2,
        kReadOnly = 0x4,
        kMarked = 0x20,         // set on objects that mark their variables
        kOverrideReadOnly = 0x40,  // an argument of setVariable, never stored
        kVersion6 = 0x80,       // visible only to content of SWF 6 and later
        kStoreCleared = 0x100,  // cleared by every plain value store
        kNoPrototypeAccessor = 0x200,
        kVersion7 = 0x400,
        kHasWatch = 0x800,      // the name has a watch or accessor entry
        kVersion8 = 0x1000,
        kVersion9 = 0x2000,
        kVersion10 = 0x4000,
    };
    static constexpr uint16_t kVersionFlags = kVersion6 | kVersion7 | kVersion8 | kVersion9 | kVersion10;
    // The flags kept in the name word itself.
    static constexpr uintptr_t kNameWordFlags = 3;
    static constexpr uintptr_t kExtensionBit = 4;
    static constexpr uintptr_t kNameWordTags = 7;
    static constexpr uint8_t kStateBit0 = 1;
    static constexpr uint8_t kStateBit1 = 2;

    ScriptVariableExtension* extension() const {
        return (m_nameWord & kExtensionBit) ? reinterpret_cast<ScriptVariableExtension*>(m_nameWord & ~kNameWordTags)
                                            : nullptr;
    }
    // The name's pointer (0 without a name).
    uintptr_t namePointer() const {
        const ScriptVariableExtension* ext = extension();
        return ext ? ext->name : (m_nameWord > kNameWordTags ? m_nameWord & ~kNameWordTags : 0);
    }
    StringRep16* nameString() const { return reinterpret_cast<StringRep16*>(namePointer()); }
    bool isLive() const { return namePointer() != 0; }
    // The name as a name atom, or undefined.
    ScriptAtom getName() const {
        const uintptr_t name = namePointer();
        return name ? ScriptAtom::fromWord(static_cast<intptr_t>(name | ScriptAtom::kName)) : ScriptAtom::undefined();
    }
    uint16_t getFlags() const {
        const ScriptVariableExtension* ext = extension();
        return static_cast<uint16_t>((ext ? ext->flags : 0) | (m_nameWord & kNameWordFlags));
    }
    bool hasFlag(uint16_t flag) const { return (getFlags() & flag) != 0; }
    void clearFlags(uint16_t mask) {
        m_nameWord &= ~(uintptr_t{mask} & kNameWordFlags);
        if (ScriptVariableExtension* ext = extension()) {
            ext->flags = static_cast<uint16_t>(ext->flags & ~mask);
        }
    }
    uint8_t getStateByte() const {
        const ScriptVariableExtension* ext = extension();
        return ext ? ext->state : 0;
    }
    bool stateBit0() const { return getStateByte() & kStateBit0; }
    bool stateBit1() const { return getStateByte() & kStateBit1; }

    // The name's pointer becomes the whole name word: flags 1 and 2 and any
    // extension link are dropped. The caller applies the marking barrier to
    // the record array.
    void setName(ScriptAtom name) { m_nameWord = name.pointerValue(); }
    // Nothing for 0. Flags 1 and 2 go into the name word; higher flags into
    // the extension, made on gc first when there is none.
    void setFlags(Krgc::GC* gc, uint16_t flags);
    // A non-zero byte makes sure the extension exists; 0 is stored only into
    // an existing one.
    void setStateByte(Krgc::GC* gc, uint8_t state);
    // Sets state bit 0 (the shared objects' mark).
    void markState(Krgc::GC* gc);
    // Value undefined, extension freed, name word 0: the record is deleted.
    void clear();

    RCScriptAtom m_value;
    uintptr_t m_reserved;
    uintptr_t m_nameWord;

private:
    ScriptVariableExtension* makeExtension(Krgc::GC* gc);
};

static_assert(sizeof(ScriptVariable) == 3 * sizeof(void*), "a record is three words");
