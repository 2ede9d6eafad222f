// The classic value coder: exact bytes of small values worked out from the
// marker table, round trips of a table of values (shared objects and cycles
// included), truncated input at every length, shared-object bodies, typed
// objects, the reference table, and hostile input (lengths beyond the bytes,
// a megabyte of members, 100,000 levels of nesting) under time bounds.
#include "ClassicTest.h"

#include "player/classic/model/EditTextTable.h"
#include "player/classic/model/ScriptObjectAppend.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/classic/xml/XMLDoc.h"
#include "player/classic/xml/XMLNode.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct ByteBuilder {
    Bytes out;
    ByteBuilder& u8(uint8_t v) {
        out.push_back(v);
        return *this;
    }
    ByteBuilder& u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
    ByteBuilder& u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v)); }
    ByteBuilder& dbl(double x) {
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        return u32(static_cast<uint32_t>(bits >> 32)).u32(static_cast<uint32_t>(bits));
    }
    ByteBuilder& str(const std::string& s) {
        u16(static_cast<uint16_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    ByteBuilder& end() { return u16(0).u8(9); }
};

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x ", c);
        s += buf;
    }
    return s;
}

// A registry of typed-object classes for the tests: constructors by name.
class FakeRegistry final : public ClassicClassRegistry {
public:
    explicit FakeRegistry(ClassicPlayer* player) : m_player(player) {}
    void add(const char* name, ScriptObject* constructor) { m_classes.emplace_back(m_player->internName(name), constructor); }
    ScriptAtom registeredNameOf(ScriptObject* constructor) override {
        for (auto& [name, c] : m_classes) {
            if (c == constructor) {
                return name;
            }
        }
        return ScriptAtom::undefined();
    }
    ScriptObject* registeredClass(ScriptAtom name) override {
        for (auto& [n, c] : m_classes) {
            if (n == name) {
                return c;
            }
        }
        return nullptr;
    }

private:
    ClassicPlayer* m_player;
    std::vector<std::pair<ScriptAtom, ScriptObject*>> m_classes;
};

class ScriptVariableParserTest : public ClassicTest {
protected:
    void SetUp() override {
        ClassicTest::SetUp();
        player->current = context.opaque();
        // The classic Date constructor on the global object (kind-8 objects
        // with a time slot).
        RCScriptAtom date;
        player->newNativeFunction(103, 256, true, &date);
        ASSERT_TRUE(date.atom().isObject());
        set(player->getGlobalObject(true), "Date", date.atom());
    }

    ScriptObject* newDate(double time) {
        ScriptObject* d = newObject();
        d->setKind(ScriptObject::kKindConvertsToString);
        d->setNativeData(reinterpret_cast<uintptr_t>(new double(time)));
        d->setNativeDataDestructor([](ScriptObject*, uintptr_t data) { delete reinterpret_cast<double*>(data); });
        return d;
    }
    static double timeOf(ScriptAtom v) {
        return *reinterpret_cast<const double*>(v.objectValue()->info()->nativeData);
    }
    FakeSecurityContext context;
    ScriptObject* newArray() { return player->keep(player->newArrayObject(0)); }

    Bytes write(ScriptAtom value, bool strict, ClassicClassRegistry* registry = nullptr) {
        WKScriptVariableParser writer(player.get(), strict);
        writer.setClassRegistry(registry);
        RCScriptAtom v;
        v = value;
        writer.serializeAtomAndReset(&v, true);
        EXPECT_FALSE(writer.error());
        return Bytes(writer.buffer(), writer.buffer() + writer.length());
    }
    // The value read (kept alive by the player when an object) and the
    // reader's error flag.
    std::pair<ScriptAtom, bool> read(const Bytes& bytes, ClassicClassRegistry* registry = nullptr) {
        WKScriptVariableParser reader(bytes.data(), static_cast<uint32_t>(bytes.size()), player.get(), false);
        reader.setClassRegistry(registry);
        RCScriptAtom v;
        reader.serializeAtomAndReset(&v, true);
        if (v.atom().isObject()) {
            player->keep(v.atom().objectValue());
        }
        return {v.atom(), reader.error()};
    }

    // The enumerable own properties of an object, in storage order.
    std::vector<std::pair<std::string, ScriptAtom>> members(ScriptObject* obj) {
        std::vector<std::pair<std::string, ScriptAtom>> out;
        for (uint32_t i = 0; i < obj->recordCount(); ++i) {
            const ScriptVariable& r = obj->records()[i];
            if (r.isLive() && !r.hasFlag(ScriptVariable::kHidden)) {
                out.emplace_back(text(r.getName()), r.m_value.atom());
            }
        }
        return out;
    }

    // Whether b has the shape of a: same primitives, same members, and the
    // same sharing (each object of a maps to one object of b, both ways).
    // An explicit list: cycles and deep values are walked without recursion.
    bool sameShape(ScriptAtom a, ScriptAtom b, std::string* why) {
        std::map<ScriptObject*, ScriptObject*> forward, backward;
        std::vector<std::pair<ScriptAtom, ScriptAtom>> work{{a, b}};
        while (!work.empty()) {
            auto [x, y] = work.back();
            work.pop_back();
            if (x.isObject() != y.isObject()) {
                *why = "object against non-object";
                return false;
            }
            if (!x.isObject()) {
                if (x.isNumberType() && y.isNumberType()) {
                    const double p = x.numberValue(), q = y.numberValue();
                    if (!(p == q || (std::isnan(p) && std::isnan(q)))) {
                        *why = "number " + std::to_string(p) + " read as " + std::to_string(q);
                        return false;
                    }
                    continue;
                }
                if (x.typeCode() != y.typeCode() && !(x.isStringType() && y.isStringType())) {
                    *why = "type " + std::to_string(x.typeCode()) + " read as " + std::to_string(y.typeCode());
                    return false;
                }
                if (x.isStringType() && text(x) != text(y)) {
                    *why = "string differs";
                    return false;
                }
                if (x.typeCode() == ScriptAtom::kTypeBoolean && x.boolValue() != y.boolValue()) {
                    *why = "boolean differs";
                    return false;
                }
                continue;
            }
            ScriptObject* ox = x.objectValue();
            ScriptObject* oy = y.objectValue();
            auto f = forward.find(ox);
            auto g = backward.find(oy);
            if (f != forward.end() || g != backward.end()) {
                if (f == forward.end() || f->second != oy || g == backward.end() || g->second != ox) {
                    *why = "sharing differs";
                    return false;
                }
                continue;
            }
            forward[ox] = oy;
            backward[oy] = ox;
            if (ox->kind() != oy->kind()) {
                *why = "kind differs";
                return false;
            }
            if (ox->kind() == ScriptObject::kKindConvertsToString) {
                if (timeOf(x) != timeOf(y)) {
                    *why = "date differs";
                    return false;
                }
                continue;
            }
            auto mx = members(ox), my = members(oy);
            if (ox->kind() == ScriptObject::kKindArray && ox->getLength() != oy->getLength()) {
                *why = "length differs";
                return false;
            }
            std::map<std::string, ScriptAtom> byName(my.begin(), my.end());
            for (auto& [n, v] : mx) {
                if (ox->kind() == ScriptObject::kKindArray && n == "length") {
                    continue;
                }
                auto it = byName.find(n);
                if (it == byName.end()) {
                    *why = "member " + n + " missing";
                    return false;
                }
                work.emplace_back(v, it->second);
            }
            if (mx.size() != my.size()) {
                *why = "member count differs";
                return false;
            }
        }
        return true;
    }
};

TEST_F(ScriptVariableParserTest, SmallValuesHaveTheirExactBytes) {
    ScriptObject* single = newObject();
    set(single, "a", num(1));
    ScriptObject* selfy = newObject();
    set(selfy, "self", atomOf(selfy));
    ScriptObject* list = newArray();
    for (int i = 0; i < 3; ++i) {
        list->setElement(i, num(i + 1));
    }
    ScriptObject* mixed = newArray();
    mixed->setElement(0, num(1));
    set(mixed, "x", num(2));
    ScriptObject* withFunction = newObject();
    set(withFunction, "f", atomOf(function([](NativeCallInfo&) { return ScriptAtom::undefined(); })));
    set(withFunction, "b", ScriptAtom::boolean(false));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        ScriptAtom value;
        bool strict;
        Bytes expected;
    };
    const Case cases[] = {
        {"1.5", num(1.5), false, {0x00, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {"integer 3 widened", ScriptAtom::integer(3), false, {0x00, 0x40, 0x08, 0, 0, 0, 0, 0, 0}},
        {"NaN", num(nan), false, ByteBuilder().u8(0).dbl(nan).out},
        {"true", ScriptAtom::boolean(true), false, {0x01, 0x01}},
        {"false", ScriptAtom::boolean(false), false, {0x01, 0x00}},
        {"null", ScriptAtom::null(), false, {0x05}},
        {"undefined", ScriptAtom::undefined(), false, {0x06}},
        {"string", str("ab"), false, {0x02, 0x00, 0x02, 'a', 'b'}},
        {"object", atomOf(single), false, {0x03, 0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x09}},
        {"self reference", atomOf(selfy), false,
         {0x03, 0x00, 0x04, 's', 'e', 'l', 'f', 0x07, 0x00, 0x00, 0x00, 0x00, 0x09}},
        {"strict array", atomOf(list), true,
         ByteBuilder().u8(10).u32(3).u8(0).dbl(1).u8(0).dbl(2).u8(0).dbl(3).out},
        {"array without strict arrays", atomOf(list), false,
         ByteBuilder().u8(8).u32(3).str("0").u8(0).dbl(1).str("1").u8(0).dbl(2).str("2").u8(0).dbl(3).end().out},
        {"array with a named member", atomOf(mixed), true,
         ByteBuilder().u8(8).u32(1).str("0").u8(0).dbl(1).str("x").u8(0).dbl(2).end().out},
        {"function left out", atomOf(withFunction), false, ByteBuilder().u8(3).str("b").u8(1).u8(0).end().out},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(write(c.value, c.strict)), hex(c.expected)) << c.what;
    }
}

TEST_F(ScriptVariableParserTest, StringsChooseTheirMarkerByByteLength) {
    struct Case {
        size_t length;
        uint8_t marker;
        size_t header;
    };
    for (const Case& c : {Case{65535, 2, 3}, Case{65536, 12, 5}, Case{70000, 12, 5}}) {
        const std::string s(c.length, 'q');
        const Bytes bytes = write(str(s.c_str()), false);
        ASSERT_EQ(bytes.size(), c.length + c.header);
        EXPECT_EQ(bytes[0], c.marker) << c.length;
        const auto [back, failed] = read(bytes);
        EXPECT_FALSE(failed);
        EXPECT_EQ(text(back).size(), c.length);
    }
}

// Member names read back as the interned names of their texts, whether they
// are decimal index names, look like numbers without being canonical, carry
// UTF-8 or a zero byte, or are longer than a short name; texts written as
// values keep their UTF-8 bytes.
TEST_F(ScriptVariableParserTest, NamesAndTextsKeepTheirExactTexts) {
    // Decimal index names, names that only look like numbers, and others.
    const std::string names[] = {
        "0",
        "7",
        "123",
        "2147483647",
        "0123",
        "00",
        "-1",
        "2147483648",
        "99999999999",
        "1e3",
        "12a",
        "\xc3\xa9t\xc3\xa9",
        std::string("a\0b", 3),
        std::string(255, 'n'),
        std::string(300, 'm'),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size() > 20 ? std::to_string(name.size()) + " bytes" : name);
        ByteBuilder object;
        object.u8(3).str(name).u8(1).u8(1).end();
        const auto [back, failed] = read(object.out);
        ASSERT_FALSE(failed);
        ASSERT_TRUE(back.isObject());
        ScriptObject* obj = back.objectValue();
        // The one enumerable member ("constructor" and "__proto__" are hidden).
        ScriptAtom member = ScriptAtom::undefined();
        int enumerable = 0;
        for (uint32_t i = 0; i < obj->recordCount(); ++i) {
            const ScriptVariable& r = obj->records()[i];
            if (r.isLive() && !r.hasFlag(ScriptVariable::kHidden)) {
                member = r.getName();
                ++enumerable;
            }
        }
        ASSERT_EQ(enumerable, 1);
        // The text up to a zero byte, as the classic model takes it.
        const ScriptAtom expected = player->internCString(name.c_str(), player->currentVersion());
        EXPECT_EQ(member.pointerValue(), expected.pointerValue());
        EXPECT_EQ(text(member), std::string(name.c_str()));
        if (name.find('\0') == std::string::npos) {
            ByteBuilder text;
            text.u8(2).str(name);
            EXPECT_EQ(hex(write(str(name.c_str()), false)), hex(text.out));
        }
    }
}

TEST_F(ScriptVariableParserTest, ValuesSurviveARoundTrip) {
    ScriptObject* shared = newObject();
    set(shared, "k", str("v"));
    ScriptObject* holder = newObject();
    set(holder, "one", atomOf(shared));
    set(holder, "two", atomOf(shared));
    ScriptObject* cycle = newObject();
    ScriptObject* inner = newObject();
    set(cycle, "inner", atomOf(inner));
    set(inner, "outer", atomOf(cycle));
    set(inner, "when", atomOf(newDate(1.5e12)));
    ScriptObject* nested = newArray();
    nested->setElement(0, atomOf(holder));
    nested->setElement(1, str("s"));
    nested->setElement(2, ScriptAtom::null());
    set(nested, "tag", ScriptAtom::boolean(true));
    ScriptObject* sparse = newArray();
    sparse->setElement(4, num(4));
    const std::string longText(70000, 'z');
    struct Case {
        const char* what;
        ScriptAtom value;
    };
    const Case cases[] = {
        {"zero", num(0)},
        {"negative", num(-1)},
        {"large", num(1e300)},
        {"beyond the integer range", num(268435456.0)},
        {"NaN", num(std::numeric_limits<double>::quiet_NaN())},
        {"infinity", num(-std::numeric_limits<double>::infinity())},
        {"long string", str(longText.c_str())},
        {"date", atomOf(newDate(-86400000.0))},
        {"shared references", atomOf(holder)},
        {"cycle with a date", atomOf(cycle)},
        {"nested array", atomOf(nested)},
    };
    for (const Case& c : cases) {
        for (bool strict : {false, true}) {
            const auto [back, failed] = read(write(c.value, strict));
            EXPECT_FALSE(failed) << c.what;
            std::string why;
            EXPECT_TRUE(sameShape(c.value, back, &why)) << c.what << (strict ? " strict: " : ": ") << why;
        }
    }
    // -0 comes in as the classic integer 0 (the model keeps no -0).
    EXPECT_EQ(read({0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}).first, ScriptAtom::integer(0));
    // A sparse array: the same array without strict arrays; with them, each
    // missing element goes as undefined and comes back as an undefined one.
    EXPECT_EQ(hex(write(atomOf(sparse), true)),
              hex(ByteBuilder().u8(10).u32(5).u8(6).u8(6).u8(6).u8(6).u8(0).dbl(4).out));
    std::string why;
    EXPECT_TRUE(sameShape(atomOf(sparse), read(write(atomOf(sparse), false)).first, &why)) << why;
    const ScriptAtom filled = read(write(atomOf(sparse), true)).first;
    EXPECT_EQ(filled.objectValue()->getLength(), 5);
    EXPECT_TRUE(get(filled.objectValue(), "0").isUndefined());
    EXPECT_NE(get(filled.objectValue(), "0"), ScriptAtom::fromWord(0));
}

TEST_F(ScriptVariableParserTest, TruncatedInputKeepsOnlyWhatWasReadInFull) {
    ScriptObject* sample = newObject();
    set(sample, "n", num(2.5));
    ScriptObject* child = newObject();
    set(child, "s", str("text"));
    set(child, "b", ScriptAtom::boolean(true));
    set(sample, "child", atomOf(child));
    ScriptObject* list = newArray();
    list->setElement(0, num(7));
    list->setElement(1, str("x"));
    set(sample, "list", atomOf(list));
    set(sample, "when", atomOf(newDate(123456.0)));
    set(sample, "last", str("end"));
    for (bool strict : {false, true}) {
        const Bytes whole = write(atomOf(sample), strict);
        size_t previous = 0;
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            const Bytes part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
            const auto [back, failed] = read(part);
            EXPECT_TRUE(failed) << "cut at " << cut;
            if (!back.isObject()) {
                continue;
            }
            // Every member stored is whole and equal to the original's.
            const auto got = members(back.objectValue());
            for (const auto& [n, v] : got) {
                std::string why;
                EXPECT_TRUE(sameShape(get(sample, n.c_str()), v, &why)) << "cut at " << cut << " member " << n << ": " << why;
            }
            EXPECT_GE(got.size(), previous) << "cut at " << cut;
            previous = got.size();
        }
        const auto [back, failed] = read(whole);
        EXPECT_FALSE(failed);
        EXPECT_EQ(members(back.objectValue()).size(), 5u);
    }
}

TEST_F(ScriptVariableParserTest, ReferencesAndTheTableFollowTheirRules) {
    // Two writes without a reset: the second occurrence is a reference.
    ScriptObject* obj = newObject();
    set(obj, "a", num(1));
    WKScriptVariableParser writer(player.get(), false);
    RCScriptAtom v;
    v = atomOf(obj);
    writer.serializeAtomAndReset(&v, false);
    writer.serializeAtomAndReset(&v, false);
    const Bytes both(writer.buffer(), writer.buffer() + writer.length());
    const Bytes one = ByteBuilder().u8(3).str("a").u8(0).dbl(1).end().out;
    Bytes expected = one;
    expected.insert(expected.end(), {0x07, 0x00, 0x00});
    EXPECT_EQ(hex(both), hex(expected));
    EXPECT_EQ(obj->info()->typeTag, 0);
    writer.clearObjectTable();
    EXPECT_EQ(obj->info()->typeTag, ScriptObjectInfo::kDefaultTypeTag);
    EXPECT_EQ(writer.objectCapacity(), 0);
    writer.serializeAtomAndReset(&v, true);
    EXPECT_EQ(writer.length(), both.size() + one.size()) << "written in full again after the clear";

    // The table grows by 1024 entries; a reference past it leaves the value.
    ScriptObject* many = newArray();
    for (int i = 0; i < 1030; ++i) {
        many->setElement(i, atomOf(newObject()));
    }
    WKScriptVariableParser big(player.get(), true);
    RCScriptAtom m;
    m = atomOf(many);
    big.serializeAtomAndReset(&m, false);
    EXPECT_EQ(big.objectCount(), 1031);
    EXPECT_EQ(big.objectCapacity(), 2048);
    // An entry put far past the count is still released by the clear.
    ScriptObject* placed = newObject();
    placed->setTypeTag(7);
    ASSERT_TRUE(big.setTableEntry(1500, placed));
    big.clearObjectTable();
    EXPECT_EQ(placed->info()->typeTag, ScriptObjectInfo::kDefaultTypeTag);
    ScriptAtom last;
    many->getElement(1029, &last);
    ASSERT_TRUE(last.isObject());
    EXPECT_EQ(last.objectValue()->info()->typeTag, ScriptObjectInfo::kDefaultTypeTag)
        << "the last object entered, at index 1030, left the table";

    const Bytes beyond = ByteBuilder().u8(3).str("r").u8(7).u16(5000).str("s").u8(7).u16(0).end().out;
    const auto [back, failed] = read(beyond);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(get(back.objectValue(), "r").isUndefined());
    EXPECT_EQ(get(back.objectValue(), "s"), back);
    // An XML document takes a table entry on reading as on writing: the
    // reference after it (index 1, the top object being 0) finds it.
    const std::string xmlText = "<a b=\"1\"><c/></a>";
    ByteBuilder xml;
    xml.u8(3).str("x").u8(15).u32(static_cast<uint32_t>(xmlText.size()));
    xml.out.insert(xml.out.end(), xmlText.begin(), xmlText.end());
    xml.str("r").u8(7).u16(1).end();
    const auto [withXml, xmlFailed] = read(xml.out);
    EXPECT_FALSE(xmlFailed);
    const ScriptAtom doc = get(withXml.objectValue(), "x");
    ASSERT_TRUE(doc.isObject());
    XMLDoc* tree = XMLDoc::fromObject(doc);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getStatus(), 0);
    ASSERT_NE(tree->firstChild, nullptr);
    ASSERT_NE(tree->firstChild->firstChild, nullptr) << "the element a holds c";
    EXPECT_EQ(get(withXml.objectValue(), "r"), doc);
    // An unknown marker reads nothing and stores undefined; the next member
    // is read from the following byte.
    const Bytes unknown = ByteBuilder().u8(3).str("u").u8(99).str("t").u8(1).u8(1).end().out;
    const auto [withUnknown, bad] = read(unknown);
    EXPECT_FALSE(bad);
    EXPECT_TRUE(get(withUnknown.objectValue(), "u").isUndefined());
    EXPECT_TRUE(get(withUnknown.objectValue(), "t").boolValue());
}

// A reference and a member name have 16 bits: past them the write fails
// (the error flag) rather than writing bytes that read back as other values;
// up to them the bytes round-trip.
TEST_F(ScriptVariableParserTest, ReferencesAndNamesPastSixteenBitsFailTheWrite) {
    // The array is object 0, its k-th element object k + 1.
    const auto arrayOfObjects = [&](int count, int repeated) {
        ScriptObject* array = newArray();
        for (int i = 0; i < count; ++i) {
            array->setElement(i, atomOf(newObject()));
        }
        if (repeated >= 0) {
            array->setElement(count, get(array, std::to_string(repeated).c_str()));
        }
        return array;
    };
    const auto writeFails = [&](ScriptAtom value) {
        WKScriptVariableParser writer(player.get(), true);
        RCScriptAtom v;
        v = value;
        writer.serializeAtomAndReset(&v, true);
        return writer.error();
    };
    ScriptObject* fits = arrayOfObjects(65535, 65534);  // reference 65,535
    const auto [back, failed] = read(write(atomOf(fits), true));
    ASSERT_FALSE(failed);
    ASSERT_TRUE(back.isObject());
    EXPECT_EQ(get(back.objectValue(), "65535"), get(back.objectValue(), "65534"));
    EXPECT_TRUE(get(back.objectValue(), "65535").isObject());
    EXPECT_TRUE(writeFails(atomOf(arrayOfObjects(70000, 65540))));
    EXPECT_FALSE(writeFails(atomOf(arrayOfObjects(70000, -1)))) << "many objects without a far reference";

    for (const size_t length : {size_t{65535}, size_t{65536}}) {
        ScriptObject* o = newObject();
        const std::string name(length, 'n');
        set(o, name.c_str(), num(1));
        if (length > 65535) {
            EXPECT_TRUE(writeFails(atomOf(o))) << length;
            continue;
        }
        const auto [again, bad] = read(write(atomOf(o), true));
        ASSERT_FALSE(bad);
        EXPECT_EQ(get(again.objectValue(), name.c_str()).numberValue(), 1);
    }
}

TEST_F(ScriptVariableParserTest, TypedObjectsUseTheRegisteredClass) {
    int constructed = 0;
    ScriptObject* ctor = function([&](NativeCallInfo& call) {
        ++constructed;
        EXPECT_TRUE(call.isConstructor);
        EXPECT_TRUE(call.thisAtom.isObject());
        return ScriptAtom::undefined();
    });
    FakeRegistry registry(player.get());
    registry.add("Point", ctor);
    ScriptObject* point = newObject();
    set(point, "constructor", atomOf(ctor), ScriptVariable::kHidden);
    set(point, "x", num(3));
    const Bytes bytes = write(atomOf(point), false, &registry);
    EXPECT_EQ(hex(bytes), hex(ByteBuilder().u8(16).str("Point").str("x").u8(0).dbl(3).end().out));
    // Without the registry the same object is a plain one.
    EXPECT_EQ(write(atomOf(point), false)[0], 3);

    const auto [back, failed] = read(bytes, &registry);
    EXPECT_FALSE(failed);
    EXPECT_EQ(constructed, 1);
    ScriptVariable* c = back.objectValue()->findVariableByCString("constructor");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_value.atom(), atomOf(ctor));
    EXPECT_EQ(get(back.objectValue(), "x").numberValue(), 3);
    // Unregistered: a plain object, no call; truncated: no call.
    const auto [plain, plainFailed] = read(bytes);
    EXPECT_FALSE(plainFailed);
    EXPECT_EQ(plain.objectValue()->findVariableByCString("constructor") != nullptr &&
                  plain.objectValue()->findVariableByCString("constructor")->m_value.atom() == atomOf(ctor),
              false);
    const Bytes cut(bytes.begin(), bytes.end() - 2);
    EXPECT_TRUE(read(cut, &registry).second);
    EXPECT_EQ(constructed, 1);
}

TEST_F(ScriptVariableParserTest, SharedObjectBodies) {
    ScriptObject* so = newObject();
    ScriptObject* data = newObject();
    set(so, "data", atomOf(data));
    set(data, "n", num(5))->setStateByte(gc, 1);
    set(data, "gone", ScriptAtom::null())->setStateByte(gc, 1);
    set(data, "quiet", num(7));
    set(data, "hidden", num(8), ScriptVariable::kHidden)->setStateByte(gc, 1);
    set(data, "hiddenUndefined", ScriptAtom::undefined(), ScriptVariable::kHidden)->setStateByte(gc, 1);
    ClassicSharedObject shared{so, 0xCAFE, 0, false};

    WKScriptVariableParser events(player.get(), false);
    EXPECT_TRUE(events.writeSharedObjectData(&shared, true));
    const Bytes sent(events.buffer(), events.buffer() + events.length());
    const Bytes expected = ByteBuilder()
                               .u8(3).u32(12).str("n").u8(0).dbl(5)
                               .u8(10).u32(6).str("gone")
                               .u8(10).u32(17).str("hiddenUndefined")
                               .out;
    EXPECT_EQ(hex(sent), hex(expected));
    EXPECT_EQ(data->findVariableByCString("n")->getStateByte(), 2);
    WKScriptVariableParser again(player.get(), false);
    EXPECT_FALSE(again.writeSharedObjectData(&shared, true)) << "nothing changed since";
    EXPECT_EQ(again.length(), 0u);

    // A local body carries the state bytes, or zeros under flag 4.
    set(data, "n", num(6))->setStateByte(gc, 1);
    for (uint16_t flagWord : {uint16_t{0}, uint16_t{4}}) {
        shared.flagWord = flagWord;
        WKScriptVariableParser local(player.get(), false);
        EXPECT_TRUE(local.writeLocalSharedObjectData(&shared, true));
        const Bytes body(local.buffer(), local.buffer() + local.length());
        const Bytes expectedBody = ByteBuilder()
                                       .u32(0xCAFE)
                                       .str("n").u8(0).dbl(6).u8(flagWord ? 0 : 1)
                                       .str("gone").u8(5).u8(flagWord ? 0 : 2)
                                       .str("quiet").u8(0).dbl(7).u8(0)
                                       .str("hiddenUndefined").u8(6).u8(flagWord ? 0 : 2)
                                       .out;
        EXPECT_EQ(hex(body), hex(expectedBody)) << flagWord;

        ScriptObject* so2 = newObject();
        ScriptObject* data2 = newObject();
        set(so2, "data", atomOf(data2));
        ClassicSharedObject loaded{so2, 0, flagWord, false};
        // Cut inside the last property: the three before it are stored.
        for (size_t end : {body.size() - 3, body.size()}) {
            WKScriptVariableParser reader(body.data(), static_cast<uint32_t>(end), player.get(), false);
            reader.readSharedObjectData(&loaded, static_cast<uint32_t>(end), true);
            EXPECT_EQ(loaded.headerWord, 0xCAFEu);
            EXPECT_EQ(loaded.pendingChange, flagWord == 0);
            EXPECT_EQ(get(data2, "n").numberValue(), 6);
            EXPECT_EQ(data2->findVariableByCString("n")->getStateByte(), flagWord ? 0 : 1);
            EXPECT_EQ(data2->findVariableByCString("gone")->getStateByte(), flagWord ? 0 : 1);
            EXPECT_EQ(data2->findVariableByCString("quiet")->getStateByte(), 0);
            EXPECT_EQ(reader.error(), end != body.size());
            EXPECT_EQ(data2->findVariableByCString("hiddenUndefined") != nullptr, end == body.size());
        }
    }
    // A data property that is not an object: nothing, false.
    set(so, "data", num(1));
    WKScriptVariableParser none(player.get(), false);
    EXPECT_FALSE(none.writeSharedObjectData(&shared, true));
    EXPECT_FALSE(none.writeLocalSharedObjectData(&shared, true));
    EXPECT_EQ(none.length(), 0u);
}

TEST_F(ScriptVariableParserTest, HostileInputIsBoundedAndNeverRecurses) {

    const double started = testsupport::threadCpuSeconds();
    // Lengths beyond the bytes: refused before anything is sized from them.
    struct Claim {
        const char* what;
        Bytes bytes;
    };
    const Claim claims[] = {
        {"long string", ByteBuilder().u8(12).u32(0xFFFFFFFF).u8('a').out},
        {"string", ByteBuilder().u8(2).u16(0xFFFF).out},
        {"strict array", ByteBuilder().u8(10).u32(0xFFFFFFFF).u8(5).out},
        {"ecma array", ByteBuilder().u8(8).u32(0xFFFFFFFF).out},
        {"xml", ByteBuilder().u8(15).u32(0x7FFFFFFF).u8('<').out},
        {"name", ByteBuilder().u8(3).u16(0xFFFF).u8('a').out},
    };
    for (const Claim& c : claims) {
        EXPECT_TRUE(read(c.bytes).second) << c.what;
    }

    // A megabyte: one string, and an object of 100,000 members.
    const std::string mega(1 << 20, 'm');
    const auto [bigString, stringFailed] = read(write(str(mega.c_str()), false));
    EXPECT_FALSE(stringFailed);
    EXPECT_EQ(text(bigString).size(), mega.size());
    ByteBuilder wide;
    wide.u8(3);
    for (int i = 0; i < 100000; ++i) {
        wide.str("p" + std::to_string(i)).u8(0).dbl(i);
    }
    wide.end();
    ASSERT_GT(wide.out.size(), 1000000u);
    const auto [many, manyFailed] = read(wide.out);
    EXPECT_FALSE(manyFailed);
    EXPECT_EQ(get(many.objectValue(), "p99999").numberValue(), 99999);

    // 100,000 levels, for each container marker, read whole and cut.
    constexpr int kDepth = 100000;
    for (uint8_t marker : {uint8_t{3}, uint8_t{8}, uint8_t{10}}) {
        ByteBuilder deep;
        for (int i = 0; i < kDepth; ++i) {
            if (i > 0 && marker != 10) {
                deep.str("a");
            }
            deep.u8(marker);
            if (marker != 3) {
                deep.u32(1);
            }
        }
        if (marker == 10) {
            deep.u8(6);
        }
        for (int i = 0; i < kDepth; ++i) {
            if (marker != 10) {
                deep.end();
            }
        }
        const auto [top, failed] = read(deep.out);
        EXPECT_FALSE(failed) << int(marker);
        int levels = 0;
        const char* child = marker == 10 ? "0" : "a";
        for (ScriptAtom at = top; at.isObject(); at = get(at.objectValue(), child)) {
            ++levels;
        }
        EXPECT_EQ(levels, kDepth) << int(marker);
        const Bytes cut(deep.out.begin(), deep.out.begin() + static_cast<ptrdiff_t>(deep.out.size() / 2));
        const auto [cutTop, cutFailed] = read(cut);
        EXPECT_TRUE(cutFailed);
        ASSERT_TRUE(cutTop.isObject());
        EXPECT_EQ(get(cutTop.objectValue(), child), ScriptAtom::fromWord(0)) << "the cut child is not stored";
    }

    // Writing 100,000 levels gives the bytes of the chain.
    ScriptObject* root = newObject();
    ScriptObject* at = root;
    for (int i = 1; i < kDepth; ++i) {
        ScriptObject* next = newObject();
        set(at, "a", atomOf(next));
        at = next;
    }
    const Bytes written = write(atomOf(root), false);
    EXPECT_EQ(written.size(), size_t{kDepth} * (1 + 3) - 3 + size_t{kDepth} * 3);
    const auto [again, againFailed] = read(written);
    EXPECT_FALSE(againFailed);
    EXPECT_LT(testsupport::threadCpuSeconds() - started, 60.0 * testsupport::kSanitizerSlowdown);
}

// Objects the reader makes take their members as plain records while nothing
// can tell the difference from setVariable: no accessor on their prototypes,
// no access refusal. The fixture gives the global object the classes
// "Object" and "Array" (a constructor with a prototype each), so that every
// object read has a prototype chain, and can put an accessor of a name no
// payload uses on both prototypes: then every member goes through
// setVariable, and the two readings must build the same objects.
class PlainRecordsTest : public ScriptVariableParserTest {
protected:
    void SetUp() override {
        ScriptVariableParserTest::SetUp();
        ctorPoint = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
        registry = std::make_unique<FakeRegistry>(player.get());
        registry->add("Point", ctorPoint);
        newClasses();
    }

    // New classes "Object" and "Array" on the global object, each a
    // constructor with a prototype of its own.
    void newClasses() {
        ScriptObject* global = player->getGlobalObject(true);
        prototypes.clear();
        for (const char* className : {"Object", "Array"}) {
            ScriptObject* ctor = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
            ScriptObject* proto = newObject();
            set(ctor, "prototype", atomOf(proto), ScriptVariable::kHidden);
            set(global, className, atomOf(ctor));
            prototypes.push_back(proto);
        }
    }

    // An accessor of name on both prototypes whose setter counts its calls.
    void addAccessor(const char* accessorName) {
        ScriptObject* getter = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
        ScriptObject* setter = function([this](NativeCallInfo&) {
            ++setterCalls;
            return ScriptAtom::undefined();
        });
        for (ScriptObject* proto : prototypes) {
            ASSERT_TRUE(proto->addProperty(name(accessorName), atomOf(getter), atomOf(setter), 0));
        }
    }

    // The value read; with names taken through the given cache.
    ScriptAtom readWith(const Bytes& bytes, ClassicNameCache* names = nullptr) {
        WKScriptVariableParser reader(bytes.data(), static_cast<uint32_t>(bytes.size()), player.get(), false);
        reader.setClassRegistry(registry.get());
        reader.shareNameCache(names);
        RCScriptAtom v;
        reader.serializeAtomAndReset(&v, true);
        EXPECT_FALSE(reader.error());
        if (v.atom().isObject()) {
            player->keep(v.atom().objectValue());
        }
        return v.atom();
    }

    // Whether a and b are built alike record for record: the same names (the
    // same interned names), flags and order, hidden records included; equal
    // primitives; objects of the same kind, date and sharing. A work list:
    // no recursion on the depth of the values.
    bool sameRecords(ScriptAtom a, ScriptAtom b, std::string* why) {
        std::map<ScriptObject*, ScriptObject*> forward;
        std::vector<std::pair<ScriptAtom, ScriptAtom>> work{{a, b}};
        while (!work.empty()) {
            auto [x, y] = work.back();
            work.pop_back();
            if (x.isObject() != y.isObject() || x.typeCode() != y.typeCode()) {
                *why = "type " + std::to_string(x.typeCode()) + " against " + std::to_string(y.typeCode());
                return false;
            }
            if (!x.isObject()) {
                const bool differ =
                    x.isNumberType()
                        ? !(x.numberValue() == y.numberValue() ||
                            (std::isnan(x.numberValue()) && std::isnan(y.numberValue())))
                        : x.isStringType()
                              ? text(x) != text(y) || x.stringValue()->codePage() != y.stringValue()->codePage()
                              : x.word() != y.word();
                if (differ) {
                    *why = "value " + text(x) + " against " + text(y);
                    return false;
                }
                continue;
            }
            ScriptObject* ox = x.objectValue();
            ScriptObject* oy = y.objectValue();
            if (auto f = forward.find(ox); f != forward.end()) {
                if (f->second != oy) {
                    *why = "sharing differs";
                    return false;
                }
                continue;
            }
            forward[ox] = oy;
            if (ox->kind() != oy->kind() || ox->recordCount() != oy->recordCount() ||
                ox->eventMask() != oy->eventMask() || ox->objFlags() != oy->objFlags() ||
                !ox->protoLink() != !oy->protoLink()) {
                *why = "object head differs (kind, records, events, flags or prototype)";
                return false;
            }
            // A prototype read from the payload is one of the objects read.
            if (ox->protoLink() != oy->protoLink()) {
                work.emplace_back(atomOf(ox->protoLink()), atomOf(oy->protoLink()));
            }
            if (ox->kind() == ScriptObject::kKindConvertsToString && timeOf(x) != timeOf(y)) {
                *why = "date differs";
                return false;
            }
            for (uint32_t i = 0; i < ox->recordCount(); ++i) {
                const ScriptVariable& rx = ox->records()[i];
                const ScriptVariable& ry = oy->records()[i];
                if (rx.namePointer() != ry.namePointer() || rx.getFlags() != ry.getFlags()) {
                    *why = "record " + std::to_string(i) + " (" + text(rx.getName()) + ") differs";
                    return false;
                }
                // Both prototypes differ only in the accessor, which no
                // record names; they are the same objects in both readings.
                if (rx.isLive() && std::find(prototypes.begin(), prototypes.end(),
                                             rx.m_value.atom().isObject() ? rx.m_value.atom().objectValue()
                                                                          : nullptr) == prototypes.end()) {
                    work.emplace_back(rx.m_value.atom(), ry.m_value.atom());
                }
            }
        }
        return true;
    }

    // The rows of the append comparisons: without and then with a text
    // field bound to boundName, for both case rules (versions 6 and 7),
    // on objects of every room (across the record array's growth and the
    // index falling due). The body gets the row's description.
    template <class Body>
    void forEachAppendRow(const char* boundName, FakeEditText* field, Body body) {
        for (const bool bound : {false, true}) {
            if (bound) {
                player->bindField(boundName, field);
            }
            for (const int version : {6, 7}) {
                player->rootVersion = version;
                for (const int room : {0, 4, 22, 64}) {
                    const std::string where = std::string(bound ? "bound, " : "") + "version " +
                                              std::to_string(version) + ", room " + std::to_string(room);
                    body(bound, room, where);
                }
            }
        }
    }

    // The code page of a short ASCII string made for content of a version.
    uint8_t codePageOf(int version) {
        return StringRep16::createFromAsciiBytes(player.get(), reinterpret_cast<const uint8_t*>("a"), 1, version)
            ->codePage();
    }

    std::vector<ScriptObject*> prototypes;
    ScriptObject* ctorPoint = nullptr;
    std::unique_ptr<FakeRegistry> registry;
    int setterCalls = 0;
};

TEST_F(PlainRecordsTest, PlainRecordsBuildWhatSetVariableBuilds) {
    const auto num = [](ByteBuilder& b, double x) -> ByteBuilder& { return b.u8(0).dbl(x); };
    struct Payload {
        const char* what;
        std::function<void(ByteBuilder&)> body;
    };
    const std::string longName(40, 'k');
    const Payload payloads[] = {
        {"duplicate keys: the last wins, in the first place",
         [&](ByteBuilder& b) {
             b.u8(3).str("a");
             num(b, 1).str("b");
             num(b, 2).str("a");
             num(b, 3).end();
         }},
        {"numeric names",
         [&](ByteBuilder& b) {
             b.u8(3).str("0");
             num(b, 1).str("12");
             num(b, 2).str("007");
             num(b, 3).str("2147483648");
             num(b, 4).str("-1");
             num(b, 5).end();
         }},
        {"empty names are not stored",
         [&](ByteBuilder& b) {
             b.u8(3).str("x");
             num(b, 1).str("");
             num(b, 2).str("y");
             num(b, 3).end();
         }},
        {"an ECMA array with its own length and names past it",
         [&](ByteBuilder& b) {
             b.u8(8).u32(3).str("0");
             num(b, 1).str("length");
             num(b, 10).str("x");
             num(b, 2).str("20");
             num(b, 4).str("1");
             num(b, 5).end();
         }},
        {"a strict array of objects",
         [&](ByteBuilder& b) {
             b.u8(10).u32(3);
             for (int i = 0; i < 3; ++i) {
                 b.u8(3).str("id");
                 num(b, i).str("tag").u8(2).str(i % 2 ? "odd" : "even").end();
             }
         }},
        {"references: a shared child and the object itself",
         [&](ByteBuilder& b) {
             b.u8(3).str("child").u8(3).str("v");
             num(b, 1).end().str("again").u8(7).u16(1).str("self").u8(7).u16(0).str("nowhere").u8(7).u16(9).end();
         }},
        {"dates (the Date constructor runs while the object is read)",
         [&](ByteBuilder& b) {
             b.u8(3).str("before");
             num(b, 1).str("when").u8(11).dbl(86400000.0).u16(0).str("after");
             num(b, 2).end();
         }},
        {"XML",
         [&](ByteBuilder& b) {
             b.u8(3).str("doc").u8(15).u32(10);
             b.out.insert(b.out.end(), {'<', 'a', ' ', 'b', '=', '"', '1', '"', '/', '>'});
             b.str("n");
             num(b, 1).end();
         }},
        {"typed objects, registered and not",
         [&](ByteBuilder& b) {
             b.u8(3).str("p").u8(16).str("Point").str("x");
             num(b, 3).end().str("q").u8(16).str("Nowhere").str("y");
             num(b, 4).end().str("z");
             num(b, 5).end();
         }},
        {"names with a meaning: __proto__, constructor, __resolve, onEnterFrame",
         [&](ByteBuilder& b) {
             b.u8(3).str("constructor");
             num(b, 1).str("__resolve").u8(3).end().str("onEnterFrame").u8(5).str("__proto__").u8(3).str("w");
             num(b, 2).end().str("last");
             num(b, 3).end();
         }},
        {"every scalar marker, with the repeated row's names taken by its shape",
         [&](ByteBuilder& b) {
             b.u8(3).str("int");
             num(b, 7).str("half");
             num(b, 0.5).str("nan");
             num(b, std::nan("")).str("minusZero");
             num(b, -0.0).str("top");
             num(b, 268435455).str("bottom");
             num(b, -268435456).str("pastTop");
             num(b, 268435456).str("pastBottom");
             num(b, -268435457).str("int32");
             num(b, 2147483648.0).str("big");
             num(b, 1e300).str("yes").u8(1).u8(2).str("no").u8(1).u8(0);
             b.str("text").u8(2).str("plain").str("empty").u8(2).str("");
             b.str("wide").u8(2).str("\xC3\xA9t\xC3\xA9").str("zero").u8(2).str(std::string("p\0q", 3));
             b.str("long").u8(12).u32(4);
             b.out.insert(b.out.end(), {'l', 'o', 'n', 'g'});
             b.str("nothing").u8(5).str("undef").u8(6).str("unsupported").u8(13).str("after");
             num(b, 3).end();
         }},
        {"names and texts beyond ASCII, with zero bytes, longer than the name cache takes",
         [&](ByteBuilder& b) {
             b.u8(3).str("caf\xC3\xA9").u8(2).str("na\xC3\xAFve").str(std::string("a\0b", 3)).u8(2).str(
                 std::string("x\0y", 3));
             b.str(longName);
             num(b, 1).str(longName);
             num(b, 2).str("Case").u8(1).u8(1).str("case").u8(1).u8(0).end();
         }},
    };
    for (const int version : {5, 6, 8}) {
        player->rootVersion = version;
        for (const Payload& p : payloads) {
            ByteBuilder b;
            p.body(b);
            // Twice in one reading: the second copy's names come from the
            // name cache.
            ByteBuilder twice;
            twice.u8(10).u32(2);
            p.body(twice);
            p.body(twice);
            for (const Bytes& bytes : {b.out, twice.out}) {
                newClasses();
                ScriptObject* probe = player->keep(player->newScriptObject(0));
                player->setObjectClassByCString(probe, "Object", false);
                ASSERT_EQ(probe->protoLink(), prototypes[0]);
                EXPECT_TRUE(probe->takesPlainRecords());
                ClassicNameCache names(player.get());
                const ScriptAtom plain = readWith(bytes, &names);
                // The general path throughout: an accessor on the same
                // prototypes.
                addAccessor("noPayloadUsesThisName");
                EXPECT_FALSE(probe->takesPlainRecords());
                const ScriptAtom general = readWith(bytes);
                std::string why;
                EXPECT_TRUE(sameRecords(plain, general, &why)) << p.what << " at version " << version << ": " << why;
                EXPECT_EQ(setterCalls, 0) << p.what;
            }
        }
    }
}

TEST_F(PlainRecordsTest, ClassRecordsOfANewObjectAreThoseSetVariableGives) {
    // The class records a reader's new object gets without searches against
    // those setVariable gives: names, flags, order and values, the prototype
    // link, the player's event-mask recompute (a prototype with an event
    // handler) and the text fields bound to the two names; first with no
    // text field bound (the records made in place), then with the two.
    FakeEditText constructorField;
    FakeEditText protoField;
    ScriptObject* ctor = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    ScriptObject* withEvents = newObject();
    set(withEvents, "onEnterFrame", atomOf(function([](NativeCallInfo&) { return ScriptAtom::undefined(); })));
    ASSERT_NE(withEvents->eventMask(), 0u);
    struct Made {
        ScriptObject* object;
        bool recompute;
        int fieldsMarked;
    };
    for (const bool bound : {false, true}) {
        if (bound) {
            player->bindField("constructor", &constructorField);
            player->bindField("__proto__", &protoField);
        }
        for (const int version : {5, 6, 8}) {
            player->rootVersion = version;
            for (const bool isFunction : {false, true}) {
                for (const uint8_t kind : {ScriptObject::kKindPlain, ScriptObject::kKindArray}) {
                    for (ScriptObject* proto : {prototypes[0], withEvents}) {
                        const auto make = [&](bool plainRoad) {
                            player->setEventMaskRecompute(false);
                            constructorField.pendingChange = 0;
                            protoField.pendingChange = 0;
                            ScriptObject* obj = player->keep(player->newScriptObject(0));
                            obj->setKind(kind);
                            if (plainRoad) {
                                EXPECT_TRUE(obj->takesPlainRecords());
                                player->applyClass(obj, atomOf(ctor), atomOf(proto), isFunction);
                            } else {
                                obj->setVariable(player->constantName(ClassicPlayer::kNameConstructor), atomOf(ctor),
                                                 ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
                                obj->setProto(atomOf(proto), isFunction ? ScriptVariable::kVersion6 : 0);
                            }
                            return Made{obj, player->eventMaskRecompute(),
                                        constructorField.pendingChange + protoField.pendingChange};
                        };
                        const Made plain = make(true);
                        const Made general = make(false);
                        const std::string row = std::string(bound ? "fields bound, " : "") + "version " +
                                                std::to_string(version) + (isFunction ? ", function" : "") +
                                                ", kind " + std::to_string(kind) +
                                                (proto == withEvents ? ", prototype with events" : "");
                        std::string why;
                        EXPECT_TRUE(sameRecords(atomOf(plain.object), atomOf(general.object), &why))
                            << row << ": " << why;
                        EXPECT_EQ(plain.object->recordCount(), 2u) << row;
                        EXPECT_EQ(plain.object->protoLink(), proto) << row;
                        EXPECT_EQ(general.object->protoLink(), proto) << row;
                        EXPECT_EQ(plain.recompute, general.recompute) << row;
                        EXPECT_EQ(plain.recompute, proto == withEvents) << row;
                        EXPECT_EQ(plain.fieldsMarked, general.fieldsMarked) << row;
                        EXPECT_EQ(plain.fieldsMarked, bound ? 2 : 0) << row;
                    }
                }
            }
        }
    }
}

TEST_F(PlainRecordsTest, DistinctRecordsAreTheRecordsSetVariableMakes) {
    // appendDistinctRecord against setVariable on objects of every room,
    // across the record array's growth and the index falling due, for names
    // that mean something to the object (event names, "__proto__",
    // "__resolve", "_" names), names that only start like them, and with a
    // text field bound to one of the names.
    ScriptObject* handler = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    ScriptObject* proto = newObject();
    const std::vector<std::pair<const char*, ScriptAtom>> members = {
        {"id", ScriptAtom::integer(7)},      {"onPress", atomOf(handler)},  {"name", str("first")},
        {"o", ScriptAtom::null()},           {"_x", ScriptAtom::integer(3)}, {"__resolve", atomOf(handler)},
        {"onData", atomOf(handler)},         {"other", str("x")},            {"__proto__", atomOf(proto)},
        {"_", str("under")},                 {"score", ScriptAtom::integer(-2)}, {"onion", str("not an event")},
        {"\xC3\xA9t\xC3\xA9", str("summer")}, {"Another", ScriptAtom::integer(1)}, {"last", ScriptAtom::null()},
    };
    std::vector<std::pair<ScriptAtom, ScriptAtom>> rows;
    for (const auto& m : members) {
        rows.emplace_back(name(m.first), m.second);
    }
    for (int i = 0; i < 20; ++i) {
        rows.emplace_back(name(("field" + std::to_string(i)).c_str()), ScriptAtom::integer(i));
    }
    FakeEditText scoreField;
    forEachAppendRow("score", &scoreField, [&](bool, int room, const std::string& where) {
        // 0: setVariable, 1: appendDistinctRecord, 2: appendDistinctName
        // with the player's answers asked once, 3: the same with the
        // name's first unit given.
        // Each road's records own the same counts of the object
        // values they hold (a record made in place counts its value).
        uint32_t handlerCounts = 0;
        uint32_t protoCounts = 0;
        const auto make = [&](int road) {
            player->setEventMaskRecompute(false);
            scoreField.pendingChange = 0;
            const uint32_t handlerBefore = handler->refCount();
            const uint32_t protoBefore = proto->refCount();
            ScriptObject* obj = newObject(room);
            const bool exact = player->rootMovieMatchesNamesExactly();
            const bool boundFields = player->hasBoundTextFields();
            for (const auto& [n, v] : rows) {
                if (road == 1) {
                    EXPECT_NE(obj->appendDistinctRecord(n, v), nullptr);
                } else if (road == 2) {
                    EXPECT_NE(obj->appendDistinctName(exact, boundFields, n, v), nullptr);
                } else if (road == 3) {
                    const int first = n.stringValue()->chars()[0];
                    EXPECT_NE(obj->appendDistinctName(exact, boundFields, n, v, first), nullptr);
                } else {
                    EXPECT_NE(obj->setVariable(n, v, 0), nullptr);
                }
            }
            handlerCounts = handler->refCount() - handlerBefore;
            protoCounts = proto->refCount() - protoBefore;
            return std::make_pair(obj, scoreField.pendingChange);
        };
        const auto [general, generalMarked] = make(0);
        const uint32_t generalHandlerCounts = handlerCounts;
        const uint32_t generalProtoCounts = protoCounts;
        ASSERT_GT(generalHandlerCounts, 0u);
        for (const int road : {1, 2, 3}) {
            const auto [fast, fastMarked] = make(road);
            const std::string row = where + ", road " + std::to_string(road);
            std::string why;
            EXPECT_TRUE(sameRecords(atomOf(fast), atomOf(general), &why)) << row << ": " << why;
            EXPECT_EQ(fast->protoLink(), proto) << row;
            EXPECT_NE(fast->eventMask(), 0u) << row;
            EXPECT_EQ(fastMarked, generalMarked) << row;
            EXPECT_EQ(handlerCounts, generalHandlerCounts) << row;
            EXPECT_EQ(protoCounts, generalProtoCounts) << row;
            for (const auto& [n, v] : rows) {
                const ScriptVariable* a = fast->findVariable(n);
                const ScriptVariable* b = general->findVariable(n);
                ASSERT_NE(a, nullptr) << row << " " << text(n);
                ASSERT_NE(b, nullptr) << row << " " << text(n);
                EXPECT_EQ(a - fast->records(), b - general->records()) << row << " " << text(n);
            }
        }
    });
}

TEST_F(PlainRecordsTest, ElementsAppendedInOrderAreTheRecordsSetVariableMakes) {
    // appendPlainElement, with the player asked on each call and with its
    // answers asked once, against setVariable on arrays of every room,
    // across the record array's growth and the index falling due, with a
    // text field bound to one element's name and without, for both case
    // rules; counted values own the same counts on every road.
    FakeEditText elementField;
    constexpr int kElements = 40;
    // The same values on every road (the texts held by an object).
    ScriptObject* texts = newObject();
    std::vector<ScriptAtom> values;
    for (int i = 0; i < kElements; ++i) {
        const ScriptAtom text = str(("text " + std::to_string(i)).c_str());
        texts->setVariable(name(("t" + std::to_string(i)).c_str()), text, 0);
        values.push_back(i % 3 == 1 ? ScriptAtom::integer(i) : text);
    }
    forEachAppendRow("3", &elementField, [&](bool bound, int room, const std::string& where) {
        uint32_t counts = 0;
        // 0: setVariable, 1: appendPlainElement, 2: the same with the
        // player's answers asked once.
        const auto make = [&](int road) {
            elementField.pendingChange = 0;
            // A new object each time, whose count nothing else moves.
            ScriptObject* held = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
            const uint32_t before = held->refCount();
            ScriptObject* array = player->keep(player->newArrayObject(room));
            array->setLength(kElements, true);
            const bool exact = player->rootMovieMatchesNamesExactly();
            const bool boundFields = player->hasBoundTextFields();
            for (int i = 0; i < kElements; ++i) {
                const ScriptAtom n = player->internIndexName(i);
                const ScriptAtom v = i % 3 == 0 ? atomOf(held) : values[i];
                if (road == 1) {
                    EXPECT_NE(array->appendPlainElement(n, v), nullptr);
                } else if (road == 2) {
                    EXPECT_NE(array->appendPlainElement(exact, boundFields, n, v), nullptr);
                } else {
                    EXPECT_NE(array->setVariable(n, v, 0), nullptr);
                }
            }
            counts = held->refCount() - before;
            return std::make_pair(array, elementField.pendingChange);
        };
        const auto [general, generalMarked] = make(0);
        const uint32_t generalCounts = counts;
        ASSERT_GT(generalCounts, 0u);
        EXPECT_EQ(generalMarked, bound ? 1 : 0);
        for (const int road : {1, 2}) {
            const auto [fast, fastMarked] = make(road);
            const std::string row = where + ", road " + std::to_string(road);
            std::string why;
            EXPECT_TRUE(sameRecords(atomOf(fast), atomOf(general), &why)) << row << ": " << why;
            EXPECT_EQ(fast->getLength(), kElements) << row;
            EXPECT_EQ(fastMarked, generalMarked) << row;
            EXPECT_EQ(counts, generalCounts) << row;
            for (int i = 0; i < kElements; ++i) {
                ScriptAtom a;
                ScriptAtom b;
                fast->getElement(i, &a);
                general->getElement(i, &b);
                EXPECT_EQ(a.isObject() || a.word() == b.word(), true) << row << " element " << i;
            }
        }
    });
}

TEST_F(PlainRecordsTest, AccessorsAndScriptDuringTheReadingStillHaveTheirSay) {
    const auto body = [](ByteBuilder& b, const char* member) {
        b.u8(3).str("first").u8(0).dbl(1).str(member).u8(0).dbl(2).end();
    };
    // An accessor of a name the payload uses: its setter takes the value of
    // every object read, which keeps no record of that name.
    ByteBuilder rows;
    rows.u8(10).u32(3);
    for (int i = 0; i < 3; ++i) {
        body(rows, "watched");
    }
    addAccessor("watched");
    const ScriptAtom table = readWith(rows.out);
    EXPECT_EQ(setterCalls, 3);
    for (const char* index : {"0", "1", "2"}) {
        ScriptObject* row = get(table.objectValue(), index).objectValue();
        EXPECT_EQ(get(row, "first").numberValue(), 1);
        EXPECT_EQ(row->findVariableExact(name("watched")), nullptr) << index;
    }

    // Script that runs in the middle of a reading (a typed object's
    // constructor) and puts an accessor on the prototype: the members read
    // after it go through the setter, in the objects already open too.
    newClasses();
    setterCalls = 0;
    ScriptObject* late = function([this](NativeCallInfo&) {
        addAccessor("late");
        return ScriptAtom::undefined();
    });
    registry->add("Late", late);
    // {late: 1, inner: {t: Late, late: 2}, after: 3, late: 9}: the inner
    // object's "late" comes after the constructor; the outer object's second
    // "late" is a duplicate key, stored into its own record (an own record
    // comes before a prototype's accessor).
    ByteBuilder during;
    during.u8(3).str("late").u8(0).dbl(1);
    during.str("inner").u8(3).str("t").u8(16).str("Late").end().str("late").u8(0).dbl(2).end();
    during.str("after").u8(0).dbl(3).str("late").u8(0).dbl(9).end();
    const ScriptAtom outer = readWith(during.out);
    EXPECT_EQ(setterCalls, 1) << "the inner object's late member, read after the constructor";
    ScriptObject* inner = get(outer.objectValue(), "inner").objectValue();
    EXPECT_EQ(inner->findVariableExact(name("late")), nullptr);
    EXPECT_EQ(get(outer.objectValue(), "late").numberValue(), 9);
    EXPECT_EQ(get(outer.objectValue(), "after").numberValue(), 3);

    // Script in the middle of a reading that gives the global object a new
    // class "Object": the objects made before it keep the old class, those
    // made after it have the new one, as setObjectClass would find it.
    newClasses();
    ScriptObject* const oldPrototype = prototypes[0];
    ScriptObject* swap = function([this](NativeCallInfo&) {
        newClasses();
        return ScriptAtom::undefined();
    });
    registry->add("Swap", swap);
    ByteBuilder swapped;
    swapped.u8(10).u32(4);
    swapped.u8(3).str("a").u8(0).dbl(1).end();
    swapped.u8(3).str("b").u8(0).dbl(2).end();
    swapped.u8(16).str("Swap").end();
    swapped.u8(3).str("c").u8(0).dbl(3).end();
    const ScriptAtom list = readWith(swapped.out);
    ASSERT_NE(prototypes[0], oldPrototype);
    ScriptObject* const newConstructor = get(player->getGlobalObject(true), "Object").objectValue();
    for (const char* index : {"0", "1", "3"}) {
        ScriptObject* row = get(list.objectValue(), index).objectValue();
        const bool after = std::string(index) == "3";
        EXPECT_EQ(row->protoLink(), after ? prototypes[0] : oldPrototype) << index;
        const ScriptVariable* constructor = row->findVariableExact(player->constantName(ClassicPlayer::kNameConstructor));
        ASSERT_NE(constructor, nullptr) << index;
        EXPECT_EQ(constructor->m_value.atom().objectValue() == newConstructor, after) << index;
    }
}

TEST_F(PlainRecordsTest, RowsWhoseNamesLeaveTheEarlierRowsOrderBuildWhatSetVariableBuilds) {
    // Each row's names are matched against the row before it at the same
    // depth: rows that repeat a name, change case, grow, change order, use
    // names with a meaning, run script, nest, or have names the match does
    // not keep must still get what setVariable gives them.
    const std::string longName(40, 'k');
    using Member = std::pair<std::string, std::function<void(ByteBuilder&)>>;
    const auto num = [](double x) { return [x](ByteBuilder& b) { b.u8(0).dbl(x); }; };
    const auto date = [](ByteBuilder& b) { b.u8(11).dbl(86400000.0).u16(0); };
    const auto child = [](ByteBuilder& b) {
        b.u8(3).str("a").u8(0).dbl(1).str("b").u8(0).dbl(2).end();
    };
    const auto empty = [](ByteBuilder& b) { b.u8(3).end(); };
    const std::vector<std::vector<Member>> rows = {
        {{"a", num(1)}, {"b", num(2)}, {"c", num(3)}},
        {{"a", num(1)}, {"b", num(2)}, {"a", num(3)}},
        {{"a", num(1)}, {"A", num(2)}, {"b", num(3)}},
        {{"a", num(1)}, {"b", num(2)}, {"c", num(3)}, {"d", num(4)}},
        {{"b", num(1)}, {"a", num(2)}},
        {{"a", num(1)}, {"__proto__", empty}, {"b", num(2)}},
        {{"a", num(1)}, {"b", num(2)}},
        {{"a", num(1)}, {"constructor", num(5)}, {"b", num(2)}},
        {{"a", num(1)}, {"b", date}, {"c", num(3)}},
        {{"a", num(1)}, {"b", date}, {"c", num(3)}},
        {{"a", num(1)}, {"inner", child}, {"b", num(2)}},
        {{"a", num(1)}, {"inner", child}, {"b", num(2)}, {"inner", child}},
        {{"a", num(1)}, {longName, num(2)}, {"c", num(3)}},
        {{"a", num(1)}, {longName, num(2)}, {"c", num(3)}, {"a", num(4)}},
        {{"0", num(1)}, {"a", num(2)}, {"0", num(3)}},
        {{"caf\xC3\xA9", num(1)}, {"a", num(2)}, {"caf\xC3\xA9", num(3)}},
        {{"onEnterFrame", num(1)}, {"b", num(2)}},
        {{"onEnterFrame", num(1)}, {"b", num(2)}, {"onEnterFrame", num(3)}},
        {{"a", num(1)}, {"b", num(2)}, {"c", num(3)}},
        {{"a", num(1)}, {"b", num(2)}, {"c", num(3)}},
    };
    const auto putRow = [](ByteBuilder& b, const std::vector<Member>& row) {
        b.u8(3);
        for (const Member& m : row) {
            b.str(m.first);
            m.second(b);
        }
        b.end();
    };
    ByteBuilder table;
    table.u8(10).u32(static_cast<uint32_t>(rows.size()));
    std::vector<Bytes> singles;
    for (const auto& row : rows) {
        putRow(table, row);
        ByteBuilder one;
        putRow(one, row);
        singles.push_back(one.out);
    }
    // The same rows as the top values of readings that share one cache (the
    // replies of one pass), with the content version changing between them.
    for (const int version : {5, 6, 8}) {
        player->rootVersion = version;
        newClasses();
        ClassicNameCache names(player.get());
        std::vector<ScriptAtom> plain;
        plain.push_back(readWith(table.out, &names));
        for (const Bytes& one : singles) {
            plain.push_back(readWith(one, &names));
        }
        player->rootVersion = version == 8 ? 5 : 8;
        const ScriptAtom otherVersion = readWith(table.out, &names);
        player->rootVersion = version;
        const ScriptAtom otherGeneral = [&] {
            player->rootVersion = version == 8 ? 5 : 8;
            addAccessor("noPayloadUsesThisName");
            const ScriptAtom v = readWith(table.out);
            player->rootVersion = version;
            return v;
        }();
        std::vector<ScriptAtom> general;
        general.push_back(readWith(table.out));
        for (const Bytes& one : singles) {
            general.push_back(readWith(one));
        }
        for (size_t k = 0; k < plain.size(); ++k) {
            std::string why;
            EXPECT_TRUE(sameRecords(plain[k], general[k], &why))
                << "reading " << k << " at version " << version << ": " << why;
        }
        std::string why;
        EXPECT_TRUE(sameRecords(otherVersion, otherGeneral, &why))
            << "the other version after " << version << ": " << why;
        // The record counts themselves, beside the comparison: a repeated
        // name is one record.
        ScriptObject* repeated = get(plain[0].objectValue(), "1").objectValue();
        EXPECT_EQ(repeated->recordCount(), 4u) << version;
        EXPECT_EQ(get(repeated, "a").numberValue(), 3) << version;
        ScriptObject* folded = get(plain[0].objectValue(), "2").objectValue();
        EXPECT_EQ(folded->recordCount(), version >= 7 ? 5u : 4u) << version;
        EXPECT_EQ(setterCalls, 0);
    }
}

TEST_F(PlainRecordsTest, ScriptInTheMiddleOfARowStopsTheRowsMatch) {
    // A row's typed member runs a constructor that puts an accessor of the
    // row's next name on the prototype: that name goes through the setter
    // though the earlier row had it as a plain record; a row begun after it
    // takes no plain records at all.
    ScriptObject* late = function([this](NativeCallInfo&) {
        addAccessor("x");
        return ScriptAtom::undefined();
    });
    registry->add("Late", late);
    ByteBuilder rows;
    rows.u8(10).u32(3);
    rows.u8(3).str("a").u8(0).dbl(1).str("t").u8(5).str("x").u8(0).dbl(2).end();
    rows.u8(3).str("a").u8(0).dbl(1).str("t").u8(16).str("Late").end().str("x").u8(0).dbl(2).end();
    rows.u8(3).str("a").u8(0).dbl(1).str("t").u8(5).str("x").u8(0).dbl(2).end();
    ClassicNameCache names(player.get());
    const ScriptAtom table = readWith(rows.out, &names);
    EXPECT_EQ(setterCalls, 2) << "the second and third rows' x";
    EXPECT_EQ(get(get(table.objectValue(), "0").objectValue(), "x").numberValue(), 2);
    for (const char* index : {"1", "2"}) {
        ScriptObject* row = get(table.objectValue(), index).objectValue();
        EXPECT_EQ(row->findVariableExact(name("x")), nullptr) << index;
        EXPECT_EQ(get(row, "a").numberValue(), 1) << index;
    }
}

TEST_F(PlainRecordsTest, ClassAnswersKeptForAReadingFollowScriptThatChangesThem) {
    // The reader asks the player for its case rule and its bound text fields
    // once with the class of "Object" and keeps the answers for the rows that
    // follow, until script runs. A typed object's constructor in the middle
    // of the rows changes them: the rows after it must be built as the
    // general path builds them: their class records mark the fields bound to
    // "constructor" and "__proto__", their members the field bound to "t",
    // and their names "a" and "A" fold or not by the case rule of the moment.
    struct Change {
        const char* what;
        int versionBefore;
        int versionAfter;
        bool bindsDuring;
    };
    const Change changes[] = {
        {"nothing changes", 8, 8, false},
        {"the case rule becomes exact", 5, 8, false},
        {"the case rule stops being exact", 8, 5, false},
        {"fields are bound", 8, 8, true},
        {"fields are bound and the case rule becomes exact", 5, 8, true},
    };
    const auto rows = [](ByteBuilder& b) {
        b.u8(10).u32(7);
        for (int i = 0; i < 7; ++i) {
            if (i == 3) {
                b.u8(16).str("Change").end();
                continue;
            }
            b.u8(3).str("a").u8(0).dbl(i).str("A").u8(0).dbl(10 + i).str("t").u8(2).str("x").end();
        }
    };
    ByteBuilder table;
    rows(table);
    // One class for every row of changes: the registry keeps the first of a
    // name.
    const Change* current = nullptr;
    FakeEditText* constructorBinding = nullptr;
    FakeEditText* protoBinding = nullptr;
    FakeEditText* memberBinding = nullptr;
    ScriptObject* change = function([&](NativeCallInfo&) {
        player->rootVersion = current->versionAfter;
        if (current->bindsDuring) {
            player->bindField("constructor", constructorBinding);
            player->bindField("__proto__", protoBinding);
            player->bindField("t", memberBinding);
        }
        return ScriptAtom::undefined();
    });
    registry->add("Change", change);
    for (const Change& c : changes) {
        current = &c;
        struct Reading {
            ScriptAtom value;
            int constructorMarked;
            int protoMarked;
            int memberMarked;
        };
        // Each reading on fields of its own, unbound until the constructor
        // binds them.
        const auto read = [&](bool plainRoad) {
            auto constructorField = std::make_unique<FakeEditText>();
            auto protoField = std::make_unique<FakeEditText>();
            auto memberField = std::make_unique<FakeEditText>();
            constructorBinding = constructorField.get();
            protoBinding = protoField.get();
            memberBinding = memberField.get();
            player->rootVersion = c.versionBefore;
            if (!plainRoad) {
                addAccessor("noPayloadUsesThisName");
            }
            ClassicNameCache names(player.get());
            const ScriptAtom value = readWith(table.out, plainRoad ? &names : nullptr);
            for (const char* bound : {"constructor", "__proto__", "t"}) {
                player->editTextTable().remove(bound);
            }
            EXPECT_FALSE(player->hasBoundTextFields());
            return Reading{value, constructorField->pendingChange, protoField->pendingChange,
                           memberField->pendingChange};
        };
        // Both readings on the same classes; the general one with an
        // accessor on their prototypes.
        newClasses();
        const Reading plain = read(true);
        const Reading general = read(false);
        std::string why;
        EXPECT_TRUE(sameRecords(plain.value, general.value, &why)) << c.what << ": " << why;
        EXPECT_EQ(plain.constructorMarked, general.constructorMarked) << c.what;
        EXPECT_EQ(plain.protoMarked, general.protoMarked) << c.what;
        EXPECT_EQ(plain.constructorMarked, c.bindsDuring ? 1 : 0) << c.what;
        EXPECT_EQ(plain.protoMarked, c.bindsDuring ? 1 : 0) << c.what;
        EXPECT_EQ(plain.memberMarked, general.memberMarked) << c.what;
        EXPECT_EQ(plain.memberMarked, c.bindsDuring ? 1 : 0) << c.what;
        // The last row's names, folded into one record by a rule that is
        // not exact.
        ASSERT_TRUE(plain.value.isObject()) << c.what;
        ScriptObject* last = get(plain.value.objectValue(), "6").objectValue();
        EXPECT_EQ(last->recordCount(), c.versionAfter >= 7 ? 5u : 4u) << c.what;
        EXPECT_EQ(setterCalls, 0) << c.what;
    }
}

TEST_F(PlainRecordsTest, TextsAreMadeForTheContentVersionOfTheMomentTheyAreRead) {
    // A text's code page follows the content version when it is read: the
    // version a typed object's constructor sets in the middle of a reading
    // holds for what comes after it, and the version the player has between
    // two values of one reader holds for the second. Texts of every road:
    // an array element, members of rows (by the row's shape when a cache is
    // shared) and a long string.
    ScriptObject* downgrade = function([this](NativeCallInfo&) {
        player->rootVersion = 5;
        return ScriptAtom::undefined();
    });
    registry->add("Down", downgrade);
    const auto row = [](ByteBuilder& b, const char* text) {
        b.u8(3).str("a").u8(2).str(text).str("b").u8(2).str(text).end();
    };
    ByteBuilder b;
    b.u8(10).u32(5);
    b.u8(2).str("early");
    row(b, "first");
    b.u8(16).str("Down").end();
    row(b, "second");
    b.u8(12).u32(4).u8('l').u8('a').u8('t').u8('e');
    const ByteBuilder second = [] {
        ByteBuilder o;
        o.u8(3).str("other").u8(2).str("text").end();
        return o;
    }();
    const uint8_t unicode = codePageOf(8);
    const uint8_t legacy = codePageOf(5);
    ASSERT_NE(unicode, legacy);
    for (const bool shared : {false, true}) {
        // The reader goes before the cache it shares.
        std::unique_ptr<ClassicNameCache> cache(shared ? new ClassicNameCache(player.get()) : nullptr);
        ClassicNameCache* names = cache.get();
        player->rootVersion = 8;
        newClasses();
        Bytes both = b.out;
        both.insert(both.end(), second.out.begin(), second.out.end());
        WKScriptVariableParser reader(both.data(), static_cast<uint32_t>(both.size()), player.get(), false);
        reader.setClassRegistry(registry.get());
        reader.shareNameCache(names);
        RCScriptAtom list;
        reader.serializeAtomAndReset(&list, false);
        ASSERT_FALSE(reader.error());
        ASSERT_TRUE(list.atom().isObject());
        ScriptObject* array = player->keep(list.atom().objectValue());
        EXPECT_EQ(player->rootVersion, 5) << "the constructor ran";
        const auto pageOf = [](ScriptAtom v) { return v.isStringType() ? v.stringValue()->codePage() : 255; };
        EXPECT_EQ(pageOf(get(array, "0")), unicode);
        for (const char* member : {"a", "b"}) {
            EXPECT_EQ(pageOf(get(get(array, "1").objectValue(), member)), unicode) << member;
            EXPECT_EQ(pageOf(get(get(array, "3").objectValue(), member)), legacy) << member;
        }
        EXPECT_EQ(pageOf(get(array, "4")), legacy);
        // Between the two values the player's version moves back.
        player->rootVersion = 8;
        RCScriptAtom other;
        reader.serializeAtomAndReset(&other, false);
        ASSERT_FALSE(reader.error());
        ASSERT_TRUE(other.atom().isObject());
        ScriptObject* object = player->keep(other.atom().objectValue());
        EXPECT_EQ(pageOf(get(object, "other")), unicode) << shared;
    }
}

TEST_F(PlainRecordsTest, ReadersSharingACacheTakeTurnsWithItsReferenceTable) {
    // Objects {n: i} read one value at a time, each value dropped once read,
    // so that only the reader's table holds them; references to them read
    // after a collection. The first 16 entries are the table the cache
    // lends; the 17th moves them to the reader's own.
    const auto objects = [](ByteBuilder& b, int first, int count) {
        for (int i = first; i < first + count; ++i) {
            b.u8(3).str("n").u8(0).dbl(i).end();
        }
    };
    ByteBuilder b;
    objects(b, 0, 3);
    b.u8(7).u16(1);
    objects(b, 3, 37);
    b.u8(7).u16(0).u8(7).u16(17).u8(7).u16(39);
    const Bytes small = ByteBuilder().u8(3).str("n").u8(0).dbl(-1).end().u8(7).u16(0).out;

    const auto numberOf = [&](ScriptAtom v) {
        EXPECT_TRUE(v.isObject());
        return v.isObject() ? get(v.objectValue(), "n").numberValue() : std::nan("");
    };
    // A reader of small, sharing names: its reference 0 is its own object.
    const auto readSmall = [&](ClassicNameCache* names) {
        WKScriptVariableParser reader(small.data(), static_cast<uint32_t>(small.size()), player.get(), false);
        reader.shareNameCache(names);
        RCScriptAtom own;
        RCScriptAtom ref;
        reader.serializeAtomAndReset(&own, false);
        reader.serializeAtomAndReset(&ref, false);
        EXPECT_FALSE(reader.error());
        EXPECT_EQ(numberOf(ref.atom()), -1.0);
        EXPECT_EQ(ref.atom().word(), own.atom().word());
    };

    ClassicNameCache names(player.get());
    {
        WKScriptVariableParser reader(b.out.data(), static_cast<uint32_t>(b.out.size()), player.get(), false);
        reader.shareNameCache(&names);
        RCScriptAtom v;
        for (int i = 0; i < 3; ++i) {
            reader.serializeAtomAndReset(&v, false);
            EXPECT_EQ(numberOf(v.atom()), i);
        }
        v.setUndefined();
        // The table is lent out: a second reader at the same time has one of
        // its own.
        readSmall(&names);
        gc->collect();
        reader.serializeAtomAndReset(&v, false);
        EXPECT_EQ(numberOf(v.atom()), 1.0) << "held by the lent table through a collection";
        for (int i = 3; i < 40; ++i) {
            reader.serializeAtomAndReset(&v, false);
            EXPECT_EQ(numberOf(v.atom()), i);
        }
        v.setUndefined();
        gc->collect();
        for (const int expected : {0, 17, 39}) {
            reader.serializeAtomAndReset(&v, false);
            EXPECT_EQ(numberOf(v.atom()), expected) << "held by the reader's own table through a collection";
        }
        EXPECT_FALSE(reader.error());
        EXPECT_EQ(reader.objectCount(), 40);
    }
    // Given back, the table serves the next reader, empty.
    readSmall(&names);
    readSmall(&names);
}

TEST_F(PlainRecordsTest, StringValuesReadAgainKeepTheirExactTexts) {
    // Short string values are shared through the cache: every length up to
    // its limit, each with the variants that differ from it in one byte at
    // one place (a byte the cache's hash or comparison missed would hand
    // one variant the other's string), texts that differ only in case
    // (which names of version 6 do not tell apart), both markers, three
    // content versions (the legacy code page below 6), and a collection
    // while only the cache holds the strings.
    std::vector<std::string> texts;
    for (uint32_t n = 1; n <= ClassicNameCache::kMaxBytes + 1; ++n) {
        texts.emplace_back(n, 'a');
        for (uint32_t at = 0; at < n; ++at) {
            std::string variant(n, 'a');
            variant[at] = 'b';
            texts.push_back(variant);
        }
    }
    for (const char* t : {"Value", "value", "VALUE", "status", "NetConnection.Call.Failed", "\xC3\xA9t\xC3\xA9"}) {
        texts.emplace_back(t);
    }
    ClassicNameCache cache(player.get());
    for (int round = 0; round < 3; ++round) {
        for (const int version : {5, 6, 8}) {
            player->rootVersion = version;
            const uint8_t codePage = codePageOf(version);
            for (size_t k = 0; k < texts.size(); ++k) {
                const std::string& t = texts[(k * (round + 1)) % texts.size()];
                ByteBuilder b;
                if (k % 2) {
                    b.u8(2).str(t);
                } else {
                    b.u8(12).u32(static_cast<uint32_t>(t.size()));
                    b.out.insert(b.out.end(), t.begin(), t.end());
                }
                const ScriptAtom v = readWith(b.out, &cache);
                ASSERT_TRUE(v.isStringType());
                ASSERT_EQ(text(v), t) << "at version " << version;
                ASSERT_EQ(v.stringValue()->codePage(), codePage) << t << " at version " << version;
            }
            gc->collect();
        }
    }
}

TEST_F(PlainRecordsTest, ShortTextsWithABytePastAsciiAnywhereAreTheTextsTheirBytesMake) {
    // A short text is made from its bytes at once only when every byte is
    // in 1..127; the bytes are tested eight at a time, the last eight of a
    // text of eight or more as one word over bytes already tested. One byte
    // (or a UTF-8 pair) from outside that range at every place of texts of
    // every length around the word sizes and up to the longest short text:
    // the string read is the one the general conversion of the same bytes
    // gives, as a value of its own and as a member of rows read by their
    // shape.
    const std::vector<std::string> odd = {std::string(1, '\0'), "\x80", "\xFF", "\xC3\xA9", "\x7F", "\x01"};
    std::vector<uint32_t> lengths;
    for (uint32_t n = 1; n <= 33; ++n) {
        lengths.push_back(n);
    }
    for (const uint32_t n : {63u, 64u, 65u, 254u, 255u}) {
        lengths.push_back(n);
    }
    std::vector<std::string> texts;
    for (const uint32_t n : lengths) {
        for (const std::string& o : odd) {
            for (uint32_t at = 0; at + o.size() <= n; ++at) {
                std::string t(n, 'q');
                t.replace(at, o.size(), o);
                texts.push_back(t);
            }
        }
    }
    for (const int version : {5, 8}) {
        player->rootVersion = version;
        newClasses();
        ClassicNameCache cache(player.get());
        for (const std::string& t : texts) {
            RCScriptAtom expected;
            expected.setCString(player.get(), t.c_str(), version);
            ASSERT_TRUE(expected.atom().isStringType());
            const std::string want = text(expected.atom());
            const uint8_t page = expected.atom().stringValue()->codePage();
            const std::string where = std::to_string(t.size()) + " bytes, version " + std::to_string(version);
            ByteBuilder single;
            single.u8(2).str(t);
            const ScriptAtom v = readWith(single.out, &cache);
            ASSERT_TRUE(v.isStringType()) << where;
            EXPECT_EQ(text(v), want) << where;
            EXPECT_EQ(v.stringValue()->codePage(), page) << where;
            // Rows {s: "qq..", t: text}: the first row's t as its own, the
            // later rows' by the shape of the first.
            ByteBuilder rows;
            rows.u8(10).u32(3);
            for (int r = 0; r < 3; ++r) {
                rows.u8(3).str("s").u8(2).str(std::string(t.size(), 'q')).str("t").u8(2).str(t).end();
            }
            const ScriptAtom table = readWith(rows.out, &cache);
            ASSERT_TRUE(table.isObject()) << where;
            for (const char* index : {"0", "1", "2"}) {
                const ScriptAtom member = get(get(table.objectValue(), index).objectValue(), "t");
                ASSERT_TRUE(member.isStringType()) << where << ", row " << index;
                EXPECT_EQ(text(member), want) << where << ", row " << index;
                EXPECT_EQ(member.stringValue()->codePage(), page) << where << ", row " << index;
            }
        }
    }
}

TEST_F(PlainRecordsTest, AColumnOfDistinctTextsKeepsItsTextsAndIsSharedAgainOnceItRepeats) {
    // Rows {name, tag} read through one cache, one table after another: a
    // column whose texts all differ stops asking the string table after a
    // few misses, and must still give every row its own exact text (also
    // when the skipped column then repeats a text of the table, and across
    // content versions, whose code pages differ); a column that starts to
    // repeat is shared again within a bounded number of rows; a column that
    // alternates two texts from the start (tag) is shared by most rows.
    ClassicNameCache cache(player.get());
    constexpr int kRows = 120;
    const uint32_t bound = ClassicNameCache::kTextMissesBeforeSkipping + 2 * ClassicNameCache::kTextProbeEvery;
    for (const int version : {5, 8}) {
        player->rootVersion = version;
        const uint8_t codePage = codePageOf(version);
        // Distinct names, then one name repeated, then distinct again.
        std::vector<std::string> names;
        for (int i = 0; i < kRows; ++i) {
            names.push_back(i >= 40 && i < 80 ? std::string("again and again")
                                              : "row " + std::to_string(i) + " v" + std::to_string(version));
        }
        ByteBuilder b;
        b.u8(10).u32(kRows);
        for (int i = 0; i < kRows; ++i) {
            b.u8(3).str("name").u8(2).str(names[static_cast<size_t>(i)]);
            b.str("tag").u8(2).str(i % 2 ? "odd" : "even").end();
        }
        const ScriptAtom table = readWith(b.out, &cache);
        ASSERT_TRUE(table.isObject());
        std::vector<const StringRep16*> nameStrings;
        std::vector<const StringRep16*> tagStrings;
        for (int i = 0; i < kRows; ++i) {
            ScriptVariable* row = table.objectValue()->findVariable(player->internIndexName(i));
            ASSERT_NE(row, nullptr);
            ASSERT_TRUE(row->m_value.atom().isObject());
            ScriptObject* obj = row->m_value.atom().objectValue();
            for (const char* member : {"name", "tag"}) {
                ScriptVariable* r = obj->findVariable(name(member));
                ASSERT_NE(r, nullptr) << member << " of row " << i;
                const ScriptAtom v = r->m_value.atom();
                ASSERT_TRUE(v.isStringType());
                ASSERT_EQ(text(v), member[0] == 'n' ? names[static_cast<size_t>(i)] : (i % 2 ? "odd" : "even"))
                    << "row " << i << " at version " << version;
                ASSERT_EQ(v.stringValue()->codePage(), codePage) << "row " << i << " at version " << version;
                (member[0] == 'n' ? nameStrings : tagStrings).push_back(v.stringValue());
            }
        }
        // The repeated name is one string from a bounded row on.
        EXPECT_EQ(nameStrings[40 + bound], nameStrings[79]) << "at version " << version;
        // The table keeps one string a slot (a clash replaces the older),
        // so the tags are shared by most rows, not necessarily all.
        const std::set<const StringRep16*> tags(tagStrings.begin(), tagStrings.end());
        EXPECT_LE(tags.size(), static_cast<size_t>(kRows / 8)) << "at version " << version;
        gc->collect();
    }
}

TEST_F(PlainRecordsTest, StringValuesAtTheSamePlaceOfRowsKeepTheirExactTexts) {
    // A row's string value is compared with the last one read at the same
    // place of the rows before it: rows whose texts differ from the row
    // before in one byte at one place (every length to past the compared
    // limit), repeat it, or differ only in case, in tables of three content
    // versions read through one cache (the legacy code page below 6), must
    // each get their own exact text.
    std::vector<std::string> texts;
    for (uint32_t n = 1; n <= ClassicNameCache::kMaxBytes + 1; ++n) {
        for (uint32_t at = 0; at <= n; ++at) {
            std::string t(n, 'a');
            if (at < n) {
                t[at] = 'b';
            }
            texts.push_back(t);
            texts.push_back(t);
            texts.emplace_back(n, 'a');
        }
    }
    for (const char* t : {"Value", "value", "value", "VALUE", "\xC3\xA9t\xC3\xA9", "value"}) {
        texts.emplace_back(t);
    }
    ClassicNameCache cache(player.get());
    for (int round = 0; round < 2; ++round) {
        for (const int version : {5, 6, 8}) {
            player->rootVersion = version;
            const uint8_t codePage = codePageOf(version);
            ByteBuilder b;
            b.u8(10).u32(static_cast<uint32_t>(texts.size()));
            for (const std::string& t : texts) {
                b.u8(3).str("id").u8(0).dbl(1).str("v").u8(2).str(t).end();
            }
            const ScriptAtom table = readWith(b.out, &cache);
            ASSERT_TRUE(table.isObject());
            for (size_t i = 0; i < texts.size(); ++i) {
                ScriptVariable* row = table.objectValue()->findVariable(player->internIndexName(static_cast<int>(i)));
                ASSERT_NE(row, nullptr);
                ScriptVariable* r = row->m_value.atom().objectValue()->findVariable(name("v"));
                ASSERT_NE(r, nullptr) << "row " << i;
                ASSERT_EQ(text(r->m_value.atom()), texts[i]) << "row " << i << " at version " << version;
                ASSERT_EQ(r->m_value.atom().stringValue()->codePage(), codePage) << "row " << i;
            }
            gc->collect();
        }
    }
}

TEST_F(PlainRecordsTest, AnObjectCutAtEveryByteKeepsTheMembersReadInFull) {
    // An object read whole, then cut at every byte and read again through
    // the same cache: the cut copies' names come by the whole one's shape
    // and their scalar values straight into the object. The members read in
    // full are stored with their values, the one being read when the bytes
    // ran out is not, and nothing after it.
    ByteBuilder b;
    std::vector<size_t> ends;
    b.u8(3).str("n").u8(0).dbl(2.5);
    ends.push_back(b.out.size());
    b.str("s").u8(2).str("text value");
    ends.push_back(b.out.size());
    b.str("b").u8(1).u8(1);
    ends.push_back(b.out.size());
    b.str("z").u8(5);
    ends.push_back(b.out.size());
    b.str("u").u8(6);
    ends.push_back(b.out.size());
    b.str("i").u8(0).dbl(9);
    ends.push_back(b.out.size());
    b.end();
    const char* names[] = {"n", "s", "b", "z", "u", "i"};
    ClassicNameCache cache(player.get());
    const ScriptAtom whole = readWith(b.out, &cache);
    ASSERT_TRUE(whole.isObject());
    for (size_t cut = 1; cut < b.out.size(); ++cut) {
        const Bytes bytes(b.out.begin(), b.out.begin() + static_cast<std::ptrdiff_t>(cut));
        WKScriptVariableParser reader(bytes.data(), static_cast<uint32_t>(bytes.size()), player.get(), false);
        reader.shareNameCache(&cache);
        RCScriptAtom v;
        reader.serializeAtomAndReset(&v, true);
        EXPECT_TRUE(reader.error()) << "cut at " << cut;
        ASSERT_TRUE(v.atom().isObject()) << "cut at " << cut;
        ScriptObject* got = v.atom().objectValue();
        size_t stored = 0;
        for (size_t m = 0; m < ends.size(); ++m) {
            ScriptVariable* r = got->findVariable(name(names[m]));
            if (ends[m] <= cut) {
                ASSERT_NE(r, nullptr) << names[m] << ", cut at " << cut;
                const ScriptAtom want = whole.objectValue()->findVariable(name(names[m]))->m_value.atom();
                EXPECT_EQ(r->m_value.atom().typeCode(), want.typeCode()) << names[m] << ", cut at " << cut;
                EXPECT_EQ(text(r->m_value.atom()), text(want)) << names[m] << ", cut at " << cut;
                ++stored;
            } else {
                EXPECT_EQ(r, nullptr) << names[m] << ", cut at " << cut;
            }
        }
        // Its class records and the members read in full, nothing else.
        EXPECT_EQ(got->recordCount(), 2 + stored) << "cut at " << cut;
    }
}

TEST_F(PlainRecordsTest, ObjectElementsOfAStrictArrayAreTheObjectsOfAnEcmaArray) {
    // A strict array's elements that are objects are made and entered in
    // the reference table without a counted holder; the elements of an ECMA
    // array are read the general way, value and all. The same elements in
    // both, the array first in the table in both, so references name the
    // same places: empty objects, nested objects, references to earlier
    // elements and to the array, a nested strict array, scalars between,
    // names with a meaning, a typed object and a date (script runs). Then
    // the strict array cut at every byte: the elements read in full are
    // stored, the one being read when the bytes ran out is not.
    using Element = std::function<void(ByteBuilder&)>;
    const std::vector<Element> elements = {
        [](ByteBuilder& b) { b.u8(3).str("a").u8(0).dbl(1).str("s").u8(2).str("text").end(); },
        [](ByteBuilder& b) { b.u8(3).end(); },
        [](ByteBuilder& b) {
            b.u8(3).str("inner").u8(3).str("x").u8(0).dbl(2).end().str("first").u8(7).u16(1).str("array").u8(7).u16(0);
            b.end();
        },
        [](ByteBuilder& b) { b.u8(7).u16(3); },
        [](ByteBuilder& b) {
            b.u8(10).u32(2);
            b.u8(3).str("y").u8(0).dbl(3).end();
            b.u8(3).str("y").u8(0).dbl(4).end();
        },
        [](ByteBuilder& b) { b.u8(0).dbl(5); },
        [](ByteBuilder& b) { b.u8(3).str("onEnterFrame").u8(0).dbl(1).str("__proto__").u8(3).end().end(); },
        [](ByteBuilder& b) { b.u8(16).str("Point").str("x").u8(0).dbl(3).end(); },
        [](ByteBuilder& b) { b.u8(3).str("when").u8(11).dbl(86400000.0).u16(0).str("after").u8(0).dbl(6).end(); },
        [](ByteBuilder& b) { b.u8(3).str("a").u8(0).dbl(7).str("s").u8(2).str("other").end(); },
    };
    ByteBuilder strict;
    ByteBuilder ecma;
    strict.u8(10).u32(static_cast<uint32_t>(elements.size()));
    ecma.u8(8).u32(static_cast<uint32_t>(elements.size()));
    std::vector<size_t> ends;
    for (size_t i = 0; i < elements.size(); ++i) {
        elements[i](strict);
        ends.push_back(strict.out.size());
        elements[i](ecma.str(std::to_string(i)));
    }
    ecma.end();
    for (const int version : {5, 6, 8}) {
        player->rootVersion = version;
        newClasses();
        for (const bool shared : {false, true}) {
            ClassicNameCache cache(player.get());
            ClassicNameCache* names = shared ? &cache : nullptr;
            const ScriptAtom s = readWith(strict.out, names);
            const ScriptAtom e = readWith(ecma.out, names);
            const std::string where = "version " + std::to_string(version) + (shared ? ", shared cache" : "");
            ASSERT_TRUE(s.isObject() && e.isObject()) << where;
            for (size_t i = 0; i < elements.size(); ++i) {
                const std::string index = std::to_string(i);
                std::string why;
                EXPECT_TRUE(sameRecords(get(s.objectValue(), index.c_str()), get(e.objectValue(), index.c_str()), &why))
                    << where << ", element " << i << ": " << why;
            }
            // The reference to the third element's place is that element, and
            // the nested object's references are the first element and the
            // array.
            ScriptObject* third = get(s.objectValue(), "2").objectValue();
            EXPECT_EQ(get(s.objectValue(), "3").objectValue(), third) << where;
            EXPECT_EQ(get(third, "first").objectValue(), get(s.objectValue(), "0").objectValue()) << where;
            EXPECT_EQ(get(third, "array").objectValue(), s.objectValue()) << where;
        }
    }
    ClassicNameCache cache(player.get());
    readWith(strict.out, &cache);
    for (size_t cut = 6; cut < strict.out.size(); ++cut) {
        const Bytes bytes(strict.out.begin(), strict.out.begin() + static_cast<std::ptrdiff_t>(cut));
        WKScriptVariableParser reader(bytes.data(), static_cast<uint32_t>(bytes.size()), player.get(), false);
        reader.setClassRegistry(registry.get());
        reader.shareNameCache(&cache);
        RCScriptAtom v;
        reader.serializeAtomAndReset(&v, true);
        EXPECT_TRUE(reader.error()) << "cut at " << cut;
        ASSERT_TRUE(v.atom().isObject()) << "cut at " << cut;
        ScriptObject* got = player->keep(v.atom().objectValue());
        for (size_t i = 0; i < elements.size(); ++i) {
            const ScriptVariable* r = got->findVariable(name(std::to_string(i).c_str()));
            EXPECT_EQ(r != nullptr, ends[i] <= cut) << "element " << i << ", cut at " << cut;
        }
    }
}

TEST_F(PlainRecordsTest, NumbersReadAgainKeepTheirExactValues) {
    // Boxed numbers are shared through the cache: far more values than its
    // slots, pairs a bit apart (the lowest and the highest mantissa bit, the
    // sign), integers, -0, NaN, the infinities and a subnormal, each read
    // in three rounds with a collection between, as the member of an
    // object and alone. Each must be the number an atom set from it holds.
    std::vector<double> values;
    for (int i = 0; i < 300; ++i) {
        const double x = i * 0.25 + 0.125;
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (const uint64_t flip : {uint64_t{0}, uint64_t{1}, uint64_t{1} << 51, uint64_t{1} << 63}) {
            const uint64_t flipped = bits ^ flip;
            double y;
            std::memcpy(&y, &flipped, sizeof y);
            values.push_back(y);
        }
    }
    for (const double x : {0.0, -0.0, 7.0, -268435456.0, 268435456.0, 1e300, std::nan(""),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min()}) {
        values.push_back(x);
    }
    const auto sameNumber = [](double a, double b) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y || (std::isnan(a) && std::isnan(b));
    };
    ClassicNameCache cache(player.get());
    // The first round reads the values a bit apart one after the other.
    for (const size_t stride : {1, 3, 7}) {
        for (size_t k = 0; k < values.size(); ++k) {
            const double x = values[(k * stride) % values.size()];
            ScriptAtom expected;
            expected.setDouble(x, player.get());
            const ScriptAtom alone = readWith(ByteBuilder().u8(0).dbl(x).out, &cache);
            ASSERT_TRUE(alone.isNumberType());
            ASSERT_TRUE(sameNumber(alone.numberValue(), expected.numberValue())) << x;
            ASSERT_EQ(alone.kind(), expected.kind()) << x;
            const ScriptAtom member = readWith(ByteBuilder().u8(3).str("v").u8(0).dbl(x).end().out, &cache);
            ASSERT_TRUE(member.isObject());
            ASSERT_TRUE(sameNumber(get(member.objectValue(), "v").numberValue(), expected.numberValue())) << x;
        }
        gc->collect();
    }
}

TEST_F(PlainRecordsTest, TheNameCacheAnswersWhatThePlayerInterns) {
    // Far more names than slots, so that slots are shared and names leave
    // the cache and come back; texts beyond ASCII, at the byte limit, and a
    // name of each content version (the legacy code page below 6).
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) {
        texts.push_back("n" + std::to_string(i * 7919 % 2000));
    }
    texts.push_back(std::string(ClassicNameCache::kMaxBytes, 'x'));
    texts.push_back("\xC3\xA9t\xC3\xA9");
    texts.push_back("\xE4\xB8\xAD");
    ClassicNameCache cache(player.get());
    for (int round = 0; round < 3; ++round) {
        for (const int version : {5, 8}) {
            for (size_t k = 0; k < texts.size(); ++k) {
                const std::string& t = texts[(k * (round + 1)) % texts.size()];
                const ScriptAtom cached = cache.intern(t.c_str(), static_cast<uint32_t>(t.size()), version);
                ASSERT_EQ(cached, player->internCString(t.c_str(), version)) << t << " at version " << version;
            }
        }
    }
    // The keys of a table's rows, some of which share a slot pair (kept in
    // either slot and moved between them): a thousand rows answer the names
    // of the first.
    ClassicNameCache rows(player.get());
    std::vector<std::string> keys;
    for (int k = 0; k < 20; ++k) {
        keys.push_back("property" + std::to_string(k));
    }
    std::map<std::string, ScriptAtom> first;
    for (const std::string& key : keys) {
        first[key] = rows.intern(key.c_str(), static_cast<uint32_t>(key.size()), 8);
    }
    for (int row = 0; row < 1000; ++row) {
        for (const std::string& key : keys) {
            ASSERT_EQ(rows.intern(key.c_str(), static_cast<uint32_t>(key.size()), 8), first[key]);
        }
    }
}

}  // namespace
