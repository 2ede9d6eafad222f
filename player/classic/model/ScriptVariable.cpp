/*
 * Gives a record an extension the first time a high flag or a non-zero state needs room; later
 * calls reuse it through makeExtension, until clear frees it.
 */
#include "player/classic/model/ScriptVariable.h"

#include "vm/gc/GC.h"

ScriptVariableExtension* ScriptVariable::makeExtension(Krgc::GC* gc) {
    if (ScriptVariableExtension* ext = extension()) {
        return ext;
    }
    auto* ext = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) ScriptVariableExtension();
    ext->name = m_nameWord & ~kNameWordTags;
    // The name had to be copied out first, because this store replaces it with the link; flags 1
    // and 2 stay in the word.
    m_nameWord = reinterpret_cast<uintptr_t>(ext) | (m_nameWord & kNameWordFlags) | kExtensionBit;
    // The record array may already have been scanned.
    Krgc::GC::writeBarrierNoStore(gc, this);
    return ext;
}

void ScriptVariable::setFlags(Krgc::GC* gc, uint16_t flags) {
    if (flags == 0) {
        return;
    }
    m_nameWord |= flags & kNameWordFlags;
    // For flags 0x6, 0x2 is already in the name word and 0x4 is left for the extension.
    if (const uint16_t high = static_cast<uint16_t>(flags & ~kNameWordFlags)) {
        ScriptVariableExtension* ext = makeExtension(gc);
        ext->flags = static_cast<uint16_t>(ext->flags | high);
    }
}

void ScriptVariable::setStateByte(Krgc::GC* gc, uint8_t state) {
    if (state != 0) {
        makeExtension(gc)->state = state;
    } else if (ScriptVariableExtension* ext = extension()) {
        ext->state = 0;
    }
}

void ScriptVariable::markState(Krgc::GC* gc) {
    ScriptVariableExtension* ext = makeExtension(gc);
    ext->state = static_cast<uint8_t>(ext->state | kStateBit0);
}

void ScriptVariable::clear() {
    m_value.setUndefined();
    if (ScriptVariableExtension* ext = extension()) {
        // Unlinked before the free, so the record never points at a freed extension.
        m_nameWord = 0;
        Krgc::GC::freeObject(ext);
    }
    m_nameWord = 0;
}
