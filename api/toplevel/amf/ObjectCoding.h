// The binary object encodings of readObject and writeObject: AMF0 (the
// classic encoding, object encodings 0 to 2) and AMF3 (3 and above).
//
// A decoder or encoder lives for one top-level call over a stream and keeps
// its own reference tables for that run. It is itself a DataInput or
// DataOutput whose byte order is fixed to big-endian, forwarding the raw
// bytes to the wrapped stream, so every multi-byte field is big-endian
// whatever the stream's own setting.
//
// Nesting: the decoders and encoders walk containers with a work list of
// their own (amf::WorkList): the containers they are inside wait in a
// growable array, not on the native stack, so the native stack a run uses
// does not grow with the depth of its input. A run still refuses to go
// deeper than kMaxNesting levels with RangeError 2006. Counts read from the
// input are checked against the bytes left before anything is sized from
// them (EOFError 2030 when they cannot fit).
//
// The reference tables hold counted keys in arrays that are collector
// roots (ReferenceTable.h); the traits tables and the values the work list
// holds are collector objects reached from the coder.
#pragma once

#include "api/toplevel/amf/ReferenceTable.h"
#include "vm/core/Atom.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/DataInput.h"
#include "vm/values/bytes/DataOutput.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace tolvane {

class ArrayObject;
class ClassClosure;
class HeapHashtable;
class Namespace;
class PlayerToplevel;
class ScriptObject;
class String;
class Traits;
class VTable;

namespace amf {

// Markers of the two encodings.
enum ClassicMarker : uint8_t {
    kAmf0Number = 0x00,
    kAmf0Boolean = 0x01,
    kAmf0String = 0x02,
    kAmf0Object = 0x03,
    kAmf0MovieClip = 0x04,
    kAmf0Null = 0x05,
    kAmf0Undefined = 0x06,
    kAmf0Reference = 0x07,
    kAmf0EcmaArray = 0x08,
    kAmf0ObjectEnd = 0x09,
    kAmf0StrictArray = 0x0A,
    kAmf0Date = 0x0B,
    kAmf0LongString = 0x0C,
    kAmf0Unsupported = 0x0D,
    kAmf0RecordSet = 0x0E,
    kAmf0XmlDocument = 0x0F,
    kAmf0TypedObject = 0x10,
    kAmf0SwitchToAmf3 = 0x11,
};

enum TolvaneMarker : uint8_t {
    kAmf3Undefined = 0x00,
    kAmf3Null = 0x01,
    kAmf3False = 0x02,
    kAmf3True = 0x03,
    kAmf3Integer = 0x04,
    kAmf3Double = 0x05,
    kAmf3String = 0x06,
    kAmf3XmlDocument = 0x07,
    kAmf3Date = 0x08,
    kAmf3Array = 0x09,
    kAmf3Object = 0x0A,
    kAmf3Xml = 0x0B,
    kAmf3ByteArray = 0x0C,
    kAmf3VectorInt = 0x0D,
    kAmf3VectorUInt = 0x0E,
    kAmf3VectorDouble = 0x0F,
    kAmf3VectorObject = 0x10,
    kAmf3Dictionary = 0x11,
};

// The largest U29 and the range of an AMF3 integer.
inline constexpr uint32_t kMaxU29 = 0x1FFFFFFF;
inline constexpr int32_t kMinAmf3Integer = -268435456;
inline constexpr int32_t kMaxAmf3Integer = 268435455;
// Containers nested deeper than this in one run raise RangeError 2006.
inline constexpr uint32_t kMaxNesting = 1024;
// The error ids of the encodings.
inline constexpr int32_t kOutOfMemory = 1000;
inline constexpr int32_t kInvalidParam = 2004;
inline constexpr int32_t kIndexOutOfBounds = 2006;
inline constexpr int32_t kNullPointer = 2007;
inline constexpr int32_t kEndOfFile = 2030;
inline constexpr int32_t kNotExternalizable = 2173;
// API classes the encodings name.
inline constexpr int32_t kObjectOutputClassId = 21;
inline constexpr int32_t kObjectInputClassId = 22;
inline constexpr int32_t kExternalizableClassId = 25;
inline constexpr int32_t kObjectEncodingClassId = 77;
inline constexpr int32_t kDynamicPropertyOutputClassId = 260;
inline constexpr int32_t kDictionaryClassId = 145;
inline constexpr int32_t kMovieClipClassId = 437;
inline constexpr int32_t kXMLDocumentClassId = 317;
// Where the vector and dictionary markers are accepted.
inline constexpr int32_t kLastVersionWithoutVectors = 9;

// A time of either encoding's date as it is stored: NaN when not finite or
// beyond 8.64e15 in magnitude, otherwise truncated toward zero with a
// negative zero made positive.
double clipAmfTime(double time);
// The SWF version of the running code's movie; one above
// kLastVersionWithoutVectors when no movie's code runs.
int32_t governingSwfVersion(PlayerToplevel* toplevel);

// The binding of the public method name in instances of a class (0 when
// none), and a call of that binding of an object with one argument (the
// externalizable hooks readExternal and writeExternal).
uint32_t publicMethodBinding(PlayerToplevel* toplevel, Traits* instanceTraits, const char* name);
Atom callPublicMethod(PlayerToplevel* toplevel, ScriptObject* object, const char* name, uint32_t binding,
                      Atom argument);
// A new instance of an API class of the encodings (its constructor run).
ScriptObject* constructApiClass(PlayerToplevel* toplevel, int32_t classId);

// The registered dynamic property writer of the ObjectEncoding class object
// (null when none), read without a property lookup. The class installs the
// reader when it is made (it lives in a layer above the encoders); until
// then the encoders read the class's public property.
using PropertyWriterReader = ScriptObject* (*)(ClassClosure* encodings);
void setPropertyWriterReader(PropertyWriterReader reader);

// One container a coder is inside: which kind of walk, and where it stands.
struct WorkFrame {
    uint8_t kind;
    // The marker the container was read or written under.
    uint8_t marker;
    uint8_t phase;
    // How an encoder's member walk goes (by enumeration index, or over the
    // container's own table, its cursor then a word position).
    uint8_t keyGroup;
    // The next element or member slot, and where that walk ends.
    uint32_t index;
    uint32_t count;
    // The enumeration index of a member walk.
    int32_t cursor;
    // An object's: whether its traits are dynamic (encoders), the number of
    // its traits record (decoders).
    bool dynamic;
    uint32_t traits;
    // The frame's collector values (see WorkList for what keeps them).
    Atom container;
    Atom record;
    Atom pending;
};

// The containers one top-level call of a coder is inside, innermost last,
// and the nesting level of that call. A frame's container and record are
// kept alive by the coder's own tables: every container is entered in its
// reference table, and every record in its traits table, before its frame is
// pushed. A value waiting in a frame that nothing else holds (setPending: a
// dictionary's key or value, an AMF0 member name) lives in a script array
// reached from the coder, one slot a frame. A call made while another is
// under way (readExternal, writeExternal and the dynamic property writer
// read and write through the same coder) stacks its frames above the
// other's and leaves the array and the level as it found them, whether it
// returns or raises.
class WorkList {
public:
    WorkList(PlayerToplevel* toplevel, ArrayObject* values, uint32_t& depth);
    ~WorkList();
    WorkList(const WorkList&) = delete;
    WorkList& operator=(const WorkList&) = delete;

    // Enters one more level of nesting for a value about to be read or
    // written (RangeError 2006 past kMaxNesting); leave() when it is done.
    void enter()
    {
        if (m_depth >= kMaxNesting) [[unlikely]]
            tooDeep();
        ++m_depth;
    }
    void leave() { --m_depth; }

    bool empty() const { return m_frames.empty(); }
    [[gnu::always_inline]] WorkFrame& push(uint8_t kind, uint8_t marker, Atom container,
                                           Atom record = kUndefinedAtom)
    {
        return m_frames.emplace_back(WorkFrame{kind, marker, 0, 0, 0, 0, 0, false, 0, container, record, kUndefinedAtom});
    }
    // The innermost frame's container, answered as its frame is dropped.
    // The value array keeps a dropped frame's value until its slot is used
    // again or the list ends: clearing it at every pop costs more than the
    // value's somewhat longer life.
    Atom pop()
    {
        const Atom container = m_frames.back().container;
        m_frames.pop_back();
        return container;
    }
    WorkFrame& top() { return m_frames.back(); }
    Atom container() const { return m_frames.back().container; }
    Atom record() const { return m_frames.back().record; }
    Atom pending() const { return m_frames.back().pending; }
    void setPending(Atom value);
    // A waiting value the coder's own tables hold (a name read into its
    // string table or a traits record's).
    void setHeldPending(Atom value) { m_frames.back().pending = value; }

private:
    // RangeError 2006 for a level past kMaxNesting.
    [[noreturn]] void tooDeep();

    PlayerToplevel* m_toplevel;
    ArrayObject* m_values;
    uint32_t& m_depth;
    uint32_t m_baseDepth;
    uint32_t m_baseSlot;
    std::vector<WorkFrame> m_frames;
};

}  // namespace amf

// The record of one class as both coders keep it: its alias, the class
// (a decoder's, the class registered for the alias; an encoder keys its
// records by traits and keeps none), the dynamic bit, the binding of
// readExternal or writeExternal (0 when the class is not externalizable)
// and its sealed member names, interned. The record lives in a script
// array, [alias, class, dynamic, externalBinding, sealedNames...], so
// that the collector keeps what it names alive through the tables and
// work lists that hold it.
class TraitsInfo {
public:
    static TraitsInfo create(PlayerToplevel* toplevel, String* alias, ClassClosure* classObject, bool dynamic,
                             uint32_t externalBinding);
    explicit TraitsInfo(ArrayObject* record) : m_record(record) {}
    static TraitsInfo of(Atom record);

    ArrayObject* record() const { return m_record; }
    Atom toAtom() const;
    String* alias() const;
    ClassClosure* classObject() const;
    bool dynamic() const;
    uint32_t externalBinding() const;
    // sealedNames
    uint32_t sealedCount() const;
    String* sealedName(uint32_t index) const;
    bool hasSealedName(String* name) const;
    void addSealedName(String* name);

private:
    static constexpr uint32_t kAliasSlot = 0;
    static constexpr uint32_t kClassSlot = 1;
    static constexpr uint32_t kDynamicSlot = 2;
    static constexpr uint32_t kExternalBindingSlot = 3;
    static constexpr uint32_t kFirstSealedNameSlot = 4;

    ArrayObject* m_record;
};

// ---- Decoders

// The reference tables and raw access shared by both decoders.
class ObjectInput : public DataInput {
public:
    explicit ObjectInput(DataInput* source);
    ~ObjectInput() override = default;

    uint32_t available() override { return m_source->available(); }
    void read(void* destination, uint32_t count) override { m_source->read(destination, count); }
    Toplevel* toplevel() const override;
    PlayerToplevel* playerToplevel() const { return m_toplevel; }
    // One byte; from a byte array's buffer in place (the decoders read most
    // of their input a byte at a time), else through the stream.
    uint8_t readU8()
    {
        if (m_bytes) {
            const uint32_t position = m_bytes->position();
            if (position < m_bytes->length()) [[likely]] {
                m_bytes->setPosition(position + 1);
                return m_bytes->buffer()[position];
            }
        }
        return DataInput::readU8();
    }

    // Table entries; RangeError 2006 for an index at or beyond the count.
    String* stringAt(uint32_t index);
    Atom objectAt(uint32_t index);
    TraitsInfo traitsAt(uint32_t index);
    // Sets a public property; an error raised by the store is printed on
    // the console and decoding goes on.
    void setPropertyReporting(ScriptObject* object, String* name, Atom value);

protected:
    void addString(String* string);
    void addObject(Atom object);
    void addTraits(TraitsInfo traits);
    ScriptObject* newPlainObject();
    ArrayObject* newArray(uint32_t capacity);
    // A Date of a stored time, made without running its constructor.
    ScriptObject* newDate(double time);
    ScriptObject* constructClass(ClassClosure* cls);
    // Text of an XML marker: XMLDocument for document, E4X XML otherwise.
    Atom constructXml(String* text, bool document);
    // count bytes of UTF-8 as a string, every byte kept.
    String* readUtf8Keeping(uint32_t count);
    // EOFError 2030 unless count items of itemSize bytes are left.
    void requireItems(uint64_t count, uint32_t itemSize);

    DataInput* m_source;
    // The source when it is a byte array.
    ByteArray* m_bytes;
    PlayerToplevel* m_toplevel;
    // The instances' VTable of the class Object: a plain Object's members
    // go straight into its own table.
    VTable* m_plainObjects;
    uint32_t m_depth = 0;
    // The collector values of the work lists of this coder's calls. The
    // tables are counted references: a coder may live outside the stack (a
    // message's coder in system memory under a root), where an uncounted
    // word would not keep an array at count zero from the zero-count
    // table's reaps.
    Krgc::RCPtr<ArrayObject*> m_work;

    // The strings and objects read, by number (outside the collected heap:
    // a run over a million objects would grow a collector array a dozen
    // times, and each growth can start a collection).
    amf::ReferenceTable m_strings;
    amf::ReferenceTable m_objects;

private:
    Krgc::RCPtr<ArrayObject*> m_traits;
};

// AMF3.
class TolvaneObjectInput final : public ObjectInput {
public:
    explicit TolvaneObjectInput(DataInput* source) : ObjectInput(source) {}

    // One value, with everything nested in it.
    Atom readAtom();
    // A U29; a one-byte value (most of them: markers' headers, references,
    // small integers) straight from a byte array's buffer.
    uint32_t readU29()
    {
        if (m_bytes) {
            const uint32_t position = m_bytes->position();
            if (position < m_bytes->length()) [[likely]] {
                const uint8_t byte = m_bytes->buffer()[position];
                if (!(byte & 0x80)) [[likely]] {
                    m_bytes->setPosition(position + 1);
                    return byte;
                }
            }
        }
        return readLongU29();
    }
    String* readString();
    Atom readXml(bool document);
    Atom readDate();
    // A string that names something (a member, a class), interned; the
    // table keeps the interned form, so that a reference to it is one.
    String* readName();
    // A traits record read inline.
    TraitsInfo readTraits(bool dynamic, bool externalizable, uint32_t count);
    Atom readByteArray();

private:
    // What a traits record says, decoded once when the record is read: an
    // object read with it asks these without touching the record (which
    // keeps the class alive: the record stays in the traits table for the
    // whole run).
    struct ReadTraits {
        ArrayObject* record;
        ClassClosure* classObject;
        uint32_t externalBinding;
        uint32_t sealedCount;
        // How many members the last plain Object read with the record got,
        // the room the next one's table is made with.
        uint32_t memberHint;
        bool dynamic;
        // The class is Object itself: its instances are made without a
        // constructor call (Object's constructor does nothing with none).
        bool plainObject;
    };

    // readU29 of a value of two bytes or more, or from another stream.
    uint32_t readLongU29();
    // readName of a member, with the names met before (interned) and the
    // empty name that ends every member list answered in place.
    String* readMemberName();
    // readName after its header.
    String* readNameAfter(uint32_t header);
    // A member's store: a plain Object's own table takes it in place when
    // it needs no growth, anything else goes to setPropertyReporting.
    void storeMember(ScriptObject* container, String* name, Atom value);
    // The bytes left, without a virtual call for a byte array.
    uint32_t bytesLeft()
    {
        if (!m_bytes)
            return available();
        const uint32_t position = m_bytes->position();
        return position < m_bytes->length() ? m_bytes->length() - position : 0;
    }
    // Reads the next value when it is a leaf (undefined, null, a boolean, a
    // number or a string) that a byte array holds and that lies within the
    // nesting limit: a container's member is then read without a turn of
    // the work list. Answers false, with nothing read, for any other.
    bool readLeaf(Atom& value);
    // Reads a value's marker and what stands before its members: answers
    // true with the value when it is whole, or false with its container
    // pushed on the work list. readArray, beginObject, readVector and
    // readDictionary are its steps for the containers (after the marker).
    bool beginValue(amf::WorkList& work, Atom& value);
    bool readArray(amf::WorkList& work, Atom& value);
    bool beginObject(amf::WorkList& work, Atom& value);
    bool readVector(amf::WorkList& work, uint8_t marker, Atom& value);
    bool readDictionary(amf::WorkList& work, Atom& value);
    // Stores a finished member value into the innermost container.
    void acceptValue(amf::WorkList& work, Atom value);
    // Moves the innermost container on to its next member: answers false
    // when a value is to be read next, or true with the container when it
    // is whole (its frame dropped).
    bool advance(amf::WorkList& work, Atom& value);

    // By traits record number, what each says.
    std::vector<ReadTraits> m_readTraits;
};

// AMF0.
class ClassicObjectInput final : public ObjectInput {
public:
    explicit ClassicObjectInput(DataInput* source) : ObjectInput(source) {}

    // One value, with everything nested in it; its marker is stored in
    // *marker when given.
    Atom readAtom(uint8_t* marker = nullptr);
    Atom readXmlDocument();

private:
    // As the AMF3 decoder's, with the marker of each finished value.
    bool beginValue(amf::WorkList& work, Atom& value, uint8_t& marker);
    void beginObject(amf::WorkList& work, uint8_t marker);
    void acceptValue(amf::WorkList& work, Atom value, uint8_t marker);
    bool advance(amf::WorkList& work, Atom& value, uint8_t& marker);
};

// ---- Encoders

// The reference tables and raw access shared by both encoders.
class ObjectOutput : public DataOutput {
public:
    explicit ObjectOutput(DataOutput* sink);
    ~ObjectOutput() override = default;

    void write(const void* source, uint32_t count) override { m_sink->write(source, count); }
    Toplevel* toplevel() const override;
    PlayerToplevel* playerToplevel() const { return m_toplevel; }

    // The encoding's own fields, big-endian whatever the stream's setting
    // (which the companions' writes follow), straight into a byte array's
    // buffer when the sink is one: the encoders write most of their output a
    // byte or a few at a time. emit's source must not lie in the sink.
    [[gnu::always_inline]] void emit(const void* source, uint32_t count)
    {
        if (m_bytes)
            m_bytes->writeRaw(source, count);
        else
            m_sink->write(source, count);
    }
    [[gnu::always_inline]] void emitU8(uint32_t value)
    {
        const auto byte = static_cast<uint8_t>(value);
        emit(&byte, 1);
    }
    [[gnu::always_inline]] void emitU16(uint32_t value)
    {
        const uint16_t field = __builtin_bswap16(static_cast<uint16_t>(value));
        emit(&field, sizeof field);
    }
    [[gnu::always_inline]] void emitU32(uint32_t value)
    {
        const uint32_t field = __builtin_bswap32(value);
        emit(&field, sizeof field);
    }
    [[gnu::always_inline]] void emitDouble(double value)
    {
        const uint64_t field = __builtin_bswap64(std::bit_cast<uint64_t>(value));
        emit(&field, sizeof field);
    }

    // A member name and value written in the encoding (TypeError 2007 for a
    // null name).
    virtual void writeDynamicProperty(String* name, Atom value) = 0;

    // The index stored for a key of a table, or -1; addReference stores the
    // table's entry count.
    int32_t findReference(Atom object);
    void addReference(Atom object);
    // The traits record of a class (built on first use) with its number and
    // the fields the walks read; isNew for one built by this call. The entry
    // stays valid until the next call.
    struct KnownTraits {
        Traits* traits;
        ArrayObject* record;
        int32_t index;
        bool dynamic;
        uint32_t externalBinding;
        uint32_t sealedCount;
    };
    const KnownTraits& traitsFor(Traits* instanceTraits, bool* isNew);
    // Whether a binding of a class is written as a sealed member.
    bool isSerializableBinding(Traits* traits, Namespace* ns, uint32_t apiBits, uint32_t binding);

protected:
    TraitsInfo buildTraitsInfo(Traits* instanceTraits);
    bool isFunction(Atom value);
    bool isMovieClip(Atom value);
    // The string form of a member's name (a table's key).
    String* memberNameString(Atom name);
    // The next dynamic member after the frame's cursor whose value is not a
    // function (the cursor moves onto it; name read before value, as the
    // enumeration's getters expect); false when none is left.
    bool nextWrittenMember(ScriptObject* container, amf::WorkFrame& frame, Atom& name, Atom& value);
    // nextWrittenMember of a dense walk or an enumeration walk.
    bool nextUntabledMember(ScriptObject* container, amf::WorkFrame& frame, Atom& name, Atom& value);
    // Makes the frame's member walk go over its container's own table, in
    // the order its enumeration gives (integer keys first, then the other
    // enumerable keys, each group in table order), without the enumeration's
    // per-index lookups: for a plain Object, or the members of a plain Array
    // after its dense part.
    void startTableWalk(amf::WorkFrame& frame);
    bool nextTableMember(ScriptObject* object, amf::WorkFrame& frame, Atom& name, Atom& value);
    // Makes the frame's member walk go over a plain dynamic Array's dense
    // elements in place (named by their integer indexes), then over its own
    // table: the enumeration's order, without its per-index lookups or the
    // enumeration state it would give the array's table.
    void startDenseWalk(amf::WorkFrame& frame, const ArrayObject* array);
    bool nextDenseMember(ArrayObject* array, amf::WorkFrame& frame, Atom& name, Atom& value);
    bool isPlainObject(const ScriptObject* object) const;
    bool isPlainArray(const ScriptObject* object) const;
    bool isInstanceOf(Atom value, ClassClosure* cls);
    // Hands the object's dynamic members to the registered dynamic property
    // writer of ObjectEncoding (with a DynamicPropertyOutput over this
    // encoder); false when none is registered.
    bool writeThroughPropertyWriter(ScriptObject* object);
    // The enumerable members of an object, in enumeration order.
    template <class Visit>
    void forEachMember(ScriptObject* object, int32_t cursor, Visit&& visit);

    DataOutput* m_sink;
    // The sink when it is a byte array.
    ByteArray* m_bytes;
    PlayerToplevel* m_toplevel;
    uint32_t m_depth = 0;
    // The collector values of the work lists of this coder's calls (counted,
    // as the decoders' tables are).
    Krgc::RCPtr<ArrayObject*> m_work;
    amf::ReferenceTable m_objectTable;
    HeapHashtable* m_traitsTable;
    Krgc::RCPtr<ArrayObject*> m_traitsList;
    // The traits last asked for (its record is kept by m_traitsList).
    KnownTraits m_known = {};
};

// AMF3.
class TolvaneObjectOutput final : public ObjectOutput {
public:
    explicit TolvaneObjectOutput(DataOutput* sink);

    void writeDynamicProperty(String* name, Atom value) override;
    // One value, with everything nested in it.
    void writeAtom(Atom value);
    // RangeError 2006 above kMaxU29.
    void writeU29(uint32_t value)
    {
        if (value < 0x80) [[likely]]
            emitU8(value);
        else
            writeLongU29(value);
    }
    void writeString(String* text);
    void writeDateBody(ScriptObject* date);
    void writeByteArrayBody(ScriptObject* bytes);
    void writeXmlBody(ScriptObject* xml, bool e4x);

private:
    // Writes a value's marker and what stands before its members: answers
    // true when the value is written whole, false with its container
    // pushed on the work list. writeObjectBody, writeArrayBody, writeVector
    // and writeDictionary are its steps for the containers.
    bool beginValue(amf::WorkList& work, Atom value);
    // A value that holds nothing (undefined, null, a boolean, a number or a
    // string), written whole; false for any other. As a container's member
    // (writeLeafMember), written without a turn of the walk, when the
    // member's level is within the nesting limit.
    bool writeLeaf(Atom value);
    bool writeLeafMember(Atom value);
    bool writeObjectBody(amf::WorkList& work, ScriptObject* object);
    bool writeArrayBody(amf::WorkList& work, ArrayObject* array);
    bool writeVector(amf::WorkList& work, ScriptObject* vector);
    bool writeDictionary(amf::WorkList& work, ScriptObject* dictionary);
    // Moves the innermost container on: answers false with the next member
    // value to write, or true when the container is written whole (its
    // frame dropped).
    bool advance(amf::WorkList& work, Atom& next);

    // Writes U29 (index << 1) and answers true for an object met before;
    // otherwise enters it and answers false.
    bool writeReferenceOrEnter(ScriptObject* object);
    void writeUtf8Body(String* text);
    // writeU29 of a value of two bytes or more.
    void writeLongU29(uint32_t value);

    amf::ReferenceTable m_stringTable;
};

// AMF0.
class ClassicObjectOutput final : public ObjectOutput {
public:
    explicit ClassicObjectOutput(DataOutput* sink, bool allowsStrictArrays = false)
        : ObjectOutput(sink), m_allowsStrictArrays(allowsStrictArrays) {}

    void writeDynamicProperty(String* name, Atom value) override;
    // One value, with everything nested in it.
    void writeAtom(Atom value);
    // The UTF-8 form with a U16 (its low 16 bits) and a U32 byte count.
    void writeUTF(String* text);
    void writeLongUTF(String* text);
    // A member's name with writeUTF, of its string form.
    void writeMemberName(Atom name);
    bool isAssociativeArray(Atom array);
    bool allowsStrictArrays() const { return m_allowsStrictArrays; }

private:
    // As the AMF3 encoder's.
    bool beginValue(amf::WorkList& work, Atom value);
    // Pushes the member walk of an object or an associative array.
    void writeObjectBody(amf::WorkList& work, ScriptObject* object, uint8_t marker);
    bool advance(amf::WorkList& work, Atom& next);

    bool m_allowsStrictArrays;
};

// ---- One call over a stream

// The coders of one readObject or writeObject call of a stream: the decoder
// or encoder of the call's object encoding (AMF0 below 3, AMF3 from 3 up),
// made on the stack for the call with tables of its own, over the stream.
class DataInputWrapper {
public:
    explicit DataInputWrapper(DataInput* input) : m_input(input) {}
    Atom readObject(uint32_t encoding);

private:
    DataInput* m_input;
};

class DataOutputWrapper {
public:
    explicit DataOutputWrapper(DataOutput* output) : m_output(output) {}
    void writeObject(uint32_t encoding, Atom value);
    // A stream's writes never take the strict-array form.
    static constexpr bool writesStrictArrays() { return false; }

private:
    DataOutput* m_output;
};

}  // namespace tolvane
