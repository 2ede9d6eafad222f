// Every error of the verifier, with its arguments as the message shows them:
// one hand-built body per case.
#include "VerifierTest.h"

namespace tolvane {
namespace {

using abctest::ExceptionSpec;
using abctest::MnKind;
using abctest::Trait;
namespace MethodFlag = abctest::MethodFlag;

// A case defines its methods (and classes) and answers the method to verify;
// "{methods}" and "{classes}" in the message stand for the pool's counts.
struct ErrorCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture. Whatever they define
    // goes through the fixture they are handed, and it must be done before the pool is loaded.
    uint32_t (*build)(VerifierTest& t);
    const char* className;
    int32_t id;
    // Only the arguments and wording of the error; the number is kept in id, and the two are
    // combined when the messages are compared.
    const char* text;
};

// Bodies that the assembler would not produce are given as raw bytes, the others mostly through
// CodeAssembler. Each body should be valid up to the point it tests, because the first error
// raised is the one compared. Numbers in the messages are decimal, so the index byte 0x63 shows as
// 99 and the opcode 0xF5 as 245.
const ErrorCase kErrorCases[] = {
    {"MethodWithoutBody",
     [](VerifierTest& t) {
         MethodCase c;
         c.withoutBody = true;
         return t.define("f", c);
     },
     "VerifyError", 1001, "The method global/f() is not implemented."},
    {"IllegalOpcode",
     [](VerifierTest& t) { return t.define("f", withCode({0x02, 0x02, 0x00})); }, "VerifyError", 1011,
     "Method global/f() contained illegal opcode 0 at offset 2."},
    {"InternalOpcodeInInput",
     [](VerifierTest& t) { return t.define("f", withCode({0xF5, 0x47})); }, "VerifyError", 1011,
     "Method global/f() contained illegal opcode 245 at offset 0."},
    {"OperandPastTheCode",
     [](VerifierTest& t) { return t.define("f", withCode({0x02, 0x2D, 0x81})); }, "VerifyError", 1012,
     "The last instruction exceeded code size."},
    {"LookupswitchTablePastTheCode",
     [](VerifierTest& t) { return t.define("f", withCode({0x24, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00})); },
     "VerifyError", 1012, "The last instruction exceeded code size."},
    {"FindpropertyWithoutScope",
     [](VerifierTest& t) { return t.define("f", withCode(CodeAssembler().op(Op::findpropstrict, t.name("x")).op(Op::returnvoid).finish())); },
     "VerifyError", 1013, "Cannot call OP_findproperty when scopeDepth is 0."},
    {"ClassNotFound",
     [](VerifierTest& t) { return t.define("f", withCode(CodeAssembler().op(Op::pushnull).op(Op::coerce, t.name("Nope")).op(Op::returnvoid).finish())); },
     "VerifyError", 1014, "Class Nope could not be found."},
    {"DxnsWithoutSetDxns",
     [](VerifierTest& t) { return t.define("f", withCode(CodeAssembler().op(Op::dxns, t.b.string("u")).op(Op::returnvoid).finish())); },
     "VerifyError", 1015, "Method global/f() cannot set default xml namespace"},
    {"ScopeStackOverflow",
     [](VerifierTest& t) {
         // Pushes the receiver as a scope twice against a limit of one.
         MethodCase c = withCode({0xD0, 0x30, 0xD0, 0x30, 0x47});
         c.maxScopeDepth = 1;
         return t.define("f", c);
     },
     "VerifyError", 1017, "Scope stack overflow occurred."},
    {"ScopeStackUnderflow", [](VerifierTest& t) { return t.define("f", withCode({0x1D, 0x47})); }, "VerifyError", 1018,
     "Scope stack underflow occurred."},
    {"GetscopeobjectOutOfBounds",
     [](VerifierTest& t) { return t.define("f", withCode({0xD0, 0x30, 0x65, 0x03, 0x47})); }, "VerifyError", 1019,
     "Getscopeobject 3 is out of bounds."},
    {"GlobalScopeWithoutAnyScope", [](VerifierTest& t) { return t.define("f", withCode({0x64, 0x47})); },
     "VerifyError", 1019, "Getscopeobject 0 is out of bounds."},
    {"FallOffTheEnd", [](VerifierTest& t) { return t.define("f", withCode({0x20})); }, "VerifyError", 1020,
     "Code cannot fall off the end of a method."},
    {"TargetOutsideTheCode", [](VerifierTest& t) { return t.define("f", withCode({0x10, 0x10, 0x00, 0x00, 0x47})); },
     "VerifyError", 1021, "At least one branch target was not on a valid instruction in the method."},
    {"BackwardEdgeToANewPositionThatIsNoLabel",
     [](VerifierTest& t) { return t.define("f", withCode({0x02, 0x10, 0xFB, 0xFF, 0xFF})); }, "VerifyError", 1021,
     "At least one branch target was not on a valid instruction in the method."},
    {"BlockStartInsideAnInstruction",
     [](VerifierTest& t) { return t.define("f", withCode({0x26, 0x12, 0x02, 0x00, 0x00, 0x25, 0x81, 0x47, 0x29, 0x47})); },
     "VerifyError", 1021, "At least one branch target was not on a valid instruction in the method."},
    {"StackOverflow",
     [](VerifierTest& t) {
         // The second pushnull exceeds the stack limit of one.
         MethodCase c = withCode({0x20, 0x20, 0x47});
         c.maxStack = 1;
         return t.define("f", c);
     },
     "VerifyError", 1023, "Stack overflow occurred."},
    {"StackUnderflow", [](VerifierTest& t) { return t.define("f", withCode({0x29, 0x47})); }, "VerifyError", 1024,
     "Stack underflow occurred."},
    {"RegisterLocalCount",
     [](VerifierTest& t) {
         // With three locals the valid registers are 0 to 2, so 3 is the first one outside. This
         // pins the boundary itself and not just a wildly large number.
         MethodCase c = withCode({0x62, 0x03, 0x47});
         c.localCount = 3;
         return t.define("f", c);
     },
     "VerifyError", 1025, "An invalid register 3 was accessed."},
    {"RestRegisterNotBelowLocalCount",
     [](VerifierTest& t) {
         // The receiver takes register 0 and the int parameter register 1, so the rest array needs
         // register 2. Two locals end at register 1, and the error comes although the code is a
         // bare returnvoid.
         MethodCase c = withCode({0x47}, {"int"});
         c.flags = MethodFlag::NeedRest;
         c.localCount = 2;
         return t.define("f", c);
     },
     "VerifyError", 1025, "An invalid register 2 was accessed."},
    {"GetslotZero",
     [](VerifierTest& t) {
         // Slot ids count from 1, so 0 is refused although C does have a slot. The message uses
         // the same "exceeds" wording as for an id that is too high. The parameter is typed as C
         // so that getslot knows which class to check against.
         t.defineClass("C", "Object", {Trait::slot(t.name("x"), 1, t.name("int"))});
         return t.define("f", withCode({0xD1, 0x6C, 0x00, 0x29, 0x47}, {"C"}));
     },
     "VerifyError", 1026, "Slot 0 exceeds slotCount=1 of C."},
    {"NewfunctionIndex",
     [](VerifierTest& t) { return t.define("f", withCode({0x40, 0x63, 0x29, 0x47})); }, "VerifyError", 1027,
     "Method_info 99 exceeds method_count={methods}."},
    {"StackDepthUnbalanced",
     [](VerifierTest& t) {
         // The first null stays on the stack on both paths, so the recorded depth is 1 and the
         // fall-through depth is 2. The expected text thus shows two different nonzero or recorded
         // values in a fixed order.
         CodeAssembler code;
         abctest::Label join = code.newLabel();
         code.op(Op::pushnull).op(Op::pushfalse).branch(Op::iftrue, join).op(Op::pushnull);
         code.bind(join).op(Op::returnvoid);
         return t.define("f", withCode(code.finish()));
     },
     "VerifyError", 1030, "Stack depth is unbalanced. 2 != 1."},
    {"ScopeDepthUnbalanced",
     [](VerifierTest& t) {
         // The scope counterpart of the case before it: the operand stack is empty on both paths,
         // and only the fall-through path has pushed a scope.
         CodeAssembler code;
         abctest::Label join = code.newLabel();
         code.op(Op::pushfalse).branch(Op::iftrue, join).op(Op::getlocal0).op(Op::pushscope);
         code.bind(join).op(Op::returnvoid);
         return t.define("f", withCode(code.finish()));
     },
     "VerifyError", 1031, "Scope depth is unbalanced. 1 != 0."},
    {"CpoolIndex",
     [](VerifierTest& t) {
         // The builder also stores the names it is given, so the size of the string pool is not
         // fixed here. The message takes it from the loaded pool through {strings}.
         t.b.string("only");
         return t.define("f", withCode({0x2C, 0x63, 0x29, 0x47}));
     },
     "VerifyError", 1032, "Cpool index 99 is out of range {strings}."},
    {"DebugNameIndex",
     [](VerifierTest& t) { return t.define("f", withCode(CodeAssembler().debug(1, 999, 0, 0).op(Op::returnvoid).finish())); },
     "VerifyError", 1032, "Cpool index 999 is out of range {strings}."},
    {"SuperWithoutBase",
     [](VerifierTest& t) {
         // A class without base, made by the script's initialiser.
         const uint32_t m = t.declaredMethod({}, "");
         // Given to the builder directly because m is to be a method of Root, whereas define makes
         // a method of the global object. The body must load the receiver first, since getsuper
         // takes its object from the stack.
         t.b.body({m, 2, 1, 0, 1, CodeAssembler().op(Op::getlocal0).op(Op::getsuper, t.name("x")).op(Op::pop).op(Op::returnvoid).finish(), {}, {}});
         t.defineClass("Root", "", {Trait::method(t.name("m"), 1, m)});
         // Pushes the global object as a scope, then creates class 0 with a null base. The class
         // must be created: a method whose class was never made fails with 1101 for its unknown
         // scope, as in UnknownScope, before the super expression is looked at.
         t.initCode = {0xD0, 0x30, 0x20, 0x58, 0x00, 0x29, 0x47};
         return m;
     },
     "VerifyError", 1035, "Illegal super expression found in method Root/m()."},
    {"NotReferenced",
     [](VerifierTest& t) {
         // The method has a valid body, but no trait, class or instruction refers to it, so it
         // belongs to nothing when it is verified.
         const uint32_t m = t.declaredMethod({}, "");
         t.b.body({m, 1, 1, 0, 1, {0x47}, {}, {}});
         return m;
     },
     "VerifyError", 1039, "Cannot verify method until it is referenced."},
    {"SlotOnUntyped", [](VerifierTest& t) { return t.define("f", withCode({0xD1, 0x6C, 0x01, 0x29, 0x47}, {""})); },
     "VerifyError", 1051, "Illegal early binding access to *."},
    {"HandlerTargetAtCodeLength",
     [](VerifierTest& t) {
         // The code is two bytes long, so the target 2 lies just past the last valid offset. The
         // range from 0 to 1 is in order, which leaves the target as the only reason for the
         // error.
         MethodCase c = withCode({0x02, 0x47});
         c.exceptions = {ExceptionSpec{0, 1, 2, 0, 0}};
         return t.define("f", c);
     },
     "VerifyError", 1054, "Illegal range or target offsets in exception handler."},
    {"LookupswitchOnNumber",
     [](VerifierTest& t) { return t.define("f", withCode({0x28, 0x1B, 0x00, 0x00, 0x00, 0x00, 0xFC, 0xFF, 0xFF})); },
     "VerifyError", 1058, "Illegal operand type: Number must be int."},
    {"NewobjectWithANumberName",
     [](VerifierTest& t) { return t.define("f", withCode({0x28, 0x20, 0x55, 0x01, 0x29, 0x47})); }, "VerifyError", 1058,
     "Illegal operand type: Number must be String."},
    {"NewclassIndex",
     [](VerifierTest& t) { return t.define("f", withCode({0x20, 0x58, 0x63, 0x29, 0x47})); }, "VerifyError", 1060,
     "ClassInfo 99 exceeds class_count={classes}."},
    {"GetterWithARequiredParameter",
     [](VerifierTest& t) {
         // A getter is called without arguments, so its required int can never be supplied. Typing
         // the parameter as G lets the property be bound to this getter during verification, where
         // the mismatch shows.
         const uint32_t getter = t.declaredMethod({"int"}, "int");
         t.defineClass("G", "Object", {Trait::getter(t.name("g"), 1, getter)});
         return t.define("f", withCode(CodeAssembler().op(Op::getlocal1).op(Op::getproperty, t.name("g")).op(Op::pop).op(Op::returnvoid).finish(), {"G"}));
     },
     "VerifyError", 1063, "Argument count mismatch on G/get g(). Expected 1, got 0."},
    {"WithScopeMarkDiffers",
     [](VerifierTest& t) {
         // Both paths arrive with one scope holding the same global object, so depth and type
         // agree. What differs is that one was pushed by pushscope and the other by pushwith,
         // which is why the message names the same type twice.
         CodeAssembler code;
         abctest::Label other = code.newLabel();
         abctest::Label join = code.newLabel();
         code.op(Op::pushfalse).branch(Op::iftrue, other).op(Op::getlocal0).op(Op::pushscope).branch(Op::jump, join);
         code.bind(other).op(Op::getlocal0).op(Op::pushwith);
         code.bind(join).op(Op::returnvoid);
         return t.define("f", withCode(code.finish()));
     },
     "VerifyError", 1068, "global and global cannot be reconciled."},
    {"CallmethodDispatchIdZero",
     [](VerifierTest& t) { return t.define("f", withCode({0xD0, 0x43, 0x00, 0x00, 0x29, 0x47})); }, "VerifyError", 1072,
     "Disp_id 0 is illegal."},
    {"CallpropertyOfAnAttribute",
     [](VerifierTest& t) {
         // The attribute form of a qualified name, printed as @x. The 70 in the message is the
         // opcode of callproperty, 0x46.
         const uint32_t attr = t.b.multiname({MnKind::QNameA, t.b.packageNs(), t.b.string("x"), 0, 0, {}});
         return t.define("f", withCode(CodeAssembler().op(Op::getlocal0).op(Op::callproperty, attr, 0).op(Op::pop).op(Op::returnvoid).finish()));
     },
     "VerifyError", 1078, "Illegal opcode/multiname combination: 70<@x>."},
    {"UnknownScope",
     [](VerifierTest& t) {
         // The method is bound to U, so it counts as referenced, unlike in NotReferenced. No
         // initialiser code creates U with newclass, however, so the scope its methods run in is
         // not known.
         const uint32_t m = t.declaredMethod({}, "");
         t.b.body({m, 1, 1, 0, 1, {0x47}, {}, {}});
         t.defineClass("U", "Object", {Trait::method(t.name("m"), 1, m)});
         return m;
     },
     "VerifyError", 1101, "Cannot verify method U/m() with unknown scope."},
    {"OperandOfTwoToTheThirty",
     [](VerifierTest& t) { return t.define("f", withCode({0x2D, 0x80, 0x80, 0x80, 0x80, 0x04, 0x29, 0x47})); },
     "VerifyError", 1107, "The ABC data is corrupt, attempt to read out of bounds."},
    {"FifthByteHighBitsDoNotWrap",
     [](VerifierTest& t) { return t.define("f", withCode({0x2D, 0x81, 0x80, 0x80, 0x80, 0x10, 0x29, 0x47})); },
     "VerifyError", 1107, "The ABC data is corrupt, attempt to read out of bounds."},
    {"LocalCountBelowParameters",
     [](VerifierTest& t) {
         // The receiver and two parameters need three registers, one more than the body declares.
         MethodCase c = withCode({0x47}, {"int", "int"});
         c.localCount = 2;
         return t.define("f", c);
     },
     "VerifyError", 1107, "The ABC data is corrupt, attempt to read out of bounds."},
    {"CallstaticWithoutEnvironment",
     [](VerifierTest& t) {
         // g is defined first so that callstatic names an existing method. The error therefore
         // cannot come from an index out of range.
         const uint32_t g = t.define("g", withCode({0x47}));
         return t.define("f", withCode(CodeAssembler().op(Op::getlocal0).op(Op::callstatic, g, 0).op(Op::pop).op(Op::returnvoid).finish()));
     },
     "VerifyError", 1107, "The ABC data is corrupt, attempt to read out of bounds."},
    {"CatchVariableIsAnAttribute",
     [](VerifierTest& t) {
         // The third byte makes target 2 a valid offset, unlike in HandlerTargetAtCodeLength. That
         // leaves the name of the catch variable, an attribute, as the only thing wrong with the
         // handler.
         MethodCase c = withCode({0x02, 0x47, 0x47});
         const uint32_t attr = t.b.multiname({MnKind::QNameA, t.b.packageNs(), t.b.string("e"), 0, 0, {}});
         c.exceptions = {ExceptionSpec{0, 1, 2, 0, attr}};
         return t.define("f", c);
     },
     "VerifyError", 1107, "The ABC data is corrupt, attempt to read out of bounds."},
    {"NegativeScopeSize",
     [](VerifierTest& t) {
         // The scope space is the maximum less the initial depth, here 1 - 5 = -4, so it must be
         // refused before it is used as a size.
         MethodCase c = withCode({0x47});
         c.initScopeDepth = 5;
         c.maxScopeDepth = 1;
         return t.define("f", c);
     },
     "VerifyError", 1107, "The ABC data is corrupt, attempt to read out of bounds."},
    {"FrameBeyondTheObjectLimit",
     [](VerifierTest& t) {
         // Each value is the largest that fits in 30 bits, so each field is readable on its own.
         // Together they ask for 3221225469 entries, and it is the size of the whole frame that
         // must be refused.
         MethodCase c = withCode({0x47});
         c.maxStack = (1u << 30) - 1;
         c.localCount = (1u << 30) - 1;
         c.maxScopeDepth = (1u << 30) - 1;
         return t.define("f", c);
     },
     "VerifyError", 1107, "The ABC data is corrupt, attempt to read out of bounds."},
    {"NewactivationWithoutFlag", [](VerifierTest& t) { return t.define("f", withCode({0x57, 0x29, 0x47})); },
     "VerifyError", 1113, "OP_newactivation used in method without NEED_ACTIVATION flag."},
    {"SetglobalslotWithoutGlobalScope",
     [](VerifierTest& t) { return t.define("f", withCode({0x20, 0x6F, 0x01, 0x47})); }, "VerifyError", 1114,
     "OP_getglobalslot or OP_setglobalslot used with no global scope."},
    {"Hasnext2WithOneRegister",
     [](VerifierTest& t) {
         // Names register 1 both for the object and for the index. Two locals make register 1
         // valid, so the invalid register error cannot come first.
         MethodCase c = withCode({0x32, 0x01, 0x01, 0x29, 0x47});
         c.localCount = 2;
         return t.define("f", c);
     },
     "VerifyError", 1124, "OP_hasnext2 requires object and index to be distinct registers."},
    {"AmbiguousTypeName",
     [](VerifierTest& t) {
         // Two classes share the simple name X in different packages. They are added by hand
         // because the packages must be chosen for each.
         t.b.addClass({t.b.qname("p1", "X"), t.name("Object"), abctest::ClassFlag::Sealed, 0, {}, t.emptyMethod(), {},
                       t.emptyMethod(), {}});
         t.b.addClass({t.b.qname("p2", "X"), t.name("Object"), abctest::ClassFlag::Sealed, 0, {}, t.emptyMethod(), {},
                       t.emptyMethod(), {}});
         // The last argument is the class index, so the traits must follow the order in which the
         // classes were added: p1 is class 0 and p2 is class 1.
         t.scriptTraits.push_back(Trait::classTrait(t.b.qname("p1", "X"), 0, 0));
         t.scriptTraits.push_back(Trait::classTrait(t.b.qname("p2", "X"), 0, 1));
         // The name X is looked up in both packages at once and matches a class in each. This is
         // the one entry in the table that expects a TypeError, which is why the class name is
         // stored per case.
         const uint32_t set = t.b.nsSet({t.b.packageNs("p1"), t.b.packageNs("p2")});
         const uint32_t x = t.b.multiname({MnKind::Multiname, 0, t.b.string("X"), set, 0, {}});
         return t.define("f", withCode(CodeAssembler().op(Op::pushnull).op(Op::coerce, x).op(Op::pop).op(Op::returnvoid).finish()));
     },
     "TypeError", 1008, "X is ambiguous; Found more than one matching binding."},
};

class VerifierErrorTest : public VerifierTest, public testing::WithParamInterface<ErrorCase> {};

// Replaces the first occurrence of the key and returns the text unchanged when the key is absent,
// so it can be run on every case. With 12 methods, "method_count={methods}" becomes
// "method_count=12".
std::string replaced(std::string text, const std::string& key, uint32_t value)
{
    const size_t at = text.find(key);
    if (at != std::string::npos)
        text.replace(at, key.size(), std::to_string(value));
    return text;
}

TEST_P(VerifierErrorTest, RaisesItsErrorWithItsArguments)
{
    const ErrorCase& c = GetParam();
    // Must come before the load: the case adds its methods and classes to the builder here and may
    // also set initCode, which the next line passes on.
    const uint32_t method = c.build(*this);
    loadPool(initCode);
    // Shows that the surroundings of the case are valid, so a later error belongs to the method
    // under test. It also has to come first for SuperWithoutBase, whose class is created by the
    // initialiser's newclass.
    ASSERT_FALSE(verify(initIndex)) << "the script's initialiser verifies";
    std::optional<CaughtError> error;
    console([&] { error = verify(method); });
    // Stops here when nothing was raised, because the checks below read the error.
    ASSERT_TRUE(error) << "no error raised";
    EXPECT_EQ(error->className, c.className);
    // The counts are read from the loaded pool, since the fixture and the builder add entries
    // beyond those a case names. A fixed number in the table would change with them.
    std::string text = replaced(c.text, "{methods}", pool->methodCount());
    text = replaced(text, "{classes}", pool->classCount());
    text = replaced(text, "{strings}", pool->stringCount());
    EXPECT_EQ(error->message, message(c.id, text));
}

// The name function replaces the default numeric suffix, so a failure is reported under the case's
// own name, such as GetslotZero, and inserting a case does not rename the others.
INSTANTIATE_TEST_SUITE_P(Verifier, VerifierErrorTest, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane
