// A core player's own script core with a player toplevel over the core
// class library and the API block, and the helpers the toplevel's tests
// share: values, byte arrays, encoded objects, raised error ids and movies.
#pragma once

#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/amf/ObjectCoding.h"
#include "api/utils/DictionaryObject.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/CollectorTest.h"

#include "vm/core/ElapsedClock.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toplevel_fixture {

using tolvane::Atom;
using tolvane::ClassClosure;
using tolvane::PlayerToplevel;
using tolvane::ScriptObject;
using tolvane::String;
using Bytes = std::vector<uint8_t>;

// Big-endian bytes of an IEEE 754 double, from its bit pattern.
inline Bytes doubleBytes(double value)
{
    // Copying the bits into an integer and shifting from the top byte down gives the same order on
    // a host of either byte order. For example 1.0 has the pattern 0x3FF0000000000000 and yields
    // 3F F0 followed by six zero bytes.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
    return out;
}

// Joins the parts in the order given, so an expected encoding can be written as marker, length and
// payload side by side. Empty parts add nothing.
inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Bytes as upper-case hexadecimal pairs, for readable comparisons.
inline std::string hex(const Bytes& bytes)
{
    std::string out;
    // Four chars hold two digits, the space and the terminator. The space follows the last byte
    // too, so {0x0A, 0xFF} becomes "0A FF " and a literal compared with it needs that trailing
    // space.
    char cell[4];
    for (uint8_t byte : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", byte);
        out += cell;
    }
    return out;
}

// SetUp builds a headless player, takes its script core and makes a toplevel on it. The helpers
// then work through core and toplevel, so they may be called only after SetUp has succeeded. What
// has to outlive a collection is held in m_rooted.
class PlayerToplevelFixture : public tolvane::CollectorTest {
protected:
    static constexpr uint64_t kNanosPerMs = 1000000;
    // The object encodings as ByteArray numbers them, 0 for AMF0 and 3 for AMF3. They are the
    // values that encode and decode take.
    static constexpr uint32_t kAmf0 = 0;
    static constexpr uint32_t kAmf3 = 3;
    static constexpr size_t kMovieSlots = 4;

    void SetUp() override
    {
        CollectorTest::SetUp();
        // The clock counts in nanoseconds, so the start in microseconds is multiplied by 1000. The
        // added 1000 ms puts the present one second after the process clock's start, and it is set
        // before the player exists.
        clock.set(ElapsedClock::process().startMicroseconds() * 1000 + 1000 * kNanosPerMs);
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        // The root spans the whole struct and is in place before the toplevel is made. The pointer
        // is therefore covered from the moment it is stored, and so are the movie slots filled
        // later.
        m_root = std::make_unique<Krgc::GCRoot>(gc, &m_rooted, sizeof m_rooted);
        player->createVmCore();
        core = tolvane::PlayerAvmCore::of(player->scriptCore());
        core->setConfiguredApiVersion(tolvane::PlayerAvmCore::kLastApiVersion);
        // The toplevel's start runs script code that may raise. Catching it here turns a raise
        // into a failed assertion in SetUp.
        const std::optional<Atom> raised =
                tolvane::catchRaise(core, [&] { m_rooted.toplevel = core->newToplevel(nullptr); });
        ASSERT_FALSE(raised.has_value());
        // A plain copy for the tests' convenience. The rooted field is what keeps the object
        // alive.
        toplevel = m_rooted.toplevel;
        ASSERT_NE(toplevel, nullptr);
        point = classNamed("zinth.geom.Point");
        ASSERT_NE(point, nullptr);
    }
    void TearDown() override
    {
        // The movies leave no registration behind for their finalisers.
        for (ScriptPlayer* movie : m_rooted.movies) {
            if (movie) {
                movie->m_registration = nullptr;
                movie->m_classTable = nullptr;
            }
        }
        // The slots are emptied and the root dropped while the collector still exists. The player
        // goes next, and the base class takes down the collector last.
        m_rooted = {};
        m_root.reset();
        toplevel = nullptr;
        player.reset();
        CollectorTest::TearDown();
    }

    String* str(const char* text) { return core->newStringFromUtf8CString(text); }
    Atom strAtom(const char* text) { return str(text)->toAtom(); }
    // The string is built from the length as well as the pointer, so a text holding a NUL
    // character is not cut short.
    std::string text(Atom value)
    {
        String* string = core->atomToString(value);
        tolvane::StringUtf8Buffer utf8(string);
        return std::string(utf8.c_str(), static_cast<size_t>(utf8.length()));
    }
    // Answers null when the lookup raises, so a caller has to test the result, as SetUp does for
    // Point.
    ClassClosure* classNamed(const char* name)
    {
        ClassClosure* cls = nullptr;
        const std::optional<Atom> raised = tolvane::catchRaise(
                core, [&] { cls = toplevel->getClassByName(toplevel->codeContext()->domainEnv(), str(name)); });
        return raised ? nullptr : cls;
    }

    tolvane::ByteArrayObject* newByteArray()
    {
        ClassClosure* cls = toplevel->byteArrayClass();
        // Slot 0 of argv is the receiver and is not counted. The count is therefore 0 here, and 1
        // in newDictionary and newXml, whose arrays have two entries.
        Atom argv[1] = {cls->toAtom()};
        return static_cast<tolvane::ByteArrayObject*>(tolvane::atomToObject(cls->construct(0, argv)));
    }
    tolvane::ArrayObject* newArray(std::initializer_list<Atom> values)
    {
        // The array starts with length 0 and grows as each value is stored at the next index, from
        // 0 upwards.
        auto* array = static_cast<tolvane::ArrayClass*>(toplevel->arrayClass.value())->newArray(0);
        uint32_t i = 0;
        for (Atom value : values)
            array->setUintProperty(i++, value);
        return array;
    }
    tolvane::DictionaryObject* newDictionary(bool weakKeys)
    {
        ClassClosure* cls = toplevel->apiClass(tolvane::amf::kDictionaryClassId);
        Atom argv[2] = {cls->toAtom(), weakKeys ? tolvane::kTrueAtom : tolvane::kFalseAtom};
        // The checked cast gives null if the class built something other than a DictionaryObject.
        return dynamic_cast<tolvane::DictionaryObject*>(tolvane::atomToObject(cls->construct(1, argv)));
    }
    Atom newXml(const char* source)
    {
        ClassClosure* cls = toplevel->xmlClass();
        Atom argv[2] = {cls->toAtom(), strAtom(source)};
        return cls->construct(1, argv);
    }
    ScriptObject* newDate(double time)
    {
        // Builds the object straight from the class's instance vtable and prototype, so no script
        // constructor interprets the time.
        ClassClosure* dates = toplevel->dateClass();
        return tolvane::DateObject::create(dates->ivtable(), dates->prototypePtr(), time);
    }
    tolvane::ByteArrayObject* bytesOf(std::initializer_list<uint8_t> values)
    {
        tolvane::ByteArrayObject* bytes = newByteArray();
        for (uint8_t b : values)
            bytes->byteArray().writeU8(b);
        return bytes;
    }

    ScriptObject* newObject()
    {
        ClassClosure* cls = toplevel->objectClass;
        Atom argv[1] = {cls->toAtom()};
        return tolvane::atomToObject(cls->construct(0, argv));
    }
    void set(ScriptObject* object, const char* name, Atom value)
    {
        // The name is interned here and in get, so both reach the property through the same key.
        object->setAtomProperty(core->internString(str(name))->toAtom(), value);
    }
    Atom get(ScriptObject* object, const char* name)
    {
        return object->getAtomProperty(core->internString(str(name))->toAtom());
    }
    Atom number(double value) { return core->doubleToAtom(value); }

    // The bytes writeObject puts into a new ByteArray under an encoding.
    Bytes encode(Atom value, uint32_t encoding)
    {
        tolvane::ByteArrayObject* bytes = newByteArray();
        tolvane::ByteArray& array = bytes->byteArray();
        // The encoding has to be set before the write, since it chooses the format. The bytes are
        // copied out because the buffer belongs to the ByteArray, which nothing roots after the
        // return.
        array.setObjectEncoding(encoding);
        array.writeObject(value);
        return Bytes(array.buffer(), array.buffer() + array.length());
    }
    // The value readObject takes from the bytes, with the bytes left over.
    Atom decode(const Bytes& data, uint32_t encoding, uint32_t* left = nullptr)
    {
        tolvane::ByteArrayObject* bytes = newByteArray();
        tolvane::ByteArray& array = bytes->byteArray();
        array.setLength(static_cast<uint32_t>(data.size()));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!data.empty())
            std::memcpy(array.writableBuffer(), data.data(), data.size());
        array.setPosition(0);
        array.setObjectEncoding(encoding);
        const Atom value = array.readObject();
        // Reached only when readObject returns; after a raise the caller's variable keeps its old
        // value.
        if (left)
            *left = array.available();
        return value;
    }
    // The id of the error a body raised; 0 when none.
    int32_t raisedId(const std::function<void()>& body)
    {
        const std::optional<Atom> value = tolvane::catchRaise(core, body);
        if (!value)
            return 0;
        auto* error = dynamic_cast<tolvane::ErrorObject*>(tolvane::atomToObject(*value));
        // A raised object that is not an ErrorObject gives -1, which keeps it apart from the 0 of
        // a body that did not raise.
        return error ? error->errorID() : -1;
    }
    Bytes encodeOrFail(Atom value, uint32_t encoding)
    {
        Bytes out;
        // EXPECT does not end the test, so after a raise the caller goes on with empty bytes.
        // decodeOrFail likewise goes on with undefined.
        EXPECT_EQ(raisedId([&] { out = encode(value, encoding); }), 0);
        return out;
    }
    Atom decodeOrFail(const Bytes& data, uint32_t encoding)
    {
        Atom out = tolvane::kUndefinedAtom;
        EXPECT_EQ(raisedId([&] { out = decode(data, encoding); }), 0);
        return out;
    }
    // A movie of the player, kept alive by the fixture (at most kMovieSlots).
    ScriptPlayer* newMovie()
    {
        auto* movie = new (gc) ScriptPlayer(player.get());
        // Takes the first empty slot. TearDown visits the movies through these slots, so one
        // beyond kMovieSlots would be neither rooted nor cleared there.
        for (ScriptPlayer*& slot : m_rooted.movies) {
            if (!slot) {
                slot = movie;
                break;
            }
        }
        return movie;
    }
    // A movie of a SWF version whose code is running while the guard lives.
    tolvane::CodeContext* contextOfVersion(int32_t version)
    {
        // Makes the context without entering it; the caller has to make it the running one. Domain
        // and compatibility flags come from the toplevel's own context, so the movie and its
        // version are what differs.
        ScriptPlayer* movie = newMovie();
        movie->m_version = version;
        return reinterpret_cast<tolvane::CodeContext*>(
                core->newCodeContext(movie, toplevel->codeContext()->domainEnv(),
                                     toplevel->codeContext()->compatibilityFlags()));
    }

    // The player is given the address of globals, so globals is declared first and destroyed after
    // it.
    CoreGlobals globals;
    ScopedManualClock clock{0};
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
    tolvane::PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    ClassClosure* point = nullptr;

private:
    struct Rooted {
        PlayerToplevel* toplevel = nullptr;
        std::array<ScriptPlayer*, kMovieSlots> movies{};
    };
    Rooted m_rooted;
    // Declared after m_rooted so that the root is destroyed before the memory it covers.
    std::unique_ptr<Krgc::GCRoot> m_root;
};

}  // namespace toplevel_fixture
