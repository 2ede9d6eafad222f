// The compiled RegExp class on a started core: the class object and its
// natives (construction, the accessors, lastIndex), the prototype
// functions toString (flag order), exec (no argument against undefined) and
// test, and their TypeError 1034 on values that are no RegExp.
#include "tests/library/core/TextClassesTest.h"

#include "vm/values/regexp/RegExpClass.h"
#include "vm/values/regexp/RegExpObject.h"

namespace tolvane {
namespace {

constexpr uint32_t kRegExpClassIndex = aot::builtin::RegExp::kClassIndex;

class CompiledRegExpTest : public TextClassesTest {
protected:
    Atom newRegExp(std::string_view pattern, Atom flags = kUndefinedAtom)
    {
        // Slot 0 is the receiver and is not counted, so two arguments go with a three-element
        // array. Flags left out still arrive as an explicit undefined.
        Atom argv[] = {kNullObjectAtom, str(pattern), flags};
        return builtinClass(kRegExpClassIndex)->construct(2, argv);
    }
    Atom proto(std::string_view name, Atom self, std::initializer_list<Atom> args = {})
    {
        return callPrototype(kRegExpClassIndex, name, self, args);
    }
};

TEST_F(CompiledRegExpTest, TheClassObjectIsTheNativeOneWithItsLength)
{
    ClassClosure* cls = builtinClass(kRegExpClassIndex);
    // ASSERT rather than EXPECT, because the rest of the test works through this pointer.
    ASSERT_NE(dynamic_cast<RegExpClass*>(cls), nullptr);
    EXPECT_EQ(intOf(get(cls->toAtom(), "length")), 1);
    const Atom r = newRegExp("a+", str("gi"));
    ASSERT_NE(dynamic_cast<RegExpObject*>(atomToObject(r)), nullptr);
    Atom same[] = {kNullObjectAtom, r};
    // The very same atom comes back, not a copy of the expression.
    EXPECT_EQ(cls->call(1, same), r) << "calling the class with a RegExp answers it";
    Atom withFlags[] = {kNullObjectAtom, r, str("g")};
    // A RegExp as the pattern already carries its flags, so giving flags beside it is an error,
    // even "g", which it has.
    expectError([&] { cls->construct(2, withFlags); }, "TypeError", 1100);
    // Functions on the prototype must not show up in a for-in loop over an expression.
    for (const char* name : {"toString", "exec", "test"})
        EXPECT_FALSE(prototypeObject(kRegExpClassIndex)->getAtomPropertyIsEnumerable(key(name))) << name;
}

TEST_F(CompiledRegExpTest, AccessorsReadAndLastIndexWritesTheNativeFields)
{
    // The flags leave out only i, so ignoreCase is the one accessor that must answer false.
    const Atom r = newRegExp("x", str("mgsx"));
    EXPECT_EQ(text(get(r, "source")), "x");
    struct Case {
        const char* name;
        Atom expected;
    };
    const Case cases[] = {{"global", kTrueAtom},   {"ignoreCase", kFalseAtom}, {"multiline", kTrueAtom},
                          {"dotall", kTrueAtom},   {"extended", kTrueAtom}};
    for (const Case& c : cases)
        EXPECT_EQ(get(r, c.name), c.expected) << c.name;
    const Multiname lastIndex(core->publicNamespaceForCurrentApi(), intern("lastIndex"));
    // The write takes the script's route through the toplevel, and the value is then read back
    // both as a property and from the native object. The negative number shows that nothing clamps
    // it on the way.
    toplevel->setProperty(r, &lastIndex, integerToAtom(-3), toplevel->vtableOfAtom(r));
    EXPECT_EQ(intOf(get(r, "lastIndex")), -3) << "stored unchanged";
    EXPECT_EQ(static_cast<RegExpObject*>(atomToObject(r))->get_lastIndex(), -3);
}

TEST_F(CompiledRegExpTest, ToStringWritesTheFlagsInOneOrder)
{
    struct Case {
        const char* pattern;
        const char* flags;
        const char* expected;
    };
    // Given as xsmig, the flags come out as gimsx, whatever their order in the constructor. The
    // slash inside a/b is written as it stands, without an escape.
    const Case cases[] = {
        {"a", "xsmig", "/a/gimsx"}, {"a", "", "/a/"}, {"a/b", "g", "/a/b/g"}, {"\\d", "ms", "/\\d/ms"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(proto("toString", newRegExp(c.pattern, str(c.flags)))), c.expected)
            << c.pattern << " " << c.flags;
    }
    // The prototype itself passes as a RegExp here, while the plain object in the next test is
    // refused.
    EXPECT_EQ(text(proto("toString", prototypeObject(kRegExpClassIndex)->toAtom())), "/(?:)/");
}

TEST_F(CompiledRegExpTest, PrototypeFunctionsRaise1034OnOtherValues)
{
    Atom none[] = {kNullObjectAtom};
    ScriptObject* plain = atomToObject(builtinClass(aot::builtin::Object::kClassIndex)->construct(0, none));
    for (const char* name : {"toString", "exec", "test"}) {
        // The string "/a/" looks like an expression but is not turned into one; the type of the
        // receiver decides.
        for (Atom self : {plain->toAtom(), integerToAtom(5), str("/a/")}) {
            const std::string message = expectError([&] { proto(name, self); }, "TypeError", 1034);
            // rfind with position 0 finds the text only at the very start, so this is a prefix
            // check. The remainder of the message depends on the value.
            EXPECT_EQ(message.rfind("Error #1034: Type Coercion failed: cannot convert ", 0), 0u) << message;
        }
    }
}

TEST_F(CompiledRegExpTest, ExecAndTestWithoutAMatch)
{
    // Without a match exec answers null and test false; a global
    // expression's failure resets lastIndex.
    const Atom r = newRegExp("^undefined$", str("g"));
    auto* native = static_cast<RegExpObject*>(atomToObject(r));
    // A start other than 0 is needed to see the reset; 4 still lies within the seven characters of
    // "nothing".
    native->set_lastIndex(4);
    EXPECT_TRUE(atomIsNull(proto("exec", r, {str("nothing")})));
    EXPECT_EQ(native->get_lastIndex(), 0);
    // The pattern would match the word "undefined", so null proves that a missing argument is not
    // turned into that word.
    EXPECT_TRUE(atomIsNull(proto("exec", r))) << "no argument matches against the empty string";
    EXPECT_EQ(proto("test", r), kFalseAtom);
    // One letter short of the pattern, so the closing $ cannot be met.
    EXPECT_EQ(callAs3(r, "test", {str("undefine")}), kFalseAtom);
    EXPECT_TRUE(atomIsNull(callAs3(r, "exec"))) << "the AS3 exec without argument";
}

TEST_F(CompiledRegExpTest, ExecAndTestAgree)
{
    // Without the g flag each search starts at the beginning, so the calls do not influence one
    // another.
    const Atom r = newRegExp("^undefined$");
    EXPECT_FALSE(atomIsNull(proto("exec", r, {kUndefinedAtom}))) << "an explicit undefined reads \"undefined\"";
    EXPECT_EQ(proto("test", r, {kUndefinedAtom}), kTrueAtom);
    EXPECT_TRUE(atomIsNull(proto("exec", r)));

    // A global expression moves lastIndex through test as through exec.
    const Atom g = newRegExp("o", str("g"));
    const Atom subject = str("foo");
    // In "foo" the first call finds the o at 1 and leaves lastIndex at 2, the second finds the o
    // at 2 and leaves 3, and the third fails and resets it to 0. The exec loop can therefore reuse
    // the same expression and must see the same sequence.
    std::vector<Atom> viaTest, viaExec;
    for (int i = 0; i < 3; ++i)
        viaTest.push_back(proto("test", g, {subject}));
    for (int i = 0; i < 3; ++i)
        viaExec.push_back(isNonNullObject(proto("exec", g, {subject})) ? kTrueAtom : kFalseAtom);
    EXPECT_EQ(viaTest, (std::vector<Atom>{kTrueAtom, kTrueAtom, kFalseAtom}));
    EXPECT_EQ(viaExec, viaTest);
    const Atom match = callAs3(newRegExp("b(c)"), "exec", {str("abcd")});
    ASSERT_TRUE(isNonNullObject(match));
    // Element 1 is the first group. The whole match "bc" begins at position 1 of "abcd", which is
    // the index checked next.
    EXPECT_EQ(text(atomToObject(match)->getUintProperty(1)), "c");
    EXPECT_EQ(intOf(atomToObject(match)->getAtomProperty(key("index"))), 1);
}

}  // namespace
}  // namespace tolvane
