// SymbolClassTable: one movie's bindings between its library characters and
// ActionScript classes (the SWF SymbolClass bindings and the frame scripts'
// class bindings). Two tables, both weak on the class side:
//   - classToCharacter: instance traits of a class -> character record
//     (weak keys), the first character bound to a class;
//   - characterToClass: character record -> class object (weak values).
// A collected class leaves both tables; character records leave through
// unbindCharacter when their data is freed. A bound character carries the
// bound-to-class bit of its flags.
//
// Traits and character records are keys as pointers tagged as numbers, so
// that the tables neither count nor scan a character record (which lives
// outside the collector's heap).
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class SCharacter;

namespace tolvane {

class ClassClosure;
class PlayerToplevel;
class Traits;
class WeakKeyHashtable;
class WeakValueHashtable;

class SymbolClassTable final : public Krgc::GCFinalizedObject {
public:
    // The character type any character matches in characterForClass.
    static constexpr int32_t kAnyCharacterType = -1;
    // A loaded movie's root counts as a sprite.
    static constexpr uint32_t kLoadedMovieType = 97;
    static constexpr uint32_t kSpriteType = 6;
    // zinth.errors.InvalidSWFError and the error a binding of the wrong
    // character type raises.
    static constexpr int32_t kInvalidSWFErrorClassId = 3;
    static constexpr int32_t kInvalidSWFError = 2136;

    // A new table of the toplevel on its collector.
    static SymbolClassTable* create(PlayerToplevel* toplevel);
    explicit SymbolClassTable(PlayerToplevel* toplevel);
    ~SymbolClassTable() override;

    PlayerToplevel* toplevel() const { return m_toplevel; }

    // The class bound to the character, or null.
    ClassClosure* classForCharacter(SCharacter* character);
    // Binds the character to the class unless it has a class already.
    void bindCharacter(SCharacter* character, ClassClosure* cls);
    // Records the character as the class's own when the class has none yet,
    // then bindCharacter.
    void bindClassAndCharacter(SCharacter* character, ClassClosure* cls);
    // Drops the character's binding and bit, and the class's entry when it
    // names this character.
    void unbindCharacter(SCharacter* character);
    // The character of classTraits or of the nearest base class that has
    // one; null when none does. A character of another type than
    // characterType (kAnyCharacterType: any) raises InvalidSWFError 2136
    // with the running code's URL.
    SCharacter* characterForClass(Traits* classTraits, int32_t characterType);

    // The entries each table holds (dead entries are dropped while
    // counting): for tests and diagnostics.
    uint32_t classEntryCount();
    uint32_t characterEntryCount();

private:
    static Atom keyOf(const void* pointer) { return pointerToAtom(pointer, kDoubleType); }
    static SCharacter* characterOf(Atom value);

    Krgc::WriteBarrier<PlayerToplevel*> m_toplevel;
    Krgc::WriteBarrier<WeakKeyHashtable*> m_classToCharacter;
    Krgc::WriteBarrier<WeakValueHashtable*> m_characterToClass;
};

}  // namespace tolvane
