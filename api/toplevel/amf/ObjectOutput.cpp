// The AMF0 and AMF3 encoders and their shared reference tables.
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/amf/ObjectCoding.h"
#include "api/toplevel/amf/ObjectCompanions.h"
#include "api/utils/DictionaryObject.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/TraitsMetadata.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"
#include "vm/values/tables/AtomHashtable.h"
#include "vm/values/tables/HeapHashtable.h"
#include "vm/values/vectors/VectorObject.h"
#include "vm/xml/XMLObject.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

namespace tolvane {

namespace {

// The largest count or reference index an AMF0 U16 holds.
constexpr uint32_t kMaxUTF16Count = 0xFFFF;

// Slots of a traits record built by the encoders.
// Calling a value that is not a function.
constexpr int32_t kCallOfNonFunction = 1006;

// The containers the encoders walk.
enum WriteKind : uint8_t {
    kWriteArray,
    kWriteObject,
    kWriteObjectVector,
    kWriteDictionary,
    kWriteStrictArray,
    kWriteClassicObject,
};
// How a frame's member walk goes: by enumeration index, or over the
// container's own table by word position, its integer keys first and then
// its other enumerable keys (the enumeration's order, without its per-index
// lookups: for plain Objects and Arrays, whose enumeration is their table's),
// or over a plain Array's dense elements in place and then its own table.
constexpr uint8_t kEnumerationWalk = 0;
constexpr uint8_t kTableIntegerKeys = 1;
constexpr uint8_t kTableOtherKeys = 2;
constexpr uint8_t kDenseElements = 3;
// Phases of a walk: named (or sealed) members first, then dense elements
// (or dynamic members); a dictionary's key, then its value.
constexpr uint8_t kOutFirstPhase = 0;
constexpr uint8_t kOutSecondPhase = 1;
// Phases of an AMF0 object's members: the sealed ones, the dynamic property
// writer's turn, the dynamic ones, then the end marker.
constexpr uint8_t kSealedMembers = 0;
constexpr uint8_t kPropertyWriter = 1;
constexpr uint8_t kDynamicMembers = 2;
constexpr uint8_t kMembersDone = 3;

Atom indexAtom(uint32_t index)
{
    return integerToAtom(static_cast<int32_t>(index));
}

// The local time zone's offset from UTC at a time, in minutes, positive
// west of UTC (daylight saving included); 0 for a time that is no date.
int32_t timeZoneOffsetMinutes(double time)
{
    if (!std::isfinite(time))
        return 0;
    const auto seconds = static_cast<time_t>(std::floor(time / 1000));
    struct tm local {};
    if (!localtime_r(&seconds, &local))
        return 0;
    return static_cast<int32_t>(-local.tm_gmtoff / 60);
}

// The walk of both encoders: begin writes a value or pushes its container
// and answers whether it is written whole; advance writes up to the next
// member of the innermost container and answers true when that container
// is done (false with the member to write next).
template <class Begin, class Advance>
void writeNested(amf::WorkList& work, Atom value, Begin&& begin, Advance&& advance)
{
    bool whole = begin(value);
    for (;;) {
        if (whole) {
            work.leave();
            if (work.empty())
                return;
        }
        Atom next = kUndefinedAtom;
        whole = advance(next) || begin(next);
    }
}

bool nameIsDigitsOnly(String* name)
{
    StringUtf8Buffer utf8(name);
    for (int32_t i = 0; i < utf8.length(); ++i) {
        if (utf8.bytes()[i] < '0' || utf8.bytes()[i] > '9')
            return false;
    }
    return true;
}

// Short texts of ASCII characters, most names and many values, are their
// own UTF-8 form: they are copied out of the string onto the stack rather
// than converted into a heap buffer that is freed again at once. (Copied,
// not written from the string's own characters: a growth of the sink can
// start a collection, which may move a static string's characters.)
constexpr int32_t kShortTextBytes = 64;
struct ShortText {
    uint8_t bytes[kShortTextBytes];
    uint32_t length = 0;
};

bool takeShortAsciiText(String* text, ShortText& out)
{
    const int32_t length = text->length();
    if (!text->is8Bit() || length > kShortTextBytes)
        return false;
    const uint8_t* chars = text->chars8();
    if (!text->isSevenBit()) {
        uint8_t high = 0;
        for (int32_t i = 0; i < length; ++i)
            high |= chars[i];
        if (high & 0x80)
            return false;
        text->setSevenBit();
    }
    std::memcpy(out.bytes, chars, static_cast<size_t>(length));
    out.length = static_cast<uint32_t>(length);
    return true;
}

}  // namespace

namespace amf {

uint32_t publicMethodBinding(PlayerToplevel* toplevel, Traits* instanceTraits, const char* name)
{
    AvmCore* c = toplevel->core();
    const Multiname multiname(c->publicNamespaceForCurrentApi(), c->internConstantCString(name));
    return toplevel->getBinding(instanceTraits, &multiname);
}

Atom callPublicMethod(PlayerToplevel* toplevel, ScriptObject* object, const char* name, uint32_t binding,
                      Atom argument)
{
    AvmCore* c = toplevel->core();
    const Multiname multiname(c->publicNamespaceForCurrentApi(), c->internConstantCString(name));
    Atom argv[2] = {object->toAtom(), argument};
    return toplevel->callPropertyWithBinding(object->toAtom(), &multiname, 1, argv, object->vtable, binding);
}

ScriptObject* constructApiClass(PlayerToplevel* toplevel, int32_t classId)
{
    ClassClosure* cls = toplevel->apiClass(classId);
    Atom argv[1] = {cls->toAtom()};
    return atomToObject(cls->construct(0, argv));
}

namespace {
std::atomic<PropertyWriterReader> g_propertyWriterReader{nullptr};
}  // namespace

void setPropertyWriterReader(PropertyWriterReader reader)
{
    g_propertyWriterReader.store(reader, std::memory_order_release);
}

}  // namespace amf

// ---- Shared tables

ObjectOutput::ObjectOutput(DataOutput* sink)
    : m_sink(sink),
      m_bytes(dynamic_cast<ByteArray*>(sink)),
      m_toplevel(PlayerToplevel::of(sink->toplevel())),
      m_objectTable(m_toplevel->core()->gc, amf::ReferenceTable::Keys::kByAddress),
      m_traitsTable(HeapHashtable::create(m_toplevel->core()->gc)),
      m_traitsList(static_cast<ArrayClass*>(m_toplevel->arrayClass.value())->newArray(0))
{
    m_work = static_cast<ArrayClass*>(m_toplevel->arrayClass.value())->newArray(0);
    setObjectEncoding(3);
    setEndian(kBigEndian);
}

Toplevel* ObjectOutput::toplevel() const
{
    return m_toplevel;
}

int32_t ObjectOutput::findReference(Atom object)
{
    return m_objectTable.find(atomToObject(object));
}

void ObjectOutput::addReference(Atom object)
{
    m_objectTable.add(atomToObject(object));
}

bool ObjectOutput::isInstanceOf(Atom value, ClassClosure* cls)
{
    return cls && atomIsOfType(value, cls->ivtable()->traits);
}

bool ObjectOutput::isPlainObject(const ScriptObject* object) const
{
    return object->vtable == m_toplevel->objectClass->ivtable();
}

bool ObjectOutput::isPlainArray(const ScriptObject* object) const
{
    return object->vtable == m_toplevel->arrayClass.value()->ivtable();
}

bool ObjectOutput::isFunction(Atom value)
{
    if (!isObjectAtom(value) || atomIsNull(value))
        return false;
    // Most values met are plain Objects and Arrays: no type walk for them.
    if (isPlainObject(atomToObject(value)) || isPlainArray(atomToObject(value)))
        return false;
    return isInstanceOf(value, m_toplevel->functionClass);
}

bool ObjectOutput::nextTableMember(ScriptObject* object, amf::WorkFrame& frame, Atom& name, Atom& value)
{
    for (;;) {
        // The table is read again at every call: writing a value may run
        // script (a getter of a typed object inside) that grows it. A walk
        // over a changed table stays within its words.
        const AtomHashtable* table = object->dynamicTableIfSetUp();
        if (!table)
            return false;
        const Atom* words = table->atoms();
        const uint32_t end = table->capacity();
        auto position = static_cast<uint32_t>(frame.cursor);
        // Each group has its own scan: most tables hold no integer keys, and
        // their first scan is a test of each key's tag alone.
        if (frame.keyGroup == kTableIntegerKeys) {
            while (position < end && !isIntegerAtom(words[position]))
                position += 2;
        } else {
            // A key marked as not enumerable carries the mark in its bit 0
            // (only in tables that support the mark).
            const Atom hidden = table->hasDontEnumSupport() ? AtomHashtable::kDontEnumMark : 0;
            while (position < end) {
                const Atom key = words[position];
                if (key != 0 && key != AtomHashtable::kDeletedAtom && !isIntegerAtom(key) && !(key & hidden))
                    break;
                position += 2;
            }
        }
        if (position < end) {
            frame.cursor = static_cast<int32_t>(position + 2);
            if (isFunction(words[position + 1]))
                continue;
            name = words[position];
            value = words[position + 1];
            return true;
        }
        if (frame.keyGroup != kTableIntegerKeys)
            return false;
        frame.keyGroup = kTableOtherKeys;
        frame.cursor = 0;
    }
}

void ObjectOutput::startTableWalk(amf::WorkFrame& frame)
{
    frame.keyGroup = kTableIntegerKeys;
    frame.cursor = 0;
}

void ObjectOutput::startDenseWalk(amf::WorkFrame& frame, const ArrayObject* array)
{
    frame.keyGroup = kDenseElements;
    frame.index = 0;
    frame.count = array->denseCount();
}

bool ObjectOutput::nextDenseMember(ArrayObject* array, amf::WorkFrame& frame, Atom& name, Atom& value)
{
    // Element k is enumerated at index k + 1, under the integer name k. The
    // dense part is read again at every call: writing a value may run script
    // that changes the array.
    while (frame.index < frame.count && frame.index < array->denseCount()) {
        const uint32_t element = frame.index++;
        value = array->dense().get(element);
        if (isFunction(value))
            continue;
        name = indexAtom(element);
        return true;
    }
    // After the whole dense part the enumeration goes on with the array's
    // own table; after a dense part that changed under the walk, with the
    // enumeration itself, from the last element visited.
    if (array->denseCount() == frame.count) {
        startTableWalk(frame);
    } else {
        frame.keyGroup = kEnumerationWalk;
        frame.cursor = static_cast<int32_t>(frame.index);
    }
    return false;
}

bool ObjectOutput::nextWrittenMember(ScriptObject* container, amf::WorkFrame& frame, Atom& name, Atom& value)
{
    // Kept small, so that the walks of this file take the common case (a
    // table walk) without a call of their own.
    if (frame.keyGroup == kTableIntegerKeys || frame.keyGroup == kTableOtherKeys) [[likely]]
        return nextTableMember(container, frame, name, value);
    return nextUntabledMember(container, frame, name, value);
}

bool ObjectOutput::nextUntabledMember(ScriptObject* container, amf::WorkFrame& frame, Atom& name, Atom& value)
{
    if (frame.keyGroup == kDenseElements) {
        if (nextDenseMember(static_cast<ArrayObject*>(container), frame, name, value))
            return true;
        if (frame.keyGroup != kEnumerationWalk)
            return nextTableMember(container, frame, name, value);
    }
    for (int32_t index = container->nextNameIndex(frame.cursor); index > 0; index = container->nextNameIndex(index)) {
        frame.cursor = index;
        name = container->nextName(index);
        value = container->nextValue(index);
        if (!isFunction(value))
            return true;
    }
    return false;
}

String* ObjectOutput::memberNameString(Atom name)
{
    // Names are mostly interned strings already.
    if (isStringAtom(name) && !atomIsNull(name)) [[likely]]
        return static_cast<String*>(atomPointer(name));
    return m_toplevel->core()->atomToString(name);
}

bool ObjectOutput::isMovieClip(Atom value)
{
    return m_toplevel->isInstanceOfClassId(value, amf::kMovieClipClassId);
}

template <class Visit>
void ObjectOutput::forEachMember(ScriptObject* object, int32_t cursor, Visit&& visit)
{
    for (int32_t index = object->nextNameIndex(cursor); index > 0; index = object->nextNameIndex(index)) {
        if (!visit(index, object->nextName(index), object->nextValue(index)))
            return;
    }
}

bool ObjectOutput::isSerializableBinding(Traits* traits, Namespace* ns, uint32_t apiBits, uint32_t binding)
{
    AvmCore* c = m_toplevel->core();
    if (!ns || !ns->isPublicEmpty())
        return false;
    if (apiBits && !(apiBits & c->apiVersionOf(nullptr)))
        return false;
    String* transient = c->internConstantCString("Transient");
    TraitsMetadata* metadata = traits->getMetadata();
    auto marked = [&](TraitsMetadata::Position pos, PoolObject* pool) {
        return pos && pool && pool->hasMetadataNamed(pos, transient);
    };
    PoolObject* pool = nullptr;
    switch (bindingKind(binding)) {
    case kBindVar: {
        if (!metadata)
            return true;
        const TraitsMetadata::Position pos = metadata->getSlotMetadataPos(bindingIndex(binding), pool);
        return !marked(pos, pool);
    }
    case kBindGetSet: {
        if (!metadata)
            return true;
        const uint32_t getter = bindingIndex(binding);
        TraitsMetadata::Position pos = metadata->getMethodMetadataPos(getter, pool);
        if (marked(pos, pool))
            return false;
        pos = metadata->getMethodMetadataPos(getter + 1, pool);
        return !marked(pos, pool);
    }
    default:
        return false;
    }
}

TraitsInfo ObjectOutput::buildTraitsInfo(Traits* instanceTraits)
{
    String* alias = m_toplevel->aliasForClass(instanceTraits);
    const bool dynamic = instanceTraits->hasFlag(Traits::kDynamic);
    Traits* externalizable = m_toplevel->apiTraits(amf::kExternalizableClassId);
    if (externalizable && instanceTraits->subtypeOf(externalizable)) {
        if (alias->isEmpty())
            m_toplevel->throwArgumentErrorArgs1(amf::kInvalidParam, nullptr);
        return TraitsInfo::create(m_toplevel, alias, nullptr, dynamic,
                                  amf::publicMethodBinding(m_toplevel, instanceTraits, "writeExternal"));
    }
    TraitsInfo info = TraitsInfo::create(m_toplevel, alias, nullptr, dynamic, 0);
    // A level's table is hashed by the names' addresses, so its own order
    // depends on where the names were allocated: the members of a level are
    // written in the order the class declares them (its variables by slot,
    // then its accessors by method), so that the bytes of an object do not
    // change with the heap's layout.
    std::vector<std::pair<uint64_t, String*>> members;
    for (TraitsBindings* level = instanceTraits->getBindings(); level; level = level->base()) {
        QualifiedNameTable* table = level->table();
        if (!table)
            continue;
        members.clear();
        for (uint32_t cursor = table->nextIndex(0); cursor; cursor = table->nextIndex(cursor)) {
            const auto binding = static_cast<uint32_t>(table->valueAt(cursor));
            if (!isSerializableBinding(instanceTraits, table->namespaceAt(cursor), table->apiBitsAt(cursor), binding))
                continue;
            const uint64_t kindFirst = bindingKind(binding) == kBindVar ? 0 : 1;
            members.emplace_back((kindFirst << 32) | bindingIndex(binding), table->nameAt(cursor));
        }
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [order, name] : members) {
            // An accessor a class overrides is bound at both levels: it is
            // one member.
            if (!info.hasSealedName(name))
                info.addSealedName(name);
        }
    }
    return info;
}

bool ObjectOutput::writeThroughPropertyWriter(ScriptObject* object)
{
    ClassClosure* encodings = m_toplevel->apiClass(amf::kObjectEncodingClassId);
    if (!encodings)
        return false;
    ScriptObject* writerObject = nullptr;
    if (amf::PropertyWriterReader reader = amf::g_propertyWriterReader.load(std::memory_order_acquire)) {
        writerObject = reader(encodings);
    } else {
        const Atom writer = m_toplevel->getPublicProperty(encodings, "dynamicPropertyWriter");
        writerObject = isNonNullObject(writer) ? atomToObject(writer) : nullptr;
    }
    if (!writerObject)
        return false;
    const Atom writer = writerObject->toAtom();
    const Atom function = m_toplevel->getPublicProperty(writerObject, "writeDynamicProperties");
    if (!isNonNullObject(function))
        m_toplevel->throwTypeError(kCallOfNonFunction);
    auto* companion = static_cast<DynamicPropertyOutputObject*>(
            amf::constructApiClass(m_toplevel, amf::kDynamicPropertyOutputClassId));
    CompanionBinding<DynamicPropertyOutputObject, ObjectOutput> binding(companion, this);
    Atom argv[3] = {writer, object->toAtom(), companion->toAtom()};
    atomToObject(function)->call(2, argv);
    return true;
}

const ObjectOutput::KnownTraits& ObjectOutput::traitsFor(Traits* instanceTraits, bool* isNew)
{
    // Runs of objects of one class ask for the same record again and again.
    *isNew = false;
    if (m_known.traits == instanceTraits)
        return m_known;
    const Atom key = pointerToAtom(instanceTraits, kDoubleType);
    const Atom found = m_traitsTable->get(key);
    TraitsInfo info(nullptr);
    int32_t index;
    if (isIntegerAtom(found)) {
        index = integerAtomValue(found);
        info = TraitsInfo::of(m_traitsList->getUintProperty(static_cast<uint32_t>(index)));
    } else {
        info = buildTraitsInfo(instanceTraits);
        index = static_cast<int32_t>(m_traitsList->getLength());
        *isNew = true;
        m_traitsList->setUintProperty(m_traitsList->getLength(), info.toAtom());
        m_traitsTable->put(key, indexAtom(static_cast<uint32_t>(index)), m_toplevel);
    }
    m_known = {instanceTraits, info.record(), index, info.dynamic(), info.externalBinding(), info.sealedCount()};
    return m_known;
}

// ---- AMF3

TolvaneObjectOutput::TolvaneObjectOutput(DataOutput* sink)
    : ObjectOutput(sink), m_stringTable(m_toplevel->core()->gc, amf::ReferenceTable::Keys::kByText)
{
}

void TolvaneObjectOutput::writeDynamicProperty(String* name, Atom value)
{
    if (!name)
        m_toplevel->throwNullParameterError("name");
    writeString(name);
    writeAtom(value);
}

void TolvaneObjectOutput::writeLongU29(uint32_t value)
{
    if (value > amf::kMaxU29)
        m_toplevel->throwRangeError(amf::kIndexOutOfBounds);
    // Each length is emitted with its own constant count: a store of that
    // many bytes rather than a copy of a variable length.
    uint8_t bytes[4];
    if (value < 0x4000) {
        bytes[0] = static_cast<uint8_t>((value >> 7) | 0x80);
        bytes[1] = static_cast<uint8_t>(value & 0x7F);
        emit(bytes, 2);
    } else if (value < 0x200000) {
        bytes[0] = static_cast<uint8_t>((value >> 14) | 0x80);
        bytes[1] = static_cast<uint8_t>(((value >> 7) & 0x7F) | 0x80);
        bytes[2] = static_cast<uint8_t>(value & 0x7F);
        emit(bytes, 3);
    } else {
        bytes[0] = static_cast<uint8_t>((value >> 22) | 0x80);
        bytes[1] = static_cast<uint8_t>(((value >> 15) & 0x7F) | 0x80);
        bytes[2] = static_cast<uint8_t>(((value >> 8) & 0x7F) | 0x80);
        bytes[3] = static_cast<uint8_t>(value & 0xFF);
        emit(bytes, 4);
    }
}

void TolvaneObjectOutput::writeUtf8Body(String* text)
{
    if (ShortText ascii; takeShortAsciiText(text, ascii)) {
        writeU29((ascii.length << 1) | 1);
        if (ascii.length)
            emit(ascii.bytes, ascii.length);
        return;
    }
    StringUtf8Buffer utf8(text);
    const uint64_t length = static_cast<uint32_t>(utf8.length());
    const uint64_t header = (length << 1) | 1;
    writeU29(header > amf::kMaxU29 ? amf::kMaxU29 + 1 : static_cast<uint32_t>(header));
    if (length)
        emit(utf8.bytes(), static_cast<uint32_t>(length));
}

void TolvaneObjectOutput::writeString(String* text)
{
    if (!text || text->isEmpty()) {
        writeU29(1);
        return;
    }
    const int32_t found = m_stringTable.find(text);
    if (found >= 0) {
        writeU29(static_cast<uint32_t>(found) << 1);
        return;
    }
    m_stringTable.add(text);
    writeUtf8Body(text);
}

bool TolvaneObjectOutput::writeReferenceOrEnter(ScriptObject* object)
{
    const int32_t index = findReference(object->toAtom());
    if (index >= 0) {
        writeU29(static_cast<uint32_t>(index) << 1);
        return true;
    }
    addReference(object->toAtom());
    return false;
}

void TolvaneObjectOutput::writeAtom(Atom value)
{
    amf::WorkList work(m_toplevel, m_work, m_depth);
    writeNested(work, value, [&](Atom item) { return beginValue(work, item); },
                [&](Atom& next) { return advance(work, next); });
}

bool TolvaneObjectOutput::writeLeafMember(Atom value)
{
    // The level check a member's own turn would make (see WorkList::enter).
    return m_depth < amf::kMaxNesting && writeLeaf(value);
}

bool TolvaneObjectOutput::writeLeaf(Atom value)
{
    switch (atomKind(value)) {
    case kSpecialType:
        emitU8(amf::kAmf3Undefined);
        return true;
    case kBooleanType:
        emitU8(value == kTrueAtom ? amf::kAmf3True : amf::kAmf3False);
        return true;
    case kIntegerType: {
        const int32_t number = integerAtomValue(value);
        emitU8(amf::kAmf3Integer);
        writeU29(static_cast<uint32_t>(number) & amf::kMaxU29);
        return true;
    }
    case kDoubleType:
        emitU8(amf::kAmf3Double);
        emitDouble(m_toplevel->core()->atomToNumber(value));
        return true;
    default:
        break;
    }
    if (atomIsNull(value)) {
        emitU8(amf::kAmf3Null);
        return true;
    }
    if (isStringAtom(value)) {
        emitU8(amf::kAmf3String);
        writeString(static_cast<String*>(atomPointer(value)));
        return true;
    }
    return false;
}

bool TolvaneObjectOutput::beginValue(amf::WorkList& work, Atom value)
{
    work.enter();
    if (writeLeaf(value))
        return true;
    // Instances of Object and Array themselves are none of the kinds tested
    // below, which each cost a type walk.
    if (isObjectAtom(value) && !atomIsNull(value)) {
        ScriptObject* object = atomToObject(value);
        Traits* traits = object->traits();
        if (traits == m_toplevel->objectClass->ivtable()->traits) {
            emitU8(amf::kAmf3Object);
            return writeObjectBody(work, object);
        }
        if (traits == m_toplevel->arrayClass.value()->ivtable()->traits) {
            emitU8(amf::kAmf3Array);
            return writeArrayBody(work, static_cast<ArrayObject*>(object));
        }
    }
    if (isFunction(value)) {
        emitU8(amf::kAmf3Undefined);
        return true;
    }
    if (!isObjectAtom(value))
        m_toplevel->throwArgumentErrorArgs1(amf::kInvalidParam, nullptr);
    if (isMovieClip(value)) {
        emitU8(amf::kAmf3Undefined);
        return true;
    }
    ScriptObject* object = atomToObject(value);
    if (m_toplevel->isInstanceOfClassId(value, amf::kXMLDocumentClassId)) {
        // The legacy document, as its string form.
        emitU8(amf::kAmf3XmlDocument);
        writeXmlBody(object, false);
    } else if (dynamic_cast<XMLObject*>(object)) {
        emitU8(amf::kAmf3Xml);
        writeXmlBody(object, true);
    } else if (isInstanceOf(value, m_toplevel->dateClass())) {
        emitU8(amf::kAmf3Date);
        writeDateBody(object);
    } else if (auto* array = dynamic_cast<ArrayObject*>(object)) {
        emitU8(amf::kAmf3Array);
        return writeArrayBody(work, array);
    } else if (dynamic_cast<ByteArrayObject*>(object)) {
        emitU8(amf::kAmf3ByteArray);
        writeByteArrayBody(object);
    } else if (amf::governingSwfVersion(m_toplevel) > amf::kLastVersionWithoutVectors &&
               m_toplevel->isInstanceOfClassId(value, amf::kDictionaryClassId)) {
        return writeDictionary(work, object);
    } else if (dynamic_cast<VectorBaseObject*>(object)) {
        return writeVector(work, object);
    } else {
        emitU8(amf::kAmf3Object);
        return writeObjectBody(work, object);
    }
    return true;
}

bool TolvaneObjectOutput::advance(amf::WorkList& work, Atom& next)
{
    amf::WorkFrame& frame = work.top();
    ScriptObject* container = atomToObject(work.container());
    AvmCore* c = m_toplevel->core();
    switch (frame.kind) {
    case kWriteArray:
        if (frame.phase == kOutFirstPhase) {
            // The named members after the dense part, then the end of them.
            for (Atom name; nextWrittenMember(container, frame, name, next);) {
                writeString(memberNameString(name));
                if (!writeLeafMember(next))
                    return false;
            }
            writeU29(1);
            frame.phase = kOutSecondPhase;
            frame.keyGroup = kEnumerationWalk;
            frame.cursor = 0;
        }
        // The dense elements, in enumeration order (read in place while the
        // walk stays inside a dynamic array's dense part, where element k is
        // enumerated at index k + 1).
        while (frame.index < frame.count) {
            auto* array = static_cast<ArrayObject*>(container);
            if (array->isDynamic() && static_cast<uint32_t>(frame.cursor) < array->denseCount()) {
                next = array->dense().get(static_cast<uint32_t>(frame.cursor++));
                ++frame.index;
                if (writeLeafMember(next))
                    continue;
                return false;
            }
            const int32_t index = container->nextNameIndex(frame.cursor);
            if (index <= 0)
                break;
            frame.cursor = index;
            ++frame.index;
            next = container->nextValue(index);
            return false;
        }
        break;
    case kWriteObject: {
        if (frame.phase == kOutFirstPhase) {
            if (frame.index < frame.count) {
                const Multiname name(c->publicNamespaceForCurrentApi(),
                                     TraitsInfo::of(work.record()).sealedName(frame.index++));
                next = m_toplevel->getProperty(container->toAtom(), &name, container->vtable);
                return false;
            }
            if (!frame.dynamic)
                break;
            if (writeThroughPropertyWriter(container)) {
                writeU29(1);
                break;
            }
            frame.phase = kOutSecondPhase;
        }
        for (Atom nameAtom; nextWrittenMember(container, frame, nameAtom, next);) {
            String* name = memberNameString(nameAtom);
            if (!name || name->isEmpty())
                continue;
            writeString(name);
            if (!writeLeafMember(next))
                return false;
        }
        writeU29(1);
        break;
    }
    case kWriteObjectVector:
        if (frame.index < frame.count) {
            next = static_cast<ObjectVectorObject*>(container)->getElement(frame.index++);
            return false;
        }
        break;
    case kWriteDictionary:
        if (frame.phase == kOutSecondPhase) {
            // The value, taken with its key before the key was written.
            next = work.pending();
            frame.phase = kOutFirstPhase;
            return false;
        }
        if (const int32_t index = container->nextNameIndex(frame.cursor); index > 0) {
            frame.cursor = index;
            const Atom key = container->nextName(index);
            work.setPending(container->nextValue(index));
            frame.phase = kOutSecondPhase;
            next = isIntegerAtom(key) ? c->atomToString(key)->toAtom() : key;
            return false;
        }
        break;
    default:
        break;
    }
    work.pop();
    return true;
}

void TolvaneObjectOutput::writeDateBody(ScriptObject* date)
{
    if (writeReferenceOrEnter(date))
        return;
    writeU29(1);
    auto* dateObject = dynamic_cast<DateObject*>(date);
    emitDouble(dateObject ? dateObject->valueOf() : m_toplevel->core()->atomToNumber(date->toAtom()));
}

void TolvaneObjectOutput::writeXmlBody(ScriptObject* xml, bool e4x)
{
    if (writeReferenceOrEnter(xml))
        return;
    auto* e4xObject = dynamic_cast<XMLObject*>(xml);
    String* text = e4x && e4xObject ? e4xObject->toXMLString() : xml->defaultValueStringHint();
    writeUtf8Body(text ? text : m_toplevel->core()->kEmptyString);
}

void TolvaneObjectOutput::writeByteArrayBody(ScriptObject* bytes)
{
    if (writeReferenceOrEnter(bytes))
        return;
    ByteArray& array = static_cast<ByteArrayObject*>(bytes)->byteArray();
    const uint64_t length = array.length();
    const uint64_t header = (length << 1) | 1;
    writeU29(header > amf::kMaxU29 ? amf::kMaxU29 + 1 : static_cast<uint32_t>(header));
    if (length)
        write(array.buffer(), static_cast<uint32_t>(length));
}

bool TolvaneObjectOutput::writeArrayBody(amf::WorkList& work, ArrayObject* array)
{
    if (writeReferenceOrEnter(array))
        return true;
    // The dense part ends at its end or at the first function-valued element.
    const uint32_t denseLength = array->denseCount();
    uint32_t dense = 0;
    int32_t cursor = 0;
    if (array->isDynamic()) {
        // A dynamic array enumerates its dense elements first, element k at
        // index k + 1: they are read in place.
        const AtomList& elements = array->dense();
        while (dense < denseLength && !isFunction(elements.get(dense)))
            ++dense;
        cursor = static_cast<int32_t>(dense);
    } else {
        forEachMember(array, 0, [&](int32_t index, Atom, Atom value) {
            if (dense >= denseLength || isFunction(value))
                return false;
            ++dense;
            cursor = index;
            return true;
        });
    }
    writeU29(dense > (amf::kMaxU29 >> 1) ? amf::kMaxU29 + 1 : (dense << 1) | 1);
    amf::WorkFrame& frame = work.push(kWriteArray, amf::kAmf3Array, array->toAtom());
    frame.cursor = cursor;
    frame.count = dense;
    // After a whole dense part, a plain Array enumerates its own table.
    if (isPlainArray(array) && dense == denseLength)
        startTableWalk(frame);
    return false;
}

bool TolvaneObjectOutput::writeObjectBody(amf::WorkList& work, ScriptObject* object)
{
    if (writeReferenceOrEnter(object))
        return true;
    bool isNew = false;
    const KnownTraits& known = traitsFor(object->traits(), &isNew);
    const TraitsInfo info(known.record);
    const bool dynamic = known.dynamic;
    const uint32_t externalBinding = known.externalBinding;
    const uint32_t sealedCount = known.sealedCount;
    if (!isNew) {
        writeU29((static_cast<uint32_t>(known.index) << 2) | 1);
    } else {
        const uint64_t header = (uint64_t{sealedCount} << 4) | (dynamic ? 8u : 0u) | (externalBinding ? 7u : 3u);
        writeU29(header > amf::kMaxU29 ? amf::kMaxU29 + 1 : static_cast<uint32_t>(header));
        writeString(info.alias());
        for (uint32_t i = 0; i < sealedCount; ++i)
            writeString(info.sealedName(i));
    }
    if (externalBinding) {
        // writeExternal writes the object's body through an ObjectOutput
        // over this encoder, which is unbound again when the call ends.
        auto* companion =
                static_cast<ObjectOutputObject*>(amf::constructApiClass(m_toplevel, amf::kObjectOutputClassId));
        CompanionBinding<ObjectOutputObject, TolvaneObjectOutput> binding(companion, this);
        amf::callPublicMethod(m_toplevel, object, "writeExternal", externalBinding, companion->toAtom());
        return true;
    }
    amf::WorkFrame& frame = work.push(kWriteObject, amf::kAmf3Object, object->toAtom(), info.toAtom());
    frame.count = sealedCount;
    frame.dynamic = dynamic;
    if (isPlainObject(object))
        startTableWalk(frame);
    return false;
}

bool TolvaneObjectOutput::writeVector(amf::WorkList& work, ScriptObject* vector)
{
    uint8_t marker = amf::kAmf3VectorObject;
    if (dynamic_cast<IntVectorObject*>(vector))
        marker = amf::kAmf3VectorInt;
    else if (dynamic_cast<UIntVectorObject*>(vector))
        marker = amf::kAmf3VectorUInt;
    else if (dynamic_cast<DoubleVectorObject*>(vector))
        marker = amf::kAmf3VectorDouble;
    emitU8(marker);
    if (writeReferenceOrEnter(vector))
        return true;
    auto* base = static_cast<VectorBaseObject*>(vector);
    const uint32_t length = base->get_length();
    writeU29(length > (amf::kMaxU29 >> 1) ? amf::kMaxU29 + 1 : (length << 1) | 1);
    emitU8(base->get_fixed() ? 1 : 0);
    switch (marker) {
    case amf::kAmf3VectorInt:
        for (uint32_t i = 0; i < length; ++i)
            emitU32(static_cast<uint32_t>(static_cast<IntVectorObject*>(vector)->getElement(i)));
        return true;
    case amf::kAmf3VectorUInt:
        for (uint32_t i = 0; i < length; ++i)
            emitU32(static_cast<UIntVectorObject*>(vector)->getElement(i));
        return true;
    case amf::kAmf3VectorDouble:
        for (uint32_t i = 0; i < length; ++i)
            emitDouble(static_cast<DoubleVectorObject*>(vector)->getElement(i));
        return true;
    default:
        break;
    }
    auto* objects = static_cast<ObjectVectorObject*>(vector);
    ClassClosure* elementType = objects->elementType();
    AvmCore* c = m_toplevel->core();
    writeString(elementType ? m_toplevel->aliasForClass(elementType->ivtable()->traits) : c->kAsterisk);
    work.push(kWriteObjectVector, marker, vector->toAtom()).count = length;
    return false;
}

bool TolvaneObjectOutput::writeDictionary(amf::WorkList& work, ScriptObject* dictionary)
{
    emitU8(amf::kAmf3Dictionary);
    if (writeReferenceOrEnter(dictionary))
        return true;
    uint32_t count = 0;
    forEachMember(dictionary, 0, [&](int32_t, Atom, Atom) {
        ++count;
        return true;
    });
    writeU29(count > (amf::kMaxU29 >> 1) ? amf::kMaxU29 + 1 : (count << 1) | 1);
    auto* table = dynamic_cast<DictionaryObject*>(dictionary);
    emitU8(table && table->weakKeys() ? 1 : 0);
    work.push(kWriteDictionary, amf::kAmf3Dictionary, dictionary->toAtom());
    return false;
}

// ---- AMF0

void ClassicObjectOutput::writeDynamicProperty(String* name, Atom value)
{
    if (!name)
        m_toplevel->throwNullParameterError("name");
    writeUTF(name);
    writeAtom(value);
}

void ClassicObjectOutput::writeUTF(String* text)
{
    if (ShortText ascii; takeShortAsciiText(text, ascii)) {
        emitU16(ascii.length);
        if (ascii.length)
            emit(ascii.bytes, ascii.length);
        return;
    }
    StringUtf8Buffer utf8(text);
    const auto length = static_cast<uint32_t>(utf8.length());
    // A name or alias has a 16-bit count: a longer one cannot be written
    // (its low 16 bits would make the reader take the rest as values).
    if (length > kMaxUTF16Count)
        m_toplevel->throwRangeError(amf::kIndexOutOfBounds);
    emitU16(length);
    if (length)
        emit(utf8.bytes(), length);
}

void ClassicObjectOutput::writeMemberName(Atom name)
{
    // An integer name (an array index, an integer key) is its decimal form,
    // written without making it a string first.
    if (isIntegerAtom(name)) {
        char text[16];
        const std::to_chars_result result = std::to_chars(text, text + sizeof text, integerAtomValue(name));
        const auto length = static_cast<uint32_t>(result.ptr - text);
        emitU16(length);
        emit(text, length);
        return;
    }
    writeUTF(m_toplevel->core()->atomToString(name));
}

void ClassicObjectOutput::writeLongUTF(String* text)
{
    StringUtf8Buffer utf8(text);
    const auto length = static_cast<uint32_t>(utf8.length());
    emitU32(length);
    if (length)
        emit(utf8.bytes(), length);
}

bool ClassicObjectOutput::isAssociativeArray(Atom value)
{
    auto* array = isNonNullObject(value) ? dynamic_cast<ArrayObject*>(atomToObject(value)) : nullptr;
    if (!array)
        return false;
    AvmCore* c = m_toplevel->core();
    bool associative = false;
    forEachMember(array, 0, [&](int32_t, Atom name, Atom member) {
        if (isFunction(member) || isIntegerAtom(name))
            return true;
        String* text = c->atomToString(name);
        associative = text && !text->isEmpty() && !nameIsDigitsOnly(text);
        return !associative;
    });
    return associative;
}

void ClassicObjectOutput::writeAtom(Atom value)
{
    amf::WorkList work(m_toplevel, m_work, m_depth);
    writeNested(work, value, [&](Atom item) { return beginValue(work, item); },
                [&](Atom& next) { return advance(work, next); });
}

bool ClassicObjectOutput::beginValue(amf::WorkList& work, Atom value)
{
    work.enter();
    AvmCore* c = m_toplevel->core();
    switch (atomKind(value)) {
    case kSpecialType:
        emitU8(amf::kAmf0Undefined);
        return true;
    case kBooleanType:
        emitU8(amf::kAmf0Boolean);
        emitU8(value == kTrueAtom ? 1 : 0);
        return true;
    case kIntegerType:
    case kDoubleType:
        emitU8(amf::kAmf0Number);
        emitDouble(c->atomToNumber(value));
        return true;
    default:
        break;
    }
    if (atomIsNull(value)) {
        emitU8(amf::kAmf0Null);
        return true;
    }
    if (isStringAtom(value)) {
        if (ShortText ascii; takeShortAsciiText(static_cast<String*>(atomPointer(value)), ascii)) {
            emitU8(amf::kAmf0String);
            emitU16(ascii.length);
            if (ascii.length)
                emit(ascii.bytes, ascii.length);
            return true;
        }
        StringUtf8Buffer utf8(static_cast<String*>(atomPointer(value)));
        const auto length = static_cast<uint32_t>(utf8.length());
        if (length < kMaxUTFBytes) {
            emitU8(amf::kAmf0String);
            emitU16(length);
        } else {
            emitU8(amf::kAmf0LongString);
            emitU32(length);
        }
        if (length)
            emit(utf8.bytes(), length);
        return true;
    }
    // Instances of Object and Array themselves are none of the kinds tested
    // before their own rows, which each cost a type walk.
    const bool plain = isNonNullObject(value) && (isPlainObject(atomToObject(value)) ||
                                                  isPlainArray(atomToObject(value)));
    if (!plain && (isMovieClip(value) || isFunction(value))) {
        emitU8(amf::kAmf0Undefined);
        return true;
    }
    if (!isObjectAtom(value)) {
        emitU8(amf::kAmf0Unsupported);
        return true;
    }
    const int32_t index = findReference(value);
    if (index >= 0) {
        // A reference has 16 bits: to any object past the 65,536th the graph
        // cannot be written in AMF0 (its low 16 bits would name another).
        if (index > static_cast<int32_t>(kMaxUTF16Count))
            m_toplevel->throwRangeError(amf::kIndexOutOfBounds);
        emitU8(amf::kAmf0Reference);
        emitU16(static_cast<uint32_t>(index));
        return true;
    }
    addReference(value);
    ScriptObject* object = atomToObject(value);
    if (plain && isPlainObject(object)) {
        emitU8(amf::kAmf0Object);
        writeObjectBody(work, object, amf::kAmf0Object);
        return false;
    }
    if (!plain && m_toplevel->isInstanceOfClassId(value, amf::kXMLDocumentClassId)) {
        emitU8(amf::kAmf0XmlDocument);
        String* text = object->defaultValueStringHint();
        writeLongUTF(text ? text : m_toplevel->core()->kEmptyString);
        return true;
    }
    if (!plain && isInstanceOf(value, m_toplevel->dateClass())) {
        auto* date = dynamic_cast<DateObject*>(object);
        const double time = date ? date->valueOf() : c->atomToNumber(value);
        emitU8(amf::kAmf0Date);
        emitDouble(time);
        emitU16(static_cast<uint32_t>(timeZoneOffsetMinutes(time)) & 0xFFFF);
        return true;
    }
    if (auto* array = plain ? static_cast<ArrayObject*>(object) : dynamic_cast<ArrayObject*>(object)) {
        const uint32_t length = array->getLength();
        if (allowsStrictArrays() && !isAssociativeArray(value)) {
            emitU8(amf::kAmf0StrictArray);
            emitU32(length);
            work.push(kWriteStrictArray, amf::kAmf0StrictArray, value).count = length;
            return false;
        }
        emitU8(amf::kAmf0EcmaArray);
        emitU32(length);
        writeObjectBody(work, object, amf::kAmf0EcmaArray);
        return false;
    }
    ClassClosure* objects = m_toplevel->objectClass;
    if (object->traits() == objects->ivtable()->traits) {
        emitU8(amf::kAmf0Object);
        writeObjectBody(work, object, amf::kAmf0Object);
        return false;
    }
    String* alias = m_toplevel->aliasForClass(object->traits());
    if (!alias->isEmpty()) {
        emitU8(amf::kAmf0TypedObject);
        writeUTF(alias);
        writeObjectBody(work, object, amf::kAmf0TypedObject);
    } else {
        emitU8(amf::kAmf0Object);
        writeObjectBody(work, object, amf::kAmf0Object);
    }
    return false;
}

void ClassicObjectOutput::writeObjectBody(amf::WorkList& work, ScriptObject* object, uint8_t marker)
{
    if (auto* array = dynamic_cast<ArrayObject*>(object)) {
        // An associative array: its members only; a plain one's are its
        // dense elements, then its own table.
        amf::WorkFrame& frame = work.push(kWriteClassicObject, marker, object->toAtom());
        frame.phase = kPropertyWriter;
        if (isPlainArray(array) && array->isDynamic())
            startDenseWalk(frame, array);
        return;
    }
    bool isNew = false;
    const KnownTraits& known = traitsFor(object->traits(), &isNew);
    amf::WorkFrame& frame = work.push(kWriteClassicObject, marker, object->toAtom(), known.record->toAtom());
    frame.count = known.sealedCount;
    frame.dynamic = known.dynamic;
    if (isPlainObject(object))
        startTableWalk(frame);
}

bool ClassicObjectOutput::advance(amf::WorkList& work, Atom& next)
{
    amf::WorkFrame& frame = work.top();
    ScriptObject* container = atomToObject(work.container());
    AvmCore* c = m_toplevel->core();
    if (frame.kind == kWriteStrictArray) {
        while (frame.index < frame.count) {
            next = container->getUintProperty(frame.index++);
            if (!isFunction(next))
                return false;
            emitU8(amf::kAmf0Undefined);
        }
        work.pop();
        return true;
    }
    if (frame.phase == kSealedMembers) {
        if (frame.index < frame.count) {
            String* name = TraitsInfo::of(work.record()).sealedName(frame.index++);
            const Multiname multiname(c->publicNamespaceForCurrentApi(), name);
            writeUTF(name);
            next = m_toplevel->getProperty(container->toAtom(), &multiname, container->vtable);
            return false;
        }
        frame.phase = frame.dynamic ? kPropertyWriter : kMembersDone;
    }
    if (frame.phase == kPropertyWriter)
        frame.phase = writeThroughPropertyWriter(container) ? kMembersDone : kDynamicMembers;
    if (frame.phase == kDynamicMembers) {
        if (Atom name; nextWrittenMember(container, frame, name, next)) {
            writeMemberName(name);
            return false;
        }
    }
    emitU16(0);
    emitU8(amf::kAmf0ObjectEnd);
    work.pop();
    return true;
}

}  // namespace tolvane
