// The AMF0 and AMF3 decoders and their shared reference tables.
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/amf/ObjectCoding.h"
#include "api/toplevel/amf/ObjectCompanions.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Exception.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace tolvane {

namespace amf {

double clipAmfTime(double time)
{
    if (!std::isfinite(time) || std::fabs(time) > 8.64e15)
        return std::nan("");
    const double truncated = std::trunc(time);
    // Truncating -0.5 gives negative zero, which compares equal to 0 and is replaced by plain 0.0
    // here.
    return truncated == 0 ? 0.0 : truncated;
}

// The version of the movie whose code is running, which decides whether the AMF3 vector and
// dictionary markers are accepted.
int32_t governingSwfVersion(PlayerToplevel* toplevel)
{
    if (CodeContext* context = toplevel->core()->currentCodeContext()) {
        if (ScriptPlayer* movie = static_cast<PlayerCodeContext*>(context)->movie())
            return movie->getVersion();
    }
    // With no running code, or with a context that has no movie, the answer is the lowest version
    // that still passes the check in beginValue, so vectors and dictionaries are readable.
    return kLastVersionWithoutVectors + 1;
}

// Notes the length of the shared value array and the nesting depth at the start. A read begun
// while another is under way, as from readExternal, stacks its slots above the outer read's and
// goes on counting from its depth, so the nesting limit holds across both.
WorkList::WorkList(PlayerToplevel* toplevel, ArrayObject* values, uint32_t& depth)
    : m_toplevel(toplevel),
      m_values(values),
      m_depth(depth),
      m_baseDepth(depth),
      m_baseSlot(values->getLength())
{
}

// Puts the array length and the depth back to what the constructor found. A read that raises
// halfway leaves frames and depth behind, and an outer read going on afterwards relies on finding
// its own state unchanged.
WorkList::~WorkList()
{
    m_values->setLength(m_baseSlot);
    m_depth = m_baseDepth;
}

// Nesting past the limit raises the same RangeError as a reference index out of range or an
// unknown AMF3 marker.
void WorkList::tooDeep()
{
    m_toplevel->throwRangeError(kIndexOutOfBounds);
}

// Keeps the value that waits for its partner: a member's name until its value is read, or a
// dictionary key. It is stored in the top frame and in that frame's slot of the shared array,
// which is the base slot plus the frame's index. A frame must have been pushed before this is
// called.
void WorkList::setPending(Atom value)
{
    m_frames.back().pending = value;
    // The slots up to this frame's are made in order, so that the array
    // stays dense (a store past its end would go to its hash table).
    const uint32_t slot = m_baseSlot + static_cast<uint32_t>(m_frames.size() - 1);
    // With a base slot of 4 and three frames the slot is 6. If the outer two frames never had a
    // pending value the length is still 4, so slots 4 and 5 are filled with undefined before 6 is
    // stored.
    for (uint32_t length = m_values->getLength(); length < slot; ++length)
        m_values->setUintProperty(length, kUndefinedAtom);
    m_values->setUintProperty(slot, value);
}

}  // namespace amf

namespace {

// The containers the decoders walk.
enum ReadKind : uint8_t {
    kReadArray,
    kReadObject,
    kReadObjectVector,
    kReadDictionary,
    kReadClassicObject,
    kReadStrictArray,
};
// Phases of a walk: the named (or sealed) members first, then the dense
// elements (or dynamic members); a dictionary's key, then its value.
constexpr uint8_t kInFirstPhase = 0;
constexpr uint8_t kInSecondPhase = 1;
// Set by the AMF0 decoder once an object's end marker has been read; its advance then pops the
// object instead of reading another name.
constexpr uint8_t kInWholePhase = 2;
// An object vector read as fixed, made fixed when its last element is in.
constexpr uint8_t kFixedWhenWhole = 3;
// The most element room a container's count reserves before its elements
// arrive.
constexpr uint32_t kReservedElements = 256;
// A plain Object's table holds this many members before its first growth;
// the room a traits record's last object had is given to the next one's
// table, up to kMostMemberRoom.
constexpr uint32_t kPlainTableFirstRoom = 1;
constexpr uint32_t kMostMemberRoom = 64;

// Lets a unique_ptr own memory from malloc, which has to be released with free and not with
// delete.
struct AmfFreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

ArrayObject* newTableArray(PlayerToplevel* toplevel)
{
    return static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0);
}

// Stores at the current length, which makes the array one longer. TraitsInfo counts its names by
// that length.
void appendAtom(ArrayObject* array, Atom value)
{
    array->setUintProperty(array->getLength(), value);
}

}  // namespace

using namespace amf;

// ---- Traits records

TraitsInfo TraitsInfo::create(PlayerToplevel* toplevel, String* alias, ClassClosure* classObject, bool dynamic,
                              uint32_t externalBinding)
{
    // A record is a script array: the alias, class, dynamic flag and external binding in fixed
    // slots, then one slot per sealed name. The fixed slots are filled before a name is added,
    // because addSealedName appends at the array's length and sealedCount subtracts the fixed
    // slots from it.
    TraitsInfo info(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(kFirstSealedNameSlot));
    info.m_record->setUintProperty(kAliasSlot, alias->toAtom());
    info.m_record->setUintProperty(kClassSlot, classObject ? classObject->toAtom() : kNullObjectAtom);
    info.m_record->setUintProperty(kDynamicSlot, dynamic ? kTrueAtom : kFalseAtom);
    info.m_record->setUintProperty(kExternalBindingSlot, toplevel->core()->uintToAtom(externalBinding));
    return info;
}

// Wraps a record without checking it, so the atom has to be one that toAtom gave out.
TraitsInfo TraitsInfo::of(Atom record)
{
    return TraitsInfo(static_cast<ArrayObject*>(atomToObject(record)));
}

Atom TraitsInfo::toAtom() const
{
    return m_record->toAtom();
}

String* TraitsInfo::alias() const
{
    return static_cast<String*>(atomPointer(m_record->getUintProperty(kAliasSlot)));
}

// A record made without a class holds the null object in this slot, which is turned back into
// nullptr here.
ClassClosure* TraitsInfo::classObject() const
{
    const Atom value = m_record->getUintProperty(kClassSlot);
    return isNonNullObject(value) ? static_cast<ClassClosure*>(atomToObject(value)) : nullptr;
}

bool TraitsInfo::dynamic() const
{
    return m_record->getUintProperty(kDynamicSlot) == kTrueAtom;
}

// Zero stands for a type that is not externalizable; beginObject calls readExternal just for a
// nonzero binding.
uint32_t TraitsInfo::externalBinding() const
{
    return static_cast<uint32_t>(m_record->core()->atomToNumber(m_record->getUintProperty(kExternalBindingSlot)));
}

uint32_t TraitsInfo::sealedCount() const
{
    return m_record->getLength() - kFirstSealedNameSlot;
}

String* TraitsInfo::sealedName(uint32_t index) const
{
    return static_cast<String*>(atomPointer(m_record->getUintProperty(kFirstSealedNameSlot + index)));
}

// Compares pointers, not text. It finds a name only if the caller passes the very String the
// record holds, which interning ensures for equal text; readTraits stores interned names.
bool TraitsInfo::hasSealedName(String* name) const
{
    for (uint32_t i = 0; i < sealedCount(); ++i) {
        if (sealedName(i) == name)
            return true;
    }
    return false;
}

void TraitsInfo::addSealedName(String* name)
{
    appendAtom(m_record, name->toAtom());
}

// ---- Shared tables

ObjectInput::ObjectInput(DataInput* source)
    : m_source(source),
      m_bytes(dynamic_cast<ByteArray*>(source)),
      m_toplevel(PlayerToplevel::of(source->toplevel())),
      m_plainObjects(m_toplevel->objectClass->ivtable()),
      m_work(newTableArray(m_toplevel)),
      m_strings(m_toplevel->core()->gc, ReferenceTable::Keys::kByNumber),
      m_objects(m_toplevel->core()->gc, ReferenceTable::Keys::kByNumber),
      m_traits(newTableArray(m_toplevel))
{
    // AMF numbers travel with the high byte first, so each decoder starts big-endian whatever the
    // source was set to, and with encoding 3.
    setObjectEncoding(3);
    setEndian(kBigEndian);
}

Toplevel* ObjectInput::toplevel() const
{
    return m_toplevel;
}

// Index 0 is the first string that was added. An index at or past the table's size raises a
// RangeError, so a stream can refer only to strings that came before the reference.
String* ObjectInput::stringAt(uint32_t index)
{
    if (index >= m_strings.size())
        m_toplevel->throwRangeError(kIndexOutOfBounds);
    return static_cast<String*>(m_strings.at(index));
}

// The result may still be in the middle of being filled. Containers enter the table before their
// members are read, and that is how a member can refer back to the object around it.
Atom ObjectInput::objectAt(uint32_t index)
{
    if (index >= m_objects.size())
        m_toplevel->throwRangeError(kIndexOutOfBounds);
    return static_cast<ScriptObject*>(m_objects.at(index))->toAtom();
}

TraitsInfo ObjectInput::traitsAt(uint32_t index)
{
    if (index >= m_traits->getLength())
        m_toplevel->throwRangeError(kIndexOutOfBounds);
    return TraitsInfo::of(m_traits->getUintProperty(index));
}

// A string's index is its place in the order of these calls, and the stream counts in the same
// way. Adding one string too many or too few would shift every later reference.
void ObjectInput::addString(String* string)
{
    m_strings.add(string);
}

// Call this for each new object before anything nested in it is read, since the outer object has
// the lower index in the stream. The atom must be a non-null object, as its pointer is what the
// table keeps.
void ObjectInput::addObject(Atom object)
{
    m_objects.add(atomToObject(object));
}

void ObjectInput::addTraits(TraitsInfo traits)
{
    appendAtom(m_traits, traits.toAtom());
}

// Sets one member that was read. A failure while setting is written to the console and dropped, so
// a read-only property or a raising setter costs that one member and the rest of the object is
// still read.
void ObjectInput::setPropertyReporting(ScriptObject* object, String* name, Atom value)
{
    AvmCore* c = m_toplevel->core();
    // A plain Object keeps a read member in its dynamic table: no trait,
    // setter or seal answers for the name, so it goes there directly. Only a
    // growth that could reach the table's size limit (and raise) takes the
    // general path, which reports what it raises.
    if (object->vtable == m_plainObjects) [[likely]] {
        AtomHashtable* table = object->dynamicTable();
        const bool full = table->isFull();
        // The capacity is widened to 64 bits before doubling so that the comparison itself cannot
        // overflow.
        if (!full || uint64_t{table->capacity()} * 2 < AtomHashtable::kMaxGrowthWords) [[likely]] {
            // The table's keys are made from the string's atom, so an uninterned copy of the same
            // text would become a second, separate key.
            String* interned = name->isInterned() ? name : c->internString(name);
            // The own table's store (ScriptObject::storeDynamic) with the
            // growth test already made.
            if (full)
                table->grow(m_toplevel);
            table->add(ScriptObject::keyOf(interned->toAtom()), value);
            return;
        }
    }
    // The general path looks the name up as a public name, so sealed properties and setters of
    // typed objects are honoured.
    const Multiname multiname(c->publicNamespaceForCurrentApi(), c->internString(name));
    ExceptionFrame frame;
    frame.run(
            c,
            [&] {
                frame.catchAction = ExceptionFrame::kCatchAndDrop;
                m_toplevel->setProperty(object->toAtom(), &multiname, value, object->vtable);
            },
            [&](Exception* raised) {
                c->console.writeNullableString(c->atomToString(raised ? raised->atom : kUndefinedAtom)).writeChar('\n');
            });
}

ScriptObject* ObjectInput::newPlainObject()
{
    return constructClass(m_toplevel->objectClass);
}

ArrayObject* ObjectInput::newArray(uint32_t capacity)
{
    return static_cast<ArrayClass*>(m_toplevel->arrayClass.value())->newArray(capacity);
}

ScriptObject* ObjectInput::newDate(double time)
{
    ClassClosure* dates = m_toplevel->dateClass();
    return DateObject::create(dates->ivtable(), dates->prototypePtr(), time);
}

// construct takes the class itself in argv[0] and counts just the arguments after it, so a call
// without arguments still needs an array of one.
ScriptObject* ObjectInput::constructClass(ClassClosure* cls)
{
    Atom argv[1] = {cls->toAtom()};
    return atomToObject(cls->construct(0, argv));
}

Atom ObjectInput::constructXml(String* text, bool document)
{
    // The document class is the API's own, found by its id whatever domain
    // the running code has.
    ClassClosure* cls = document ? m_toplevel->getApiClass(amf::kXMLDocumentClassId) : m_toplevel->xmlClass();
    if (!cls)  // raises class-not-found naming it
        cls = m_toplevel->getClassByNameInToplevel(m_toplevel->core()->internConstantCString("zinth.xml.XMLDocument"));
    // A document without children writes itself as "<>", which is no XML the
    // document's parser takes: read it back as the empty document it was,
    // so that what the writer wrote reads again.
    const bool emptyDocument = document && text->length() == 2 && text->charCodeAt(0) == '<' &&
                               text->charCodeAt(1) == '>';
    // The text is always placed in argv[1], but for the empty document the argument count of 0
    // keeps it from being passed on.
    Atom argv[2] = {cls->toAtom(), text->toAtom()};
    return cls->construct(emptyDocument ? 0 : 1, argv);
}

// Checks that the bytes left can hold this many items of at least itemSize bytes each, before a
// caller allocates room for them. The product is taken in 64 bits: 0x20000000 items of 8 bytes
// would come to 0 in 32 bits and pass.
void ObjectInput::requireItems(uint64_t count, uint32_t itemSize)
{
    if (count * itemSize > available())
        throwEOFError();
}

// The length is checked against the source before memory is taken, so a false length in a short
// stream does not lead to a large allocation. The buffer has one byte more for a closing zero,
// which also gives a length of 0 a real block, and it is released even when reading or decoding
// raises.
String* ObjectInput::readUtf8Keeping(uint32_t count)
{
    requireAvailable(count);
    std::unique_ptr<uint8_t, AmfFreeBytes> buffer(static_cast<uint8_t*>(std::malloc(size_t{count} + 1)));
    if (!buffer)
        m_toplevel->throwMemoryError(kOutOfMemory);
    read(buffer.get(), count);
    buffer.get()[count] = 0;
    return m_toplevel->core()->decodeUtf8ToString(buffer.get(), static_cast<int32_t>(count), String::kAutoWidth,
                                                  /*isConstant=*/false, /*strict=*/false);
}

// ---- AMF3

uint32_t TolvaneObjectInput::readLongU29()
{
    // All four bytes a U29 can take are in the buffer: read them in place.
    if (m_bytes) {
        const uint32_t position = m_bytes->position();
        // The first test comes before the subtraction because a position past the end would wrap
        // it to a huge number. With fewer than four bytes left the loop below takes over: a
        // shorter U29 can still be complete there, and readU8 deals with the end of the data.
        if (position < m_bytes->length() && m_bytes->length() - position >= 4) {
            const uint8_t* at = m_bytes->buffer() + position;
            uint32_t value = 0;
            // Each of the first three bytes gives seven bits, and a clear high bit marks the last
            // one. For 0x81 0x00 the first byte leaves 1 and the second returns 1 << 7, which is
            // 128, with the position moved by two.
            for (uint32_t i = 0; i < 3; ++i) {
                const uint8_t byte = at[i];
                if (!(byte & 0x80)) {
                    m_bytes->setPosition(position + i + 1);
                    return (value << 7) | byte;
                }
                value = (value << 7) | (byte & 0x7F);
            }
            m_bytes->setPosition(position + 4);
            // A fourth byte has no continuation flag and gives all eight bits, making 7 + 7 + 7 +
            // 8 = 29. Four bytes of 0xFF yield 0x1FFFFFFF.
            return (value << 8) | at[3];
        }
    }
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t byte = readU8();
        if (!(byte & 0x80))
            return (value << 7) | byte;
        value = (value << 7) | (byte & 0x7F);
    }
    return (value << 8) | readU8();
}

// Reads a value that has no members, straight from the buffer and without touching the work list.
// When it returns false nothing has been consumed, so the caller can leave the same marker to
// beginValue. Any leaf handled here has to give the same result as its case there.
[[gnu::always_inline]] inline bool TolvaneObjectInput::readLeaf(Atom& value)
{
    // beginValue would raise for a value one level past the limit.
    if (!m_bytes || m_depth >= kMaxNesting)
        return false;
    const uint32_t position = m_bytes->position();
    if (position >= m_bytes->length())
        return false;
    switch (m_bytes->buffer()[position]) {
    case kAmf3Undefined:
        value = kUndefinedAtom;
        break;
    case kAmf3Null:
        value = kNullObjectAtom;
        break;
    case kAmf3False:
        value = kFalseAtom;
        break;
    case kAmf3True:
        value = kTrueAtom;
        break;
    case kAmf3Integer:
        m_bytes->setPosition(position + 1);
        // The shift by three brings bit 28 to the sign position and the signed shift back spreads
        // it: 0x1FFFFFFF becomes -1 and 0x10000000 becomes -268435456.
        value = m_toplevel->core()->intToAtom(static_cast<int32_t>(readU29() << 3) >> 3);
        return true;
    case kAmf3Double:
        m_bytes->setPosition(position + 1);
        value = m_toplevel->core()->doubleToAtom(readDouble());
        return true;
    case kAmf3String:
        m_bytes->setPosition(position + 1);
        value = readString()->toAtom();
        return true;
    default:
        return false;
    }
    m_bytes->setPosition(position + 1);
    return true;
}

// Reads one value with all that is nested in it, using frames instead of native recursion. For an
// array holding one empty array, beginValue pushes the outer one, advance stops at the inner
// marker, beginValue returns the inner array whole, acceptValue stores it, and the next advance
// pops the outer array as the result.
Atom TolvaneObjectInput::readAtom()
{
    WorkList work(m_toplevel, m_work, m_depth);
    Atom value = kUndefinedAtom;
    bool whole = beginValue(work, value);
    for (;;) {
        if (whole) {
            // Pairs with the enter in beginValue. Each value that was begun there is left once,
            // here, when it is whole; leaves taken by readLeaf do neither.
            work.leave();
            if (work.empty())
                return value;
            acceptValue(work, value);
        }
        // When advance returns true it has popped a finished container, which is itself a whole
        // value for the frame below, so beginValue must not run in that turn. Otherwise the next
        // bytes are a value still to be begun.
        whole = advance(work, value) || beginValue(work, value);
    }
}

// Reads a marker and starts its value. True means that value is complete; false means a frame was
// pushed, or a container begun, whose members are still to come.
bool TolvaneObjectInput::beginValue(WorkList& work, Atom& value)
{
    work.enter();
    AvmCore* c = m_toplevel->core();
    const uint8_t marker = readU8();
    switch (marker) {
    case kAmf3Undefined:
        value = kUndefinedAtom;
        return true;
    case kAmf3Null:
        value = kNullObjectAtom;
        return true;
    case kAmf3False:
        value = kFalseAtom;
        return true;
    case kAmf3True:
        value = kTrueAtom;
        return true;
    case kAmf3Integer:
        // Sign-extend bit 28.
        value = c->intToAtom(static_cast<int32_t>(readU29() << 3) >> 3);
        return true;
    case kAmf3Double:
        value = c->doubleToAtom(readDouble());
        return true;
    case kAmf3String:
        value = readString()->toAtom();
        return true;
    case kAmf3XmlDocument:
        value = readXml(true);
        return true;
    case kAmf3Date:
        value = readDate();
        return true;
    case kAmf3Array:
        return readArray(work, value);
    case kAmf3Object:
        return beginObject(work, value);
    case kAmf3Xml:
        value = readXml(false);
        return true;
    case kAmf3ByteArray:
        value = readByteArray();
        return true;
    case kAmf3VectorInt:
    case kAmf3VectorUInt:
    case kAmf3VectorDouble:
    case kAmf3VectorObject:
    case kAmf3Dictionary:
        // For movies of these older versions the vector and dictionary markers are as unknown as
        // those in the default case, and raise the same error.
        if (governingSwfVersion(m_toplevel) <= kLastVersionWithoutVectors)
            m_toplevel->throwRangeError(kIndexOutOfBounds);
        return marker == kAmf3Dictionary ? readDictionary(work, value) : readVector(work, marker, value);
    default:
        m_toplevel->throwRangeError(kIndexOutOfBounds);
    }
}

// Stores a finished value in the container on top of the work list. It handles the values that
// advance could not take as leaves, and must move the frame on exactly as advance would, since
// advance resumes from the index and phase left here.
void TolvaneObjectInput::acceptValue(WorkList& work, Atom value)
{
    WorkFrame& frame = work.top();
    ScriptObject* container = atomToObject(work.container());
    switch (frame.kind) {
    case kReadArray:
        if (frame.phase == kInFirstPhase)
            setPropertyReporting(container, static_cast<String*>(atomPointer(work.pending())), value);
        else
            container->setUintProperty(frame.index++, value);
        return;
    case kReadObject:
        storeMember(container, static_cast<String*>(atomPointer(work.pending())), value);
        // Only sealed members are counted. Dynamic ones have no count in the stream and end with
        // an empty name.
        if (frame.phase == kInFirstPhase)
            ++frame.index;
        return;
    case kReadObjectVector:
        container->setUintProperty(frame.index++, value);
        return;
    case kReadDictionary:
        if (frame.phase == kInFirstPhase) {
            // A key: text by its interned string, otherwise an object.
            Atom key = value;
            // Numbers, booleans, null and undefined are refused as keys with an ArgumentError;
            // strings and non-null objects are the two kinds that pass.
            if (isStringAtom(key) && !atomIsNull(key))
                key = m_toplevel->core()->internString(static_cast<String*>(atomPointer(key)))->toAtom();
            else if (!isNonNullObject(key))
                m_toplevel->throwArgumentErrorArgs1(kInvalidParam, nullptr);
            work.setPending(key);
            frame.phase = kInSecondPhase;
        } else {
            container->setAtomProperty(work.pending(), value);
            frame.phase = kInFirstPhase;
            // A pair counts once its value is stored, so the index is the number of complete
            // pairs.
            ++frame.index;
        }
        return;
    default:
        return;
    }
}

// Answers the two frequent cases without a further call: a reference to a string already interned,
// and the header 1, an inline string of length 0. All else goes to readNameAfter with the header,
// as its bytes are already consumed.
[[gnu::always_inline]] inline String* TolvaneObjectInput::readMemberName()
{
    const uint32_t header = readU29();
    if (!(header & 1)) {
        if (const uint32_t index = header >> 1; index < m_strings.size()) {
            auto* text = static_cast<String*>(m_strings.at(index));
            if (text->isInterned()) [[likely]]
                return text;
        }
    } else if (header == 1) {
        if (String* empty = m_toplevel->core()->kEmptyString; empty->isInterned()) [[likely]]
            return empty;
    }
    return readNameAfter(header);
}

// The quick store for a plain Object whose table has room. It needs an interned name, because the
// key is built from the string's atom; a full table, another class or an uninterned name takes
// setPropertyReporting.
[[gnu::always_inline]] inline void TolvaneObjectInput::storeMember(ScriptObject* container, String* name, Atom value)
{
    if (container->vtable == m_plainObjects && name->isInterned()) [[likely]] {
        AtomHashtable* table = container->dynamicTable();
        if (!table->isFull()) [[likely]] {
            table->add(ScriptObject::keyOf(name->toAtom()), value);
            return;
        }
    }
    setPropertyReporting(container, name, value);
}

// Moves the top container on. False means the next bytes are a value for beginValue; true means
// the container is complete, has been popped and is in value.
bool TolvaneObjectInput::advance(WorkList& work, Atom& value)
{
    // Members that are leaves are read and stored here, in the order they
    // come, without a turn of the work list each; the first member that is
    // not one is left for beginValue, its name held by the frame.
    WorkFrame& frame = work.top();
    ScriptObject* container = atomToObject(work.container());
    Atom leaf;
    switch (frame.kind) {
    case kReadArray:
        if (frame.phase == kInFirstPhase) {
            for (String* key = readMemberName(); !key->isEmpty(); key = readMemberName()) {
                if (!readLeaf(leaf)) {
                    // The name stays with the frame while the nested value is read, and
                    // acceptValue stores the value under it. The string table already holds this
                    // name, since readNameAfter put it there.
                    work.setHeldPending(key->toAtom());
                    return false;
                }
                storeMember(container, key, leaf);
            }
            frame.phase = kInSecondPhase;
        }
        // The loop runs on the frame's own index, so after a nested element has been stored by
        // acceptValue it picks up at the following one.
        for (; frame.index < frame.count; ++frame.index) {
            if (!readLeaf(leaf))
                return false;
            container->setUintProperty(frame.index, leaf);
        }
        break;
    case kReadObject: {
        if (frame.phase == kInFirstPhase) {
            const TraitsInfo info = TraitsInfo::of(work.record());
            for (; frame.index < frame.count; ++frame.index) {
                // Sealed members come without names in the stream; the value at position n belongs
                // to the n-th name of the traits record.
                String* name = info.sealedName(frame.index);
                if (!readLeaf(leaf)) {
                    work.setHeldPending(name->toAtom());
                    return false;
                }
                storeMember(container, name, leaf);
            }
            // The entry is looked up by its index each time. A readExternal called for a nested
            // member may add records, and a pointer or reference kept in the meantime could then
            // dangle.
            if (!m_readTraits[frame.traits].dynamic)
                break;
            frame.phase = kInSecondPhase;
        }
        for (String* name = readMemberName(); !name->isEmpty(); name = readMemberName()) {
            if (!readLeaf(leaf)) {
                work.setHeldPending(name->toAtom());
                return false;
            }
            storeMember(container, name, leaf);
        }
        // The next plain Object of these traits gets a table with room for
        // as many members.
        if (container->vtable == m_plainObjects)
            m_readTraits[frame.traits].memberHint = container->dynamicTable()->count();
        break;
    }
    case kReadObjectVector:
        for (; frame.index < frame.count; ++frame.index) {
            if (!readLeaf(leaf))
                return false;
            container->setUintProperty(frame.index, leaf);
        }
        if (frame.phase == kFixedWhenWhole)
            static_cast<ObjectVectorObject*>(container)->set_fixed(true);
        break;
    case kReadDictionary:
        // No leaves are taken here, because keys need the checks in acceptValue. This just tells
        // whether something is still due: the value of a key already read, or another pair.
        if (frame.phase == kInSecondPhase || frame.index < frame.count)
            return false;
        break;
    default:
        break;
    }
    value = work.pop();
    return true;
}

String* TolvaneObjectInput::readName()
{
    return readNameAfter(readU29());
}

// Returns the name interned, as the member stores and pointer comparisons need it. The header has
// been read by the caller.
String* TolvaneObjectInput::readNameAfter(uint32_t header)
{
    AvmCore* c = m_toplevel->core();
    if (!(header & 1)) {
        const uint32_t index = header >> 1;
        String* text = stringAt(index);
        if (text->isInterned())
            return text;
        String* interned = c->internString(text);
        // The interned string takes over the same index, so references keep their meaning and the
        // next use of this name is answered at once by readMemberName.
        m_strings.replace(index, interned);
        return interned;
    }
    const uint32_t length = header >> 1;
    if (length == 0) {
        // Every member list ends with it.
        String* empty = c->kEmptyString;
        return empty->isInterned() ? empty : c->internString(empty);
    }
    String* interned = c->internString(readUtf8Keeping(length));
    addString(interned);
    return interned;
}

// The low bit of the header tells a reference from inline text: 4 is a reference to string 2,
// while 7 is followed by 3 bytes of UTF-8. An empty string is not added to the table, because AMF3
// sends it inline each time and gives it no index.
String* TolvaneObjectInput::readString()
{
    const uint32_t header = readU29();
    if (!(header & 1))
        return stringAt(header >> 1);
    const uint32_t length = header >> 1;
    if (length == 0)
        return m_toplevel->core()->kEmptyString;
    String* text = readUtf8Keeping(length);
    addString(text);
    return text;
}

// The text is not added to the string table; the finished XML object takes an index in the object
// table.
Atom TolvaneObjectInput::readXml(bool document)
{
    const uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    String* text = readUtf8Keeping(header >> 1);
    const Atom xml = constructXml(text, document);
    addObject(xml);
    return xml;
}

Atom TolvaneObjectInput::readDate()
{
    const uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    const Atom date = newDate(clipAmfTime(readDouble()))->toAtom();
    addObject(date);
    return date;
}

bool TolvaneObjectInput::readArray(WorkList& work, Atom& value)
{
    const uint32_t header = readU29();
    if (!(header & 1)) {
        value = objectAt(header >> 1);
        return true;
    }
    const uint32_t dense = header >> 1;
    // Room for the elements grows as they arrive: reserved from the count
    // alone, every level of nested arrays would reserve the bytes left once
    // more, and a few kilobytes would claim gigabytes.
    ArrayObject* array = newArray(std::min({dense, bytesLeft(), kReservedElements}));
    // The array enters the table before its elements, so that it has a lower index than objects
    // inside it and an element can refer to the array itself.
    addObject(array->toAtom());
    // Without named members (the common case, an empty name at once) the
    // dense part starts here; an array without either is whole.
    if (m_bytes) {
        const uint32_t position = m_bytes->position();
        // A byte of 1 is the whole header of an inline empty string, the name that closes the list
        // of named members.
        if (position < m_bytes->length() && m_bytes->buffer()[position] == 1) {
            m_bytes->setPosition(position + 1);
            if (!dense) {
                value = array->toAtom();
                return true;
            }
            WorkFrame& frame = work.push(kReadArray, kAmf3Array, array->toAtom());
            frame.count = dense;
            frame.phase = kInSecondPhase;
            return false;
        }
    }
    work.push(kReadArray, kAmf3Array, array->toAtom()).count = dense;
    return false;
}

// Reads a class description in stream order: the alias, then the sealed names. The string
// references in later data depend on that order, as each new name takes the next index.
TraitsInfo TolvaneObjectInput::readTraits(bool dynamic, bool externalizable, uint32_t count)
{
    String* alias = readName();
    ClassClosure* cls = m_toplevel->classForAlias(alias);
    uint32_t externalBinding = 0;
    if (externalizable) {
        Traits* externalizableTraits = m_toplevel->apiTraits(kExternalizableClassId);
        Traits* instanceTraits = cls->ivtable()->traits;
        // The flag in the stream is checked against the class. A class that does not implement the
        // externalizable interface has no readExternal to look up, so an ArgumentError naming the
        // alias is raised.
        if (!externalizableTraits || !instanceTraits->subtypeOf(externalizableTraits))
            m_toplevel->throwArgumentErrorArgs1(kNotExternalizable, alias);
        externalBinding = publicMethodBinding(m_toplevel, instanceTraits, "readExternal");
    }
    TraitsInfo info = TraitsInfo::create(m_toplevel, alias, cls, dynamic, externalBinding);
    for (uint32_t i = 0; i < count; ++i)
        info.addSealedName(readName());
    return info;
}

bool TolvaneObjectInput::beginObject(WorkList& work, Atom& value)
{
    const uint32_t header = readU29();
    if (!(header & 1)) {
        value = objectAt(header >> 1);
        return true;
    }
    uint32_t traits;
    // Header bits from the lowest: inline object, inline traits, externalizable, dynamic, then the
    // sealed count. 0x0B is a dynamic object without sealed members, 0x23 a non-dynamic one with
    // two. For 0x05 the low two bits are 01, so the traits are a reference, here to record 1.
    if ((header & 3) != 1) {
        TraitsInfo info = readTraits((header & 8) != 0, (header & 4) != 0, header >> 4);
        addTraits(info);
        ClassClosure* cls = info.classObject();
        // The index is taken before the push. Each record goes into the script table and this one
        // together, so one number means the same record in both.
        traits = static_cast<uint32_t>(m_readTraits.size());
        m_readTraits.push_back(ReadTraits{info.record(), cls, info.externalBinding(), info.sealedCount(), 0,
                                          info.dynamic(), cls == m_toplevel->objectClass});
    } else {
        traits = header >> 2;
        if (traits >= m_readTraits.size())
            m_toplevel->throwRangeError(kIndexOutOfBounds);
    }
    // A copy: readExternal may read more records into the table.
    const ReadTraits known = m_readTraits[traits];
    ScriptObject* object =
            known.plainObject ? m_toplevel->objectClass->newScriptObjectInstance() : constructClass(known.classObject);
    // Entered before the members or readExternal are read, so that they can refer to this object
    // and nested ones get higher indices.
    addObject(object->toAtom());
    // If the last object of these traits had 5 members, this table starts with room for 5; 200 is
    // cut to 64, so one large object does not make each later small one claim as much. A hint of 0
    // or 1 asks for nothing, since a new table has that room.
    if (known.memberHint > kPlainTableFirstRoom && object->vtable == m_plainObjects)
        object->dynamicTableWithRoom(std::min(known.memberHint, kMostMemberRoom));
    if (known.externalBinding) {
        // readExternal reads the rest of the object through an ObjectInput
        // over this decoder, which is unbound again when the call ends.
        auto* companion = static_cast<ObjectInputObject*>(constructApiClass(m_toplevel, kObjectInputClassId));
        CompanionBinding<ObjectInputObject, TolvaneObjectInput> binding(companion, this);
        callPublicMethod(m_toplevel, object, "readExternal", known.externalBinding, companion->toAtom());
        // An externalizable object needs no frame: when the call returns it has read all of its
        // data and is whole.
        value = object->toAtom();
        return true;
    }
    WorkFrame& frame = work.push(kReadObject, kAmf3Object, object->toAtom(), known.record->toAtom());
    frame.count = known.sealedCount;
    frame.traits = traits;
    return false;
}

Atom TolvaneObjectInput::readByteArray()
{
    const uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    const uint32_t length = header >> 1;
    // Checked before the length is set, so that a false length fails before the array is grown to
    // it.
    requireAvailable(length);
    auto* bytes = static_cast<ByteArrayObject*>(constructClass(m_toplevel->byteArrayClass()));
    addObject(bytes->toAtom());
    ByteArray& array = bytes->byteArray();
    array.setLength(length);
    if (length)
        read(array.writableBuffer(), length);
    return bytes->toAtom();
}

bool TolvaneObjectInput::readVector(WorkList& work, uint8_t marker, Atom& value)
{
    const uint32_t header = readU29();
    if (!(header & 1)) {
        value = objectAt(header >> 1);
        return true;
    }
    const uint32_t count = header >> 1;
    // The flag byte comes right after the header for every vector type, ahead of the elements and
    // of an object vector's type name.
    const bool fixed = readU8() != 0;
    switch (marker) {
    case kAmf3VectorInt: {
        // Numeric vectors are allocated at full length at once, so the bytes have to be there
        // first. Their elements carry no markers and cannot nest, which is why they are read here
        // in one go without a frame.
        requireItems(count, 4);
        IntVectorObject* vector = static_cast<IntVectorClass*>(m_toplevel->vectorIntClass.value())->newVector(count);
        addObject(vector->toAtom());
        vector->set_fixed(fixed);
        for (uint32_t i = 0; i < count; ++i)
            vector->setElement(i, readI32());
        value = vector->toAtom();
        return true;
    }
    case kAmf3VectorUInt: {
        requireItems(count, 4);
        UIntVectorObject* vector =
                static_cast<UIntVectorClass*>(m_toplevel->vectorUIntClass.value())->newVector(count);
        addObject(vector->toAtom());
        vector->set_fixed(fixed);
        for (uint32_t i = 0; i < count; ++i)
            vector->setElement(i, readU32());
        value = vector->toAtom();
        return true;
    }
    case kAmf3VectorDouble: {
        requireItems(count, 8);
        DoubleVectorObject* vector =
                static_cast<DoubleVectorClass*>(m_toplevel->vectorDoubleClass.value())->newVector(count);
        addObject(vector->toAtom());
        vector->set_fixed(fixed);
        for (uint32_t i = 0; i < count; ++i)
            vector->setElement(i, readDouble());
        value = vector->toAtom();
        return true;
    }
    case kAmf3VectorObject: {
        AvmCore* c = m_toplevel->core();
        String* typeName = readName();
        // Both strings are interned, so comparing pointers is enough. The asterisk means a vector
        // without an element type.
        ClassClosure* elementType = typeName == c->kAsterisk ? nullptr : m_toplevel->classForAlias(typeName);
        // Each element takes at least its marker byte.
        requireItems(count, 1);
        // Empty at first and filled by appending, as an array's room is
        // (see readArray); the length is the count and the vector fixed
        // once every element is in.
        ObjectVectorObject* vector =
                static_cast<VectorClass*>(m_toplevel->vectorClass.value())->newVector(elementType, 0);
        vector->ensureCapacity(std::min(count, kReservedElements), true);
        addObject(vector->toAtom());
        WorkFrame& frame = work.push(kReadObjectVector, marker, vector->toAtom());
        frame.count = count;
        frame.phase = fixed ? kFixedWhenWhole : kInFirstPhase;
        return false;
    }
    default:
        m_toplevel->throwArgumentErrorArgs1(kInvalidParam, nullptr);
    }
}

bool TolvaneObjectInput::readDictionary(WorkList& work, Atom& value)
{
    const uint32_t header = readU29();
    if (!(header & 1)) {
        value = objectAt(header >> 1);
        return true;
    }
    const uint32_t count = header >> 1;
    const bool weakKeys = readU8() != 0;
    // A pair takes at least two bytes, one marker for the key and one for the value.
    requireItems(count, 2);
    ClassClosure* cls = m_toplevel->apiClass(kDictionaryClassId);
    Atom argv[2] = {cls->toAtom(), weakKeys ? kTrueAtom : kFalseAtom};
    ScriptObject* dictionary = atomToObject(cls->construct(1, argv));
    addObject(dictionary->toAtom());
    work.push(kReadDictionary, kAmf3Dictionary, dictionary->toAtom()).count = count;
    return false;
}

// ---- AMF0

Atom ClassicObjectInput::readAtom(uint8_t* markerOut)
{
    // Works as the AMF3 loop does, but the marker travels along with each value, because in AMF0
    // the end of an object arrives as a value with a marker of its own.
    WorkList work(m_toplevel, m_work, m_depth);
    Atom value = kUndefinedAtom;
    uint8_t marker = 0;
    bool whole = beginValue(work, value, marker);
    // Taken before the loop, which overwrites marker with those of nested values; the caller gets
    // the marker of the outermost value.
    if (markerOut)
        *markerOut = marker;
    for (;;) {
        if (whole) {
            work.leave();
            if (work.empty())
                return value;
            acceptValue(work, value, marker);
        }
        whole = advance(work, value, marker) || beginValue(work, value, marker);
    }
}

bool ClassicObjectInput::beginValue(WorkList& work, Atom& value, uint8_t& marker)
{
    work.enter();
    AvmCore* c = m_toplevel->core();
    marker = readU8();
    switch (marker) {
    case kAmf0Number:
        value = c->doubleToAtom(readDouble());
        return true;
    case kAmf0Boolean:
        value = readU8() ? kTrueAtom : kFalseAtom;
        return true;
    case kAmf0String:
        value = readUTFBytes(readU16())->toAtom();
        return true;
    case kAmf0LongString:
        value = readUTFBytes(readU32())->toAtom();
        return true;
    case kAmf0Object:
    case kAmf0EcmaArray:
    case kAmf0TypedObject:
        beginObject(work, marker);
        return false;
    case kAmf0Null:
        value = kNullObjectAtom;
        return true;
    case kAmf0Reference:
        value = objectAt(readU16());
        return true;
    case kAmf0StrictArray: {
        ArrayObject* array = newArray(0);
        addObject(array->toAtom());
        const uint32_t count = readU32();
        // The count is a full 32-bit number from the stream. Each element needs at least one byte,
        // so it is checked before the array is given that length.
        requireItems(count, 1);
        array->setLength(count);
        work.push(kReadStrictArray, marker, array->toAtom()).count = count;
        return false;
    }
    case kAmf0Date: {
        const double time = clipAmfTime(readDouble());
        // A two-byte time zone follows the time. It is read to move past it and has no effect on
        // the date.
        readU16();
        value = newDate(time)->toAtom();
        addObject(value);
        return true;
    }
    case kAmf0XmlDocument:
        value = readXmlDocument();
        return true;
    default:
        // An object's end marker lands here too. Its undefined is not stored, since acceptValue
        // goes by the marker.
        value = kUndefinedAtom;
        return true;
    }
}

// Makes the object and pushes its frame. All three kinds then continue alike, as pairs of name and
// value up to the end marker; only the part before the first name differs.
void ClassicObjectInput::beginObject(WorkList& work, uint8_t marker)
{
    AvmCore* c = m_toplevel->core();
    ScriptObject* object;
    if (marker == kAmf0EcmaArray) {
        const uint32_t count = readU32();
        ArrayObject* array = newArray(0);
        // Only the length: the members that follow are set by name.
        array->setLength(count);
        object = array;
    } else if (marker == kAmf0TypedObject) {
        String* alias = c->internString(readUTF());
        object = constructClass(m_toplevel->classForAlias(alias));
    } else {
        object = newPlainObject();
    }
    addObject(object->toAtom());
    work.push(kReadClassicObject, marker, object->toAtom());
}

// The strict array is tested first because its elements have no names and its end is known by
// count, so neither the pending name nor the end marker applies to it.
void ClassicObjectInput::acceptValue(WorkList& work, Atom value, uint8_t marker)
{
    WorkFrame& frame = work.top();
    ScriptObject* container = atomToObject(work.container());
    if (frame.kind == kReadStrictArray) {
        container->setUintProperty(frame.index++, value);
        return;
    }
    // The end marker stands where a member's value would.
    if (marker == kAmf0ObjectEnd) {
        frame.phase = kInWholePhase;
        return;
    }
    String* name = static_cast<String*>(atomPointer(work.pending()));
    // The name was read as ordinary text, so it is interned here before it is used as a property
    // name.
    setPropertyReporting(container, m_toplevel->core()->internString(name), value);
}

bool ClassicObjectInput::advance(WorkList& work, Atom& value, uint8_t& marker)
{
    WorkFrame& frame = work.top();
    // A strict array goes on until its count is reached, a named object until acceptValue has seen
    // the end marker.
    if (frame.kind == kReadStrictArray ? frame.index < frame.count : frame.phase != kInWholePhase) {
        // A name stands before every value, the end marker included. The name read ahead of that
        // marker stays pending and is dropped with the frame.
        if (frame.kind == kReadClassicObject)
            work.setPending(readUTF()->toAtom());
        return false;
    }
    // The last marker read is the end marker of the object just finished. It is replaced by the
    // one the object began with; otherwise for {a: {}} acceptValue would take the inner object's
    // end for the outer one's and lose the member a.
    marker = frame.marker;
    value = work.pop();
    return true;
}

// The text has a four-byte length, as a long string does, and the document takes an index in the
// object table once it is made.
Atom ClassicObjectInput::readXmlDocument()
{
    String* text = readUTFBytes(readU32());
    const Atom document = constructXml(text, true);
    addObject(document);
    return document;
}

}  // namespace tolvane
