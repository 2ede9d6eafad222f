/*
 * Lets script change the attribute flags of existing properties and install native functions on an
 * object from a list of names. Both entry points check the argument count and the target object
 * first and return silently when either is unusable. They then walk the comma-separated list with
 * forEachPiece. Only the installer reads a version prefix off each name; the flag call looks the
 * names up as written.
 */
#include "player/classic/natives/ClassicPropertyNatives.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/model/VariableIterator.h"
#include "player/classic/natives/NativeArguments.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <string>

namespace {

constexpr uintptr_t kInstallAccessors = 1;

// Calls each(piece) for every piece of text between commas, empty pieces
// (and the one after a final comma) included.
template <class Each>
void forEachPiece(const char* text, Each&& each) {
    // "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, so the callback runs
    // at least once.
    const char* start = text;
    for (;;) {
        const char* comma = std::strchr(start, ',');
        const std::string piece = comma ? std::string(start, comma) : std::string(start);
        each(piece);
        if (!comma) {
            return;
        }
        start = comma + 1;
    }
}

void changeFlags(ClassicPlayer* player, ScriptVariable* record, uint16_t set, uint16_t clear) {
    // Clearing comes first, so a bit present in both masks ends up set.
    record->clearFlags(clear);
    record->setFlags(player->gc(), set);
}

// The version prefix of an installed name: the flag bits, and the name
// without it. "1" not followed by "0" is dropped without flags.
uint16_t takeVersionPrefix(std::string* name) {
    // "10" is tested before the single digits, since the switch below would take only its "1".
    // "10foo" gives kVersion10 and "foo", "6foo" gives kVersion6 and "foo", and "foo" is left
    // whole with no flags.
    if (name->compare(0, 2, "10") == 0) {
        name->erase(0, 2);
        return ScriptVariable::kVersion10;
    }
    if (name->empty()) {
        return 0;
    }
    uint16_t flags = 0;
    switch ((*name)[0]) {
    case '6':
        flags = ScriptVariable::kVersion6;
        break;
    case '7':
        flags = ScriptVariable::kVersion7;
        break;
    case '8':
        flags = ScriptVariable::kVersion8;
        break;
    case '9':
        flags = ScriptVariable::kVersion9;
        break;
    case '1':
        break;
    default:
        return 0;
    }
    name->erase(0, 1);
    return flags;
}

}  // namespace

void propertyFlagsNative(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    if (call->argc < 3) {
        return;
    }
    ScriptObject* object = player->atomToObject(call->argv[0]);
    if (!object) {
        return;
    }
    // Only the low 16 bits of each mask are kept, so a mask of 65536 counts as 0.
    const auto set = static_cast<uint16_t>(classicnatives::integerOf(player, call->argv[2]));
    const auto clear = static_cast<uint16_t>(call->argc > 3 ? classicnatives::integerOf(player, call->argv[3]) : 0);
    if (set == 0 && clear == 0) {
        object->setLength(0, true);
        return;
    }
    // Null selects every property the iterator yields. Any other value is converted to text and
    // read as a list of names, of which those the object lacks are passed over.
    if (call->argv[1].isNull()) {
        VariableIterator it(object, false);
        while (ScriptVariable* record = it.next()) {
            changeFlags(player, record, set, clear);
        }
        return;
    }
    const Krgc::SystemText list(player->atomToNewCString(call->argv[1]));
    if (!list.get()) {
        return;
    }
    forEachPiece(list.get(), [&](const std::string& piece) {
        if (ScriptVariable* record = object->findVariableByCString(piece.c_str())) {
            changeFlags(player, record, set, clear);
        }
    });
}

void installNativesNative(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    if (call->argc < 3) {
        return;
    }
    ScriptObject* object = player->atomToObject(call->argv[0]);
    if (!object) {
        return;
    }
    const Krgc::SystemText list(player->atomToNewCString(call->argv[2]));
    if (!list.get()) {
        return;
    }
    const auto classId = static_cast<uint32_t>(classicnatives::integerOf(player, call->argv[1]));
    // The counter is captured by reference and runs on from piece to piece. With first index 5 and
    // the list "a,b", plain functions get 5 and 6, while accessors get 5 and 6 for "a", then 7 and
    // 8 for "b". An empty piece uses up its indices too, so adding or removing a comma shifts
    // every later name.
    auto next = static_cast<uint32_t>(call->argc > 3 ? classicnatives::integerOf(player, call->argv[3]) : 0);
    const bool accessors = call->methodIndex == kInstallAccessors;
    forEachPiece(list.get(), [&](std::string name) {
        const uint16_t flags = takeVersionPrefix(&name);
        if (accessors) {
            RCScriptAtom getter;
            RCScriptAtom setter;
            player->newNativeFunction(classId, next, false, &getter);
            player->newNativeFunction(classId, next + 1, false, &setter);
            object->addProperty(player->internName(name.c_str()), getter.atom(), setter.atom(), flags);
            next += 2;
            return;
        }
        RCScriptAtom function;
        player->newNativeFunction(classId, next, false, &function);
        object->setVariableByCString(name.c_str(), function.atom(), flags);
        next += 1;
    });
}
