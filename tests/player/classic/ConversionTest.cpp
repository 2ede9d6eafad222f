// The classic value conversions across their three version switches (the
// root movie's version-7 flag, the current version, the legacy flag), and the
// point, rectangle and matrix readers.
#include "ClassicTest.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/ZinthString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Converts atoms to text, numbers, booleans, primitives, names, string reps and objects, and
// checks how the answers change with the version switches. Tests call content first, and the
// player consults those switches at each conversion, so one test can move between versions on the
// same player. Conversions of objects run script functions made by objectAnswering, which is why
// some tests also check that the argument stack ends empty. The last test reads points, rectangles
// and matrices from object properties.
class ConversionTest : public ClassicTest {
protected:
    // An object whose toString and valueOf answer what they are given.
    ScriptObject* objectAnswering(ScriptAtom toString, ScriptAtom valueOf) {
        // Both functions hold their atom by copy, because they run long after this call has
        // returned.
        ScriptObject* obj = newObject();
        set(obj, "toString", atomOf(function([toString](NativeCallInfo&) { return toString; })));
        set(obj, "valueOf", atomOf(function([valueOf](NativeCallInfo&) { return valueOf; })));
        return obj;
    }
    // Switches: the root movie's version, the running context (0: none),
    // and the legacy flag.
    void content(int root, int running, bool legacy = false) {
        // All the switches are overwritten on each call, so a legacy flag set earlier does not
        // carry over into the next content call.
        player->rootVersion = root;
        player->actionContext = running != 0;
        player->actionVersion = running;
        player->legacy = legacy;
    }
    // With keepNaN false, old or legacy content turns an unconvertible value into 0; true lets the
    // NaN through.
    double number(ScriptAtom value, bool keepNaN = false) { return player->atomToNumber(value, keepNaN); }
};

TEST_F(ConversionTest, TextsByType) {
    content(7, 0);
    ScriptObject* callable = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    // An object whose toString answers another object falls back to "[type Object]", and a
    // function reads "[type Function]". An atom of an unknown type gives an empty text.
    const struct {
        ScriptAtom value;
        const char* text;
    } cases[] = {
        {ScriptAtom::integer(-42), "-42"},
        {num(1.5), "1.5"},
        {num(NAN), "NaN"},
        {num(-INFINITY), "-Infinity"},
        {num(1e21), "1e+21"},
        {ScriptAtom::undefined(), "undefined"},
        {ScriptAtom::null(), "null"},
        {ScriptAtom::boolean(true), "true"},
        {ScriptAtom::boolean(false), "false"},
        {str("text"), "text"},
        {name("aName"), "aName"},
        {atomOf(objectAnswering(str("custom"), ScriptAtom::integer(1))), "custom"},
        {atomOf(objectAnswering(atomOf(newObject()), ScriptAtom::integer(1))), "[type Object]"},
        {atomOf(callable), "[type Function]"},
        {ScriptAtom::fromWord(26), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.value), c.text);
    }
    // Calling toString must leave nothing behind on the argument stack.
    EXPECT_EQ(player->argumentStack().m_iCount, 0);
}

TEST_F(ConversionTest, TheVersionSwitches) {
    // Before version 7 undefined reads as an empty text and, like null, as the number 0.
    content(6, 0);
    EXPECT_EQ(text(ScriptAtom::undefined()), "");
    EXPECT_EQ(number(ScriptAtom::undefined()), 0);
    EXPECT_EQ(number(ScriptAtom::null()), 0);
    EXPECT_TRUE(std::isnan(number(ScriptAtom::undefined(), true))) << "keep NaN";
    content(7, 0);
    EXPECT_EQ(text(ScriptAtom::undefined()), "undefined");
    EXPECT_TRUE(std::isnan(number(ScriptAtom::undefined())));
    EXPECT_TRUE(std::isnan(number(ScriptAtom::null())));

    // The legacy flag wins even with root and running version at 7: booleans read as digits, and
    // "12abc" gives its leading 12, where the same versions without the flag give NaN.
    content(7, 7, true);
    EXPECT_EQ(text(ScriptAtom::boolean(true)), "1");
    EXPECT_EQ(text(ScriptAtom::boolean(false)), "0");
    EXPECT_EQ(number(str("nonsense")), 0) << "legacy: unconvertible reads 0";
    EXPECT_TRUE(std::isnan(number(str("nonsense"), true)));
    EXPECT_EQ(number(str("12abc")), 12) << "legacy parses loosely";
    content(7, 7);
    EXPECT_TRUE(std::isnan(number(str("12abc"))));
    EXPECT_TRUE(std::isnan(number(ScriptAtom::fromWord(26))));
}

TEST_F(ConversionTest, NumbersFromTexts) {
    // Hexadecimal and octal texts are recognised without a running context and from version 6, not
    // at 5, where "017" is plain 17 and "0x1A" is NaN. A minus sign is allowed before octal, so
    // "-017" is -15, but not before hexadecimal. "018" is decimal because 8 is no octal digit.
    const struct {
        int running;
        const char* text;
        double value;
    } cases[] = {
        {0, "0x1A", 26},  {6, "0x1A", 26},   {7, "0X1a", 26},  {6, "-0x1A", NAN}, {6, "017", 15},
        {6, "-017", -15}, {6, "018", 18},    {6, "0", 0},      {6, "1e3", 1000},  {6, " 5", 5},
        {6, "0x", NAN},   {6, "0x1G", NAN},  {5, "0x1A", NAN}, {5, "017", 17},    {6, "", NAN},
        {6, "2.5", 2.5},
    };
    for (const auto& c : cases) {
        // The root stays at 7 so that an unconvertible text shows as NaN instead of 0, and only
        // the running version varies.
        content(7, c.running);
        const double n = number(str(c.text));
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(n)) << c.text << " at " << c.running;
        } else {
            EXPECT_EQ(n, c.value) << c.text << " at " << c.running;
        }
    }
    content(7, 0);
    EXPECT_EQ(number(ScriptAtom::boolean(true)), 1);
    EXPECT_EQ(number(ScriptAtom::boolean(false)), 0);
    // The object's valueOf answers the text "8", which is then parsed; using its toString, "x",
    // would have given NaN.
    EXPECT_EQ(number(atomOf(objectAnswering(str("x"), str("8")))), 8) << "valueOf, then its text";
    EXPECT_TRUE(std::isnan(number(atomOf(objectAnswering(str("x"), atomOf(newObject()))))));
}

TEST_F(ConversionTest, Truth) {
    // Up to root version 6 a text is true when its number is neither 0 nor NaN, so "abc" is false.
    // From 7 a text is true when it is not empty, so even "0" is true.
    const struct {
        int root;
        ScriptAtom value;
        bool truth;
    } cases[] = {
        {6, str("0"), false},  {6, str(""), false},   {6, str("2"), true},    {6, str("abc"), false},
        {7, str("0"), true},   {7, str(""), false},   {7, str("abc"), true},  {7, num(NAN), false},
        {7, num(-0.5), true},  {7, ScriptAtom::integer(0), false},            {7, ScriptAtom::null(), false},
        {7, ScriptAtom::undefined(), false},          {7, ScriptAtom::boolean(true), true},
    };
    for (const auto& c : cases) {
        content(c.root, 0);
        EXPECT_EQ(player->atomToBoolean(c.value), c.truth) << text(c.value) << " under " << c.root;
    }
    EXPECT_TRUE(player->atomToBoolean(atomOf(newObject())));
    TestTimeline* timeline = player->newTimeline("_level0.t");
    ScriptAtom handle;
    // A timeline handle counts as true, just as a plain object does.
    handle.setObject(timeline->scriptObject);
    EXPECT_TRUE(player->atomToBoolean(handle));
}

TEST_F(ConversionTest, PrimitivesByHint) {
    ScriptObject* obj = objectAnswering(str("s"), ScriptAtom::integer(5));
    ScriptAtom out;
    EXPECT_TRUE(player->atomToPrimitive(atomOf(obj), &out, 0));
    EXPECT_EQ(out, ScriptAtom::integer(5)) << "valueOf by default";
    EXPECT_TRUE(player->atomToPrimitive(atomOf(obj), &out, 2));
    EXPECT_EQ(text(out), "s");
    // This kind changes only what hint 0 means: it now asks toString first, while hint 1 still
    // asks valueOf.
    obj->setKind(ScriptObject::kKindConvertsToString);
    EXPECT_TRUE(player->atomToPrimitive(atomOf(obj), &out, 0));
    EXPECT_EQ(text(out), "s");
    EXPECT_TRUE(player->atomToPrimitive(atomOf(obj), &out, 1));
    EXPECT_EQ(out, ScriptAtom::integer(5));
    EXPECT_TRUE(player->atomToPrimitive(str("p"), &out, 0));
    EXPECT_EQ(text(out), "p");
    // Both methods answer an object, so no primitive can be had and the conversion reports
    // failure.
    ScriptObject* objects = objectAnswering(atomOf(obj), atomOf(obj));
    EXPECT_FALSE(player->atomToPrimitive(atomOf(objects), &out, 0));
    // Converting an object also runs actions that are waiting. The count of exactly 1 belongs to
    // this conversion, as the flag was not raised for the earlier ones.
    player->queuedActions = true;
    player->atomToPrimitive(atomOf(objects), &out, 0);
    EXPECT_EQ(player->doActionsCalls, 1);
}

TEST_F(ConversionTest, NameAtoms) {
    content(7, 0);
    EXPECT_EQ(player->atomToNameAtom(ScriptAtom::integer(12)), name("12"));
    EXPECT_EQ(player->atomToNameAtom(ScriptAtom::integer(-3)), name("-3"));
    EXPECT_EQ(player->atomToNameAtom(num(0.1)), name("0.1"));
    EXPECT_EQ(player->atomToNameAtom(ScriptAtom::undefined()), name("undefined"));
    EXPECT_EQ(player->atomToNameAtom(ScriptAtom::null()), name("null"));
    EXPECT_EQ(player->atomToNameAtom(ScriptAtom::boolean(false)), name("false"));
    EXPECT_EQ(player->atomToNameAtom(name("n")), name("n"));
    EXPECT_EQ(player->atomToNameAtom(atomOf(objectAnswering(str("fromObject"), ScriptAtom::null()))),
              name("fromObject"));
    // A new string becomes the name itself.
    const ScriptAtom fresh = str("freshName");
    // Comparing the string pointers shows that the very same string is interned, with no second
    // copy made.
    EXPECT_EQ(player->atomToNameAtom(fresh).stringValue(), fresh.stringValue());
    content(6, 0);
    // At version 6 the text of undefined is empty, so its name is the shared empty name.
    EXPECT_EQ(player->atomToNameAtom(ScriptAtom::undefined()), player->emptyName());
}

TEST_F(ConversionTest, StringRepsFollowTheCodePageOfTheVersion) {
    content(10, 0);
    const ScriptAtom unicode = str("u");
    EXPECT_EQ(player->atomToStringRep16(unicode), unicode.stringValue()) << "used as it is";
    // The index name must be interned first; the conversion of 5 then returns that cached string
    // instead of building a new one.
    player->internIndexName(5);
    EXPECT_EQ(player->atomToStringRep16(ScriptAtom::integer(5)), player->cachedIndexName(5));
    content(5, 0);
    StringRep16* legacy = player->atomToStringRep16(unicode);
    EXPECT_NE(legacy, unicode.stringValue()) << "Unicode text is converted for version 5";
    EXPECT_EQ(legacy->codePage(), StringRep16::kLegacyCodePage);
    // A string already in the legacy code page is returned as it is, without a second conversion.
    EXPECT_EQ(player->atomToStringRep16(ScriptAtom::string(legacy)), legacy);
    EXPECT_EQ(player->atomToStringRep16(ScriptAtom::undefined()), player->emptyStringRep16());
    content(10, 0);
    StringRep16* made = player->atomToStringRep16(ScriptAtom::integer(777));
    EXPECT_EQ(made->codePage(), StringRep16::kUnicode);
    EXPECT_EQ(text(ScriptAtom::string(made)), "777");
    // A String object's native string.
    ScriptObject* stringObject = newObject();
    stringObject->setKind(ScriptObject::kKindString);
    // The kind marks the native data as a string pointer, so both are set before the conversion
    // reads the object. The string is then used directly, without calling toString.
    stringObject->setNativeData(reinterpret_cast<uintptr_t>(unicode.stringValue()));
    EXPECT_EQ(player->atomToStringRep16(atomOf(stringObject)), unicode.stringValue());
    EXPECT_EQ(text(atomOf(stringObject)), "u");
}

TEST_F(ConversionTest, HandlesAndZinthStrings) {
    TestTimeline* timeline = player->newTimeline("_level0.clip.inner");
    ScriptAtom handle;
    handle.setObject(timeline->scriptObject);
    EXPECT_EQ(text(handle), "_level0.clip.inner");
    EXPECT_EQ(player->atomToObject(handle), timeline->scriptObject);
    // The old content shows that the conversion replaces the string rather than appending to it.
    ZinthString zs("old");
    player->atomToZinthString(ScriptAtom::integer(3), &zs);
    EXPECT_STREQ(zs.buffer(), "3");
}

TEST_F(ConversionTest, ObjectsAndWrappedPrimitives) {
    // The global object belongs to the current context's domain.
    FakeSecurityContext context;
    player->current = context.opaque();
    ScriptObject* obj = newObject();
    EXPECT_EQ(player->atomToObject(atomOf(obj)), obj);
    EXPECT_EQ(player->atomToObject(ScriptAtom::undefined()), nullptr);
    EXPECT_EQ(player->atomToObject(ScriptAtom::null()), nullptr);
    // A global "Number" class whose construction keeps its argument on the
    // new receiver.
    ScriptObject* numberClass = function([&](NativeCallInfo& call) {
        EXPECT_TRUE(call.isConstructor);
        EXPECT_TRUE(call.thisAtom.isObject());
        call.thisAtom.objectValue()->setVariable(name("value"), call.argv[0], 0);
        return ScriptAtom::undefined();
    });
    set(player->getGlobalObject(true), "Number", atomOf(numberClass));
    // The wrapper is made by finding Number on the global object and constructing it with 4 as the
    // first argument.
    ScriptObject* wrapped = player->atomToObject(ScriptAtom::integer(4));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(get(wrapped, "value"), ScriptAtom::integer(4));

    // A bound value carries its binding over.
    ScriptAtom bound = ScriptAtom::integer(6);
    bound.bindToName(player.get(), name("_level0.n"));
    ScriptAtom out;
    ASSERT_TRUE(player->toObjectAtom(bound, &out));
    ASSERT_TRUE(out.isBound());
    EXPECT_EQ(out.typeCode(), ScriptAtom::kTypeObject);
    EXPECT_EQ(out.objectValue()->info()->boundName, name("_level0.n"));
    EXPECT_FALSE(player->toObjectAtom(ScriptAtom::null(), &out));
    // On failure the output still receives the null that was passed in, replacing the object of
    // the previous call.
    EXPECT_EQ(out, ScriptAtom::null());
    EXPECT_EQ(player->argumentStack().m_iCount, 0);
}

TEST_F(ConversionTest, GeometryReaders) {
    ScriptObject* rect = newObject();
    set(rect, "x", ScriptAtom::integer(10));
    set(rect, "y", ScriptAtom::integer(20));
    set(rect, "width", num(5.5));
    set(rect, "height", str("1"));
    SRECT r{};
    ASSERT_TRUE(player->readRectObject(atomOf(rect), &r));
    // The rectangle holds both x edges first, then both y edges. The right edge is 10 + 5.5 cut to
    // 15, and the height "1" is converted from text, giving 21.
    EXPECT_EQ(r, (SRECT{10, 15, 20, 21}));
    SPOINT p{};
    ASSERT_TRUE(player->readPointObject(atomOf(rect), &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);

    ScriptObject* partial = newObject();
    set(partial, "x", num(-7.9));
    p = SPOINT{1, 1};
    // The reader writes x, as -7.9 cut to -7, before it finds y missing. After a false answer the
    // point may therefore be half changed.
    EXPECT_FALSE(player->readPointObject(atomOf(partial), &p));
    EXPECT_EQ(p.x, -7) << "the x already read stays";
    EXPECT_EQ(p.y, 1);
    EXPECT_FALSE(player->readRectObject(ScriptAtom::integer(3), &r));

    ScriptObject* m = newObject();
    for (const char* n : {"a", "d"}) {
        set(m, n, num(2.0));
    }
    for (const char* n : {"b", "c"}) {
        set(m, n, num(0.5));
    }
    set(m, "tx", num(1.5));
    set(m, "ty", ScriptAtom::integer(-2));
    MATRIX out{};
    // This switch picks the matrix form. Fixed form has 16 fraction bits, so 2.0 is 0x20000 and
    // 0.5 is 0x8000; the float form keeps 0.5 as it is. Translation is in twips, 20 to the pixel,
    // which makes -2 pixels -40.
    player->mainMovie8 = false;
    ASSERT_TRUE(player->readMatrixObject(atomOf(m), &out));
    EXPECT_EQ(out.form, kMatrixFormFixed);
    EXPECT_EQ(out._fixed.a, 0x20000);
    EXPECT_EQ(out._fixed.b, 0x8000);
    EXPECT_EQ(out.tx, 30) << "1.5 pixels are 30 twips";
    EXPECT_EQ(out.ty, -40);
    player->mainMovie8 = true;
    ASSERT_TRUE(player->readMatrixObject(atomOf(m), &out));
    EXPECT_EQ(out.form, kMatrixFormFloat);
    EXPECT_EQ(out._fp.c, 0.5f);

    ScriptObject* noTy = newObject();
    for (const char* n : {"a", "b", "c", "d", "tx"}) {
        set(noTy, n, ScriptAtom::integer(1));
    }
    // A missing ty alone makes the whole read fail; it does not default to 0.
    EXPECT_FALSE(player->readMatrixObject(atomOf(noTy), &out));
}

}  // namespace
