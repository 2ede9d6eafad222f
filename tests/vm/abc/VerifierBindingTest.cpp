// Early binding: calls bound to methods, class calls of the receiver's
// slots, name lookups through scopes, outer scopes and scripts, and typed
// vector elements.
#include "VerifierTest.h"

#include <algorithm>

namespace tolvane {
namespace {

using abctest::Label;
using abctest::MnKind;
using abctest::Trait;

// Compares the whole event string, so the operand numbers and the type after the colon must match
// as well. The tests use it where they do not pin an event's position, and print writer.text()
// when the event is absent.
bool hasEvent(const RecordingWriter& writer, const std::string& event)
{
    return std::find(writer.events.begin(), writer.events.end(), event) != writer.events.end();
}

// The tests share one builder. Classes and methods are defined first, then loadPool() or
// verifyCase() is called, and verification fills a RecordingWriter. Its events hold one string per
// emitted step, while tops holds the type on top of the stack after each bytecode instruction, so
// the two indexes drift apart as soon as one instruction emits several events.
class VerifierBindingTest : public VerifierTest {
protected:
    // Class C with method m(int):int.
    void defineC()
    {
        // The single required int parameter is what makes one argument an acceptable count and
        // none too few. The trait's dispatch id 1 appears as disp=0 in the recorded calls.
        const uint32_t m = declaredMethod({"int"}, "int");
        defineClass("C", "Object", {Trait::method(name("m"), 1, m)});
    }
};

TEST_F(VerifierBindingTest, ACallWithAnAcceptableCountIsBoundAndWithTooFewStaysLateBound)
{
    defineC();
    const uint32_t bound = define("bound", withCode(CodeAssembler().op(Op::getlocal1).pushByte(1).op(Op::callproperty, name("m"), 1).op(Op::returnvalue).finish(), {"C"}));
    // The same receiver type and name as in bound, with no argument pushed, so only the count
    // differs.
    const uint32_t late = define("late", withCode(CodeAssembler().op(Op::getlocal1).op(Op::callproperty, name("m"), 0).op(Op::returnvalue).finish(), {"C"}));
    loadPool();
    RecordingWriter boundWriter;
    ASSERT_FALSE(verify(bound, boundWriter));
    // Two pushes, the null check of the receiver and the coercions of argument and receiver take
    // events 0 to 4, which puts the call at 5. In tops the same callproperty is instruction 2,
    // after getlocal1 and pushbyte.
    EXPECT_EQ(boundWriter.events[5], "call callmethod C/m() disp=0 argc=1 :int");
    EXPECT_EQ(boundWriter.tops[2], "int");
    RecordingWriter lateWriter;
    ASSERT_FALSE(verify(late, lateWriter));
    // The operand is the multiname index the code was assembled with, so name("m") has to give the
    // same index again after the pool is loaded. With no method bound, the result type is unknown
    // and the top of the stack is untyped.
    EXPECT_EQ(lateWriter.events[2], "operands callproperty " + std::to_string(name("m")) + " 0");
    EXPECT_EQ(lateWriter.tops[1], "*");
}

TEST_F(VerifierBindingTest, ACallOnAnInterfaceKeepsItsOpcodeWithDispatchIdZero)
{
    const uint32_t m = declaredMethod({}, "int");
    defineClass("I", "", {Trait::method(name("m"), 1, m)}, {}, abctest::ClassFlag::Interface);
    RecordingWriter writer;
    auto error = verifyCase(withCode(CodeAssembler().op(Op::getlocal1).op(Op::callproperty, name("m"), 0).op(Op::returnvalue).finish(), {"I"}), writer);
    ASSERT_FALSE(error) << error->message;
    // The event keeps callproperty where a class receiver gives callmethod, yet the signature is
    // known, so the result is still typed int.
    EXPECT_EQ(writer.events[3], "call callproperty I/m() disp=0 argc=0 :int");
}

TEST_F(VerifierBindingTest, CallpropvoidIsACallmethodThenAPop)
{
    defineC();
    RecordingWriter writer;
    ASSERT_FALSE(verifyCase(withCode(CodeAssembler().op(Op::getlocal1).pushByte(1).op(Op::callpropvoid, name("m"), 1).op(Op::returnvoid).finish(), {"C"}), writer));
    // 5 is the receiver's place in the frame and 6 the argument pushed above it. The receiver is
    // null checked before anything is coerced, then the argument is coerced to the declared int
    // and the receiver to C. The whole text is compared, so an added or reordered step fails here.
    EXPECT_EQ(writer.text(), "instruction getlocal1\n"
                             "instruction pushbyte :int\n"
                             "nullcheck 5\n"
                             "coerce 6 :int\n"
                             "coerce 5 :C\n"
                             "call callmethod C/m() disp=0 argc=1 :int\n"
                             "instruction pop\n"
                             "instruction returnvoid\n");
    EXPECT_EQ(writer.tops[2], "-") << "the stack is one entry lower than after callproperty";
}

TEST_F(VerifierBindingTest, AClassHeldInASlotOfTheReceiverConvertsItsArgument)
{
    // int is a class slot of the builtin script: int(x) becomes convert_i,
    // with the receiver nipped; callpropvoid pops both instead.
    const uint32_t call = define("call", withCode(CodeAssembler().op(Op::getlocal0).op(Op::pushscope).op(Op::findpropstrict, name("int")).op(Op::getlocal1).op(Op::callproperty, name("int"), 1).op(Op::returnvalue).finish(), {""}));
    const uint32_t callVoid = define("callVoid", withCode(CodeAssembler().op(Op::getlocal0).op(Op::pushscope).op(Op::findpropstrict, name("int")).op(Op::getlocal1).op(Op::callpropvoid, name("int"), 1).op(Op::returnvoid).finish(), {""}));
    loadPool();
    RecordingWriter writer;
    ASSERT_FALSE(verify(call, writer));
    // The four instructions before the call emit one event each, so its conversion is event 4. The
    // argument is on top of the receiver: convert_i works on the top, and nip then removes the
    // receiver from beneath the result.
    EXPECT_EQ(writer.events[4], "instruction convert_i :int");
    EXPECT_EQ(writer.events[5], "nip");
    EXPECT_EQ(writer.tops[4], "int!");
    RecordingWriter voidWriter;
    ASSERT_FALSE(verify(callVoid, voidWriter));
    EXPECT_EQ(voidWriter.events[4], "instruction convert_i :int");
    EXPECT_EQ(voidWriter.events[5], "instruction pop");
    EXPECT_EQ(voidWriter.events[6], "instruction pop");
    // A dash stands for an empty stack: the two pops have dropped the converted value and then the
    // receiver.
    EXPECT_EQ(voidWriter.tops[4], "-");
}

TEST_F(VerifierBindingTest, GetlexOfAnotherScriptsNameIsFinddefAndInsideItsOwnInitGetglobalscope)
{
    defineClass("C");
    const uint32_t f = define("f", withCode(CodeAssembler().op(Op::getlocal0).op(Op::pushscope).op(Op::getlex, name("C")).op(Op::pop).op(Op::returnvoid).finish()));
    // The argument is the body of the script's initializer, the same instructions as f, so the two
    // results differ only by the method being verified. initIndex names that initializer below.
    loadPool(CodeAssembler().op(Op::getlocal0).op(Op::pushscope).op(Op::getlex, name("C")).op(Op::pop).op(Op::returnvoid).finish());
    RecordingWriter other;
    ASSERT_FALSE(verify(f, other));
    // One getlex gives two events: finding the object that holds C, then reading the class from
    // its slot. C$ is the type of the class object, as opposed to C for its instances.
    EXPECT_EQ(other.events[2], "operand finddef " + std::to_string(name("C")) + " :global");
    EXPECT_EQ(other.events[3], "operand getslot 0 :C$");
    RecordingWriter own;
    ASSERT_FALSE(verify(initIndex, own));
    EXPECT_EQ(own.events[2], "instruction getglobalscope");
    EXPECT_EQ(own.events[3], "operand getslot 0 :C$");
}

TEST_F(VerifierBindingTest, MathMinOfTwoIntsBecomesItsTypedTwinAndWithAStringArgumentStaysMin)
{
    // Only the second argument varies. The lambda may add a string to the builder's constants, so
    // both bodies are built before loadPool().
    auto body = [&](Op second) {
        CodeAssembler code;
        code.op(Op::getlocal0).op(Op::pushscope).op(Op::getlex, name("Math")).pushByte(1);
        if (second == Op::pushstring)
            code.op(Op::pushstring, b.string("2"));
        else
            code.pushByte(2);
        code.op(Op::callproperty, name("min"), 2).op(Op::returnvalue);
        return code.finish();
    };
    const uint32_t ints = define("ints", withCode(body(Op::pushbyte)));
    const uint32_t mixed = define("mixed", withCode(body(Op::pushstring)));
    loadPool();
    RecordingWriter typed;
    auto error = verify(ints, typed);
    ASSERT_FALSE(error) << error->message;
    // Two pushbyte values are both int, which selects _min with an int result. With a string as
    // second argument the call stays on min, whose result is Number.
    EXPECT_TRUE(hasEvent(typed, "call callmethod Math$/_min() disp=1 argc=2 :int")) << typed.text();
    RecordingWriter general;
    error = verify(mixed, general);
    ASSERT_FALSE(error) << error->message;
    EXPECT_TRUE(hasEvent(general, "call callmethod Math$/min() disp=0 argc=2 :Number")) << general.text();
}

TEST_F(VerifierBindingTest, StringIndexOfWithExactlyTypedArgumentsBecomesItsTypedTwin)
{
    // Local 1 is both the receiver and the string searched for. The start index 0 is an int from
    // pushbyte; convert_d turns it into a Number, which is enough to keep the call on indexOf.
    auto body = [&](bool exact) {
        CodeAssembler code;
        code.op(Op::getlocal1).op(Op::getlocal1).pushByte(0);
        if (!exact)
            code.op(Op::convert_d);
        code.op(Op::callproperty, name("indexOf"), 2).op(Op::returnvalue);
        return code.finish();
    };
    const uint32_t exact = define("exact", withCode(body(true), {"String"}));
    const uint32_t widened = define("widened", withCode(body(false), {"String"}));
    loadPool();
    RecordingWriter twin;
    auto error = verify(exact, twin);
    ASSERT_FALSE(error) << error->message;
    EXPECT_TRUE(hasEvent(twin, "call callmethod String/_indexOf() disp=1 argc=2 :int")) << twin.text();
    RecordingWriter general;
    error = verify(widened, general);
    ASSERT_FALSE(error) << error->message;
    EXPECT_TRUE(hasEvent(general, "call callmethod String/indexOf() disp=0 argc=2 :int")) << general.text();
}

TEST_F(VerifierBindingTest, AWithScopeForcesTheLateBoundFindproperty)
{
    defineClass("C");
    RecordingWriter writer;
    ASSERT_FALSE(verifyCase(withCode(CodeAssembler().op(Op::getlocal0).op(Op::pushscope).op(Op::getlocal1).op(Op::pushwith).op(Op::findproperty, name("C")).op(Op::pop).op(Op::returnvoid).finish(), {""}), writer));
    // C is defined by the script, but the object pushed by pushwith may have a property of that
    // name at run time, so the lookup cannot be settled during verification and its result is only
    // known as Object.
    EXPECT_TRUE(hasEvent(writer, "operand findproperty " + std::to_string(name("C")) + " :Object")) << writer.text();
}

TEST_F(VerifierBindingTest, ANameBoundInAScopeEntryIsGetscopeobject)
{
    const uint32_t m = declaredMethod({}, "");
    defineClass("S", "Object", {Trait::slot(name("here"), 1, name("int")), Trait::method(name("m"), 1, m)});
    RecordingWriter writer;
    ASSERT_FALSE(verifyCase(withCode(CodeAssembler().op(Op::getlocal0).op(Op::pushscope).op(Op::getlocal1).op(Op::pushscope).op(Op::findpropstrict, name("here")).op(Op::pop).op(Op::returnvoid).finish(), {"S"}), writer));
    // Scope entry 0 is the method's receiver and entry 1 the S from local 1. S declares the slot
    // here, so the search is replaced by the index of that entry.
    EXPECT_EQ(writer.events[5], "operand getscopeobject 1");
}

TEST_F(VerifierBindingTest, AVectorOfIntReadWithANumericPublicNameGivesInt)
{
    const uint32_t vectorOfInt = b.typeName(name("Vector"), name("int"));
    const uint32_t set = b.nsSet({b.packageNs("")});
    // A MultinameL takes its name from the stack at run time, so each getproperty consumes an
    // index above the vector. The namespace set holds the public namespace.
    const uint32_t element = b.multiname({MnKind::MultinameL, 0, 0, set, 0, {}});
    abctest::MethodSpec spec;
    spec.paramTypes = {vectorOfInt, name("uint"), 0};
    const uint32_t f = b.method(spec);
    // Four locals: the receiver and the three parameters. The first read indexes with the uint in
    // local 2, the second with the untyped local 3.
    b.body({f, 3, 4, 0, 1, CodeAssembler().op(Op::getlocal1).op(Op::getlocal2).op(Op::getproperty, element).op(Op::pop).op(Op::getlocal1).op(Op::getlocal3).op(Op::getproperty, element).op(Op::pop).op(Op::returnvoid).finish(), {}, {}});
    scriptTraits.push_back(Trait::method(name("f"), 0, f));
    RecordingWriter writer;
    auto error = verify(f, writer);
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(writer.events[3], "operands getproperty " + std::to_string(element) + " 2 :int");
    // Instruction 2 is the first getproperty and instruction 6 the second; both read the same
    // vector, so only the type of the index explains the different results.
    EXPECT_EQ(writer.tops[2], "int");
    EXPECT_EQ(writer.tops[6], "*") << "an untyped name gives the untyped element";
}

TEST_F(VerifierBindingTest, SetpropertyOfAConstantIsLateBoundAndInitpropertyInItsInitializerIsASetslot)
{
    const uint32_t iinit = b.method({});
    // This is K's instance initializer, set as iinit below, where a constant may be written.
    b.body({iinit, 3, 1, 0, 1, CodeAssembler().op(Op::getlocal0).pushByte(1).op(Op::initproperty, name("k")).op(Op::returnvoid).finish(), {}, {}});
    abctest::ClassSpec k;
    k.name = name("K");
    k.superName = name("Object");
    k.flags = abctest::ClassFlag::Sealed;
    k.iinit = iinit;
    k.cinit = emptyMethod();
    k.instanceTraits = {Trait::constant(name("k"), 1, name("int"))};
    const uint32_t index = b.addClass(k);
    scriptTraits.push_back(Trait::classTrait(k.name, 0, index));
    const uint32_t outside = define("outside", withCode(CodeAssembler().op(Op::getlocal1).pushByte(1).op(Op::setproperty, name("k")).op(Op::returnvoid).finish(), {"K"}));
    // The script makes K with Object's class object as the innermost scope.
    CodeAssembler init;
    // getscopeobject leaves the global object on the stack as the target of the final
    // initproperty. Object is then pushed as a scope and loaded again as the base class for
    // newclass; popscope removes that scope before K is stored.
    init.op(Op::getlocal0).op(Op::pushscope).op(Op::getscopeobject, 0).op(Op::getlex, name("Object"));
    init.op(Op::pushscope).op(Op::getlex, name("Object")).op(Op::newclass, index).op(Op::popscope);
    init.op(Op::initproperty, name("K")).op(Op::returnvoid);
    loadPool(init.finish());
    RecordingWriter script;
    // The script is verified before K's initializer because its newclass is where the scopes
    // around K's methods are established.
    auto error = verify(initIndex, script);
    ASSERT_FALSE(error) << error->message;
    RecordingWriter inside;
    error = verify(iinit, inside);
    ASSERT_FALSE(error) << error->message;
    // The trait's slot id 1 appears as slot 0 in the event.
    EXPECT_TRUE(hasEvent(inside, "operands setslot 0 2 :int")) << inside.text();
    RecordingWriter late;
    ASSERT_FALSE(verify(outside, late));
    EXPECT_TRUE(hasEvent(late, "operands setproperty " + std::to_string(name("k")) + " 2 :int")) << late.text();
}

}  // namespace
}  // namespace tolvane
