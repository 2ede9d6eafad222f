// The encodings' remaining classes on a core player's own script core:
// Dictionary (object names matched by identity, weak keys on request) and
// its AMF3 form, content's externalizable class writing and reading itself
// through ObjectOutput and ObjectInput, ObjectEncoding's dynamic property
// writer, the companions' settings and their refusal once their run is
// over, and hostile dictionary input (huge counts, very deep nesting).
// Exact bytes are derived by hand from the encodings' layout rules.
#include "amfapp.ids.h"
#include "api/net/ObjectEncodingClass.h"
#include "api/toplevel/amf/ObjectCoding.h"
#include "api/toplevel/amf/ObjectCompanions.h"
#include "api/utils/DictionaryObject.h"
#include "tests/api/toplevel/PlayerToplevelFixture.h"
#include "vm/objects/MethodEnv.h"
#include "tests/library/api/PlayerApplicationBlock.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace object_companions_test {

using toplevel_fixture::Atom;
using toplevel_fixture::Bytes;
using toplevel_fixture::ClassClosure;
using toplevel_fixture::ScriptObject;
using tolvane::DictionaryObject;

using toplevel_fixture::concat;
using toplevel_fixture::doubleBytes;
using toplevel_fixture::hex;

class ObjectCompanionsTest : public toplevel_fixture::PlayerToplevelFixture {
protected:
    void TearDown() override
    {
        tolvane::ApplicationDescriptors::install(nullptr, 0);
        PlayerToplevelFixture::TearDown();
    }

    DictionaryObject* newDictionary(bool weakKeys)
    {
        ClassClosure* cls = toplevel->apiClass(tolvane::DictionaryClass::kClassId);
        Atom argv[2] = {cls->toAtom(), weakKeys ? tolvane::kTrueAtom : tolvane::kFalseAtom};
        return dynamic_cast<DictionaryObject*>(tolvane::atomToObject(cls->construct(1, argv)));
    }
    // The keys of a for-in walk, in its order.
    std::vector<Atom> keysOf(ScriptObject* object)
    {
        std::vector<Atom> keys;
        for (int32_t i = object->nextNameIndex(0); i; i = object->nextNameIndex(i))
            keys.push_back(object->nextName(i));
        return keys;
    }
    // The application block's global, its script run.
    ScriptObject* loadApplication()
    {
        static const tolvane::AotAbcInfo* const table[] = {&tolvane::aot::amfapp::kAbcInfo};
        tolvane::ApplicationDescriptors::install(table, 1);
        std::ifstream in(ZINTH_AMFAPP_STUB, std::ios::binary);
        m_stub.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        tolvane::ScriptEnv* entry = nullptr;
        const int32_t id = raisedId([&] {
            entry = tolvane::loadPlayerApplicationBlock(core, toplevel, m_stub);
            core->runScriptEntry(entry);
        });
        EXPECT_EQ(id, 0);
        return entry ? entry->global() : nullptr;
    }
    // Declared members, read and written through their bindings.
    Atom member(ScriptObject* object, const char* name) { return toplevel->getPublicProperty(object, name); }
    void setMember(ScriptObject* object, const char* name, Atom value)
    {
        toplevel->setPublicProperty(object, name, value);
    }
    ClassClosure* applicationClass(ScriptObject* global, const char* name)
    {
        const Atom cls = member(global, name);
        return tolvane::isNonNullObject(cls) ? static_cast<ClassClosure*>(tolvane::atomToObject(cls)) : nullptr;
    }
    ScriptObject* construct(ClassClosure* cls)
    {
        Atom argv[1] = {cls->toAtom()};
        return tolvane::atomToObject(cls->construct(0, argv));
    }

private:
    std::vector<uint8_t> m_stub;
};

// ---- Dictionary

TEST_F(ObjectCompanionsTest, DictionaryMatchesObjectNamesByIdentityAndOtherNamesByText)
{
    DictionaryObject* dictionary = newDictionary(false);
    ASSERT_NE(dictionary, nullptr);
    ScriptObject* first = newObject();
    ScriptObject* second = newObject();
    // Both print "[object Object]"; the prototype has a property of that name.
    set(toplevel->objectClass->prototypePtr(), "[object Object]", strAtom("from the prototype"));
    dictionary->setAtomProperty(first->toAtom(), number(1));
    dictionary->setAtomProperty(second->toAtom(), number(2));
    dictionary->setAtomProperty(first->toAtom(), number(3));
    EXPECT_EQ(core->atomToNumber(dictionary->getAtomProperty(first->toAtom())), 3);
    EXPECT_EQ(core->atomToNumber(dictionary->getAtomProperty(second->toAtom())), 2);
    ScriptObject* absent = newObject();
    EXPECT_EQ(dictionary->getAtomProperty(absent->toAtom()), tolvane::kUndefinedAtom)
            << "an object name never reaches the prototype chain";
    EXPECT_FALSE(dictionary->hasAtomProperty(absent->toAtom()));
    // The in operator asks the dictionary with the object itself.
    EXPECT_EQ(toplevel->inOperator(first->toAtom(), dictionary->toAtom()), tolvane::kTrueAtom);
    EXPECT_TRUE(dictionary->deleteAtomProperty(absent->toAtom())) << "deleting an absent key answers true";
    EXPECT_TRUE(dictionary->deleteAtomProperty(second->toAtom()));
    EXPECT_FALSE(dictionary->hasAtomProperty(second->toAtom()));

    // Other names behave as on a plain object: "1", 1 and 1.0 are one entry.
    dictionary->setAtomProperty(core->internString(str("1"))->toAtom(), strAtom("one"));
    EXPECT_EQ(text(dictionary->getUintProperty(1)), "one");
    EXPECT_EQ(text(dictionary->getAtomProperty(tolvane::integerToAtom(1))), "one");
    set(dictionary, "plain", number(7));
    EXPECT_EQ(core->atomToNumber(get(dictionary, "plain")), 7);

    // A for-in walk yields the object itself, the integer name first.
    const std::vector<Atom> keys = keysOf(dictionary);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], tolvane::integerToAtom(1));
    EXPECT_TRUE((keys[1] == first->toAtom()) != (keys[2] == first->toAtom()));
}

TEST_F(ObjectCompanionsTest, InOnADictionaryAnswersAnObjectKeyByIdentityAloneAndOtherKeysByName)
{
    enum class Kind { kObject, kText, kIndex };
    enum class Stored { kNothing, kTheKey, kTheKeysText };
    struct Row {
        const char* what;
        Kind kind;
        Stored stored;
        bool prototypeHasText;  // Object.prototype["[object Object]"] set
        bool expected;
    };
    const Row rows[] = {
            {"object key stored", Kind::kObject, Stored::kTheKey, false, true},
            {"object key stored, text on the prototype", Kind::kObject, Stored::kTheKey, true, true},
            {"object key absent", Kind::kObject, Stored::kNothing, false, false},
            {"object key absent, text on the prototype", Kind::kObject, Stored::kNothing, true, false},
            {"object key absent, its text stored", Kind::kObject, Stored::kTheKeysText, false, false},
            {"object key absent, text stored and on the prototype", Kind::kObject, Stored::kTheKeysText, true,
             false},
            {"text key stored", Kind::kText, Stored::kTheKey, false, true},
            {"text key absent", Kind::kText, Stored::kNothing, false, false},
            {"text key absent, on the prototype", Kind::kText, Stored::kNothing, true, true},
            {"index key stored", Kind::kIndex, Stored::kTheKey, false, true},
            {"index key absent", Kind::kIndex, Stored::kNothing, true, false},
    };
    const Atom prototypeName = core->internString(str("[object Object]"))->toAtom();
    ScriptObject* objectPrototype = toplevel->objectClass->prototypePtr();
    for (bool weak : {false, true}) {
        for (const Row& row : rows) {
            DictionaryObject* dictionary = newDictionary(weak);
            ASSERT_NE(dictionary, nullptr);
            ScriptObject* keyObject = newObject();
            ScriptObject* other = newObject();
            const Atom key = row.kind == Kind::kObject ? keyObject->toAtom()
                             : row.kind == Kind::kText ? prototypeName
                                                       : tolvane::integerToAtom(7);
            // Another object key is always there: a lookup must not match
            // any object key.
            dictionary->setAtomProperty(other->toAtom(), number(0));
            if (row.stored == Stored::kTheKey)
                dictionary->setAtomProperty(key, number(1));
            else if (row.stored == Stored::kTheKeysText)
                dictionary->setAtomProperty(prototypeName, number(2));
            if (row.prototypeHasText)
                objectPrototype->setAtomProperty(prototypeName, number(3));
            const Atom answer = toplevel->inOperator(key, dictionary->toAtom());
            objectPrototype->deleteAtomProperty(prototypeName);
            EXPECT_EQ(answer, row.expected ? tolvane::kTrueAtom : tolvane::kFalseAtom)
                    << row.what << (weak ? " (weak keys)" : "");
        }
    }
    // A plain object still finds an object name by its text on the chain.
    objectPrototype->setAtomProperty(prototypeName, number(3));
    EXPECT_EQ(toplevel->inOperator(newObject()->toAtom(), newObject()->toAtom()), tolvane::kTrueAtom);
    objectPrototype->deleteAtomProperty(prototypeName);
    EXPECT_EQ(toplevel->inOperator(newObject()->toAtom(), newObject()->toAtom()), tolvane::kFalseAtom);
}

TEST_F(ObjectCompanionsTest, TheConstructorArgumentChoosesWeakKeysAndEveryKeyKindStillWorks)
{
    struct Row {
        const char* what;
        bool weak;
    };
    for (const Row& row : {Row{"strong", false}, Row{"weak", true}}) {
        DictionaryObject* dictionary = newDictionary(row.weak);
        ASSERT_NE(dictionary, nullptr) << row.what;
        EXPECT_EQ(dictionary->weakKeys(), row.weak) << row.what;
        ScriptObject* key = newObject();
        dictionary->setAtomProperty(key->toAtom(), strAtom("value"));
        set(dictionary, "name", number(5));
        EXPECT_EQ(text(dictionary->getAtomProperty(key->toAtom())), "value") << row.what;
        EXPECT_EQ(core->atomToNumber(get(dictionary, "name")), 5) << row.what;
        // A walk gives the key object back, not its weak reference.
        const std::vector<Atom> keys = keysOf(dictionary);
        EXPECT_EQ(keys.size(), 2u) << row.what;
        EXPECT_NE(std::find(keys.begin(), keys.end(), key->toAtom()), keys.end()) << row.what;
    }
}

TEST_F(ObjectCompanionsTest, AWeakKeyedDictionaryLetsItsKeyObjectsGoAndAStrongOneKeepsThem)
{
    struct Held {
        DictionaryObject* weak = nullptr;
        DictionaryObject* strong = nullptr;
    } held;
    Krgc::GCRoot root(gc, &held, sizeof held);
    held.weak = newDictionary(true);
    held.strong = newDictionary(false);
    ASSERT_NE(held.weak, nullptr);
    ASSERT_NE(held.strong, nullptr);
    // Counted objects with no count are reaped by a collection: the test
    // holds one on each dictionary.
    held.weak->incrementRef();
    held.strong->incrementRef();
    // Keys referred to by nothing but the tables (the stack is not scanned
    // below).
    held.weak->setAtomProperty(newObject()->toAtom(), strAtom("dropped"));
    set(held.weak, "stays", number(1));
    held.weak->setAtomProperty(tolvane::integerToAtom(4), number(2));
    ScriptObject* strongKey = newObject();
    set(strongKey, "id", number(9));
    held.strong->setAtomProperty(strongKey->toAtom(), strAtom("kept"));
    strongKey = nullptr;
    collectIgnoringStack();

    const std::vector<Atom> weakKeys = keysOf(held.weak);
    ASSERT_EQ(weakKeys.size(), 2u) << "the collected key is not enumerated";
    EXPECT_EQ(weakKeys[0], tolvane::integerToAtom(4));
    EXPECT_EQ(text(weakKeys[1]), "stays");
    EXPECT_EQ(core->atomToNumber(get(held.weak, "stays")), 1);
    const std::vector<Atom> strongKeys = keysOf(held.strong);
    ASSERT_EQ(strongKeys.size(), 1u);
    ASSERT_TRUE(tolvane::isNonNullObject(strongKeys[0]));
    EXPECT_EQ(core->atomToNumber(get(tolvane::atomToObject(strongKeys[0]), "id")), 9);
    EXPECT_EQ(text(held.strong->getAtomProperty(strongKeys[0])), "kept");
    held.weak->decrementRef();
    held.strong->decrementRef();
}

// ---- Dictionary in AMF3

TEST_F(ObjectCompanionsTest, ADictionaryHasItsExactBytesWithItsWeakKeysFlag)
{
    struct Row {
        bool weak;
        Bytes expected;
    };
    // 0x11, inline count 1 ((1 << 1) | 1), the weak-keys byte, the key "k"
    // (06 03 6B) and the integer value 1 (04 01).
    const Row rows[] = {
            {false, {0x11, 0x03, 0x00, 0x06, 0x03, 0x6B, 0x04, 0x01}},
            {true, {0x11, 0x03, 0x01, 0x06, 0x03, 0x6B, 0x04, 0x01}},
    };
    for (const Row& row : rows) {
        DictionaryObject* dictionary = newDictionary(row.weak);
        set(dictionary, "k", number(1));
        EXPECT_EQ(hex(encodeOrFail(dictionary->toAtom(), kAmf3)), hex(row.expected)) << row.weak;
        auto* copy = dynamic_cast<DictionaryObject*>(tolvane::atomToObject(decodeOrFail(row.expected, kAmf3)));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->weakKeys(), row.weak);
        EXPECT_EQ(core->atomToNumber(get(copy, "k")), 1);
    }
}

TEST_F(ObjectCompanionsTest, ADictionaryWithObjectAndStringKeysRoundTrips)
{
    for (bool weak : {false, true}) {
        DictionaryObject* dictionary = newDictionary(weak);
        ScriptObject* key = newObject();
        set(key, "id", number(42));
        dictionary->setAtomProperty(key->toAtom(), strAtom("by object"));
        set(dictionary, "name", strAtom("by string"));
        // The key object is also a value: it comes back as the same object.
        set(dictionary, "again", key->toAtom());
        const Bytes bytes = encodeOrFail(dictionary->toAtom(), kAmf3);
        auto* copy = dynamic_cast<DictionaryObject*>(tolvane::atomToObject(decodeOrFail(bytes, kAmf3)));
        ASSERT_NE(copy, nullptr) << weak;
        EXPECT_EQ(copy->weakKeys(), weak);
        EXPECT_EQ(text(get(copy, "name")), "by string");
        const Atom keyCopy = get(copy, "again");
        ASSERT_TRUE(tolvane::isNonNullObject(keyCopy));
        EXPECT_NE(keyCopy, key->toAtom());
        EXPECT_EQ(core->atomToNumber(get(tolvane::atomToObject(keyCopy), "id")), 42);
        EXPECT_EQ(text(copy->getAtomProperty(keyCopy)), "by object") << "the copied key names its entry";
        EXPECT_EQ(keysOf(copy).size(), 3u);
    }
}

TEST_F(ObjectCompanionsTest, AHugeDictionaryCountWithFewBytesRaisesEndOfFileAtOnce)
{
    // Count 2^28 - 1: U29 0x1FFFFFFF (FF FF FF FF), then the weak-keys byte
    // and one pair.
    const Bytes data = {0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x06, 0x03, 0x6B, 0x04, 0x01};
    const uint64_t pagesBefore = heap->committedPages();
    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(raisedId([&] { decode(data, kAmf3); }), 2030);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
    // A table sized for the count would take gigabytes; a megabyte of slack
    // covers the stream and the error.
    constexpr uint64_t kSlackPages = 256;
    EXPECT_LT(heap->committedPages(), pagesBefore + kSlackPages);
}

TEST_F(ObjectCompanionsTest, DictionariesNestedAHundredThousandDeepAreRefusedInTime)
{
    // Each level: a dictionary of one pair whose key is "" and whose value is
    // the next level.
    constexpr size_t kDepth = 100000;
    Bytes data;
    data.reserve(kDepth * 5 + 1);
    for (size_t i = 0; i < kDepth; ++i)
        data.insert(data.end(), {0x11, 0x03, 0x00, 0x06, 0x01});
    data.push_back(0x01);
    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(raisedId([&] { decode(data, kAmf3); }), 2006);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

// ---- Content's externalizable class and dynamic property writer

TEST_F(ObjectCompanionsTest, AnExternalizableClassWritesAndReadsItselfThroughTheRunningCoder)
{
    ScriptObject* global = loadApplication();
    ASSERT_NE(global, nullptr);
    ClassClosure* cls = applicationClass(global, "SelfWritten");
    ASSERT_NE(cls, nullptr);
    toplevel->registerClassAlias(str("Ext"), cls);
    ScriptObject* record = construct(cls);
    setMember(record, "count", number(300));
    setMember(record, "label", strAtom("hi"));
    // The same text as the alias: written by writeObject it refers to the
    // alias's entry of the enclosing run's string table.
    setMember(record, "extra", strAtom("Ext"));
    // 0A; traits inline, externalizable, no sealed names (07); alias "Ext"
    // (07 45 78 74); then writeExternal's bytes: writeInt(300) 00 00 01 2C,
    // writeUTF("hi") 00 02 68 69, writeObject("Ext") as string reference 0
    // (06 00).
    const Bytes expected = {0x0A, 0x07, 0x07, 0x45, 0x78, 0x74, 0x00, 0x00, 0x01,
                            0x2C, 0x00, 0x02, 0x68, 0x69, 0x06, 0x00};
    EXPECT_EQ(hex(encodeOrFail(record->toAtom(), kAmf3)), hex(expected));

    uint32_t left = 99;
    Atom copy = tolvane::kUndefinedAtom;
    EXPECT_EQ(raisedId([&] { copy = decode(expected, kAmf3, &left); }), 0);
    ASSERT_TRUE(tolvane::isNonNullObject(copy));
    EXPECT_EQ(left, 0u);
    ScriptObject* object = tolvane::atomToObject(copy);
    EXPECT_EQ(object->traits(), cls->ivtable()->traits);
    EXPECT_EQ(core->atomToNumber(member(object, "count")), 300);
    EXPECT_EQ(text(member(object, "label")), "hi");
    EXPECT_EQ(text(member(object, "extra")), "Ext");

    // Truncated inside readExternal's reads: the stream's end-of-file.
    const Bytes cut(expected.begin(), expected.begin() + 9);
    EXPECT_EQ(raisedId([&] { decode(cut, kAmf3); }), 2030);
}

TEST_F(ObjectCompanionsTest, ARegisteredDynamicPropertyWriterChoosesTheMembersInBothEncodings)
{
    ScriptObject* global = loadApplication();
    ASSERT_NE(global, nullptr);
    ClassClosure* writerClass = applicationClass(global, "RenamingWriter");
    ASSERT_NE(writerClass, nullptr);
    ClassClosure* encodings = toplevel->apiClass(tolvane::amf::kObjectEncodingClassId);
    ScriptObject* writer = construct(writerClass);
    setMember(encodings, "dynamicPropertyWriter", writer->toAtom());
    EXPECT_EQ(member(encodings, "dynamicPropertyWriter"), writer->toAtom());

    ScriptObject* object = newObject();
    set(object, "a", number(1));
    set(object, "secret", number(2));
    struct Row {
        uint32_t encoding;
        Bytes expected;
    };
    // Only "renamed" = 1: AMF3 0A 0B 01, "renamed" (0F + 7 bytes), 04 01,
    // the end 01; AMF0 03, name 00 07 + 7 bytes, the number 1, 00 00 09.
    const Bytes renamed = {0x72, 0x65, 0x6E, 0x61, 0x6D, 0x65, 0x64};
    Bytes amf3 = {0x0A, 0x0B, 0x01, 0x0F};
    amf3.insert(amf3.end(), renamed.begin(), renamed.end());
    amf3.insert(amf3.end(), {0x04, 0x01, 0x01});
    Bytes amf0 = {0x03, 0x00, 0x07};
    amf0.insert(amf0.end(), renamed.begin(), renamed.end());
    amf0.push_back(0x00);
    const Bytes one = doubleBytes(1);
    amf0.insert(amf0.end(), one.begin(), one.end());
    amf0.insert(amf0.end(), {0x00, 0x00, 0x09});
    for (const Row& row : {Row{kAmf3, amf3}, Row{kAmf0, amf0}})
        EXPECT_EQ(hex(encodeOrFail(object->toAtom(), row.encoding)), hex(row.expected)) << row.encoding;

    // Without a writer both members go out again.
    setMember(encodings, "dynamicPropertyWriter", tolvane::kNullObjectAtom);
    ScriptObject* copy = tolvane::atomToObject(decodeOrFail(encodeOrFail(object->toAtom(), kAmf3), kAmf3));
    EXPECT_EQ(core->atomToNumber(get(copy, "a")), 1);
    EXPECT_EQ(core->atomToNumber(get(copy, "secret")), 2);
}

TEST_F(ObjectCompanionsTest, ObjectEncodingCannotBeInstantiated)
{
    ClassClosure* encodings = toplevel->apiClass(tolvane::amf::kObjectEncodingClassId);
    ASSERT_NE(encodings, nullptr);
    EXPECT_EQ(raisedId([&] { construct(encodings); }), 2012);
    EXPECT_EQ(core->atomToNumber(member(encodings, "AMF3")), 3);
}

// ---- The companions' own operations

TEST_F(ObjectCompanionsTest, ACompanionWritesThroughItsCoderWithTheCodersSettings)
{
    tolvane::ByteArrayObject* stream = newByteArray();
    tolvane::ByteArrayObject* source = newByteArray();
    for (uint8_t b : {1, 2, 3, 4})
        source->byteArray().writeU8(b);
    auto* output = static_cast<tolvane::ObjectOutputObject*>(
            tolvane::amf::constructApiClass(toplevel, tolvane::amf::kObjectOutputClassId));
    struct Row {
        const char* what;
        std::function<void()> step;
        int32_t error;
        Bytes written;
    };
    const Row rows[] = {
            {"writeShort big-endian", [&] { output->writeShort(0x1234); }, 0, {0x12, 0x34}},
            {"endian little", [&] { output->set_endian(str("littleEndian")); }, 0, {}},
            {"writeInt little-endian", [&] { output->writeInt(1); }, 0, {0x01, 0x00, 0x00, 0x00}},
            // The encoding's own fields stay big-endian (a little-endian
            // double would be read back as another number).
            {"writeObject 1.5 little-endian", [&] { output->writeObject(core->doubleToAtom(1.5)); }, 0,
             concat({{0x05}, doubleBytes(1.5)})},
            {"endian in other case", [&] { output->set_endian(str("BIGENDIAN")); }, 2008, {}},
            {"endian null", [&] { output->set_endian(nullptr); }, 2007, {}},
            {"objectEncoding 1", [&] { output->set_objectEncoding(1); }, 2008, {}},
            {"objectEncoding 0", [&] { output->set_objectEncoding(0); }, 0, {}},
            // writeObject keeps the newer encoding whatever objectEncoding says.
            {"writeObject true", [&] { output->writeObject(tolvane::kTrueAtom); }, 0, {0x03}},
            {"writeBytes whole", [&] { output->writeBytes(source, 0, 0); }, 0, {1, 2, 3, 4}},
            {"writeBytes after 2", [&] { output->writeBytes(source, 2, 0); }, 0, {3, 4}},
            {"writeBytes past the end", [&] { output->writeBytes(source, 2, 3); }, 2006, {}},
            {"writeBytes null", [&] { output->writeBytes(nullptr, 0, 0); }, 2007, {}},
            {"writeUTF null", [&] { output->writeUTF(nullptr); }, 2007, {}},
            {"writeUTFBytes", [&] { output->writeUTFBytes(str("ok")); }, 0, {0x6F, 0x6B}},
    };
    {
        tolvane::TolvaneObjectOutput encoder(&stream->byteArray());
        tolvane::CompanionBinding<tolvane::ObjectOutputObject, tolvane::TolvaneObjectOutput> binding(output,
                                                                                                   &encoder);
        for (const Row& row : rows) {
            const uint32_t before = stream->byteArray().length();
            EXPECT_EQ(raisedId(row.step), row.error) << row.what;
            const tolvane::ByteArray& array = stream->byteArray();
            EXPECT_EQ(hex(Bytes(array.buffer() + before, array.buffer() + array.length())), hex(row.written))
                    << row.what;
        }
        EXPECT_EQ(output->get_objectEncoding(), 0u);
        EXPECT_EQ(text(output->get_endian()->toAtom()), "littleEndian");
    }
    // Kept after its run: refused, and the stream is left alone.
    const uint32_t length = stream->byteArray().length();
    EXPECT_EQ(raisedId([&] { output->writeInt(7); }), 2037);
    EXPECT_EQ(stream->byteArray().length(), length);
}

TEST_F(ObjectCompanionsTest, ADynamicPropertyOutputWritesPairsInItsWritersEncoding)
{
    auto* pairs = static_cast<tolvane::DynamicPropertyOutputObject*>(
            tolvane::amf::constructApiClass(toplevel, tolvane::amf::kDynamicPropertyOutputClassId));
    struct Row {
        uint32_t encoding;
        Bytes expected;
    };
    // "n" = 1: AMF3 string 03 6E and integer 04 01; AMF0 name 00 01 6E and
    // the number 1.
    const Row rows[] = {
            {kAmf3, {0x03, 0x6E, 0x04, 0x01}},
            {kAmf0, concat({{0x00, 0x01, 0x6E, 0x00}, doubleBytes(1)})},
    };
    for (const Row& row : rows) {
        tolvane::ByteArrayObject* stream = newByteArray();
        std::unique_ptr<tolvane::ObjectOutput> writer;
        if (row.encoding == kAmf3)
            writer = std::make_unique<tolvane::TolvaneObjectOutput>(&stream->byteArray());
        else
            writer = std::make_unique<tolvane::ClassicObjectOutput>(&stream->byteArray());
        {
            tolvane::CompanionBinding<tolvane::DynamicPropertyOutputObject, tolvane::ObjectOutput> binding(
                    pairs, writer.get());
            EXPECT_EQ(raisedId([&] { pairs->writeDynamicProperty(str("n"), number(1)); }), 0);
            EXPECT_EQ(raisedId([&] { pairs->writeDynamicProperty(nullptr, number(1)); }), 2007);
        }
        const tolvane::ByteArray& array = stream->byteArray();
        EXPECT_EQ(hex(Bytes(array.buffer(), array.buffer() + array.length())), hex(row.expected)) << row.encoding;
        EXPECT_EQ(raisedId([&] { pairs->writeDynamicProperty(str("n"), number(1)); }), 2037);
        EXPECT_EQ(array.length(), row.expected.size());
    }
}

TEST_F(ObjectCompanionsTest, ACompanionReadsThroughItsCoderAndNotOnceItsRunIsOver)
{
    tolvane::ByteArrayObject* stream = newByteArray();
    for (uint8_t b : {0xFF, 0x80, 0x00, 0x06, 0x03, 0x61, 0x01, 0x00})
        stream->byteArray().writeU8(b);
    stream->byteArray().setPosition(0);
    tolvane::ByteArrayObject* target = newByteArray();
    auto* input = static_cast<tolvane::ObjectInputObject*>(
            tolvane::amf::constructApiClass(toplevel, tolvane::amf::kObjectInputClassId));
    {
        tolvane::TolvaneObjectInput decoder(&stream->byteArray());
        tolvane::CompanionBinding<tolvane::ObjectInputObject, tolvane::TolvaneObjectInput> binding(input, &decoder);
        input->set_objectEncoding(0);
        EXPECT_EQ(input->readByte(), -1);
        EXPECT_EQ(input->readShort(), static_cast<int16_t>(0x8000));
        // readObject reads the newer encoding although objectEncoding is 0.
        EXPECT_EQ(text(input->readObject()), "a");
        EXPECT_EQ(input->get_bytesAvailable(), 2u);
        EXPECT_EQ(raisedId([&] { input->readBytes(nullptr, 0, 0); }), 2007);
        EXPECT_EQ(raisedId([&] { input->readMultiByte(1, nullptr); }), 2007);
        input->readBytes(target, 0, 0);
        EXPECT_EQ(target->byteArray().length(), 2u);
        EXPECT_EQ(raisedId([&] { input->readInt(); }), 2030);
    }
    EXPECT_EQ(raisedId([&] { input->get_bytesAvailable(); }), 2037);
    EXPECT_EQ(raisedId([&] { input->readObject(); }), 2037);
}

}  // namespace object_companions_test
