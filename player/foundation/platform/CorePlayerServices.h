// What the player foundation asks of the core player. The core player is
// built far above this layer; it derives from this class and serves each
// operation from its own state. Tests implement it with a small fake.
#pragma once

namespace Krgc {
class GC;
}

class StringRep16;
class VarHashTable;

class CorePlayerServices {
public:
    // ---- Strings and character sets (player/foundation/text/)

    // The player's collector: every StringRep16 of the player lives on it.
    virtual Krgc::GC* gc() const = 0;
    // The SWF version that governs classic behaviour at this moment: that of
    // the innermost running action context, else that of the root movie.
    virtual int currentVersion() const = 0;
    // The player's shared empty string, made with the player and kept for its
    // lifetime; every operation whose result would be empty returns it.
    virtual StringRep16* emptyStringRep16() const = 0;
    // The player's interned string with the characters of s: the equal string
    // already in the intern table, or s itself after entering it.
    virtual StringRep16* internStringRep(StringRep16* s) = 0;
    // The character-set name table the player keeps for its lifetime, null
    // until it is built (getOrCreateVarTable builds it on first use).
    virtual VarHashTable* charsetTable() const = 0;
    // Hands the built table to the player, which owns it from then on.
    virtual void adoptCharsetTable(VarHashTable* table) = 0;

protected:
    ~CorePlayerServices() = default;
};
