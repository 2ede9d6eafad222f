// The instruction checks: one body per opcode family with the events of its
// emit pass compared whole, and the cases of the instruction tables that
// change what the writers are told.
#include "VerifierTest.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>

namespace tolvane {
namespace {

using abctest::Label;
using abctest::Trait;
namespace MethodFlag = abctest::MethodFlag;

// The numbers in the events are frame slots: registers come first, then scopes, then the operand
// stack. With one parameter the default is 1 + 2 = 3 registers and 2 scopes, so scopes start at
// slot 3 and the stack at 5; without parameters they start at 2 and 4. Changing a case's
// parameters, localCount or maxScopeDepth therefore shifts its expected numbers. The bodies also
// seed the fuzz test, so an entry may rely only on the fixture passed to it.
const FamilyCase kFamilies[] = {
    {"ControlFlow",
     [](VerifierTest&) {
         CodeAssembler code;
         Label a = code.newLabel();
         Label b = code.newLabel();
         Label c = code.newLabel();
         // Label a is bound directly behind the branch, so the taken and the fall-through path
         // meet at the same instruction, both with an empty stack.
         code.pushByte(1).pushByte(2).branch(Op::ifngt, a);
         // The int parameter is the switch index. Label b serves as the default and as case 0, c
         // as case 1; the code at both is entered only through the switch, since nothing falls out
         // of lookupswitch.
         code.bind(a).op(Op::getlocal1).lookupSwitch(b, {b, c});
         code.bind(b).op(Op::label).op(Op::returnvoid);
         code.bind(c).op(Op::pushnull).op(Op::throw_);
         return withCode(code.finish(), {"int"});
     },
     "instruction pushbyte :int\n"
     "instruction pushbyte :int\n"
     "operand ifngt 0\n"
     "instruction getlocal1\n"
     "instruction lookupswitch\n"
     "instruction label\n"
     "instruction returnvoid\n"
     "instruction pushnull :null\n"
     "instruction throw\n"},
    {"Constants",
     [](VerifierTest& t) {
         CodeAssembler code;
         // A pop follows each push because the body keeps the default maxStack of 4; left on the
         // stack, the twelve constants would overflow it.
         code.op(Op::pushnull).op(Op::pop).op(Op::pushundefined).op(Op::pop).op(Op::pushtrue).op(Op::pop);
         code.op(Op::pushfalse).op(Op::pop).op(Op::pushnan).op(Op::pop).pushByte(-1).op(Op::pop);
         // Pooled constants go into the test's builder while the body is assembled, which has to
         // happen before loadPool turns the builder into bytes.
         code.op(Op::pushshort, 30000).op(Op::pop).op(Op::pushstring, t.b.string("s")).op(Op::pop);
         code.op(Op::pushint, t.b.intConst(-7)).op(Op::pop).op(Op::pushuint, t.b.uintConst(7)).op(Op::pop);
         code.op(Op::pushdouble, t.b.doubleConst(0.5)).op(Op::pop);
         code.op(Op::pushnamespace, t.b.packageNs("p")).op(Op::pop).op(Op::returnvoid);
         return withCode(code.finish());
     },
     "instruction pushnull :null\ninstruction pop\n"
     "instruction pushundefined :void\ninstruction pop\n"
     "instruction pushtrue :Boolean\ninstruction pop\n"
     "instruction pushfalse :Boolean\ninstruction pop\n"
     "instruction pushnan :Number\ninstruction pop\n"
     "instruction pushbyte :int\ninstruction pop\n"
     "instruction pushshort :int\ninstruction pop\n"
     "instruction pushstring :String\ninstruction pop\n"
     "instruction pushint :int\ninstruction pop\n"
     "instruction pushuint :uint\ninstruction pop\n"
     "instruction pushdouble :Number\ninstruction pop\n"
     "instruction pushnamespace :Namespace\ninstruction pop\n"
     "instruction returnvoid\n"},
    {"StackAndRegisters",
     [](VerifierTest&) {
         CodeAssembler code;
         // The stack goes from one value to two at dup and back to one at pop, then setlocal1
         // empties it and getlocal1 refills it for the setlocal that follows.
         code.pushByte(1).op(Op::dup).op(Op::swap).op(Op::pop).op(Op::setlocal1).op(Op::getlocal1);
         // Register 1 changes type twice here: inclocal coerces it to Number, declocal_i back to
         // int. The getlocal after them thus pushes an int, yet returnvalue still reports its
         // coercion to the int return type.
         code.op(Op::setlocal, 2).op(Op::kill, 2).op(Op::inclocal, 1).op(Op::declocal_i, 1).op(Op::getlocal, 1);
         code.op(Op::returnvalue);
         MethodCase c = withCode(code.finish(), {"int"});
         c.returnType = "int";
         // Register 2 is the highest one the body touches, so three are needed. It also fixes the
         // returned value at slot 5, after three registers and two scopes.
         c.localCount = 3;
         return c;
     },
     "instruction pushbyte :int\n"
     "instruction dup\n"
     "instruction swap\n"
     "instruction pop\n"
     "instruction setlocal1\n"
     "instruction getlocal1\n"
     "instruction setlocal\n"
     "instruction kill\n"
     "coerce 1 :Number\ninstruction inclocal\n"
     "coerce 1 :int\ninstruction declocal_i\n"
     "instruction getlocal\n"
     "coerce 5 :int\ninstruction returnvalue\n"},
    {"ScopeStack",
     [](VerifierTest& t) {
         // Made before anything else in the pool, this method gets index 0, the operand expected
         // in the newfunction event.
         const uint32_t g = t.emptyMethod();
         CodeAssembler code;
         // Both scopes allowed by the default maxScopeDepth are filled: with two registers,
         // pushscope lands in slot 2 and pushwith in slot 3. The operand of getscopeobject counts
         // from the bottom of the scope stack instead, so 1 is the with scope.
         code.op(Op::getlocal0).op(Op::pushscope).op(Op::getlocal0).op(Op::pushwith).op(Op::getscopeobject, 1);
         code.op(Op::pop).op(Op::popscope).op(Op::getglobalscope).op(Op::pop).op(Op::newfunction, g).op(Op::pop);
         code.op(Op::newactivation).op(Op::pop).op(Op::popscope).op(Op::returnvoid);
         MethodCase c = withCode(code.finish());
         // The flag belongs with the newactivation in the body, whose result has the method's own
         // activation type, global/f.
         c.flags = MethodFlag::NeedActivation;
         return c;
     },
     "instruction getlocal0\n"
     "operand pushscope 2\n"
     "instruction getlocal0\n"
     "operand pushwith 3\n"
     "operand getscopeobject 1\n"
     "instruction pop\n"
     "instruction popscope\n"
     "instruction getglobalscope\n"
     "instruction pop\n"
     "operand newfunction 0 :Function\n"
     "instruction pop\n"
     "instruction newactivation :global/f\n"
     "instruction pop\n"
     "instruction popscope\n"
     "instruction returnvoid\n"},
    {"Slots",
     [](VerifierTest& t) {
         // Two different slots numbered 1 are in play: x of C, reached by getslot and setslot, and
         // the script's own first slot, which holds the class C and so has type C$. Operands in
         // the code count from 1, while the global slot events count from 0.
         t.defineClass("C", "Object", {Trait::slot(t.name("x"), 1, t.name("int"))});
         CodeAssembler code;
         code.op(Op::getlocal0).op(Op::pushscope).op(Op::getlocal1).op(Op::getslot, 1).op(Op::pop);
         // For setslot the value in slot 6 is coerced before the object in slot 5 is null-checked.
         // The setproperty in PropertiesAndCalls reports these two the other way round, so the
         // order in the expected text matters.
         code.op(Op::getlocal1).op(Op::pushnull).op(Op::setslot, 1).op(Op::getglobalslot, 1).op(Op::pop);
         code.op(Op::pushnull).op(Op::setglobalslot, 1).op(Op::returnvoid);
         return withCode(code.finish(), {"C"});
     },
     "instruction getlocal0\n"
     "operand pushscope 3\n"
     "instruction getlocal1\n"
     "nullcheck 5\n"
     "instruction getslot\n"
     "instruction pop\n"
     "instruction getlocal1\n"
     "instruction pushnull :null\n"
     "coerce 6 :int\n"
     "nullcheck 5\n"
     "instruction setslot\n"
     "operand getglobalslot 0 :C$\n"
     "instruction pop\n"
     "instruction pushnull :null\n"
     "coerce 5 :C$\n"
     "operand setglobalslot 0 :C$\n"
     "instruction returnvoid\n"},
    {"CoercionsAndTypeTests",
     [](VerifierTest& t) {
         CodeAssembler code;
         // One value of type * runs through the whole chain, each instruction replacing the top of
         // the stack, so the order decides the input type of each step: convert_s, for instance,
         // already meets a String.
         code.op(Op::getlocal1).op(Op::coerce, t.name("String")).op(Op::coerce_a).op(Op::convert_b).op(Op::coerce_o);
         code.op(Op::convert_i).op(Op::coerce_u).op(Op::convert_d).op(Op::coerce_s).op(Op::convert_s);
         code.op(Op::esc_xelem).op(Op::convert_o).op(Op::astype, t.name("int")).op(Op::istype, t.name("int"));
         // The late forms take the type from the stack as well, so each getlocal1 supplies a
         // second operand and the depth returns to one; a single pop at the end is enough.
         code.op(Op::getlocal1).op(Op::istypelate).op(Op::getlocal1).op(Op::astypelate).op(Op::pop);
         code.op(Op::returnvoid);
         return withCode(code.finish(), {""});
     },
     "instruction getlocal1\n"
     "instruction coerce :String\n"
     "instruction coerce_a\n"
     "instruction convert_b :Boolean\n"
     "instruction coerce_o :Object\n"
     "instruction convert_i :int\n"
     "instruction coerce_u :uint\n"
     "instruction convert_d :Number\n"
     "instruction coerce_s :String\n"
     "instruction convert_s\n"
     "instruction esc_xelem\n"
     "instruction convert_o\n"
     "instruction astype :int\n"
     "instruction istype :int\n"
     "instruction getlocal1\n"
     "instruction istypelate\n"
     "instruction getlocal1\n"
     "instruction astypelate\n"
     "instruction pop\n"
     "instruction returnvoid\n"},
    {"Arithmetic",
     [](VerifierTest&) {
         CodeAssembler code;
         // Two ints are added without any coercion, whereas subtract coerces both operands to
         // Number, the right one (slot 6) before the left one (slot 5).
         code.pushByte(1).pushByte(2).op(Op::add).pushByte(3).op(Op::subtract).op(Op::negate).op(Op::bitnot);
         // The left side of lessthan is the numeric result of urshift and the right side a String,
         // so only slot 6 is coerced to Number.
         code.pushByte(4).op(Op::urshift).op(Op::getlocal1).op(Op::lessthan).op(Op::not_).op(Op::pop);
         code.op(Op::returnvoid);
         return withCode(code.finish(), {"String"});
     },
     "instruction pushbyte :int\n"
     "instruction pushbyte :int\n"
     "instruction add :Number\n"
     "instruction pushbyte :int\n"
     "coerce 6 :Number\n"
     "coerce 5 :Number\n"
     "instruction subtract\n"
     "coerce 5 :Number\n"
     "instruction negate\n"
     "coerce 5 :int\n"
     "instruction bitnot\n"
     "instruction pushbyte :int\n"
     "coerce 6 :int\n"
     "coerce 5 :int\n"
     "instruction urshift\n"
     "instruction getlocal1\n"
     "coerce 6 :Number\n"
     "instruction lessthan :Boolean\n"
     "coerce 5 :Boolean\n"
     "instruction not :Boolean\n"
     "instruction pop\n"
     "instruction returnvoid\n"},
    {"Enumeration",
     [](VerifierTest&) {
         CodeAssembler code;
         // hasnext2 works on registers, the object in 1 and the index in 2, so register 2 is given
         // an int first. The other three instructions take object and index from the stack.
         code.pushByte(0).op(Op::setlocal2).op(Op::hasnext2, 1, 2).op(Op::pop);
         code.op(Op::getlocal1).pushByte(0).op(Op::hasnext).op(Op::pop);
         code.op(Op::getlocal1).pushByte(0).op(Op::nextname).op(Op::pop);
         code.op(Op::getlocal1).pushByte(0).op(Op::nextvalue).op(Op::pop).op(Op::returnvoid);
         return withCode(code.finish(), {""});
     },
     "instruction pushbyte :int\n"
     "instruction setlocal2\n"
     "instruction hasnext2\n"
     "instruction pop\n"
     "instruction getlocal1\n"
     "instruction pushbyte :int\n"
     "instruction hasnext\n"
     "instruction pop\n"
     "instruction getlocal1\n"
     "instruction pushbyte :int\n"
     "instruction nextname\n"
     "instruction pop\n"
     "instruction getlocal1\n"
     "instruction pushbyte :int\n"
     "instruction nextvalue\n"
     "instruction pop\n"
     "instruction returnvoid\n"},
    {"DomainMemory",
     [](VerifierTest&) {
         CodeAssembler code;
         code.pushByte(0).op(Op::li8).op(Op::sxi8).op(Op::pop).pushByte(0).op(Op::li16).op(Op::pop);
         // Stores take the value below the address: with the stack starting at slot 4, si8 coerces
         // the value in 4 and then the address in 5. Loads have only the address, in slot 4.
         code.pushByte(0).op(Op::lf64).op(Op::pop).pushByte(1).pushByte(0).op(Op::si8);
         code.op(Op::pushnan).pushByte(0).op(Op::sf64).op(Op::returnvoid);
         return withCode(code.finish());
     },
     "instruction pushbyte :int\n"
     "coerce 4 :int\ninstruction lix8\n"
     "coerce 4 :int\ninstruction sxi8\n"
     "instruction pop\n"
     "instruction pushbyte :int\n"
     "coerce 4 :int\ninstruction li16\n"
     "instruction pop\n"
     "instruction pushbyte :int\n"
     "coerce 4 :int\ninstruction lf64\n"
     "instruction pop\n"
     "instruction pushbyte :int\n"
     "instruction pushbyte :int\n"
     "coerce 4 :int\ncoerce 5 :int\ninstruction si8\n"
     "instruction pushnan :Number\n"
     "instruction pushbyte :int\n"
     "coerce 4 :Number\ncoerce 5 :int\ninstruction sf64\n"
     "instruction returnvoid\n"},
    {"DxnsAndDebug",
     [](VerifierTest& t) {
         const uint32_t s = t.b.string("file");
         CodeAssembler code;
         // dxns names its string by index, while dxnslate takes its operand from the stack, hence
         // the pushnull before it.
         code.op(Op::dxns, s).op(Op::pushnull).op(Op::dxnslate).op(Op::debugfile, s).op(Op::debugline, 3);
         // The second debug carries 999, far beyond the strings of this small pool, and the body
         // still has to pass: the index must not be looked up for that kind. The bkpt, bkptline
         // and timestamp instructions all reach the writer as nop.
         code.debug(1, s, 0, 0).debug(2, 999, 0, 0).op(Op::bkpt).op(Op::bkptline, 4).op(Op::timestamp);
         code.op(Op::returnvoid);
         MethodCase c = withCode(code.finish());
         c.flags = MethodFlag::SetDxns;
         return c;
     },
     "instruction dxns\n"
     "instruction pushnull :null\n"
     "instruction dxnslate\n"
     "instruction debugfile\n"
     "instruction debugline\n"
     "instruction debug\n"
     "instruction debug\n"
     "instruction nop\n"
     "instruction nop\n"
     "instruction nop\n"
     "instruction returnvoid\n"},
    {"Names",
     [](VerifierTest& t) {
         t.defineClass("C");
         CodeAssembler code;
         // Multiname indices follow the order of interning: defineClass adds C as 1 and Object as
         // 2, so "nowhere" becomes 3. C is known to the script and binds to finddef 1; "nowhere"
         // has no definition and stays a run-time lookup, findpropglobal 3.
         code.op(Op::getlocal0).op(Op::pushscope).op(Op::findpropstrict, t.name("C")).op(Op::pop);
         // getlex is split into two events, the finddef of the object that holds C and a getslot
         // that reads the class from it.
         code.op(Op::findproperty, t.name("nowhere")).op(Op::pop).op(Op::getlex, t.name("C")).op(Op::pop);
         code.op(Op::finddef, t.name("C")).op(Op::pop).op(Op::returnvoid);
         return withCode(code.finish());
     },
     "instruction getlocal0\n"
     "operand pushscope 2\n"
     "operand finddef 1 :global\n"
     "instruction pop\n"
     "operand findpropglobal 3\n"
     "instruction pop\n"
     "operand finddef 1 :global\n"
     "operand getslot 0 :C$\n"
     "instruction pop\n"
     "operand finddef 1 :global\n"
     "instruction pop\n"
     "instruction returnvoid\n"},
    {"PropertiesAndCalls",
     [](VerifierTest& t) {
         // Interning int here first makes it name 1, then x is 2 and m is 3; the 3 in the expected
         // callproperty event depends on this order.
         const uint32_t m = t.declaredMethod({"int"}, "int");
         t.defineClass("C", "Object", {Trait::slot(t.name("x"), 1, t.name("int")), Trait::method(t.name("m"), 1, m)});
         CodeAssembler code;
         code.op(Op::getlocal1).op(Op::getproperty, t.name("x")).op(Op::pop);
         code.op(Op::getlocal1).pushByte(1).op(Op::setproperty, t.name("x"));
         // One argument fits the signature of m, so the call is bound early: null check, coercion
         // of the argument to int and of the receiver to C, then callmethod with dispatch id 0.
         code.op(Op::getlocal1).pushByte(2).op(Op::callproperty, t.name("m"), 1).op(Op::pop);
         // With no argument the call does not fit m, which requires one. It is not bound and is
         // reported as a plain callproperty with name 3 and 0 arguments.
         code.op(Op::getlocal1).op(Op::callproperty, t.name("m"), 0).op(Op::pop);
         // callpropvoid gives the same events as the bound callproperty, followed by a pop of the
         // result the code never sees.
         code.op(Op::getlocal1).pushByte(2).op(Op::callpropvoid, t.name("m"), 1);
         code.op(Op::getlocal1).op(Op::deleteproperty, t.name("y")).op(Op::pop);
         // newobject uses up the key and the value, and newarray wraps the object. The array is
         // then the function operand of call and the pushed null its receiver; only types are
         // checked, as nothing runs.
         code.op(Op::pushstring, t.b.string("k")).pushByte(1).op(Op::newobject, 1).op(Op::newarray, 1);
         code.op(Op::pushnull).op(Op::call, 0).op(Op::construct, 0).op(Op::pop).op(Op::returnvoid);
         return withCode(code.finish(), {"C"});
     },
     "instruction getlocal1\n"
     "nullcheck 5\n"
     "operand getslot 0 :int\n"
     "instruction pop\n"
     "instruction getlocal1\n"
     "instruction pushbyte :int\n"
     "nullcheck 5\n"
     "coerce 6 :int\n"
     "operands setslot 0 5 :int\n"
     "instruction getlocal1\n"
     "instruction pushbyte :int\n"
     "nullcheck 5\n"
     "coerce 6 :int\n"
     "coerce 5 :C\n"
     "call callmethod C/m() disp=0 argc=1 :int\n"
     "instruction pop\n"
     "instruction getlocal1\n"
     "nullcheck 5\n"
     "operands callproperty 3 0\n"
     "instruction pop\n"
     "instruction getlocal1\n"
     "instruction pushbyte :int\n"
     "nullcheck 5\n"
     "coerce 6 :int\n"
     "coerce 5 :C\n"
     "call callmethod C/m() disp=0 argc=1 :int\n"
     "instruction pop\n"
     "instruction getlocal1\n"
     "nullcheck 5\n"
     "instruction deleteproperty\n"
     "instruction pop\n"
     "instruction pushstring :String\n"
     "instruction pushbyte :int\n"
     "instruction newobject\n"
     "instruction newarray\n"
     "instruction pushnull :null\n"
     "operand call 0\n"
     "operand construct 0\n"
     "instruction pop\n"
     "instruction returnvoid\n"},
};

}  // namespace

// Defined outside the unnamed namespace because the fuzz test calls it from another source file,
// where kFamilies itself is not visible.
const std::vector<FamilyCase>& verifierCorpus()
{
    // A function-local static is built on the first call, so callers do not depend on the order in
    // which source files initialise their globals.
    static const std::vector<FamilyCase> corpus(std::begin(kFamilies), std::end(kFamilies));
    return corpus;
}

namespace {

// Each family runs on a fresh fixture with an empty builder, which is what keeps the method and
// name indices in the expected events stable.
class VerifierFamilyTest : public VerifierTest, public testing::WithParamInterface<FamilyCase> {};

TEST_P(VerifierFamilyTest, TellsTheWritersWhatEachInstructionDoes)
{
    const FamilyCase& c = GetParam();
    RecordingWriter writer;
    // The build step adds its classes and constants to the builder first; verifyCase then defines
    // f and loads the pool, after which additions would no longer be seen.
    auto error = verifyCase(c.build(*this), writer);
    // The message is read only when the assertion fails, so an empty optional is never
    // dereferenced. Stopping here shows the error itself rather than a difference in a
    // half-written event list.
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(writer.text(), c.events);
}

// The family string becomes the suffix of the test's name, so it has to be unique in the table and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Verifier, VerifierFamilyTest, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.family); });

class VerifierInstructionTest : public VerifierTest {};

TEST_F(VerifierInstructionTest, AddGivesStringNumberOrObject)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        const char* reported;
        const char* result;
    };
    // The bodies differ in their operands but end alike, with add, pop and return; the lookup of
    // the add event below counts on that.
    const Case cases[] = {
        {"non-null String and int", {0x2C, 0x01, 0x24, 0x01, 0xA0, 0x29, 0x47}, "instruction add :String", "String!"},
        {"two ints", {0x24, 0x01, 0x24, 0x02, 0xA0, 0x29, 0x47}, "instruction add :Number", "Number"},
        {"* and int", {0xD1, 0x24, 0x01, 0xA0, 0x29, 0x47}, "instruction add :Object", "Object!"},
    };
    // The string must be the builder's first, because the first body refers to it by index 1 and
    // define interns the method names as strings too.
    b.string("s");
    std::vector<uint32_t> methods;
    // All methods go into one pool, so they are defined before it is loaded; methods[i] stays in
    // step with cases[i].
    for (const Case& c : cases)
        methods.push_back(define(std::string("f") + std::to_string(methods.size()), withCode(c.code, {""})));
    loadPool();
    for (size_t i = 0; i < methods.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        RecordingWriter writer;
        ASSERT_FALSE(verify(methods[i], writer));
        // Events and tops run in parallel, and the last three entries are add, pop and return, so
        // the add is at size - 3. For the two ints that is 5 - 3 = 2.
        const size_t add = writer.tops.size() - 3;
        EXPECT_EQ(writer.events[add], cases[i].reported);
        EXPECT_EQ(writer.tops[add], cases[i].result);
    }
}

TEST_F(VerifierInstructionTest, AstypeToTheBaseClassReportsNothingAndToIntLeavesObject)
{
    defineClass("Base");
    defineClass("A", "Base");
    // Neither method names a return type, so it is *, which explains the coercion to * that
    // returnvalue reports.
    const uint32_t toBase = define("toBase", withCode(CodeAssembler().op(Op::getlocal1).op(Op::astype, name("Base")).op(Op::returnvalue).finish(), {"A"}));
    const uint32_t toInt = define("toInt", withCode(CodeAssembler().op(Op::getlocal1).op(Op::astype, name("int")).op(Op::returnvalue).finish(), {"A"}));
    loadPool();
    RecordingWriter base;
    ASSERT_FALSE(verify(toBase, base));
    EXPECT_EQ(base.text(), "instruction getlocal1\ncoerce 5 :*\ninstruction returnvalue\n");
    // An A is already a Base, so no astype event appears and entry 1 is that coercion, with the
    // type still A rather than widened to Base.
    EXPECT_EQ(base.tops[1], "A") << "the value keeps its own type";
    RecordingWriter integer;
    ASSERT_FALSE(verify(toInt, integer));
    EXPECT_EQ(integer.events[1], "instruction astype :int");
    // A failed astype yields null, which an int cannot hold, so the result is typed Object
    // although the event names int.
    EXPECT_EQ(integer.tops[1], "Object");
}

TEST_F(VerifierInstructionTest, PushshortTakesAThirtyTwoBitOperandAndNoOtherInstructionDoes)
{
    RecordingWriter writer;
    // The operand is a five-byte variable-length number: four bytes give 7 bits each and the last
    // 4 more, 28 + 4 = 32 bits, all set. That is beyond the 30 bits of an ordinary index or count.
    auto error = verifyCase(withCode({0x25, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x29, 0x47}), writer);
    EXPECT_FALSE(error) << error->message;
    EXPECT_EQ(writer.events[0], "instruction pushshort :int");
}

TEST_F(VerifierInstructionTest, PopscopeOfTheOutermostWithScopeClearsTheWithIndex)
{
    // After popping the with-scope, a findproperty binds statically again
    // through the plain scope below it.
    defineClass("C");
    CodeAssembler code;
    // These five instructions record one event each, at 0 to 4, so the findproperty that follows
    // is event 5.
    code.op(Op::getlocal0).op(Op::pushscope).op(Op::getlocal0).op(Op::pushwith).op(Op::popscope);
    code.op(Op::findproperty, name("C")).op(Op::pop).op(Op::returnvoid);
    RecordingWriter writer;
    ASSERT_FALSE(verifyCase(withCode(code.finish()), writer));
    // C was the first name interned, hence index 1. Were the with scope still counted as open, the
    // name could not be bound statically and no finddef would appear.
    EXPECT_EQ(writer.events[5], "operand finddef 1 :global");
}

}  // namespace
}  // namespace tolvane
