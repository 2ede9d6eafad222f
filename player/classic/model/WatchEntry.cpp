/*
 * Stores one atom of the entry, chosen by member pointer, skipping identical words.
 */
#include "player/classic/model/WatchEntry.h"

void WatchEntry::assign(RCScriptAtom WatchEntry::*field, ScriptAtom value) {
    RCScriptAtom& atom = this->*field;
    if (atom.word() != value.word()) {
        writeBarrierScriptAtom(gc(), this, &atom, value);
    }
}
