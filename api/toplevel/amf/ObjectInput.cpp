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
    return truncated == 0 ? 0.0 : truncated;
}

int32_t governingSwfVersion(PlayerToplevel* toplevel)
{
    if (CodeContext* context = toplevel->core()->currentCodeContext()) {
        if (ScriptPlayer* movie = static_cast<PlayerCodeContext*>(context)->movie())
            return movie->getVersion();
    }
    return kLastVersionWithoutVectors + 1;
}

NestingLevel::NestingLevel(uint32_t& depth, PlayerToplevel* toplevel) : m_depth(depth)
{
    if (depth >= kMaxNesting)
        toplevel->throwRangeError(kIndexOutOfBounds);
    ++m_depth;
}

}  // namespace amf

namespace {

struct AmfFreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

ArrayObject* newTableArray(PlayerToplevel* toplevel)
{
    return static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0);
}

void appendAtom(ArrayObject* array, Atom value)
{
    array->setUintProperty(array->getLength(), value);
}

}  // namespace

using namespace amf;

// ---- Shared tables

ObjectInput::ObjectInput(DataInput* source)
    : m_source(source),
      m_toplevel(PlayerToplevel::of(source->toplevel())),
      m_strings(newTableArray(m_toplevel)),
      m_objects(newTableArray(m_toplevel)),
      m_traits(newTableArray(m_toplevel))
{
    setObjectEncoding(3);
    setEndian(kBigEndian);
}

Toplevel* ObjectInput::toplevel() const
{
    return m_toplevel;
}

String* ObjectInput::stringAt(uint32_t index)
{
    if (index >= m_strings->getLength())
        m_toplevel->throwRangeError(kIndexOutOfBounds);
    return static_cast<String*>(atomPointer(m_strings->getUintProperty(index)));
}

Atom ObjectInput::objectAt(uint32_t index)
{
    if (index >= m_objects->getLength())
        m_toplevel->throwRangeError(kIndexOutOfBounds);
    return m_objects->getUintProperty(index);
}

ArrayObject* ObjectInput::traitsAt(uint32_t index)
{
    if (index >= m_traits->getLength())
        m_toplevel->throwRangeError(kIndexOutOfBounds);
    return static_cast<ArrayObject*>(atomToObject(m_traits->getUintProperty(index)));
}

void ObjectInput::addString(String* string)
{
    appendAtom(m_strings, string->toAtom());
}

void ObjectInput::addObject(Atom object)
{
    appendAtom(m_objects, object);
}

void ObjectInput::addTraits(ArrayObject* traits)
{
    appendAtom(m_traits, traits->toAtom());
}

void ObjectInput::setPropertyReporting(ScriptObject* object, String* name, Atom value)
{
    AvmCore* c = m_toplevel->core();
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
    Atom argv[2] = {cls->toAtom(), text->toAtom()};
    return cls->construct(1, argv);
}

void ObjectInput::requireItems(uint64_t count, uint32_t itemSize)
{
    if (count * itemSize > available())
        throwEOFError();
}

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

uint32_t TolvaneObjectInput::readU29()
{
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t byte = readU8();
        if (!(byte & 0x80))
            return (value << 7) | byte;
        value = (value << 7) | (byte & 0x7F);
    }
    return (value << 8) | readU8();
}

Atom TolvaneObjectInput::readAtom()
{
    NestingLevel level(m_depth, m_toplevel);
    AvmCore* c = m_toplevel->core();
    const uint8_t marker = readU8();
    switch (marker) {
    case kAmf3Undefined:
        return kUndefinedAtom;
    case kAmf3Null:
        return kNullObjectAtom;
    case kAmf3False:
        return kFalseAtom;
    case kAmf3True:
        return kTrueAtom;
    case kAmf3Integer: {
        // Sign-extend bit 28.
        const auto value = static_cast<int32_t>(readU29() << 3) >> 3;
        return c->intToAtom(value);
    }
    case kAmf3Double:
        return c->doubleToAtom(readDouble());
    case kAmf3String:
        return readString()->toAtom();
    case kAmf3XmlDocument:
        return readXml(true);
    case kAmf3Date:
        return readDate();
    case kAmf3Array:
        return readArray();
    case kAmf3Object:
        return readObject();
    case kAmf3Xml:
        return readXml(false);
    case kAmf3ByteArray:
        return readByteArray();
    case kAmf3VectorInt:
    case kAmf3VectorUInt:
    case kAmf3VectorDouble:
    case kAmf3VectorObject:
    case kAmf3Dictionary:
        if (governingSwfVersion(m_toplevel) <= kLastVersionWithoutVectors)
            m_toplevel->throwRangeError(kIndexOutOfBounds);
        return marker == kAmf3Dictionary ? readDictionary() : readVector(marker);
    default:
        m_toplevel->throwRangeError(kIndexOutOfBounds);
    }
}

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

Atom TolvaneObjectInput::readArray()
{
    const uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    const uint32_t dense = header >> 1;
    // Every element takes at least one byte: room beyond the bytes left is
    // never needed.
    ArrayObject* array = newArray(std::min(dense, available()));
    addObject(array->toAtom());
    AvmCore* c = m_toplevel->core();
    for (;;) {
        String* key = readString();
        if (key->isEmpty())
            break;
        const Atom value = readAtom();
        setPropertyReporting(array, c->internString(key), value);
    }
    for (uint32_t i = 0; i < dense; ++i)
        array->setUintProperty(i, readAtom());
    return array->toAtom();
}

ArrayObject* TolvaneObjectInput::readTraits(bool dynamic, bool externalizable, uint32_t count)
{
    AvmCore* c = m_toplevel->core();
    ArrayObject* info = newArray(4);
    String* alias = c->internString(readString());
    ClassClosure* cls = m_toplevel->classForAlias(alias);
    appendAtom(info, cls->toAtom());
    appendAtom(info, dynamic ? kTrueAtom : kFalseAtom);
    if (externalizable) {
        Traits* externalizableTraits = m_toplevel->apiTraits(kExternalizableClassId);
        if (!externalizableTraits || !cls->ivtable()->traits->subtypeOf(externalizableTraits))
            m_toplevel->throwArgumentErrorArgs1(kNotExternalizable, alias);
    }
    appendAtom(info, externalizable ? kTrueAtom : kFalseAtom);
    for (uint32_t i = 0; i < count; ++i)
        appendAtom(info, c->internString(readString())->toAtom());
    return info;
}

Atom TolvaneObjectInput::readObject()
{
    const uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    ArrayObject* info;
    if ((header & 3) == 1) {
        info = traitsAt(header >> 2);
    } else {
        info = readTraits((header & 8) != 0, (header & 4) != 0, header >> 4);
        addTraits(info);
    }
    auto* cls = static_cast<ClassClosure*>(atomToObject(info->getUintProperty(0)));
    ScriptObject* object = constructClass(cls);
    addObject(object->toAtom());
    if (info->getUintProperty(2) == kTrueAtom) {
        // readExternal reads the rest of the object through an ObjectInput
        // over this decoder, which is unbound again when the call ends.
        auto* companion = static_cast<ObjectInputObject*>(constructApiClass(m_toplevel, kObjectInputClassId));
        CompanionBinding<ObjectInputObject, TolvaneObjectInput> binding(companion, this);
        callPublicMethod(m_toplevel, object, "readExternal", companion->toAtom());
        return object->toAtom();
    }
    const uint32_t infoLength = info->getLength();
    for (uint32_t i = 3; i < infoLength; ++i) {
        auto* name = static_cast<String*>(atomPointer(info->getUintProperty(i)));
        const Atom value = readAtom();
        setPropertyReporting(object, name, value);
    }
    if (info->getUintProperty(1) == kTrueAtom) {
        AvmCore* c = m_toplevel->core();
        for (;;) {
            String* name = readString();
            if (name->isEmpty())
                break;
            const Atom value = readAtom();
            setPropertyReporting(object, c->internString(name), value);
        }
    }
    return object->toAtom();
}

Atom TolvaneObjectInput::readByteArray()
{
    const uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    const uint32_t length = header >> 1;
    requireAvailable(length);
    auto* bytes = static_cast<ByteArrayObject*>(constructClass(m_toplevel->byteArrayClass()));
    addObject(bytes->toAtom());
    ByteArray& array = bytes->byteArray();
    array.setLength(length);
    if (length)
        read(array.writableBuffer(), length);
    return bytes->toAtom();
}

Atom TolvaneObjectInput::readVector(uint8_t marker)
{
    const uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    const uint32_t count = header >> 1;
    const bool fixed = readU8() != 0;
    switch (marker) {
    case kAmf3VectorInt: {
        requireItems(count, 4);
        IntVectorObject* vector = static_cast<IntVectorClass*>(m_toplevel->vectorIntClass.value())->newVector(count);
        addObject(vector->toAtom());
        vector->set_fixed(fixed);
        for (uint32_t i = 0; i < count; ++i)
            vector->setElement(i, readI32());
        return vector->toAtom();
    }
    case kAmf3VectorUInt: {
        requireItems(count, 4);
        UIntVectorObject* vector =
                static_cast<UIntVectorClass*>(m_toplevel->vectorUIntClass.value())->newVector(count);
        addObject(vector->toAtom());
        vector->set_fixed(fixed);
        for (uint32_t i = 0; i < count; ++i)
            vector->setElement(i, readU32());
        return vector->toAtom();
    }
    case kAmf3VectorDouble: {
        requireItems(count, 8);
        DoubleVectorObject* vector =
                static_cast<DoubleVectorClass*>(m_toplevel->vectorDoubleClass.value())->newVector(count);
        addObject(vector->toAtom());
        vector->set_fixed(fixed);
        for (uint32_t i = 0; i < count; ++i)
            vector->setElement(i, readDouble());
        return vector->toAtom();
    }
    case kAmf3VectorObject: {
        AvmCore* c = m_toplevel->core();
        String* typeName = c->internString(readString());
        ClassClosure* elementType = typeName == c->kAsterisk ? nullptr : m_toplevel->classForAlias(typeName);
        requireItems(count, 1);
        ObjectVectorObject* vector =
                static_cast<VectorClass*>(m_toplevel->vectorClass.value())->newVector(elementType, count);
        addObject(vector->toAtom());
        vector->set_fixed(fixed);
        for (uint32_t i = 0; i < count; ++i)
            vector->setUintProperty(i, readAtom());
        return vector->toAtom();
    }
    default:
        m_toplevel->throwArgumentErrorArgs1(kInvalidParam, nullptr);
    }
}

Atom TolvaneObjectInput::readDictionary()
{
    const uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    const uint32_t count = header >> 1;
    const bool weakKeys = readU8() != 0;
    requireItems(count, 2);
    ClassClosure* cls = m_toplevel->apiClass(kDictionaryClassId);
    Atom argv[2] = {cls->toAtom(), weakKeys ? kTrueAtom : kFalseAtom};
    ScriptObject* dictionary = atomToObject(cls->construct(1, argv));
    addObject(dictionary->toAtom());
    AvmCore* c = m_toplevel->core();
    for (uint32_t i = 0; i < count; ++i) {
        Atom key = readAtom();
        if (isStringAtom(key) && !atomIsNull(key))
            key = c->internString(static_cast<String*>(atomPointer(key)))->toAtom();
        else if (!isNonNullObject(key))
            m_toplevel->throwArgumentErrorArgs1(kInvalidParam, nullptr);
        const Atom value = readAtom();
        dictionary->setAtomProperty(key, value);
    }
    return dictionary->toAtom();
}

// ---- AMF0

Atom ClassicObjectInput::readAtom(uint8_t* markerOut)
{
    NestingLevel level(m_depth, m_toplevel);
    AvmCore* c = m_toplevel->core();
    const uint8_t marker = readU8();
    if (markerOut)
        *markerOut = marker;
    switch (marker) {
    case kAmf0Number:
        return c->doubleToAtom(readDouble());
    case kAmf0Boolean:
        return readU8() ? kTrueAtom : kFalseAtom;
    case kAmf0String:
        return readUTFBytes(readU16())->toAtom();
    case kAmf0LongString:
        return readUTFBytes(readU32())->toAtom();
    case kAmf0Object:
    case kAmf0EcmaArray:
    case kAmf0TypedObject:
        return readObject(marker);
    case kAmf0Null:
        return kNullObjectAtom;
    case kAmf0Reference:
        return objectAt(readU16());
    case kAmf0StrictArray: {
        ArrayObject* array = newArray(0);
        addObject(array->toAtom());
        const uint32_t count = readU32();
        requireItems(count, 1);
        array->setLength(count);
        for (uint32_t i = 0; i < count; ++i)
            array->setUintProperty(i, readAtom());
        return array->toAtom();
    }
    case kAmf0Date: {
        const double time = clipAmfTime(readDouble());
        readU16();
        const Atom date = newDate(time)->toAtom();
        addObject(date);
        return date;
    }
    case kAmf0XmlDocument:
        return readXmlDocument();
    default:
        return kUndefinedAtom;
    }
}

Atom ClassicObjectInput::readObject(uint8_t marker)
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
    for (;;) {
        String* name = readUTF();
        uint8_t valueMarker = 0;
        const Atom value = readAtom(&valueMarker);
        if (valueMarker == kAmf0ObjectEnd)
            break;
        setPropertyReporting(object, c->internString(name), value);
    }
    return object->toAtom();
}

Atom ClassicObjectInput::readXmlDocument()
{
    String* text = readUTFBytes(readU32());
    const Atom document = constructXml(text, true);
    addObject(document);
    return document;
}

}  // namespace tolvane
