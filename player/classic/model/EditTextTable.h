// EditTextTable: the player's table of the edit-text fields bound to
// variables, by the variable's name (a zero-terminated 8-bit text the table
// owns). Each entry holds the first edit-text record of the name; the text
// field code links the others through the records themselves. Bit 0 of the
// flags asks for case-sensitive names and follows the root movie's version-7
// flag.
#pragma once

#include "player/foundation/tables/VarHashTable.h"

class RichEdit;

class EditTextTable final : public VarHashTable {
public:
    static constexpr int kInitialSize = 16;

    EditTextTable() : VarHashTable(kInitialSize, kOwnsKeys) {}

    void setCaseSensitive(bool on) {
        setFlags(static_cast<uint8_t>(on ? flags() | kCaseSensitive : flags() & ~kCaseSensitive));
    }
    // The first record bound to name, or null.
    RichEdit* firstRecord(const char* name) const {
        uintptr_t value = 0;
        return lookup(name, &value) ? reinterpret_cast<RichEdit*>(value) : nullptr;
    }
};
