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
    // A field's next-bound-field link, read and written for the table (the
    // text fields keep it).
    using NextLink = RichEdit* (*)(void* owner, RichEdit* field);
    using SetNextLink = void (*)(void* owner, RichEdit* field, RichEdit* next);
    // Binds name (copied) to field: a field already bound to name becomes
    // field's next-bound field, and name then leads to field.
    void addBinding(const char* name, RichEdit* field, void* owner, SetNextLink setNext);
    // Takes field out of the binding of name: the first field gives the
    // entry to its next one (or the entry goes), a later one is unlinked
    // from the chain; a missing name or field changes nothing.
    void removeBinding(const char* name, RichEdit* field, void* owner, NextLink next, SetNextLink setNext);
};
