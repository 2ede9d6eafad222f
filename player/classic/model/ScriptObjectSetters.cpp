// The typed setters the rest of the player builds classic objects with:
// properties by C-string name and typed value, the prototype link and the
// loaders' "_bytesTotal".
#include "player/classic/model/ScriptObject.h"

#include "player/classic/model/ClassicPlayer.h"

#include <algorithm>

// Interns the C string, so the record is looked up by name atom. False means either that the
// object has no player or that setVariable gave no record.
bool ScriptObject::setVariableByCString(const char* name, ScriptAtom value, uint16_t flags) {
    ClassicPlayer* player = this->player();
    return player && setVariable(player->internName(name), value, flags) != nullptr;
}

// The text is turned into an atom under the player's current version before it is stored, and the
// record gets no flags.
bool ScriptObject::setString(ScriptAtom name, const char* text) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return false;
    }
    ScriptAtom value;
    value.setCString(player, text, player->currentVersion());
    return setVariable(name, value, 0) != nullptr;
}

bool ScriptObject::setStringByCString(const char* name, const char* text) {
    ClassicPlayer* player = this->player();
    return player && setString(player->internName(name), text);
}

bool ScriptObject::setBooleanByCString(const char* name, bool value) {
    return setVariableByCString(name, ScriptAtom::boolean(value), 0);
}

bool ScriptObject::setNumberByCString(const char* name, double value) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return false;
    }
    ScriptAtom atom;
    atom.setDouble(value, player);
    return setVariableByCString(name, atom, 0);
}

bool ScriptObject::setProto(ScriptAtom value, uint8_t flags) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return false;
    }
    // The caller's eight flag bits are widened and the two protecting flags always added, so
    // passing 0 still leaves the link hidden and not deletable.
    const auto recordFlags = static_cast<uint16_t>(flags | ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
    return setVariable(player->constantName(ClassicPlayer::kNameProto), value, recordFlags) != nullptr;
}

// Writes to the object inside holder, not to this one, and uses that object's player. The type
// test must come first because objectValue is read straight after it.
bool ScriptObject::setBytesTotal(ScriptAtom holder, int32_t count) {
    if (holder.typeCode() != ScriptAtom::kTypeObject) {
        return false;
    }
    ScriptObject* obj = holder.objectValue();
    ClassicPlayer* player = obj->player();
    if (!player) {
        return false;
    }
    ScriptAtom total;
    // A negative count is stored as 0: -1 becomes 0, while 4096 stays 4096.
    total.setInt(std::max(count, 0), player);
    return obj->setVariableByCString("_bytesTotal", total, ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
}
