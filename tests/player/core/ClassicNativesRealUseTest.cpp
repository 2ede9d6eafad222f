// The classic natives as a SWF 8 movie's prelude and script meet them on
// the core player (its DoAction is dropped: no classic interpreter runs, so
// the test makes the calls the byte code would): the classes are built with
// "ASconstructor" and installed with class 4, their prototype methods hidden
// with class 1; then Object, Number and Date objects are made and asked,
// Math is called directly and through apply, a broadcaster reaches two
// listeners, a 300-element XML text is tokenized, and the heap is collected.
#include "tests/player/classic/ScopedTimeZone.h"
#include "tests/player/core/ClassicNativesMovie.h"

namespace classic_natives_real_use_test {

// Adds two helpers for the prelude. install works through the installer member, so a test has to
// set that first; prototypeOf gives the object on which a class's methods go.
class ClassicNativesRealUseTest : public ClassicNativesMovieTest {
protected:
    ScriptObject* prototypeOf(ScriptAtom classFunction) { return get(classFunction.objectValue(), "prototype").objectValue(); }
    // The names are one comma-separated list and take consecutive method indices from first on.
    // "call,apply" with first 10 become methods 10 and 11 of class 101, so the order of the names
    // matters as much as their spelling.
    void install(ScriptObject* on, int32_t classId, const char* names, int32_t first = 0)
    {
        call(installer, nullptr, {ScriptAtom::object(on), i(classId), str(names), i(first)});
    }
    ScriptAtom installer;
};

TEST_F(ClassicNativesRealUseTest, APreludeBuildsTheClassesAndAScriptUsesThem)
{
    // Pins the zone, so that the local hours, offsets and date text expected below do not depend
    // on the machine.
    ScopedTimeZone zone("America/New_York");
    // Has to come before the first install call, which calls this atom.
    installer = asNative(4, 0);
    const ScriptAtom setPropFlags = asNative(1, 0);
    const ScriptAtom objectClass = get(global, "Object");
    const ScriptAtom functionClass = get(global, "Function");
    const ScriptAtom dateClass = get(global, "Date");
    ScriptObject* objectPrototype = prototypeOf(objectClass);

    // ---- The prelude
    const ScriptAtom numberClass = asConstructor(106, 2);
    set(global, "Number", numberClass);
    install(prototypeOf(numberClass), 106, "valueOf,toString");
    ScriptObject* math = construct(objectClass, {}).objectValue();
    set(global, "Math", ScriptAtom::object(math));
    // These 18 names take indices 0 to 17 of class 200; isNaN and isFinite carry on at 18. A name
    // moved or left out here would shift the ones after it to the wrong native.
    install(math, 200, "abs,min,max,sin,cos,atan2,tan,exp,log,sqrt,round,random,floor,ceil,atan,asin,acos,pow");
    install(global, 200, "isNaN,isFinite", 18);
    install(global, 100, "escape,unescape,parseInt,parseFloat");
    install(objectPrototype, 101,
            "watch,unwatch,addProperty,valueOf,toString,hasOwnProperty,isPrototypeOf,isPropertyEnumerable");
    set(objectClass.objectValue(), "registerClass", asNative(101, 8));
    install(prototypeOf(functionClass), 101, "call,apply", 10);
    install(prototypeOf(dateClass), 103,
            "getFullYear,getYear,getMonth,getDate,getDay,getHours,getMinutes,getSeconds,getMilliseconds,setFullYear,"
            "setMonth,setDate,setHours,setMinutes,setSeconds,setMilliseconds,getTime,setTime,getTimezoneOffset,"
            "toString,setYear");
    // The UTC readers start at 128, so getUTCHours is 133. Date.UTC has its own index and goes on
    // the class itself, not on the prototype.
    install(prototypeOf(dateClass), 103, "getUTCFullYear,getUTCYear,getUTCMonth,getUTCDate,getUTCDay,getUTCHours",
            128);
    set(dateClass.objectValue(), "UTC", asNative(103, 257));
    // A null name list covers the properties present at this moment, so the hiding has to follow
    // the installs; a method added later would stay enumerable.
    call(setPropFlags, nullptr, {ScriptAtom::object(objectPrototype), ScriptAtom::null(), i(1)});

    // ---- Object
    ScriptObject* o = construct(objectClass, {}).objectValue();
    EXPECT_EQ(invoke(o, "hasOwnProperty", {str("score")}), ScriptAtom::boolean(false));
    set(o, "score", i(3));
    EXPECT_EQ(invoke(o, "hasOwnProperty", {str("score")}), ScriptAtom::boolean(true));
    EXPECT_EQ(invoke(o, "isPropertyEnumerable", {str("score")}), ScriptAtom::boolean(true));
    EXPECT_EQ(invoke(objectPrototype, "isPropertyEnumerable", {str("toString")}), ScriptAtom::boolean(false))
        << "hidden by class 1";
    EXPECT_EQ(invoke(objectPrototype, "isPrototypeOf", {ScriptAtom::object(o)}), ScriptAtom::boolean(true));
    EXPECT_EQ(text(invoke(o, "toString", {})), "[object Object]");
    // Constructing Object with an object gives back that same object, not a copy.
    EXPECT_EQ(construct(objectClass, {ScriptAtom::object(o)}), ScriptAtom::object(o));

    // ---- Number
    ScriptObject* n = construct(numberClass, {num(255.9)}).objectValue();
    // A radix drops the fraction: 255 is 15 * 16 + 15, hence "ff". Without a radix the fraction
    // stays.
    EXPECT_EQ(text(invoke(n, "toString", {i(16)})), "ff");
    EXPECT_EQ(text(invoke(n, "toString", {})), "255.9");
    EXPECT_EQ(number(invoke(n, "valueOf", {})), 255.9);
    EXPECT_EQ(number(call(numberClass, nullptr, {str("12")})), 12) << "the conversion function";

    // ---- Math, directly and through apply
    EXPECT_EQ(number(invoke(math, "max", {i(3), i(7)})), 7);
    // A half rounds towards positive infinity, so -2.5 gives -2 and not -3.
    EXPECT_EQ(number(invoke(math, "round", {num(-2.5)})), -2);
    EXPECT_EQ(number(invoke(math, "pow", {i(2), i(10)})), 1024);
    const double r = number(invoke(math, "random", {}));
    EXPECT_TRUE(r >= 0 && r < 1);
    EXPECT_EQ(invoke(global, "isNaN", {str("x")}), ScriptAtom::boolean(true));
    EXPECT_EQ(number(invoke(global, "parseInt", {str("0x1F")})), 31);
    EXPECT_EQ(text(invoke(global, "escape", {str("a b")})), "a%20b");
    ScriptObject* maxFunction = get(math, "max").objectValue();
    // apply takes the receiver first and unpacks the array into arguments. The 9 stands second in
    // it, so the answer shows that more than the first element arrived.
    EXPECT_EQ(number(invoke(maxFunction, "apply", {ScriptAtom::null(), ScriptAtom::object(arrayOf({i(3), i(9), i(4)}))})),
              9);

    // ---- Date, in the zone five hours behind UTC
    ScriptObject* d = construct(dateClass, {i(2000), i(0), i(1), i(12), i(30)}).objectValue();
    EXPECT_EQ(number(invoke(d, "getFullYear", {})), 2000);
    EXPECT_EQ(number(invoke(d, "getHours", {})), 12);
    EXPECT_EQ(number(invoke(d, "getUTCHours", {})), 17);
    // The offset is UTC less local time in minutes: 5 * 60.
    EXPECT_EQ(number(invoke(d, "getTimezoneOffset", {})), 300);
    EXPECT_EQ(text(invoke(d, "toString", {})), "Sat Jan 1 12:30:00 GMT-0500 2000");
    // Month 6 is July. The setter changes d itself and answers the new time, which is why getTime
    // has to agree with it.
    const double july = number(invoke(d, "setMonth", {i(6)}));
    EXPECT_EQ(july, number(invoke(d, "getTime", {})));
    EXPECT_EQ(number(invoke(d, "getTimezoneOffset", {})), 240) << "July is in daylight saving";
    // A left-out day counts as the first and left-out times as zero, so this is midnight UTC on
    // January 1, 2000, in milliseconds.
    EXPECT_EQ(number(call(get(dateClass.objectValue(), "UTC"), nullptr, {i(2000), i(0)})), 946684800000.0);

    // ---- A broadcast to two listeners
    std::vector<std::string> heard;
    ScriptObject* broadcaster = construct(objectClass, {}).objectValue();
    set(broadcaster, "broadcastMessage", asNative(101, 12));
    ScriptObject* listeners = arrayOf({});
    for (const char* tag : {"board", "sound"}) {
        ScriptObject* l = construct(objectClass, {}).objectValue();
        set(l, "onScore", ScriptAtom::object(function([&heard, this, tag](NativeCallInfo& c) {
                // The event name is not passed on, so argv[0] is already the 10.
                heard.push_back(std::string(tag) + " " + text(c.argv[0]));
                return ScriptAtom::undefined();
            })));
        listeners->appendElement(ScriptAtom::object(l), 0);
    }
    set(broadcaster, "_listeners", ScriptAtom::object(listeners));
    EXPECT_EQ(invoke(broadcaster, "broadcastMessage", {str("onScore"), i(10)}), ScriptAtom::boolean(true));
    EXPECT_EQ(heard, (std::vector<std::string>{"board 10", "sound 10"}));

    // ---- A 300-element XML text into tokens
    std::string xml = "<list>";
    for (int k = 0; k < 300; ++k)
        xml += "<item id=\"" + std::to_string(k) + "\" kind=\"k\">t " + std::to_string(k) + "</item>\n";
    xml += "</list>";
    ScriptObject* document = construct(objectClass, {}).objectValue();
    ScriptObject* tokens = arrayOf({});
    // The newline after each item must not become a token of its own; the count and the index sums
    // below rest on three tokens per item.
    EXPECT_EQ(native(300, 0, document, {str(xml.c_str()), ScriptAtom::object(tokens), ScriptAtom::boolean(true)}),
              i(0));
    // The list's opening and closing tokens plus opening, text and closing for each item: 902.
    // Fatal, because the reads below index into this array.
    ASSERT_EQ(tokens->getLength(), 2 + 300 * 3);
    for (int k : {0, 149, 299}) {
        // Token 0 opens the list, so item k opens at 1 + 3k and its text follows: item 149 has
        // tokens 448 to 450.
        ScriptObject* open = get(tokens, std::to_string(1 + 3 * k).c_str()).objectValue();
        EXPECT_EQ(number(get(open, "type")), 1);
        EXPECT_EQ(text(get(open, "value")), "item");
        ScriptObject* attrs = get(open, "attrs").objectValue();
        EXPECT_EQ(text(get(attrs, "id")), std::to_string(k));
        ScriptObject* body = get(tokens, std::to_string(2 + 3 * k).c_str()).objectValue();
        EXPECT_EQ(number(get(body, "type")), 3);
        EXPECT_EQ(text(get(body, "value")), "t " + std::to_string(k));
    }

    // Everything made stays sound through a collection.
    gc->collect();
    // 255 in base 2 is eight ones; n still holds 255.9 after the collection.
    EXPECT_EQ(text(invoke(n, "toString", {i(2)})), "11111111");
    EXPECT_EQ(number(invoke(d, "getFullYear", {})), 2000);
    // What the calls pushed has to be popped again, whichever way they were made.
    EXPECT_EQ(player->argumentStack().m_iCount, 0);
}

}  // namespace classic_natives_real_use_test
