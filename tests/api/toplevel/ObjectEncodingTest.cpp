// The toplevel's encoded objects on a core player's own script core: the
// exact AMF0 and AMF3 bytes of values (derived by hand from the encodings'
// layout rules), the reference tables, class aliases, round trips through
// ByteArray's writeObject and readObject, and hostile input: truncation,
// references out of range, huge counts with little data, a megabyte string
// and very deep nesting.
#include "api/toplevel/amf/ObjectCoding.h"
#include "tests/api/toplevel/PlayerToplevelFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace object_encoding_test {

using toplevel_fixture::Atom;
using toplevel_fixture::Bytes;
using toplevel_fixture::ClassClosure;
using toplevel_fixture::ScriptObject;

using toplevel_fixture::concat;
using toplevel_fixture::doubleBytes;
using toplevel_fixture::hex;

class ObjectEncodingTest : public toplevel_fixture::PlayerToplevelFixture {};

// ---- Exact bytes

TEST_F(ObjectEncodingTest, PrimitivesHaveTheirExactBytesInBothEncodings)
{
    struct Row {
        const char* what;
        Atom value;
        Bytes amf3;
        Bytes amf0;
    };
    const Bytes one = doubleBytes(1.0);
    const Row rows[] = {
            {"undefined", tolvane::kUndefinedAtom, {0x00}, {0x06}},
            {"null", tolvane::kNullObjectAtom, {0x01}, {0x05}},
            {"false", tolvane::kFalseAtom, {0x02}, {0x01, 0x00}},
            {"true", tolvane::kTrueAtom, {0x03}, {0x01, 0x01}},
            {"0", number(0), {0x04, 0x00}, concat({{0x00}, doubleBytes(0)})},
            {"1", number(1), {0x04, 0x01}, concat({{0x00}, one})},
            {"127", number(127), {0x04, 0x7F}, concat({{0x00}, doubleBytes(127)})},
            {"128", number(128), {0x04, 0x81, 0x00}, concat({{0x00}, doubleBytes(128)})},
            {"16383", number(16383), {0x04, 0xFF, 0x7F}, concat({{0x00}, doubleBytes(16383)})},
            {"16384", number(16384), {0x04, 0x81, 0x80, 0x00}, concat({{0x00}, doubleBytes(16384)})},
            {"2097151", number(2097151), {0x04, 0xFF, 0xFF, 0x7F}, concat({{0x00}, doubleBytes(2097151)})},
            {"2097152", number(2097152), {0x04, 0x80, 0xC0, 0x80, 0x00}, concat({{0x00}, doubleBytes(2097152)})},
            {"-1", number(-1), {0x04, 0xFF, 0xFF, 0xFF, 0xFF}, concat({{0x00}, doubleBytes(-1)})},
            {"max int", number(268435455), {0x04, 0xBF, 0xFF, 0xFF, 0xFF}, concat({{0x00}, doubleBytes(268435455)})},
            {"min int", number(-268435456), {0x04, 0xC0, 0x80, 0x80, 0x00},
             concat({{0x00}, doubleBytes(-268435456)})},
            {"2^28", number(268435456), concat({{0x05}, doubleBytes(268435456)}),
             concat({{0x00}, doubleBytes(268435456)})},
            {"1.5", number(1.5), concat({{0x05}, doubleBytes(1.5)}), concat({{0x00}, doubleBytes(1.5)})},
            {"empty string", strAtom(""), {0x06, 0x01}, {0x02, 0x00, 0x00}},
            {"a", strAtom("a"), {0x06, 0x03, 0x61}, {0x02, 0x00, 0x01, 0x61}},
            {"e acute", strAtom("\xC3\xA9"), {0x06, 0x05, 0xC3, 0xA9}, {0x02, 0x00, 0x02, 0xC3, 0xA9}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(hex(encodeOrFail(row.value, kAmf3)), hex(row.amf3)) << row.what;
        EXPECT_EQ(hex(encodeOrFail(row.value, kAmf0)), hex(row.amf0)) << row.what;
    }

    // Strings on both sides of the 64 bytes the encoders copy through the
    // stack, ASCII or not, 8-bit or 16-bit: the same UTF-8 bytes either way.
    struct Text {
        const char* what;
        std::string utf8;
    };
    const Text texts[] = {
            {"64 ASCII", std::string(64, 'x')},
            {"65 ASCII", std::string(65, 'y')},
            {"63 ASCII and e acute", std::string(63, 'z') + "\xC3\xA9"},
            {"euro sign (16-bit)", "a\xE2\x82\xAC"},
            {"1000 ASCII", std::string(1000, 'w')},
    };
    for (const Text& t : texts) {
        const Bytes chars(t.utf8.begin(), t.utf8.end());
        const uint32_t header = (static_cast<uint32_t>(chars.size()) << 1) | 1;
        const Bytes u29 = header < 0x80 ? Bytes{static_cast<uint8_t>(header)}
                                         : Bytes{static_cast<uint8_t>((header >> 7) | 0x80),
                                                 static_cast<uint8_t>(header & 0x7F)};
        const Bytes u16{static_cast<uint8_t>(chars.size() >> 8), static_cast<uint8_t>(chars.size() & 0xFF)};
        const Atom value = strAtom(t.utf8.c_str());
        EXPECT_EQ(hex(encodeOrFail(value, kAmf3)), hex(concat({{0x06}, u29, chars}))) << t.what;
        EXPECT_EQ(hex(encodeOrFail(value, kAmf0)), hex(concat({{0x02}, u16, chars}))) << t.what;
    }
}

TEST_F(ObjectEncodingTest, ObjectsArraysAndReferencesHaveTheirExactBytes)
{
    ScriptObject* single = newObject();
    set(single, "a", number(1));
    ScriptObject* shared = newObject();
    ScriptObject* first = newObject();
    set(first, "a", number(1));
    ScriptObject* second = newObject();
    set(second, "a", number(2));
    ScriptObject* cyclic = newObject();
    set(cyclic, "self", cyclic->toAtom());
    tolvane::ByteArrayObject* bytes = newByteArray();
    for (uint8_t b : {1, 2, 3})
        bytes->byteArray().writeU8(b);
    ClassClosure* dates = toplevel->dateClass();
    ScriptObject* epoch = tolvane::DateObject::create(dates->ivtable(), dates->prototypePtr(), 0);

    struct Row {
        const char* what;
        Atom value;
        uint32_t encoding;
        Bytes expected;
    };
    const Bytes one = doubleBytes(1.0);
    const Row rows[] = {
            // Inline traits: dynamic (8) | inline (3), no sealed names, empty
            // alias 01; member "a" = 1; the empty name ends the members.
            {"{a:1}", single->toAtom(), kAmf3, {0x0A, 0x0B, 0x01, 0x03, 0x61, 0x04, 0x01, 0x01}},
            {"{a:1}", single->toAtom(), kAmf0, concat({{0x03, 0x00, 0x01, 0x61, 0x00}, one, {0x00, 0x00, 0x09}})},
            // Dense count 2, empty associative part.
            {"[1,2]", newArray({number(1), number(2)})->toAtom(), kAmf3, {0x09, 0x05, 0x01, 0x04, 0x01, 0x04, 0x02}},
            // The array is object 0, the shared object 1.
            {"[o,o]", newArray({shared->toAtom(), shared->toAtom()})->toAtom(), kAmf3,
             {0x09, 0x05, 0x01, 0x0A, 0x0B, 0x01, 0x01, 0x0A, 0x02}},
            {"[o,o]", newArray({shared->toAtom(), shared->toAtom()})->toAtom(), kAmf0,
             {0x08, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x30, 0x03, 0x00, 0x00, 0x09, 0x00, 0x01, 0x31, 0x07, 0x00,
              0x01, 0x00, 0x00, 0x09}},
            // The second string is the reference to string 0.
            {"[ab,ab]", newArray({strAtom("ab"), strAtom("ab")})->toAtom(), kAmf3,
             {0x09, 0x05, 0x01, 0x06, 0x05, 0x61, 0x62, 0x06, 0x00}},
            // The second object of the class refers to traits 0 (header 01)
            // and to the name "a" as string 0.
            {"[{a:1},{a:2}]", newArray({first->toAtom(), second->toAtom()})->toAtom(), kAmf3,
             {0x09, 0x05, 0x01, 0x0A, 0x0B, 0x01, 0x03, 0x61, 0x04, 0x01, 0x01, 0x0A, 0x01, 0x00, 0x04, 0x02, 0x01}},
            // The inner occurrence is object 0.
            {"o.self=o", cyclic->toAtom(), kAmf3, {0x0A, 0x0B, 0x01, 0x09, 0x73, 0x65, 0x6C, 0x66, 0x0A, 0x00, 0x01}},
            {"o.self=o", cyclic->toAtom(), kAmf0, {0x03, 0x00, 0x04, 0x73, 0x65, 0x6C, 0x66, 0x07, 0x00, 0x00, 0x00,
                                                   0x00, 0x09}},
            {"bytes", bytes->toAtom(), kAmf3, {0x0C, 0x07, 0x01, 0x02, 0x03}},
            {"date 0", epoch->toAtom(), kAmf3, concat({{0x08, 0x01}, doubleBytes(0)})},
    };
    for (const Row& row : rows)
        EXPECT_EQ(hex(encodeOrFail(row.value, row.encoding)), hex(row.expected)) << row.what << " " << row.encoding;

    // AMF0 dates: the time, then a 16-bit zone offset.
    const Bytes date0 = encodeOrFail(epoch->toAtom(), kAmf0);
    ASSERT_EQ(date0.size(), 11u);
    EXPECT_EQ(hex(Bytes(date0.begin(), date0.begin() + 9)), hex(concat({{0x0B}, doubleBytes(0)})));
}

TEST_F(ObjectEncodingTest, VectorsHaveTheirExactBytesAndReadBackFromVersionTenOn)
{
    tolvane::IntVectorObject* ints =
            static_cast<tolvane::IntVectorClass*>(toplevel->vectorIntClass.value())->newVector(1);
    ints->setElement(0, 7);
    ints->set_fixed(true);
    const Bytes expected = {0x0D, 0x03, 0x01, 0x00, 0x00, 0x00, 0x07};
    EXPECT_EQ(hex(encodeOrFail(ints->toAtom(), kAmf3)), hex(expected));

    const Atom back = decodeOrFail(expected, kAmf3);
    auto* read = dynamic_cast<tolvane::IntVectorObject*>(tolvane::atomToObject(back));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->get_fixed());
    ASSERT_EQ(read->get_length(), 1u);
    EXPECT_EQ(read->getElement(0), 7);

    // Vector of objects without element type: the type name "*".
    tolvane::ObjectVectorObject* objects =
            static_cast<tolvane::VectorClass*>(toplevel->vectorClass.value())->newVector(nullptr, 2);
    objects->setUintProperty(0, strAtom("a"));
    objects->setUintProperty(1, number(1));
    const Bytes objectBytes = {0x10, 0x05, 0x00, 0x03, 0x2A, 0x06, 0x03, 0x61, 0x04, 0x01};
    EXPECT_EQ(hex(encodeOrFail(objects->toAtom(), kAmf3)), hex(objectBytes));
    auto* readObjects = dynamic_cast<tolvane::ObjectVectorObject*>(tolvane::atomToObject(decodeOrFail(objectBytes, kAmf3)));
    ASSERT_NE(readObjects, nullptr);
    EXPECT_EQ(readObjects->elementType(), nullptr);
    EXPECT_EQ(text(readObjects->getUintProperty(0)), "a");

    // Code of a SWF 9 movie reads no vector or dictionary marker.
    tolvane::MethodFrameGuard running(core, contextOfVersion(9));
    for (uint8_t marker : {0x0D, 0x0E, 0x0F, 0x10, 0x11})
        EXPECT_EQ(raisedId([&] { decode({marker, 0x01, 0x00}, kAmf3); }), 2006) << int(marker);
}

TEST_F(ObjectEncodingTest, TheEncodingNumberChoosesTheFormat)
{
    struct Row {
        uint32_t encoding;
        uint8_t firstByteOfTrue;
    };
    // AMF0 true is 01 01, AMF3 true is 03.
    const Row rows[] = {{0, 0x01}, {1, 0x01}, {2, 0x01}, {3, 0x03}, {4, 0x03}, {255, 0x03}};
    for (const Row& row : rows) {
        const Bytes out = encodeOrFail(tolvane::kTrueAtom, row.encoding);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], row.firstByteOfTrue) << row.encoding;
        EXPECT_EQ(decodeOrFail(out, row.encoding), tolvane::kTrueAtom) << row.encoding;
    }
}

// ---- Decoding rules

TEST_F(ObjectEncodingTest, DecodersFollowTheReadingRules)
{
    // AMF3 date header 03 reads like 01; huge times are NaN and -0.5 is 0.
    struct DateRow {
        Bytes data;
        uint32_t encoding;
        double time;  // NaN: NaN
    };
    const DateRow dates[] = {
            {concat({{0x08, 0x03}, doubleBytes(1000.75)}), kAmf3, 1000},
            {concat({{0x08, 0x01}, doubleBytes(9e15)}), kAmf3, NAN},
            {concat({{0x08, 0x01}, doubleBytes(-0.5)}), kAmf3, 0},
            {concat({{0x0B}, doubleBytes(-1234.9), {0x01, 0x00}}), kAmf0, -1234},
    };
    for (const DateRow& row : dates) {
        auto* date = dynamic_cast<tolvane::DateObject*>(tolvane::atomToObject(decodeOrFail(row.data, row.encoding)));
        ASSERT_NE(date, nullptr) << hex(row.data);
        if (std::isnan(row.time)) {
            EXPECT_TRUE(std::isnan(date->valueOf()));
        } else {
            EXPECT_EQ(date->valueOf(), row.time);
            EXPECT_EQ(std::signbit(date->valueOf()), std::signbit(row.time));
        }
    }

    // AMF0 strings end at a NUL and drop a leading byte-order mark; AMF3
    // keeps every byte.
    EXPECT_EQ(text(decodeOrFail({0x02, 0x00, 0x03, 0xEF, 0xBB, 0xBF}, kAmf0)), "");
    EXPECT_EQ(text(decodeOrFail({0x02, 0x00, 0x03, 0x61, 0x00, 0x62}, kAmf0)), "a");
    EXPECT_EQ(core->atomToString(decodeOrFail({0x06, 0x07, 0x61, 0x00, 0x62}, kAmf3))->length(), 3);

    // The switch marker and unknown AMF0 markers read as undefined after the
    // marker alone.
    uint32_t left = 0;
    Atom value = tolvane::kNullObjectAtom;
    EXPECT_EQ(raisedId([&] { value = decode({0x11, 0x04, 0x01}, kAmf0, &left); }), 0);
    EXPECT_TRUE(tolvane::isUndefinedAtom(value));
    EXPECT_EQ(left, 2u);

    // An ECMA array of length 5 with no members; the AMF3 empty object.
    auto* array = dynamic_cast<tolvane::ArrayObject*>(
            tolvane::atomToObject(decodeOrFail({0x08, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x09}, kAmf0)));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getLength(), 5u);
    ScriptObject* empty = tolvane::atomToObject(decodeOrFail({0x0A, 0x0B, 0x01, 0x01}, kAmf3));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->traits(), toplevel->objectClass->ivtable()->traits);
    EXPECT_EQ(empty->nextNameIndex(0), 0);
}

TEST_F(ObjectEncodingTest, AMemberTheClassCannotTakeIsReportedAndTheOthersAreSet)
{
    toplevel->registerClassAlias(str("pt"), point);
    // Typed object "pt": x = 1.5, zz = 1 (Point is sealed), end.
    const Bytes data = concat({{0x10, 0x00, 0x02, 0x70, 0x74, 0x00, 0x01, 0x78, 0x00},
                               doubleBytes(1.5),
                               {0x00, 0x02, 0x7A, 0x7A, 0x00},
                               doubleBytes(1.0),
                               {0x00, 0x00, 0x09}});
    ScriptObject* read = tolvane::atomToObject(decodeOrFail(data, kAmf0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->traits(), point->ivtable()->traits);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(read, "x")), 1.5);
}

// A plain object's members land by their keys whichever way they are
// stored: a canonical integer name as the integer key, "007" as a name, a
// repeated name keeps its last value, and members past the table's first
// size (the growth) are kept like the first ones, in both encodings.
TEST_F(ObjectEncodingTest, APlainObjectsMembersLandByTheirKeysInBothEncodings)
{
    std::vector<std::pair<std::string, double>> members = {{"7", 1}, {"007", 2}, {"a", 3}, {"a", 4}};
    for (int i = 0; i < 40; ++i)
        members.push_back({"m" + std::to_string(i), 10.0 + i});
    // AMF0: object marker, (u16 length, name, number) pairs, the end marker.
    Bytes amf0 = {0x03};
    // AMF3: object marker, dynamic anonymous traits, (name, double) pairs,
    // the empty name.
    Bytes amf3 = {0x0A, 0x0B, 0x01};
    for (const auto& [name, value] : members) {
        amf0 = concat({amf0, {0x00, static_cast<uint8_t>(name.size())}, Bytes(name.begin(), name.end()), {0x00},
                       doubleBytes(value)});
        amf3 = concat({amf3, {static_cast<uint8_t>(name.size() << 1 | 1)}, Bytes(name.begin(), name.end()), {0x05},
                       doubleBytes(value)});
    }
    amf0 = concat({amf0, {0x00, 0x00, 0x09}});
    amf3 = concat({amf3, {0x01}});
    for (const auto& [data, encoding] : {std::pair{amf0, kAmf0}, std::pair{amf3, kAmf3}}) {
        SCOPED_TRACE(encoding == kAmf0 ? "AMF0" : "AMF3");
        ScriptObject* read = tolvane::atomToObject(decodeOrFail(data, encoding));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->traits(), toplevel->objectClass->ivtable()->traits);
        EXPECT_EQ(core->atomToNumber(read->getUintProperty(7)), 1);
        EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(read, "007")), 2);
        EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(read, "a")), 4);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(read, ("m" + std::to_string(i)).c_str())), 10 + i);
        int names = 0;
        for (int index = read->nextNameIndex(0); index > 0; index = read->nextNameIndex(index))
            ++names;
        EXPECT_EQ(names, 43) << "7, 007, a and the forty";
    }
}

// The member names a container was written with, taken from its bytes: an
// AMF3 plain Object (0A 0B 01, then names written inline, each with a small
// integer 04 nn) or the associative part of an AMF3 Array (09, its dense
// count, then the same pairs), up to the empty name; an AMF0 Object (03, then
// u16-counted names each with a number, up to 00 00 09).
std::vector<std::string> writtenMemberNames(const Bytes& bytes, uint32_t encoding)
{
    std::vector<std::string> names;
    if (encoding == 3) {
        size_t at = bytes.at(0) == 0x0A ? 3 : 2;
        while (bytes.at(at) != 0x01) {
            const size_t length = bytes.at(at) >> 1;
            names.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at + 1),
                               bytes.begin() + static_cast<ptrdiff_t>(at + 1 + length));
            at += 1 + length;
            EXPECT_EQ(bytes.at(at), 0x04) << names.back();
            at += 2;
        }
        return names;
    }
    // An ECMA array's members follow its U32 length.
    size_t at = bytes.at(0) == 0x08 ? 5 : 1;
    while (bytes.at(at) != 0 || bytes.at(at + 1) != 0) {
        const size_t length = size_t{bytes.at(at)} << 8 | bytes.at(at + 1);
        names.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at + 2),
                           bytes.begin() + static_cast<ptrdiff_t>(at + 2 + length));
        at += 2 + length;
        EXPECT_EQ(bytes.at(at), 0x00) << names.back();
        at += 9;
    }
    return names;
}

// Plain Objects and Arrays are written in the order their enumeration
// gives, whatever their tables hold: integer keys before the others, a
// deleted member, a member made not enumerable and a function-valued one
// left out, and a table grown and then thinned; an Array's named members and
// sparse elements after its dense part (in AMF0 its dense elements first,
// under their index names, a function-valued one left out).
TEST_F(ObjectEncodingTest, MembersAreWrittenInTheirEnumerationOrder)
{
    const Atom function = toplevel->functionClass->prototypePtr()->toAtom();
    int next = 1;
    auto small = [&] { return core->intToAtom(next++ % 100); };
    ScriptObject* mixed = newObject();
    for (const char* name : {"b", "3", "a", "1", "gone", "hidden", "f", "z", "40"})
        set(mixed, name, std::string(name) == "f" ? function : small());
    mixed->deleteAtomProperty(core->internString(str("gone"))->toAtom());
    mixed->setAtomPropertyIsEnumerable(core->internString(str("hidden"))->toAtom(), false);
    ScriptObject* thinned = newObject();
    for (int i = 0; i < 40; ++i)
        set(thinned, ("m" + std::to_string(i)).c_str(), small());
    for (int i = 0; i < 40; i += 3)
        thinned->deleteAtomProperty(core->internString(str(("m" + std::to_string(i)).c_str()))->toAtom());
    tolvane::ArrayObject* array = newArray({small(), small()});
    set(array, "x", small());
    array->setUintProperty(9, small());
    set(array, "y", small());
    set(array, "g", function);
    tolvane::ArrayObject* gapped = newArray({small(), function, small()});
    for (int i = 3; i < 120; ++i)
        gapped->setUintProperty(static_cast<uint32_t>(i), small());

    struct Row {
        const char* what;
        ScriptObject* container;
        uint32_t encoding;
        std::vector<std::string> expectedSet;
    };
    std::vector<std::string> thinnedNames;
    for (int i = 0; i < 40; ++i) {
        if (i % 3)
            thinnedNames.push_back("m" + std::to_string(i));
    }
    std::vector<std::string> gappedNames{"0"};
    for (int i = 2; i < 120; ++i)
        gappedNames.push_back(std::to_string(i));
    const Row rows[] = {
            {"mixed keys", mixed, kAmf3, {"1", "3", "40", "a", "b", "z"}},
            {"mixed keys", mixed, kAmf0, {"1", "3", "40", "a", "b", "z"}},
            {"grown and thinned", thinned, kAmf3, thinnedNames},
            {"grown and thinned", thinned, kAmf0, thinnedNames},
            {"array after its dense part", array, kAmf3, {"9", "x", "y"}},
            {"array with its dense part", array, kAmf0, {"0", "1", "9", "x", "y"}},
            {"dense array with a function inside", gapped, kAmf0, gappedNames},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + (row.encoding == kAmf0 ? " AMF0" : " AMF3"));
        // The enumeration's order, past an Array's dense elements.
        std::vector<std::string> enumerated;
        const auto* asArray = dynamic_cast<tolvane::ArrayObject*>(row.container);
        const int32_t skipped = asArray && row.encoding == kAmf3 ? static_cast<int32_t>(asArray->denseCount()) : 0;
        for (int32_t index = row.container->nextNameIndex(0); index > 0;
             index = row.container->nextNameIndex(index)) {
            if (index > skipped && row.container->nextValue(index) != function)
                enumerated.push_back(text(row.container->nextName(index)));
        }
        const std::vector<std::string> written = writtenMemberNames(encodeOrFail(row.container->toAtom(), row.encoding),
                                                                    row.encoding);
        EXPECT_EQ(written, enumerated);
        std::vector<std::string> sorted = written;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = row.expectedSet;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    }
}

// Writing a plain dense Array reads its elements in place in both
// encodings: the array's own table, which it never needed, is not made by
// the write (an enumeration would make it and give it enumeration state, a
// heap allocation for each array of a large graph).
TEST_F(ObjectEncodingTest, WritingADenseArrayLeavesItWithoutATable)
{
    for (uint32_t encoding : {kAmf0, kAmf3}) {
        SCOPED_TRACE(encoding);
        tolvane::ArrayObject* array = newArray({number(1), number(2)});
        ASSERT_EQ(array->dynamicTableIfSetUp(), nullptr);
        const Bytes bytes = encodeOrFail(array->toAtom(), encoding);
        EXPECT_EQ(array->dynamicTableIfSetUp(), nullptr);
        const Bytes expected = encoding == kAmf3
                                       ? Bytes{0x09, 0x05, 0x01, 0x04, 0x01, 0x04, 0x02}
                                       : concat({{0x08, 0, 0, 0, 2, 0, 1, '0', 0x00}, doubleBytes(1),
                                                 {0, 1, '1', 0x00}, doubleBytes(2), {0, 0, 0x09}});
        EXPECT_EQ(hex(bytes), hex(expected));
    }
}

// Plain Objects of one class whose member counts change from one to the
// next (the decoder sizes each table from the one before), and names that
// are also string values before and after them (the decoder keeps a name's
// interned form in its string table), read back whole.
TEST_F(ObjectEncodingTest, ObjectsOfOneClassWithChangingMemberCountsReadBackWhole)
{
    const int counts[] = {3, 70, 1, 0, 100, 3, 3};
    std::vector<Atom> values = {strAtom("m5")};
    for (int count : counts) {
        ScriptObject* object = newObject();
        for (int i = 0; i < count; ++i)
            set(object, ("m" + std::to_string(i)).c_str(), i == 6 ? strAtom("m5") : core->intToAtom(i));
        values.push_back(object->toAtom());
    }
    values.push_back(strAtom("m6"));
    tolvane::ArrayObject* list = newArray({});
    for (uint32_t i = 0; i < values.size(); ++i)
        list->setUintProperty(i, values[i]);
    const Bytes bytes = encodeOrFail(list->toAtom(), kAmf3);
    auto* copy = dynamic_cast<tolvane::ArrayObject*>(tolvane::atomToObject(decodeOrFail(bytes, kAmf3)));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getLength(), values.size());
    EXPECT_EQ(text(copy->getUintProperty(0)), "m5");
    EXPECT_EQ(text(copy->getUintProperty(static_cast<uint32_t>(values.size() - 1))), "m6");
    for (size_t k = 0; k < std::size(counts); ++k) {
        SCOPED_TRACE(k);
        ScriptObject* object = tolvane::atomToObject(copy->getUintProperty(static_cast<uint32_t>(k + 1)));
        ASSERT_NE(object, nullptr);
        int members = 0;
        for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
            ++members;
        EXPECT_EQ(members, counts[k]);
        for (int i = 0; i < counts[k]; ++i) {
            const Atom member = get(object, ("m" + std::to_string(i)).c_str());
            if (i == 6)
                EXPECT_EQ(text(member), "m5");
            else
                EXPECT_EQ(core->atomToNumber(member), i) << i;
        }
    }
}

// ---- Round trips

TEST_F(ObjectEncodingTest, ValuesRoundTripThroughByteArrayInBothEncodings)
{
    toplevel->registerClassAlias(str("geom.Point"), point);
    for (uint32_t encoding : {kAmf0, kAmf3}) {
        SCOPED_TRACE(encoding);
        ScriptObject* root = newObject();
        ScriptObject* leaf = newObject();
        set(leaf, "name", strAtom("leaf"));
        set(root, "left", leaf->toAtom());
        set(root, "right", leaf->toAtom());
        set(root, "self", root->toAtom());
        set(root, "list", newArray({number(1), strAtom("two"), number(3.25), tolvane::kNullObjectAtom})->toAtom());
        ScriptObject* pt = toplevel->newPoint({1.5, -2});
        set(root, "point", pt->toAtom());

        tolvane::ByteArrayObject* stream = newByteArray();
        tolvane::ByteArray& array = stream->byteArray();
        array.setObjectEncoding(encoding);
        Atom back = tolvane::kUndefinedAtom;
        ASSERT_EQ(raisedId([&] {
                      array.writeObject(root->toAtom());
                      array.setPosition(0);
                      back = array.readObject();
                  }),
                  0);
        EXPECT_EQ(array.available(), 0u);
        ScriptObject* copy = tolvane::atomToObject(back);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, root);
        EXPECT_EQ(get(copy, "self"), copy->toAtom());
        EXPECT_EQ(get(copy, "left"), get(copy, "right"));
        EXPECT_EQ(text(get(tolvane::atomToObject(get(copy, "left")), "name")), "leaf");
        auto* list = dynamic_cast<tolvane::ArrayObject*>(tolvane::atomToObject(get(copy, "list")));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->getLength(), 4u);
        EXPECT_EQ(core->atomToNumber(list->getUintProperty(0)), 1);
        EXPECT_EQ(text(list->getUintProperty(1)), "two");
        EXPECT_EQ(core->atomToNumber(list->getUintProperty(2)), 3.25);
        EXPECT_TRUE(tolvane::atomIsNull(list->getUintProperty(3)));
        ScriptObject* pointCopy = tolvane::atomToObject(get(copy, "point"));
        ASSERT_NE(pointCopy, nullptr);
        EXPECT_EQ(pointCopy->traits(), point->ivtable()->traits);
        EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(pointCopy, "x")), 1.5);
        EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(pointCopy, "y")), -2);
    }
}

TEST_F(ObjectEncodingTest, AnAliasedClassIsWrittenByItsAliasAndItsReadWriteMembersOnly)
{
    toplevel->registerClassAlias(str("P"), point);
    const Bytes amf0 = encodeOrFail(toplevel->newPoint({1, 2})->toAtom(), kAmf0);
    ASSERT_GE(amf0.size(), 4u);
    EXPECT_EQ(hex(Bytes(amf0.begin(), amf0.begin() + 4)), hex({0x10, 0x00, 0x01, 0x50}));
    const Bytes amf3 = encodeOrFail(toplevel->newPoint({1, 2})->toAtom(), kAmf3);
    ASSERT_GE(amf3.size(), 4u);
    // Sealed, not dynamic: the header is (count << 4) | 3 for the two
    // members x and y (length has no setter); then the alias "P".
    EXPECT_EQ(amf3[0], 0x0A);
    EXPECT_EQ(amf3[1], (2 << 4) | 3);
    EXPECT_EQ(hex(Bytes(amf3.begin() + 2, amf3.begin() + 4)), hex({0x03, 0x50}));
}

// ---- Hostile input

TEST_F(ObjectEncodingTest, EveryTruncationOfAStreamRaisesEndOfFile)
{
    ScriptObject* root = newObject();
    set(root, "list", newArray({number(1.5), strAtom("text"), tolvane::kTrueAtom})->toAtom());
    set(root, "n", number(300));
    for (uint32_t encoding : {kAmf0, kAmf3}) {
        const Bytes whole = encodeOrFail(root->toAtom(), encoding);
        ASSERT_GT(whole.size(), 10u);
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(raisedId([&] { decode(part, encoding); }), 2030) << encoding << " cut " << cut;
        }
    }
}

TEST_F(ObjectEncodingTest, ReferencesOutsideTheirTablesAndUnknownMarkersRaiseRangeErrors)
{
    struct Row {
        const char* what;
        Bytes data;
        uint32_t encoding;
        int32_t error;
    };
    const Row rows[] = {
            {"string reference 0", {0x06, 0x00}, kAmf3, 2006},
            {"object reference 0", {0x0A, 0x00}, kAmf3, 2006},
            {"traits reference 0", {0x0A, 0x01}, kAmf3, 2006},
            {"array reference 1 inside array", {0x09, 0x03, 0x01, 0x09, 0x02}, kAmf3, 2006},
            {"date reference 0", {0x08, 0x00}, kAmf3, 2006},
            {"marker 0x12", {0x12}, kAmf3, 2006},
            {"marker 0xFF", {0xFF}, kAmf3, 2006},
            {"AMF0 reference 5", {0x07, 0x00, 0x05}, kAmf0, 2006},
            {"AMF0 marker 0x12 is undefined", {0x12}, kAmf0, 0},
            {"not externalizable", {0x0A, 0x07, 0x03, 0x71}, kAmf3, 2173},
            {"integer dictionary key", {0x11, 0x03, 0x00, 0x04, 0x01, 0x04, 0x02}, kAmf3, 2004},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(raisedId([&] { decode(row.data, row.encoding); }), row.error) << row.what;
    }
}

TEST_F(ObjectEncodingTest, HugeCountsWithLittleDataRaiseEndOfFileWithoutAllocating)
{
    struct Row {
        const char* what;
        Bytes data;
        uint32_t encoding;
    };
    // U29 FF FF FF FF is 0x1FFFFFFF: an inline count of 2^28 - 1.
    const Row rows[] = {
            {"string", {0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x61}, kAmf3},
            {"byte array", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0x61}, kAmf3},
            {"xml", {0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0x61}, kAmf3},
            {"dense array", {0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01}, kAmf3},
            {"int vector", {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, kAmf3},
            {"number vector", {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, kAmf3},
            {"object vector", {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x2A, 0x01}, kAmf3},
            // Inline traits (low bits 0011) naming 2^25 - 1 sealed members.
            {"sealed names", {0x0A, 0xFF, 0xFF, 0xFF, 0xF3, 0x01}, kAmf3},
            {"long string", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0x61}, kAmf0},
            {"strict array", {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05}, kAmf0},
            {"xml document", {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x61}, kAmf0},
    };
    const double start = testsupport::threadCpuSeconds();
    for (const Row& row : rows)
        EXPECT_EQ(raisedId([&] { decode(row.data, row.encoding); }), 2030) << row.what;
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);

    // An ECMA array's count is only its length.
    auto* array = dynamic_cast<tolvane::ArrayObject*>(
            tolvane::atomToObject(decodeOrFail({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x09}, kAmf0)));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getLength(), 0xFFFFFFFFu);
}

TEST_F(ObjectEncodingTest, AMegabyteStringRoundTripsInTime)
{
    const std::string big(1 << 20, 'a');
    const Atom value = strAtom(big.c_str());
    const double start = testsupport::threadCpuSeconds();
    for (uint32_t encoding : {kAmf0, kAmf3}) {
        const Bytes out = encodeOrFail(value, encoding);
        ASSERT_GT(out.size(), big.size());
        // AMF3: header (2^20 << 1) | 1 = 0x200001 in four U29 bytes; AMF0: a
        // long string with a 32-bit count.
        const Bytes head = encoding == kAmf3 ? Bytes{0x06, 0x80, 0xC0, 0x80, 0x01}
                                             : Bytes{0x0C, 0x00, 0x10, 0x00, 0x00};
        EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + 5)), hex(head));
        EXPECT_EQ(out.size(), big.size() + 5);
        EXPECT_EQ(core->atomToString(decodeOrFail(out, encoding))->length(), 1 << 20);
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(ObjectEncodingTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    constexpr size_t kLevels = 100000;
    struct Row {
        const char* what;
        Bytes first;
        Bytes each;
        Bytes last;
        uint32_t encoding;
    };
    const Row rows[] = {
            // An array of one element, the next array.
            {"AMF3 arrays", {}, {0x09, 0x03, 0x01}, {0x01}, kAmf3},
            // An object whose member "a" holds the next one: inline traits
            // once, then traits 0 and the name as string 0.
            {"AMF3 objects", {0x0A, 0x0B, 0x01, 0x03, 0x61}, {0x0A, 0x01, 0x00}, {0x01}, kAmf3},
            {"AMF0 objects", {}, {0x03, 0x00, 0x01, 0x61}, {0x05}, kAmf0},
            {"AMF0 strict arrays", {}, {0x0A, 0x00, 0x00, 0x00, 0x01}, {0x05}, kAmf0},
    };
    for (const Row& row : rows) {
        Bytes data = row.first;
        data.reserve(kLevels * row.each.size() + 8);
        for (size_t i = 0; i < kLevels; ++i)
            data.insert(data.end(), row.each.begin(), row.each.end());
        data.insert(data.end(), row.last.begin(), row.last.end());
        const double start = testsupport::threadCpuSeconds();
        EXPECT_EQ(raisedId([&] { decode(data, row.encoding); }), 2006) << row.what;
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown) << row.what;
    }

    // Nesting below the limit reads back whole.
    Bytes data;
    constexpr size_t kLegal = tolvane::amf::kMaxNesting - 1;
    for (size_t i = 0; i < kLegal; ++i)
        data.insert(data.end(), {0x09, 0x03, 0x01});
    data.push_back(0x01);
    Atom value = decodeOrFail(data, kAmf3);
    size_t depth = 0;
    while (auto* array = dynamic_cast<tolvane::ArrayObject*>(tolvane::atomToObject(value))) {
        ++depth;
        value = array->getUintProperty(0);
    }
    EXPECT_EQ(depth, kLegal);

    // Writing a structure nested beyond the limit is refused the same way.
    tolvane::ArrayObject* outer = newArray({});
    tolvane::ArrayObject* inner = outer;
    for (size_t i = 0; i < 5000; ++i) {
        tolvane::ArrayObject* next = newArray({});
        inner->setUintProperty(0, next->toAtom());
        inner = next;
    }
    for (uint32_t encoding : {kAmf0, kAmf3})
        EXPECT_EQ(raisedId([&] { encode(outer->toAtom(), encoding); }), 2006) << encoding;
}

TEST_F(ObjectEncodingTest, U29ValuesRoundTripAndTooLargeOnesRaise)
{
    struct Row {
        uint32_t value;
        Bytes bytes;
    };
    const Row rows[] = {
            {0, {0x00}},
            {127, {0x7F}},
            {128, {0x81, 0x00}},
            {16383, {0xFF, 0x7F}},
            {16384, {0x81, 0x80, 0x00}},
            {2097151, {0xFF, 0xFF, 0x7F}},
            {2097152, {0x80, 0xC0, 0x80, 0x00}},
            {536870911, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Row& row : rows) {
        tolvane::ByteArrayObject* sink = newByteArray();
        tolvane::ByteArray& array = sink->byteArray();
        ASSERT_EQ(raisedId([&] {
                      tolvane::TolvaneObjectOutput out(&array);
                      out.writeU29(row.value);
                  }),
                  0);
        EXPECT_EQ(hex(Bytes(array.buffer(), array.buffer() + array.length())), hex(row.bytes)) << row.value;
        array.setPosition(0);
        uint32_t back = 0;
        ASSERT_EQ(raisedId([&] {
                      tolvane::TolvaneObjectInput in(&array);
                      back = in.readU29();
                  }),
                  0);
        EXPECT_EQ(back, row.value);
    }
    tolvane::ByteArrayObject* sink = newByteArray();
    EXPECT_EQ(raisedId([&] {
                  tolvane::TolvaneObjectOutput out(&sink->byteArray());
                  out.writeU29(0x20000000);
              }),
              2006);
    EXPECT_EQ(sink->byteArray().length(), 0u);
    // A null name for a dynamic member is refused.
    EXPECT_EQ(raisedId([&] {
                  tolvane::TolvaneObjectOutput out(&sink->byteArray());
                  out.writeDynamicProperty(nullptr, tolvane::kNullObjectAtom);
              }),
              2007);
}

}  // namespace object_encoding_test
