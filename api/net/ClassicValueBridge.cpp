// Values between the script model and the classic object model.
#include "api/net/ClassicValueBridge.h"

#include "api/display/DisplayObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/VariableIterator.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

constexpr int32_t kBridgeSpriteClassId = 431;
// A classic date: its native data points at its time (a double, ms since
// 1970 UTC), or is 0 for a date without one.
constexpr uint8_t kClassicDateKind = ::ScriptObject::kKindConvertsToString;
// The range of times a Date holds.
constexpr double kLargestDateTime = 8.64e15;

// Ordered by class id, which fixes the order in which classicCoreOf tests the classes. Built on
// first use, so readers can be installed during static initialization.
std::map<int32_t, ClassicCoreReader>& coreReaders()
{
    static std::map<int32_t, ClassicCoreReader> readers;
    return readers;
}

// The classic core object of a class with a reader installed, or null.
::ScriptObject* classicCoreOf(PlayerToplevel* toplevel, ScriptObject* object)
{
    // The first matching class decides, even when its reader answers null. With readers for
    // classes 5 and 9, an object that is an instance of both goes to the reader of 5.
    for (const auto& [classId, reader] : coreReaders()) {
        if (toplevel->isInstanceOfClassId(object->toAtom(), classId))
            return reader(object);
    }
    return nullptr;
}

// Script to classic, one value; an object that a deep conversion copies is
// made empty, recorded and queued for its properties.
class ClassicWriter {
public:
    ClassicWriter(PlayerToplevel* toplevel, ClassicConversionTable* table)
        : m_toplevel(toplevel), m_core(toplevel->playerCore()), m_player(m_core->corePlayer()), m_table(table)
    {
    }

    void convert(::ScriptAtom* out, Atom value)
    {
        out->setUndefined();
        // Values below undefined are the nulls. They are sorted out before the switch, so the
        // object and string cases do not meet them.
        if (value < kUndefinedAtom) {
            out->setNull();
            return;
        }
        switch (atomKind(value)) {
        case kObjectType: convertObject(out, atomToObject(value)); return;
        case kStringType: {
            // Classic strings and numbers are made through the player; without one the result
            // stays undefined.
            StringRep16* copy = m_player ? StringRep16::createFromString(m_player, m_core->atomToString(value)) : nullptr;
            if (copy)
                out->setString(copy);
            return;
        }
        case kBooleanType: out->setBool(value == kTrueAtom); return;
        case kIntegerType:
        case kDoubleType:
            // Integers take the same path as doubles, so the script integer 7 arrives as the
            // classic number 7.
            if (m_player)
                out->setDouble(m_core->atomToNumber(value), m_player);
            return;
        default: return;
        }
    }

    // The queued objects' properties, until none is left.
    void drain()
    {
        while (!m_pending.empty()) {
            // The pair is copied out and popped before its properties are read, because
            // copyProperties may append to the vector and move its elements.
            const auto [source, made] = m_pending.back();
            m_pending.pop_back();
            copyProperties(source, made);
        }
    }

private:
    void convertObject(::ScriptAtom* out, ScriptObject* object)
    {
        // Tested ahead of the table, so even a deep conversion gives a timeline handle and not a
        // copy. An object without a node or timeline stays undefined.
        if (m_toplevel->isInstanceOfClassId(object->toAtom(), kBridgeSpriteClassId)) {
            SObject* node = static_cast<DisplayObject*>(object)->node();
            if (ScriptThread* timeline = node ? node->thread.value() : nullptr)
                out->setObjectHandle(timeline);
            return;
        }
        if (!m_player)
            return;
        if (!m_table) {
            // Only a shallow conversion asks the readers. When none gives a core object, the
            // wrapper below carries the script object itself, which ScriptReader can hand back
            // unchanged.
            if (::ScriptObject* core = classicCoreOf(m_toplevel, object)) {
                *out = ::ScriptAtom::object(core);
                return;
            }
            ::ScriptObject* wrapper = m_player->newScriptObject(0);
            wrapper->attachNativeObject(object->toAtom());
            *out = ::ScriptAtom::object(wrapper);
            return;
        }
        if (::ScriptObject* known = m_table->find(object)) {
            *out = ::ScriptAtom::object(known);
            return;
        }
        ::ScriptObject* made = m_player->newScriptObject(0);
        // Recorded while still empty, before any property is read. For an object a with a.self =
        // a, copying "self" finds this entry and links to the same classic object instead of
        // copying without end.
        m_table->record(object, made);
        m_pending.emplace_back(object, made);
        *out = ::ScriptAtom::object(made);
    }

    void copyProperties(ScriptObject* source, ::ScriptObject* made)
    {
        // Index 0 starts the enumeration, and a returned index of 0 ends it.
        for (int32_t index = source->nextNameIndex(0); index > 0; index = source->nextNameIndex(index)) {
            const Atom name = source->nextName(index);
            const Atom value = source->nextValue(index);
            ::ScriptAtom converted;
            // A nested object is only created and queued here; its own properties wait for drain,
            // which keeps the call depth constant.
            convert(&converted, value);
            StringBuffer utf8(m_core);
            utf8.writeString(m_core->atomToString(name));
            made->setVariableByCString(utf8.c_str(), converted, 0);
        }
    }

    PlayerToplevel* m_toplevel;
    PlayerAvmCore* m_core;
    CorePlayer* m_player;
    ClassicConversionTable* m_table;
    std::vector<std::pair<ScriptObject*, ::ScriptObject*>> m_pending;
};

// Classic to script: every classic object once (a table by classic object),
// arrays and objects queued for their variables.
class ScriptReader {
public:
    explicit ScriptReader(PlayerToplevel* toplevel) : m_toplevel(toplevel), m_core(toplevel->playerCore()) {}

    Atom convert(::ScriptAtom value)
    {
        switch (value.typeCode()) {
        case ::ScriptAtom::kTypeInteger:
        // Both numeric types are read as a double, and doubleToAtom picks the atom.
        case ::ScriptAtom::kTypeNumber: return m_core->doubleToAtom(value.numberValue());
        case ::ScriptAtom::kTypeString:
        case ::ScriptAtom::kTypeName: {
            StringRep16* text = value.stringValue();
            return text ? m_core->newStringFromStringRep16(text)->toAtom() : kUndefinedAtom;
        }
        case ::ScriptAtom::kTypeObject: return convertObject(value.objectValue());
        case ::ScriptAtom::kTypeNull: return kNullObjectAtom;
        case ::ScriptAtom::kTypeBoolean: return value.boolValue() ? kTrueAtom : kFalseAtom;
        default: return kUndefinedAtom;
        }
    }

    void drain()
    {
        // Works as in ClassicWriter: take the pair off first, since copying its variables may
        // queue more.
        while (!m_pending.empty()) {
            const auto [source, made] = m_pending.back();
            m_pending.pop_back();
            copyVariables(source, made);
        }
    }

private:
    Atom convertObject(::ScriptObject* object)
    {
        if (!object)
            return kNullObjectAtom;
        // Covers dates and wrapped values as well as containers, so two references to one classic
        // date give one Date.
        if (auto it = m_made.find(object); it != m_made.end())
            return it->second;
        Atom made = kUndefinedAtom;
        if (object->kind() == kClassicDateKind) {
            made = newDate(object);
        } else if (object->kind() == ::ScriptObject::kKindVirtualMachineBridge) {
            // The native data of a bridge object is the script atom itself, so the original object
            // returns with its identity kept.
            made = static_cast<Atom>(object->info()->nativeData);
        } else {
            ScriptObject* container = nullptr;
            if (object->kind() == ::ScriptObject::kKindArray)
                container = static_cast<ArrayClass*>(m_toplevel->arrayClass.value())->newArray(0);
            else
            {
                ClassClosure* objectClass = m_toplevel->objectClass;
                // Slot 0 is the receiver and is not counted, hence a count of 0 with one element.
                Atom argv[] = {objectClass->toAtom()};
                container = atomToObject(objectClass->construct(0, argv));
            }
            made = container->toAtom();
            m_pending.emplace_back(object, container);
        }
        // Entered before drain copies any variable, so a cycle back to this object finds the
        // container already made.
        m_made[object] = made;
        return made;
    }

    Atom newDate(::ScriptObject* date)
    {
        ClassClosure* dateClass = m_toplevel->dateClass();
        const auto* stored = reinterpret_cast<const double*>(date->info()->nativeData);
        // Constructing a Date without arguments gives the current time, so a classic date with no
        // stored time becomes the time of conversion.
        if (!stored) {
            Atom argv[] = {dateClass->toAtom()};
            return dateClass->construct(0, argv);
        }
        double time = *stored;
        // Times outside the range, or not finite, become NaN, an invalid Date. Others lose their
        // fraction toward zero: 1234.9 gives 1234. Adding 0.0 turns a negative zero into zero, as
        // for -0.4. The limit 8.64e15 itself is kept.
        if (!std::isfinite(time) || time < -kLargestDateTime || time > kLargestDateTime)
            time = std::nan("");
        else
            time = std::trunc(time) + 0.0;
        Atom argv[] = {dateClass->toAtom(), m_core->doubleToAtom(time)};
        return dateClass->construct(1, argv);
    }

    void copyVariables(::ScriptObject* source, ScriptObject* made)
    {
        VariableIterator records(source, false);
        while (ScriptVariable* record = records.next()) {
            if (record->hasFlag(ScriptVariable::kHidden))
                continue;
            const ::ScriptAtom value = record->m_value.atom();
            // Functions are left out only as variables of an object; a function passed directly to
            // scriptAtomToAtom is converted like another object.
            if (value.isObject() && value.objectValue() && value.objectValue()->isCallable())
                continue;
            StringRep16* name = record->nameString();
            if (!name)
                continue;
            String* text = m_core->internString(m_core->newStringFromStringRep16(name));
            // May add to m_pending, but the iterator walks the classic source, which this step
            // does not change.
            const Atom converted = convert(value);
            StringBuffer utf8(m_core);
            utf8.writeString(text);
            m_toplevel->setPublicProperty(made, utf8.c_str(), converted);
        }
    }

    PlayerToplevel* m_toplevel;
    PlayerAvmCore* m_core;
    std::unordered_map<::ScriptObject*, Atom> m_made;
    std::vector<std::pair<::ScriptObject*, ScriptObject*>> m_pending;
};

}  // namespace

void setClassicCoreReader(int32_t classId, ClassicCoreReader reader)
{
    // Installing again for the same id replaces the reader, and null removes it, after which such
    // objects are wrapped.
    if (reader)
        coreReaders()[classId] = reader;
    else
        coreReaders().erase(classId);
}

void atomToScriptAtom(::ScriptAtom* out, Toplevel* toplevel, Atom value, ClassicConversionTable* table)
{
    out->setUndefined();
    if (!toplevel)
        return;
    // A table that the caller passes again keeps its entries: objects recorded earlier are reused
    // as they are, not copied afresh.
    ClassicWriter writer(PlayerToplevel::of(toplevel), table);
    writer.convert(out, value);
    // Needed before returning: until then a deep copy in out has no properties.
    writer.drain();
}

Atom scriptAtomToAtom(Toplevel* toplevel, ::ScriptAtom value)
{
    if (!toplevel)
        return kUndefinedAtom;
    ScriptReader reader(PlayerToplevel::of(toplevel));
    const Atom result = reader.convert(value);
    // Fills the containers behind result, which was fixed by convert; without it arrays and
    // objects would come back empty.
    reader.drain();
    return result;
}

}  // namespace tolvane
