// The script objects an encoding run hands to content: ObjectInput (to an
// externalizable object's readExternal), ObjectOutput (to its
// writeExternal) and DynamicPropertyOutput (to the registered dynamic
// property writer). Each is made unbound by its class and bound by the
// coder right after construction; a CompanionBinding on the coder's stack
// unbinds it when the call that received it ends, so that an instance kept
// by content never reaches a finished coder (it raises Error 2037 instead).
//
// Reads and writes go through the running coder: the same bytes, the same
// reference tables and the same byte order as the enclosing run. An endian
// set here stays in force for the rest of that run; an objectEncoding is
// stored but readObject and writeObject always use the newer encoding.
#pragma once

#include "vm/core/Atom.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ByteArrayObject;
class DataIOBase;
class ObjectOutput;
class String;
class TolvaneObjectInput;
class TolvaneObjectOutput;

class ObjectInputObject final : public ScriptObject {
public:
    ObjectInputObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~ObjectInputObject() override { m_input = nullptr; }

    void bind(TolvaneObjectInput* input) { m_input = input; }

    // ---- Natives (Error 2037 once the run is over)
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    uint32_t get_bytesAvailable();
    Atom readObject();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

private:
    TolvaneObjectInput* input();

    TolvaneObjectInput* m_input = nullptr;
};

class ObjectOutputObject final : public ScriptObject {
public:
    ObjectOutputObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~ObjectOutputObject() override { m_output = nullptr; }

    void bind(TolvaneObjectOutput* output) { m_output = output; }

    // ---- Natives (Error 2037 once the run is over)
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom object);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

private:
    TolvaneObjectOutput* output();

    TolvaneObjectOutput* m_output = nullptr;
};

class DynamicPropertyOutputObject final : public ScriptObject {
public:
    DynamicPropertyOutputObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~DynamicPropertyOutputObject() override { m_output = nullptr; }

    void bind(ObjectOutput* output) { m_output = output; }

    // The pair in the running writer's encoding (TypeError 2007 for a null
    // name; Error 2037 once the run is over).
    void writeDynamicProperty(String* name, Atom value);

private:
    ObjectOutput* m_output = nullptr;
};

// The class objects: a plain prototype, instances of the classes above.
template <class Instance>
class CompanionClass : public ClassClosure {
public:
    explicit CompanionClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<Instance>(ivtable, prototype);
    }
};

class ObjectInputClass final : public CompanionClass<ObjectInputObject> {
public:
    using CompanionClass::CompanionClass;
};

class ObjectOutputClass final : public CompanionClass<ObjectOutputObject> {
public:
    using CompanionClass::CompanionClass;
};

class DynamicPropertyOutputClass final : public CompanionClass<DynamicPropertyOutputObject> {
public:
    using CompanionClass::CompanionClass;
};

// Binds a new companion to a coder for one call and unbinds it when the
// call ends, whether it returns or raises.
template <class Companion, class Coder>
class CompanionBinding {
public:
    CompanionBinding(Companion* companion, Coder* coder) : m_companion(companion) { companion->bind(coder); }
    ~CompanionBinding() { m_companion->bind(nullptr); }
    CompanionBinding(const CompanionBinding&) = delete;
    CompanionBinding& operator=(const CompanionBinding&) = delete;

private:
    Companion* m_companion;
};

namespace amf {

// The objectEncoding and endian accessors the companions share, on the
// running coder's settings (ArgumentError 2008 naming "objectEncoding" or
// "type", TypeError 2007 naming "endian").
String* endianName(DataIOBase* io, Toplevel* toplevel);
void setEndianByName(DataIOBase* io, Toplevel* toplevel, String* type);
void setObjectEncodingChecked(DataIOBase* io, Toplevel* toplevel, uint32_t version);

}  // namespace amf

}  // namespace tolvane
