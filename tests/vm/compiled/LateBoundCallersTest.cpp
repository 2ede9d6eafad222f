// Late-bound calls by name of compiled methods once their call shapes have
// chosen callers: an override and the method it overrides called in turn,
// a getter and the values of getters and slots that are no function, and
// wrong argument counts and values.
#include "tests/vm/compiled/CompiledSupportTest.h"

#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tolvane {
namespace late_bound_callers_test {

// The one-byte body given to each method built here. For m and g the native functions below do the
// work, so their bodies need only be well formed.
constexpr uint8_t kReturnVoid = 0x47;

// A.m(a:int, b:Number):Number is a * b; B.m overrides it with a + b.
double productOf(MethodEnv*, int32_t, uint64_t* words)
{
    // The arguments start at words[1], one 64-bit word for each: the int a, then the Number b.
    // With 3 and 2.5 the answer is 7.5.
    return slotInt(words[1]) * slotDouble(words[2]);
}
double sumOf(MethodEnv*, int32_t, uint64_t* words)
{
    // Reads the same words as productOf but answers 5.5 for 3 and 2.5, so the result alone tells
    // which method ran.
    return slotInt(words[1]) + slotDouble(words[2]);
}
// A's getter g:* answers what the test put here.
Atom getterValue = kUndefinedAtom;
// Counts the entries into the getter, which shows whether a call by name ran it exactly once.
int32_t getterCalls = 0;
// Returns the Atom as a plain word, which is why it is installed with the general invoker and not
// the Number one.
uintptr_t getterOf(MethodEnv*, int32_t, uint64_t*)
{
    ++getterCalls;
    return getterValue;
}

class LateBoundCallersTest : public CompiledSupportTest {
protected:
    // class A { function m(a:int, b:Number):Number; function get g():*; var s:* }
    // class B extends A { override function m(a:int, b:Number):Number }
    struct Objects {
        ScriptObject* a;
        ScriptObject* b;
    };
    // The objects are kept on the caller's stack, where the collector finds
    // them.
    Objects loadClasses()
    {
        // Builds and loads the block, installs the native functions, creates the classes, resolves
        // their signatures, and only then prepares the methods and makes the instances.
        abctest::AbcBuilder b;
        // An override must have the signature of the method it overrides, so both versions of m
        // are made from this one description.
        const auto mSpec = [&b] {
            abctest::MethodSpec m;
            m.paramTypes = {b.qname("", "int"), b.qname("", "Number")};
            m.returnType = b.qname("", "Number");
            return m;
        };
        const uint32_t aM = b.method(mSpec());
        const uint32_t bM = b.method(mSpec());
        const uint32_t aG = b.method({});
        abctest::ClassSpec a;
        a.name = b.qname("", "A");
        a.superName = b.qname("", "Object");
        a.iinit = b.method({});
        a.cinit = b.method({});
        // B's m below repeats the number 1 used for m here and carries the override attribute, so
        // it takes the place of A's m.
        a.instanceTraits = {abctest::Trait::method(b.qname("", "m"), 1, aM),
                            abctest::Trait::getter(b.qname("", "g"), 2, aG),
                            abctest::Trait::slot(b.qname("", "s"), 1, 0)};
        abctest::ClassSpec sub;
        sub.name = b.qname("", "B");
        sub.superName = a.name;
        sub.iinit = b.method({});
        sub.cinit = b.method({});
        sub.instanceTraits = {
            abctest::Trait::method(b.qname("", "m"), 1, bM).withAttrs(abctest::TraitAttr::Override)};
        const uint32_t aIndex = b.addClass(a);
        const uint32_t bIndex = b.addClass(sub);
        const uint32_t init = b.method({});
        for (uint32_t m : {aM, bM, aG, a.iinit, a.cinit, sub.iinit, sub.cinit, init})
            b.body({m, 1, 2, 0, 1, {kReturnVoid}, {}, {}});
        b.script({init, {abctest::Trait::classTrait(a.name, 0, aIndex), abctest::Trait::classTrait(sub.name, 0, bIndex)}});
        PoolObject* pool = loadContent(b.bytes());
        // The cast drops each function's type, so the invoker has to state the kind of its result:
        // Number for the two that return a double, general for the getter, which returns a word.
        const struct {
            uint32_t index;
            void (*adapter)();
            MethodInfo::CompiledInvoker invoker;
        } compiled[] = {
            {aM, reinterpret_cast<void (*)()>(&productOf), MethodInfo::CompiledInvoker::kNumber},
            {bM, reinterpret_cast<void (*)()>(&sumOf), MethodInfo::CompiledInvoker::kNumber},
            {aG, reinterpret_cast<void (*)()>(&getterOf), MethodInfo::CompiledInvoker::kGeneral},
        };
        for (const auto& c : compiled)
            pool->methodAt(c.index)->setCompiled(c.adapter, c.invoker);
        ClassClosure* aClass = newClass(pool, aIndex);
        // A comes first, because B is created with it as its base class.
        ClassClosure* bClass = newClass(pool, bIndex, aClass);
        ScriptEnv* script = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
        for (ClassClosure* cls : {aClass, bClass}) {
            VTable* ivtable = cls->ivtable();
            // Both instance vtables get their signatures before the methods are prepared below.
            ivtable->resolveSignatures(script->scope()->cloneWithNewVTable(ivtable, script->abcEnv()));
        }
        for (const auto& c : compiled)
            mgr->init(pool->methodAt(c.index), nullptr);
        return {newInstance(aClass), newInstance(bClass)};
    }

    // obj.name(args...), late-bound.
    Atom callByName(ScriptObject* obj, const char* name, std::vector<Atom> args)
    {
        // The receiver goes into argv[0] and is left out of the count: m(3, 2.5) passes three
        // Atoms and a count of 2.
        const Multiname multiname = publicName(name);
        std::vector<Atom> argv = {obj->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        // Looked up from the receiver's own traits on every call, so an object of B is bound
        // through B.
        const uint32_t binding = toplevel->getBinding(obj->traits(), &multiname);
        return toplevel->callPropertyWithBinding(obj->toAtom(), &multiname, static_cast<int32_t>(args.size()),
                                                 argv.data(), obj->vtable, binding);
    }
    MethodInfo* methodOf(ScriptObject* obj)
    {
        const Multiname m = publicName("m");
        const uint32_t binding = toplevel->getBinding(obj->traits(), &m);
        // The binding gives an index into the receiver's own vtable, which is how the same name
        // leads to A's method for one object and to B's for the other.
        return obj->vtable->methodEnv(bindingIndex(binding))->method();
    }
    double numberOf(Atom value) { return core->atomToNumber(value); }
};

TEST_F(LateBoundCallersTest, TheOverrideAndTheOverriddenMethodEachGetTheirOwnCaller)
{
    const Objects objects = loadClasses();
    ScriptObject* const aObject = objects.a;
    ScriptObject* const bObject = objects.b;
    const std::vector<Atom> args = {integerToAtom(3), core->doubleToAtom(2.5)};
    // Called in turn, so that each call follows one of the other method.
    for (int32_t round = 0; round < 3; ++round) {
        // 3 * 2.5 = 7.5 for A, and 3 + 2.5 = 5.5 for B. A caller kept for the wrong method would
        // show up as the other's number.
        EXPECT_EQ(numberOf(callByName(aObject, "m", args)), 7.5) << round;
        EXPECT_EQ(numberOf(callByName(bObject, "m", args)), 5.5) << round;
    }
    MethodInfo* aMethod = methodOf(aObject);
    MethodInfo* bMethod = methodOf(bObject);
    ASSERT_NE(aMethod, bMethod);
    // After the calls each method holds a caller of its own, so the results above also cover calls
    // made through it.
    EXPECT_NE(aMethod->directCallShape().caller, nullptr);
    EXPECT_NE(bMethod->directCallShape().caller, nullptr);
    // Values converted on the way in, integral results as integer Atoms.
    EXPECT_EQ(callByName(aObject, "m", {latin1("4")->toAtom(), latin1("0.5")->toAtom()}), integerToAtom(2));
    // The int parameter cuts -1.9 to -1 and true becomes 1, so the sum is 0. Rounding down would
    // have given -2 + 1 = -1.
    EXPECT_EQ(callByName(bObject, "m", {core->doubleToAtom(-1.9), kTrueAtom}), integerToAtom(0));
    // Undefined becomes NaN as a Number, and 1 * NaN stays NaN.
    EXPECT_TRUE(std::isnan(numberOf(callByName(aObject, "m", {integerToAtom(1), kUndefinedAtom}))));
    // The receiver's own method, whichever object first took the call.
    EXPECT_EQ(numberOf(callByName(bObject, "m", args)), 5.5);
}

TEST_F(LateBoundCallersTest, WrongCountsRaiseArgumentErrorOnEveryRound)
{
    const Objects objects = loadClasses();
    ScriptObject* const aObject = objects.a;
    const std::vector<Atom> args = {integerToAtom(3), integerToAtom(2)};
    // A correct call comes first in each round, so the wrong counts meet a method that has already
    // been called. The second round shows that the errors did not spoil the correct call.
    for (int32_t round = 0; round < 2; ++round) {
        EXPECT_EQ(callByName(aObject, "m", args), integerToAtom(6));
        // No argument, one too few and one too many, for a method that takes two.
        for (const std::vector<Atom>& wrong : {std::vector<Atom>{}, std::vector<Atom>{integerToAtom(1)},
                                               std::vector<Atom>{integerToAtom(1), integerToAtom(2), kNullObjectAtom}}) {
            auto raised = catchError([&] { callByName(aObject, "m", wrong); });
            ASSERT_TRUE(raised) << wrong.size();
            EXPECT_EQ(raised->className, "ArgumentError");
            EXPECT_EQ(raised->id, 1063);
            // The count in the message leaves out the receiver: three arguments read as got 3,
            // although argv holds four Atoms.
            const std::string expected = "Expected 2, got " + std::to_string(wrong.size()) + ".";
            EXPECT_NE(raised->message.find(expected), std::string::npos) << raised->message;
        }
    }
    EXPECT_NE(methodOf(aObject)->directCallShape().caller, nullptr);
}

// A getter is entered through its own caller and answers its value; a
// getter's or a slot's value that is no function raises TypeError 1006
// when called, and leaves the method's caller as it was.
TEST_F(LateBoundCallersTest, GettersAndSlotsHoldingNoFunction)
{
    const Objects objects = loadClasses();
    ScriptObject* const aObject = objects.a;
    const std::vector<Atom> args = {integerToAtom(4), core->doubleToAtom(0.25)};
    const Multiname g = publicName("g");
    const Multiname s = publicName("s");
    // None of these is a function. The string m is even the name of a method, but calling it must
    // not look that method up.
    const Atom values[] = {integerToAtom(5), latin1("m")->toAtom(), kNullObjectAtom, kUndefinedAtom,
                           core->doubleToAtom(0.5)};
    // The counter is global, so it is reset before this test does its own counting.
    getterCalls = 0;
    int32_t expectedCalls = 0;
    for (int32_t round = 0; round < 3; ++round) {
        EXPECT_EQ(numberOf(callByName(aObject, "m", args)), 1.0) << round;
        for (const Atom value : values) {
            // The position comes from the distance between addresses, which works only because
            // value is a reference into the array and not a copy.
            const std::string label = std::to_string(&value - values) + " round " + std::to_string(round);
            getterValue = value;
            // The first of the two getter runs per value: a plain read must answer the Atom
            // unchanged.
            EXPECT_EQ(toplevel->getProperty(aObject->toAtom(), &g, aObject->vtable), value) << label;
            toplevel->setProperty(aObject->toAtom(), &s, value, aObject->vtable);
            // Calling g runs the getter and then fails on its value. Calling s reads the slot, so
            // it adds nothing to the counter.
            for (const char* name : {"g", "s"}) {
                auto raised = catchError([&] { callByName(aObject, name, args); });
                ASSERT_TRUE(raised) << label << " " << name;
                EXPECT_EQ(raised->className, "TypeError") << label;
                EXPECT_EQ(raised->id, 1006) << label;
            }
            // One run for the read and one for the call of g, so the counter ends at 3 * 5 * 2 =
            // 30.
            expectedCalls += 2;
            EXPECT_EQ(getterCalls, expectedCalls) << label << ": the getter ran for the read and the call";
        }
    }
    const uint32_t binding = toplevel->getBinding(aObject->traits(), &g);
    // The index is used as a method index below, which holds only if the binding really is a
    // getter.
    ASSERT_EQ(bindingKind(binding), kBindGetter);
    EXPECT_NE(aObject->vtable->methodEnv(bindingIndex(binding))->method()->directCallShape().caller, nullptr)
        << "the getter's own shape chose a caller";
    // After all the failed calls, m still answers 4 * 0.25 = 1.
    EXPECT_EQ(numberOf(callByName(aObject, "m", args)), 1.0);
}

}  // namespace late_bound_callers_test
}  // namespace tolvane
