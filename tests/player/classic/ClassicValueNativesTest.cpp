// The classic value natives of this layer and the helpers they share: blend
// modes, the classic colour transform (huge, NaN and infinite multipliers
// included), the number-text tests and the radix parser, number lists as
// Arrays; the conversions of class 3, the property flags of class 1 and the
// installation of class 4, the Number natives of class 106, and the XML
// tokens of class 300 with a fuzz of generated and mutated texts.
#include "player/classic/natives/ClassicHelpers.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "tests/player/classic/NativesTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace {

// Calls natives by table number and index through callTable, and calls the shared helper functions
// directly, then compares the results with fixed answers. A Call record carries the receiver, the
// arguments and the constructing flag. The fixture first builds a working Number class, because
// the object conversion and the Number tests need its prototype. Most tests walk a table of cases
// and name the failing row with a trace. The XML tests build on the same fixture and read their
// tokens back out of a script Array.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ClassicValueNativesTest : public NativesTest {
protected:
    // The base SetUp has to run first, since the calls below go through the player it leaves
    // ready. Native 106/2 becomes the global Number class, and 106/0 and 106/1 become valueOf and
    // toString on its prototype.
    void SetUp() override {
        NativesTest::SetUp();
        setVersion(8);
        numberClass = asNative(106, 2, true);
        set(global, "Number", numberClass);
        ScriptObject* prototype = prototypeOf(numberClass);
        set(prototype, "valueOf", asNative(106, 0));
        set(prototype, "toString", asNative(106, 1));
    }
    // The index picks the conversion: 0 to text, 1 to number, 2 to boolean, 3 to object. Index 4
    // differs from these, as it takes the number from thisValue and the radix from the first
    // argument.
    ScriptAtom conversion(int index, std::vector<ScriptAtom> arguments, ScriptAtom thisValue = ScriptAtom::undefined()) {
        Call c;
        c.arguments = std::move(arguments);
        c.thisValue = thisValue;
        return callTable(3, static_cast<uintptr_t>(index), c);
    }
    // A Number object made as "new Number(value)" makes it.
    ScriptObject* newNumber(ScriptAtom value) {
        // The receiver starts as a plain object and the constructing call turns it into a Number
        // in place, so the native's own result is ignored and the receiver is returned.
        ScriptObject* made = newObject();
        Call c;
        c.thisValue = atomOf(made);
        c.arguments = {value};
        c.constructing = true;
        callTable(106, 2, c);
        return made;
    }
    // Calls a Number method on a receiver without the constructing flag: index 0 reads the held
    // value, index 1 gives its text in an optional radix.
    ScriptAtom numberCall(int index, ScriptObject* receiver, std::vector<ScriptAtom> arguments) {
        Call c;
        c.thisValue = atomOf(receiver);
        c.arguments = std::move(arguments);
        return callTable(106, static_cast<uintptr_t>(index), c);
    }
    // Spells out undefined here instead of relying on text, whose answer for undefined changes
    // with the version of the content.
    std::string shown(ScriptAtom value) { return value.isUndefined() ? "undefined" : text(value); }
    ScriptAtom numberClass;
};

TEST_F(ClassicValueNativesTest, BlendModes) {
    struct Case {
        const char* what;
        ScriptAtom value;
        bool accepted;
        uint8_t mode;
    };
    // Texts must match a mode name exactly, case included. Numbers are cut to an integer and then
    // to 8 bits: 3.9 gives 3, and 271 is 256 + 15 and gives 15. A number is not checked against
    // the named modes, so 15 is accepted although it has no name. The number 0 is refused, yet the
    // text "opaque" yields mode 0, and undefined and null select mode 1.
    const Case cases[] = {
        {"multiply with a capital", str("Multiply"), false, 9},
        {"multiply", str("multiply"), true, 3},
        {"3.9", num(3.9), true, 3},
        {"271: the low 8 bits", ScriptAtom::integer(271), true, 15},
        {"0 as a number", ScriptAtom::integer(0), false, 9},
        {"-1 gives 0", ScriptAtom::integer(-1), false, 9},
        {"opaque", str("opaque"), true, 0},
        {"undefined", ScriptAtom::undefined(), true, 1},
        {"null", ScriptAtom::null(), true, 1},
        {"a boolean", ScriptAtom::boolean(true), false, 9},
        {"an object", atomOf(newObject()), false, 9},
        {"hardlight", str("hardlight"), true, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 9 is a marker that no accepted case expects, so a refused value must leave the caller's
        // mode as it was.
        uint8_t mode = 9;
        EXPECT_EQ(blendModeFromAtom(player.get(), c.value, &mode), c.accepted);
        EXPECT_EQ(mode, c.mode);
    }
    EXPECT_STREQ(blendModeName(14), "hardlight");
    EXPECT_EQ(blendModeName(15), nullptr);
    // The lookup keeps the low 8 bits of its argument: 259 becomes 3.
    EXPECT_STREQ(blendModeName(256 + 3), "multiply");
}

TEST_F(ClassicValueNativesTest, ColorTransforms) {
    ClassicColorTransform identity;
    classicColorTransformIdentity(&identity);
    ColorTransform out{};
    colorTransformFromClassic(&out, identity);
    // A multiplier of 1.0 is stored as 256 and an identity sets no flag at all.
    EXPECT_EQ(out, (ColorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0}));

    ClassicColorTransform half = identity;
    // 0.5 * 256 is 128. The multiplier flag appears because one stored multiplier now differs from
    // 256.
    half.redMultiplier = 0.5;
    colorTransformFromClassic(&out, half);
    EXPECT_EQ(out.rMul, 128);
    EXPECT_EQ(out.flags, kColorTransformHasMultipliers);

    ClassicColorTransform offset = identity;
    // The fraction is dropped toward zero, so -10.7 gives -10 and not -11. The same out still held
    // the multiplier flag from the previous call, so the exact comparison of flags also shows that
    // the conversion replaces them rather than adding to them.
    offset.alphaOffset = -10.7;
    colorTransformFromClassic(&out, offset);
    EXPECT_EQ(out.aAdd, -10);
    EXPECT_EQ(out.flags, kColorTransformHasAddends);

    // Multipliers no 32-bit integer holds: defined fields (saturated, then
    // the low 16 bits), never an out-of-range conversion.
    struct Huge {
        double multiplier;
        int16_t stored;
    };
    // Large positive values saturate at 0x7FFFFFFF, whose low 16 bits, 0xFFFF, read as -1 in a
    // signed field. Large negative ones saturate at 0x80000000, whose low 16 bits are 0. NaN is
    // stored as 0.
    const Huge huge[] = {{1e10, -1}, {-1e10, 0}, {kNaN, 0}, {kInf, -1}, {-kInf, 0}};
    for (const Huge& h : huge) {
        SCOPED_TRACE(h.multiplier);
        ClassicColorTransform record = identity;
        record.redMultiplier = h.multiplier;
        record.greenOffset = h.multiplier;
        colorTransformFromClassic(&out, record);
        EXPECT_EQ(out.rMul, h.stored);
        EXPECT_EQ(out.gAdd, h.stored);
        // The flags follow the stored fields, not the doubles. Both possible multipliers, -1 and
        // 0, differ from 256, so that flag is set in each row, while an offset of -1e10 ends as 0
        // and sets none.
        EXPECT_EQ(out.flags, kColorTransformHasMultipliers | (h.stored ? kColorTransformHasAddends : 0));
    }
}

TEST_F(ClassicValueNativesTest, NumberTextsAndTheRadixParser) {
    struct Radix {
        const char* text;
        int radix;
        double value;
    };
    // Leading white space and one sign are skipped, then digits are read up to the first character
    // the radix does not allow: "12z" gives 12 and "-ff" gives -(15 * 16 + 15). The answer is NaN
    // when no digit was read, which includes a space after the sign, and for the radixes 1 and 37.
    const Radix radixes[] = {
        {"  -ff", 16, -255}, {"12z", 10, 12}, {"z", 36, 35}, {"", 10, kNaN},   {"1", 1, kNaN},
        {"1", 37, kNaN},     {"+7", 8, 7},    {"8", 8, kNaN}, {"\t\r\n11", 2, 3}, {"- 1", 10, kNaN},
    };
    for (const Radix& r : radixes) {
        const double got = parseIntegerInRadix(r.text, r.radix);
        // NaN is unequal to itself, so these rows need isnan instead of EXPECT_EQ.
        if (std::isnan(r.value)) {
            EXPECT_TRUE(std::isnan(got)) << r.text;
        } else {
            EXPECT_EQ(got, r.value) << r.text;
        }
    }
    // A sign may come before the leading zero, a single 9 disqualifies the text, and "0" alone
    // counts as octal.
    EXPECT_TRUE(isOctalText("-017"));
    EXPECT_FALSE(isOctalText("019"));
    EXPECT_TRUE(isOctalText("0"));
    EXPECT_FALSE(isOctalText(""));
    // Only the prefix is looked at: "0X" passes with no digits after it, and a sign may stand in
    // front.
    EXPECT_TRUE(hasHexPrefix("+0x1"));
    EXPECT_TRUE(hasHexPrefix("0X"));
    EXPECT_FALSE(hasHexPrefix("x0"));
    EXPECT_EQ(bitsPerPixelOfFormat(0), 1);
    EXPECT_EQ(bitsPerPixelOfFormat(6), 24);
    EXPECT_EQ(bitsPerPixelOfFormat(10), 32);
    EXPECT_EQ(bitsPerPixelOfFormat(11), 0);

    ScriptAtom list;
    // A null pointer is allowed with a count of 0 and still yields an empty Array, not undefined.
    numbersToScriptArray(&list, player.get(), nullptr, 0);
    EXPECT_EQ(show(list), "[]");
    // These floats are exact in binary, so widening them to double adds no stray digits to the
    // expected text.
    const float floats[] = {1.5f, -2.0f, 0.25f};
    numbersToScriptArray(&list, player.get(), floats, 3);
    EXPECT_EQ(show(list), "[1.5,-2,0.25]");
}

TEST_F(ClassicValueNativesTest, Conversions) {
    struct Case {
        const char* what;
        int index;
        std::vector<ScriptAtom> arguments;
        ScriptAtom thisValue;
        std::string expected;
    };
    // The text conversion wants exactly one argument; none or two give undefined. For index 4 a
    // radix other than 10 works on a 32-bit integer: 10.75 becomes 10, which is 12 in radix 8, and
    // 1e20 saturates to 7fffffff. A negative number is written as a sign and its magnitude. Radix
    // 10, radix 37 and a missing radix all fall back to the ordinary decimal text, which keeps the
    // fraction.
    const Case cases[] = {
        {"text without argument", 0, {}, ScriptAtom::undefined(), "undefined"},
        {"text of two", 0, {str("a"), str("b")}, ScriptAtom::undefined(), "undefined"},
        {"text of 12.5", 0, {num(12.5)}, ScriptAtom::undefined(), "12.5"},
        {"number of text", 1, {str("0x10")}, ScriptAtom::undefined(), "16"},
        {"boolean of text", 2, {str("x")}, ScriptAtom::undefined(), "true"},
        {"object of null", 3, {ScriptAtom::null()}, ScriptAtom::undefined(), "null"},
        {"255 radix 16", 4, {ScriptAtom::integer(16)}, ScriptAtom::integer(255), "ff"},
        {"255 radix 2", 4, {ScriptAtom::integer(2)}, ScriptAtom::integer(255), "11111111"},
        {"255 radix 37", 4, {ScriptAtom::integer(37)}, ScriptAtom::integer(255), "255"},
        {"-255 radix 16", 4, {ScriptAtom::integer(16)}, ScriptAtom::integer(-255), "-ff"},
        {"10.75 radix 8", 4, {ScriptAtom::integer(8)}, num(10.75), "12"},
        {"0.1 radix 10", 4, {ScriptAtom::integer(10)}, num(0.1), "0.1"},
        {"no radix", 4, {}, num(0.1), "0.1"},
        {"1e20 radix 16 saturates", 4, {ScriptAtom::integer(16)}, num(1e20), "7fffffff"},
        {"index 5", 5, {ScriptAtom::integer(1)}, ScriptAtom::undefined(), "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(conversion(c.index, c.arguments, c.thisValue)), c.expected);
    }
    // Object of 5: a new Number holding 5.
    const ScriptAtom five = conversion(3, {ScriptAtom::integer(5)});
    ASSERT_TRUE(five.isObject());
    EXPECT_EQ(five.objectValue()->kind(), 4);
    // The wrapper takes its prototype from the Number class installed by SetUp.
    EXPECT_EQ(five.objectValue()->protoLink(), prototypeOf(numberClass));
    EXPECT_EQ(numberCall(0, five.objectValue(), {}), ScriptAtom::integer(5));
    ScriptObject* o = newObject();
    // An object comes back as the same object, not as a copy or a wrapper.
    EXPECT_EQ(conversion(3, {atomOf(o)}), atomOf(o));
}

TEST_F(ClassicValueNativesTest, NumberObjects) {
    // With constructing left unset, 106/2 acts as a plain conversion and returns the number
    // instead of storing it in a receiver.
    Call asFunction;
    EXPECT_EQ(callTable(106, 2, asFunction), ScriptAtom::integer(0)) << "no argument gives 0";
    asFunction.arguments = {str("2.5")};
    EXPECT_EQ(text(callTable(106, 2, asFunction)), "2.5");
    struct Case {
        double value;
        std::vector<ScriptAtom> radix;
        std::string expected;
    };
    // The radix is itself cut to an integer, so 16.9 means 16. In radix 16 or 2 the value becomes
    // an integer first: 255.9 prints as ff, and NaN prints as 0. Without a radix NaN and -Infinity
    // keep their names.
    const Case cases[] = {
        {255.9, {ScriptAtom::integer(16)}, "ff"}, {-5, {ScriptAtom::integer(2)}, "-101"},
        {0.5, {ScriptAtom::integer(10)}, "0.5"},  {0.5, {ScriptAtom::integer(37)}, "0.5"},
        {kNaN, {ScriptAtom::integer(16)}, "0"},   {kNaN, {}, "NaN"},
        {255, {num(16.9)}, "ff"},                 {-kInf, {}, "-Infinity"},
    };
    for (const Case& c : cases) {
        ScriptObject* n = newNumber(num(c.value));
        EXPECT_EQ(text(numberCall(1, n, c.radix)), c.expected) << c.value;
    }
    ScriptObject* n = newNumber(num(7.25));
    EXPECT_EQ(n->kind(), 4);
    EXPECT_EQ(text(numberCall(0, n, {})), "7.25");
    // A second construction on the same receiver keeps its one block.
    Call again;
    again.thisValue = atomOf(n);
    again.arguments = {ScriptAtom::integer(9)};
    again.constructing = true;
    callTable(106, 2, again);
    EXPECT_EQ(numberCall(0, n, {}), ScriptAtom::integer(9));
    // Receivers of another kind answer nothing.
    EXPECT_TRUE(numberCall(0, newObject(), {}).isUndefined());
    // Here the receiver is a proper Number, but index 3 lies past the natives of this class that
    // the tests use, and the call answers undefined.
    EXPECT_TRUE(numberCall(3, n, {}).isUndefined());
}

TEST_F(ClassicValueNativesTest, PropertyFlags) {
    auto flags = [&](ScriptObject* o, const char* n) {
        ScriptVariable* record = o->findVariableByCString(n);
        // 0xFFFF stands for a missing property and differs from the flag values expected below, so
        // an absent record cannot pass for a match.
        return record ? record->getFlags() : 0xFFFF;
    };
    // The arguments are the object, the names (null for all properties), the mask to set and an
    // optional mask to clear.
    auto setFlags = [&](std::vector<ScriptAtom> arguments) {
        Call c;
        c.arguments = std::move(arguments);
        callTable(1, 0, c);
    };
    ScriptObject* a = array({ScriptAtom::integer(1), ScriptAtom::integer(2), ScriptAtom::integer(3)});
    setFlags({atomOf(a), ScriptAtom::null(), ScriptAtom::integer(0), ScriptAtom::integer(0)});
    EXPECT_EQ(show(a), "[]") << "masks 0 and 0 empty the array";
    EXPECT_EQ(a->getLength(), 0);

    ScriptObject* o = newObject();
    set(o, "a", ScriptAtom::integer(1));
    set(o, " b", ScriptAtom::integer(2));
    set(o, "b", ScriptAtom::integer(3));
    set(o, "c", ScriptAtom::integer(4));
    setFlags({atomOf(o), ScriptAtom::null(), ScriptAtom::integer(1)});
    for (const char* n : {"a", " b", "b", "c"}) {
        EXPECT_EQ(flags(o, n), 1) << n;
    }
    // Clearing 1 and setting 4 turns flags of 1 into 4. The list is split at the comma without
    // trimming, so it names "a" and " b", and the property "b" keeps its 1.
    setFlags({atomOf(o), str("a, b"), ScriptAtom::integer(4), ScriptAtom::integer(1)});
    EXPECT_EQ(flags(o, "a"), 4);
    EXPECT_EQ(flags(o, " b"), 4) << "the piece after the comma keeps its space";
    EXPECT_EQ(flags(o, "b"), 1);
    // 0x10002 is cut to 2, which joins the 1 set earlier to make 3. The name that matches no
    // property is passed over.
    setFlags({atomOf(o), str("c,missing"), ScriptAtom::integer(0x10002)});
    EXPECT_EQ(flags(o, "c"), 3) << "the set mask is cut to 16 bits";
    setFlags({atomOf(o), str("c")});
    EXPECT_EQ(flags(o, "c"), 3) << "too few arguments";
}

TEST_F(ClassicValueNativesTest, InstallingNatives) {
    // Index 0 installs plain functions and index 1 accessor pairs. The arguments are the target,
    // the table number, the comma-separated names and, optionally, the first method index, which
    // counts from 0 when left out.
    auto install = [&](uintptr_t index, std::vector<ScriptAtom> arguments) {
        Call c;
        c.arguments = std::move(arguments);
        callTable(4, index, c);
    };
    ScriptObject* o = newObject();
    install(0, {atomOf(o), ScriptAtom::integer(100), str("p,q,r"), ScriptAtom::integer(5)});
    uintptr_t expected = 5;
    for (const char* n : {"p", "q", "r"}) {
        const ScriptAtom fn = get(o, n);
        ASSERT_TRUE(fn.isObject()) << n;
        EXPECT_EQ(fn.objectValue()->info()->nativeData, expected++) << n;
        EXPECT_EQ(player->nativesMade.back().table, 100);
    }
    struct Prefix {
        const char* piece;
        const char* name;
        uint16_t flags;
    };
    // A leading 6, 7, 8, 9 or 10 is taken off the name and becomes that version's flag. A leading
    // 1 is also taken off but sets no flag, so 10 has to be recognised before 1, or "10j" would
    // install "0j". A leading 5 is no prefix and stays in the name.
    const Prefix prefixes[] = {
        {"6foo", "foo", ScriptVariable::kVersion6}, {"7g", "g", ScriptVariable::kVersion7},
        {"8h", "h", ScriptVariable::kVersion8},     {"9i", "i", ScriptVariable::kVersion9},
        {"10j", "j", ScriptVariable::kVersion10},   {"1k", "k", 0},
        {"5l", "5l", 0},
    };
    for (const Prefix& p : prefixes) {
        ScriptObject* target = newObject();
        install(0, {atomOf(target), ScriptAtom::integer(200), str(p.piece)});
        ScriptVariable* record = target->findVariableByCString(p.name);
        ASSERT_NE(record, nullptr) << p.piece;
        EXPECT_EQ(record->getFlags(), p.flags) << p.piece;
    }
    // An empty piece takes its method index like any other (the object
    // model stores no variable under the empty name), so the names after it
    // keep their places in the class.
    ScriptObject* gaps = newObject();
    install(0, {atomOf(gaps), ScriptAtom::integer(200), str("x,,y,")});
    EXPECT_EQ(get(gaps, "x").objectValue()->info()->nativeData, 0u);
    EXPECT_EQ(get(gaps, "y").objectValue()->info()->nativeData, 2u);
    EXPECT_EQ(gaps->findVariableByCString(""), nullptr);
    EXPECT_EQ(player->nativesMade.back().index, 3) << "the piece after the final comma made index 3";

    // Accessor pairs: getter 0 and setter 1 for x, 2 and 3 for y.
    ScriptObject* accessors = newObject();
    // nativesMade still holds the natives of the earlier installs, so the new ones are found by
    // counting from here.
    const size_t before = player->nativesMade.size();
    install(1, {atomOf(accessors), ScriptAtom::integer(106), str("x,y")});
    ASSERT_EQ(player->nativesMade.size(), before + 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(player->nativesMade[before + static_cast<size_t>(k)].index, k);
    }
    EXPECT_TRUE(accessors->findVariableByCString("x")->hasFlag(ScriptVariable::kHasWatch));

    // Too few arguments, or no object: nothing.
    ScriptObject* untouched = newObject();
    install(0, {atomOf(untouched), ScriptAtom::integer(200)});
    EXPECT_EQ(untouched->recordCount(), 0u);
}

// ---- XML tokens

class ClassicXmlTokensTest : public ClassicValueNativesTest {
protected:
    // argc cuts the argument list from its end, so 2 leaves out the white space switch. The text
    // passes through a C string and therefore ends at its first zero byte.
    ScriptAtom tokenize(const std::string& xml, ScriptObject* into, bool ignoreWhite, int argc = 3) {
        Call c;
        c.thisValue = atomOf(newObject());
        c.arguments = {str(xml.c_str()), atomOf(into), ScriptAtom::boolean(ignoreWhite)};
        c.arguments.resize(static_cast<size_t>(argc), ScriptAtom::undefined());
        return callTable(300, 0, c);
    }
    // Array elements are properties named by their decimal index. The element must exist and be an
    // object, so check the length before asking for a token.
    ScriptObject* token(ScriptObject* tokens, int k) { return get(tokens, std::to_string(k).c_str()).objectValue(); }
};

TEST_F(ClassicXmlTokensTest, TokensOfATextAndItsStatus) {
    ScriptObject* tokens = array({});
    EXPECT_EQ(tokenize("", tokens, false), ScriptAtom::integer(0));
    EXPECT_EQ(tokens->getLength(), 0) << "the array is untouched";
    EXPECT_TRUE(tokenize("<a/>", tokens, false, 2).isUndefined()) << "two arguments";
    Call noArray;
    noArray.arguments = {str("<a/>"), ScriptAtom::integer(3), ScriptAtom::boolean(false)};
    EXPECT_TRUE(callTable(300, 0, noArray).isUndefined());

    // Four tokens are expected: the start tag p, the text x, the end tag and q. An end tag is a
    // token whose value begins with a slash, and type is 1 for a tag and 3 for text.
    EXPECT_EQ(tokenize("<p a=\"1\" b='two'>x</p> <q/>", tokens, true), ScriptAtom::integer(0));
    ASSERT_EQ(tokens->getLength(), 4);
    ScriptObject* p = token(tokens, 0);
    EXPECT_EQ(get(p, "type"), ScriptAtom::integer(1));
    EXPECT_EQ(text(get(p, "value")), "p");
    EXPECT_EQ(get(p, "empty"), ScriptAtom::boolean(false));
    ScriptObject* attrs = get(p, "attrs").objectValue();
    EXPECT_EQ(text(get(attrs, "a")), "1");
    EXPECT_EQ(text(get(attrs, "b")), "two");
    EXPECT_EQ(attrs->records()[0].getName(), name("a")) << "in the order they were read";
    EXPECT_EQ(get(token(tokens, 1), "type"), ScriptAtom::integer(3));
    EXPECT_EQ(text(get(token(tokens, 2), "value")), "/p");
    EXPECT_EQ(get(token(tokens, 3), "empty"), ScriptAtom::boolean(true)) << "no text token for the blank";

    ScriptObject* withWhite = array({});
    tokenize("<p/> <q/>", withWhite, false);
    EXPECT_EQ(withWhite->getLength(), 3) << "white space kept as a text token";

    ScriptObject* cut = array({});
    // The unterminated CDATA section gives -2, after the start tag, the text and the end tag have
    // already been stored.
    EXPECT_EQ(tokenize("<a>x</a><![CDATA[never ends", cut, false), ScriptAtom::integer(-2));
    EXPECT_EQ(cut->getLength(), 3) << "the tokens before the failure stay";
}

// Generated documents, then mutated bytes of them, through class 300: the
// call ends with 0 or a negative status and the tokens read; a 4 MB text in
// a time bound.
TEST_F(ClassicXmlTokensTest, GeneratedAndMutatedTextsFuzz) {
    const char* env = std::getenv("ZINTH_CLASSIC_TOKENS_FUZZ_ITERATIONS");
    // Text that is not a number makes atoi return 0, which skips the generated documents and
    // leaves the large one.
    const int iterations = env ? std::atoi(env) : 300;
    // The fixed seed gives the same documents on each run, so a failure can be repeated.
    std::mt19937 random(300);
    // Pieces are joined without balancing tags or quotes, so many documents are malformed before
    // any byte is changed. The last piece is a two-byte UTF-8 character that a mutation can split.
    const char* pieces[] = {"<a>", "</a>", "<b x=\"1\">", "</b>", "<c/>", "text", " ", "&amp;", "&#65;",
                            "<![CDATA[z]]>", "<!-- c -->", "<?xml version=\"1.0\"?>", "<!DOCTYPE d>", "'", "\"",
                            "=", "<", ">", "&", "\xC3\xA9"};
    const double start = testsupport::threadCpuSeconds();
    for (int n = 0; n < iterations; ++n) {
        std::string xml;
        const int count = static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k) {
            xml += pieces[random() % std::size(pieces)];
        }
        // Up to three bytes are changed. The emptiness check also keeps the modulus below from
        // being zero.
        for (int m = static_cast<int>(random() % 4); m > 0 && !xml.empty(); --m) {
            // The new byte lies between 1 and 255, because a zero would end the C string and hide
            // the rest of the document.
            xml[random() % xml.size()] = static_cast<char>(1 + random() % 255);
        }
        ScriptObject* tokens = array({});
        const ScriptAtom status = tokenize(xml, tokens, (n & 1) != 0);
        ASSERT_TRUE(status.isNumberType()) << xml;
        ASSERT_LE(status.intValue(), 0);
        ASSERT_GE(status.intValue(), -8);
        for (int32_t k = 0; k < tokens->getLength(); ++k) {
            // Tokens of every type must carry an attrs object, text and end tags included, even
            // when the document broke off with an error.
            ASSERT_TRUE(get(token(tokens, k), "attrs").isObject());
        }
    }
    // 4 MB of rows with long texts and references.
    std::string big;
    const std::string cell(1000, 'c');
    // A row is 1028 bytes long, so 4081 rows pass 4194304 bytes. At three tokens a row that makes
    // 12243, just above the bound of 12000 checked below.
    while (big.size() < (4u << 20)) {
        big += "<row n=\"1\">" + cell + " &amp; more</row>";
    }
    ScriptObject* tokens = array({});
    const double bigStart = testsupport::threadCpuSeconds();
    EXPECT_EQ(tokenize(big, tokens, true), ScriptAtom::integer(0));
    EXPECT_GT(tokens->getLength(), 12000);
    // The bound is on the thread's CPU time, so other load on the machine does not count, and it
    // is scaled for sanitizer builds. The wider bound below also covers the generated documents,
    // so a raised iteration count uses up part of it.
    EXPECT_LT(testsupport::threadCpuSeconds() - bigStart, 30.0 * testsupport::kSanitizerSlowdown);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 60.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
