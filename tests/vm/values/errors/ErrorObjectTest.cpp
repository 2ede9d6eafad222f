// Error objects and the error classes: construction and calls, the layout
// of Error's variables, the stack-trace text, the message lookup, the
// toplevel's errors as real error objects, and the teardown of many errors.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
#include "vm/core/StackTrace.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"

namespace tolvane {
namespace {

// Installed as the core's debugger so that errors constructed meanwhile record a stack trace; it
// answers false for every exception.
class SilentDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

class ErrorObjectTest : public ToplevelTest {
protected:
    ClassClosure* errorClassAt(uint32_t index) { return toplevel->builtinClass(index); }
    // The expectations record a failure without ending the test, so a value of another type comes
    // back as null. A caller that must not go on with null has to assert on the result itself.
    ErrorObject* asError(Atom value)
    {
        EXPECT_TRUE(isNonNullObject(value));
        auto* error = dynamic_cast<ErrorObject*>(atomToObject(value));
        EXPECT_NE(error, nullptr);
        return error;
    }
    // The slot offset of a variable of Error.
    uint32_t slotOffset(const char* variable)
    {
        // The variables belong to instances, so the lookup starts from the traits of the instance
        // vtable and not from those of the class object. The name gives a binding, the binding an
        // index, and the index the slot that holds the offset.
        Traits* instanceTraits = errorClassAt(Toplevel::kErrorClassIndex)->ivtable()->traits;
        const Multiname name = publicName(variable);
        const uint32_t binding = toplevel->getBinding(instanceTraits, &name);
        return instanceTraits->getBindings()->slot(bindingIndex(binding)).offset();
    }
    // Distance in bytes from the start of the object; both pointers are cast to const char* so
    // that the subtraction counts bytes and can be compared with a slot offset.
    static uint32_t fieldOffset(const ErrorObject* error, const void* field)
    {
        return static_cast<uint32_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(error));
    }
};

TEST_F(ErrorObjectTest, VariablesOfErrorLieInTheNativeFieldsTheSlotLayoutGives)
{
    // Element 0 of the argument array is the receiver and is not counted, so a construction
    // without arguments still passes an array of one.
    Atom argv[] = {kNullObjectAtom};
    ErrorObject* error = asError(errorClassAt(Toplevel::kErrorClassIndex)->construct(0, argv));
    // Each variable can be reached both through its slot and through the C++ field. If the two
    // offsets differed, a write by one way would not be seen by the other.
    EXPECT_EQ(fieldOffset(error, &error->_errorID), ErrorObject::kSlotsOffset);
    EXPECT_EQ(slotOffset("_errorID"), fieldOffset(error, &error->_errorID));
    EXPECT_EQ(slotOffset("message"), fieldOffset(error, &error->message));
    EXPECT_EQ(slotOffset("name"), fieldOffset(error, &error->name));
    // The native size has to cover the whole C++ object, because a subclass's own slots come after
    // that part.
    EXPECT_EQ(error->traits()->nativeSize(), sizeof(ErrorObject));
}

TEST_F(ErrorObjectTest, CallingAnErrorClassWithAMessageEqualsConstructingIt)
{
    // Covers Error itself and two of its native subclasses. The braces turn the constants into
    // uint32_t, giving the list a single element type.
    for (uint32_t index : {uint32_t{Toplevel::kErrorClassIndex}, uint32_t{Toplevel::kTypeErrorClassIndex},
                           uint32_t{Toplevel::kRangeErrorClassIndex}}) {
        ClassClosure* cls = errorClassAt(index);
        // Two arguments after the receiver: the message and the id. Call and construction each get
        // their own array, so neither can see a change the other makes to its arguments.
        Atom callArgs[] = {kNullObjectAtom, key("went wrong"), integerToAtom(12)};
        Atom constructArgs[] = {kNullObjectAtom, key("went wrong"), integerToAtom(12)};
        ErrorObject* called = asError(cls->call(2, callArgs));
        ErrorObject* constructed = asError(cls->construct(2, constructArgs));
        ASSERT_TRUE(called && constructed);
        EXPECT_NE(called, constructed) << "each call makes a new error";
        // A shared vtable shows that both ways give the same type, and the delegate shows that a
        // called error is linked to the class's prototype like a constructed one.
        EXPECT_EQ(called->vtable, constructed->vtable);
        EXPECT_EQ(called->getDelegate(), cls->prototypePtr());
        EXPECT_EQ(textOf(called->messageAtom()), "went wrong");
        EXPECT_EQ(called->errorID(), 12);
        // The name depends on the class, so the two are compared with each other and not with a
        // fixed text.
        EXPECT_EQ(textOf(called->nameAtom()), textOf(constructed->nameAtom()));
    }
    // The comparison of vtables would also hold if both ways made a plain ErrorObject, so the C++
    // type of the instance is checked separately, once by a call and once by a construction.
    Atom argv[] = {kNullObjectAtom};
    EXPECT_NE(dynamic_cast<TypeErrorObject*>(atomToObject(errorClassAt(Toplevel::kTypeErrorClassIndex)->call(0, argv))),
              nullptr)
        << "each native error class makes its own instance type";
    EXPECT_NE(dynamic_cast<RangeErrorObject*>(atomToObject(errorClassAt(Toplevel::kRangeErrorClassIndex)->construct(0, argv))),
              nullptr);
}

// The chain runs from TypeError's prototype to Error's and from there to Object's, so a property
// set on Error's prototype is also found from a TypeError.
TEST_F(ErrorObjectTest, ErrorsPrototypeIsAnErrorObjectAndTheNativeErrorsDelegateToIt)
{
    ClassClosure* error = errorClassAt(Toplevel::kErrorClassIndex);
    ClassClosure* typeError = errorClassAt(Toplevel::kTypeErrorClassIndex);
    EXPECT_NE(dynamic_cast<ErrorObject*>(error->prototypePtr()), nullptr);
    EXPECT_EQ(error->prototypePtr()->getDelegate(), objectClass->prototypePtr());
    EXPECT_EQ(typeError->prototypePtr()->getDelegate(), error->prototypePtr());
}

TEST_F(ErrorObjectTest, ToplevelErrorsAreErrorObjectsWhoseIdAndMessageReadBack)
{
    // Reading a property of null.
    const Multiname x = publicName("x");
    // Raised twice, because the text depends on how it is caught: without a debugger it is just
    // "Error #1009", while catchError sees the number followed by the full sentence.
    auto raise = [&] { toplevel->getProperty(kNullObjectAtom, &x, toplevel->objectVTable()); };
    auto bare = catchErrorWithoutDebugger(raise);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->className, "TypeError");
    EXPECT_EQ(bare->id, 1009);
    EXPECT_EQ(bare->message, "Error #1009");
    auto full = catchError(raise);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->message, "Error #1009: Cannot access a property or method of a null object reference.");

    struct Case {
        const char* className;
        int32_t id;
        std::function<void()> raise;
    };
    // One entry for each throwing helper of the toplevel. Error 1063 is given two arguments for
    // its message, which must not show in the short text.
    const Case cases[] = {
        {"RangeError", 1125, [&] { toplevel->throwRangeError(1125); }},
        {"ArgumentError", 1063, [&] { toplevel->throwArgumentErrorArgs2(1063, name("f"), name("1")); }},
        {"VerifyError", 1107, [&] { toplevel->throwVerifyError(1107); }},
        {"EvalError", 1066, [&] { toplevel->throwEvalError(1066); }},
        {"Error", 1000, [&] { toplevel->throwError(1000); }},
    };
    for (const Case& c : cases) {
        auto error = catchErrorWithoutDebugger(c.raise);
        ASSERT_TRUE(error) << c.className;
        EXPECT_EQ(error->className, c.className);
        EXPECT_EQ(error->id, c.id);
        // The short text is made from the id alone, so 1125 gives "Error #1125".
        EXPECT_EQ(error->message, "Error #" + std::to_string(c.id));
    }
}

// The class passed in decides the type of the error, and the arguments fill the message in order:
// "x" is what could not be converted and "Foo" the target. The unused third argument is null.
TEST_F(ErrorObjectTest, ThrowErrorRaisesAnErrorOfTheGivenClass)
{
    ClassClosure* typeError = errorClassAt(Toplevel::kTypeErrorClassIndex);
    const std::string message =
        expectError([&] { ErrorClass::throwError(typeError, 1034, name("x"), name("Foo"), nullptr); }, "TypeError", 1034);
    EXPECT_EQ(message, "Error #1034: Type Coercion failed: cannot convert x to Foo.");
}

TEST_F(ErrorObjectTest, GetErrorMessageGivesTheCoresAnswerAlsoForUnknownIds)
{
    auto* error = static_cast<ErrorClass*>(errorClassAt(Toplevel::kErrorClassIndex));
    // One id with a known message and two without. The unknown ones must still give some text, and
    // the same text as the core.
    for (int32_t id : {1009, 1, 99999}) {
        EXPECT_EQ(text(error->getErrorMessage(id)), text(core->getErrorMessage(id))) << id;
        EXPECT_FALSE(text(error->getErrorMessage(id)).empty()) << id;
    }
}

TEST_F(ErrorObjectTest, StackTraceIsNullWithoutRecordedTraces)
{
    // A precondition of the test: with a debugger in place the error would record a trace and the
    // checks for null would not hold.
    ASSERT_EQ(core->debugger, nullptr);
    Atom argv[] = {kNullObjectAtom, key("m")};
    ErrorObject* error = asError(errorClassAt(Toplevel::kErrorClassIndex)->construct(1, argv));
    EXPECT_EQ(error->errorStackTrace(), nullptr);
    EXPECT_EQ(error->getStackTrace(), nullptr);
}

// The expected text has three parts: what the error's toString returns, a line feed, and the
// formatted trace.
TEST_F(ErrorObjectTest, StackTraceIsTheTextALineFeedAndTheTraceLines)
{
    SilentDebugger debugger;
    // Set before the errors are constructed, since the trace belongs to the moment of
    // construction.
    core->debugger = &debugger;
    ContentBlock block;
    block.addClass("Thrower");
    PoolObject* pool = loadContent(block.bytes());
    // The instance initializer of a small loaded class serves as a real method for the call stack
    // entry to name.
    MethodInfo* method = pool->classAt(0)->itraits()->init();

    struct Case {
        const char* what;
        const char* text;
        std::string expectedLead;
    };
    const Case cases[] = {
        {"text", "Thrower failed", "Thrower failed\n"},
        {"empty text", "", "\n"},
    };
    for (const Case& c : cases) {
        // Puts a frame on the call stack for the length of one pass, so the trace taken by the
        // construction below has at least one line.
        CallStackEntry entry(core, intern("[test]"));
        entry.method = method;
        Atom argv[] = {kNullObjectAtom, key("m")};
        ErrorObject* error = asError(errorClassAt(Toplevel::kErrorClassIndex)->construct(1, argv));
        // The error's message is "m", but its own toString property returns the case's text.
        // Finding that text at the front shows that getStackTrace calls toString and does not read
        // the message. With an empty text the line feed remains.
        TestFunction* toString = newFunction();
        toString->result = key(c.text);
        error->setAtomProperty(key("toString"), toString->toAtom());
        StackTrace* trace = error->errorStackTrace();
        ASSERT_NE(trace, nullptr) << c.what;
        const std::string lines = text(trace->format(core));
        // The expected text below is built from these same lines, so this separate check makes
        // sure that they are not empty.
        EXPECT_NE(lines.find("\tat "), std::string::npos) << lines;
        EXPECT_EQ(text(error->getStackTrace()), c.expectedLead + lines) << c.what;
    }
    core->debugger = nullptr;
}

TEST_F(ErrorObjectTest, ManyErrorsCreatedAndCollectedReleaseTheirMessageAndName)
{
    // One message and one name string shared by every error (kept by a
    // root): each error holds one count on each while it lives, and gives
    // both back when the collector finds it dead.
    struct Kept {
        String* message;
        String* name;
    } kept{name("shared message"), name("shared name")};
    // Registers the memory of both pointers as a root, which keeps the strings alive through the
    // collection while the errors are left unreferenced.
    Krgc::GCRoot root(gc, &kept, sizeof kept);
    String* message = kept.message;
    String* nameText = kept.name;
    // The strings already have holders of their own, so the counts are judged by their change from
    // these starting values.
    const uint32_t messageCount = message->refCount();
    const uint32_t nameCount = nameText->refCount();
    constexpr uint32_t kErrors = 200;
    ClassClosure* typeError = errorClassAt(Toplevel::kTypeErrorClassIndex);
    auto makeErrors = [&] {
        for (uint32_t i = 0; i < kErrors; ++i) {
            // The message goes in through the constructor and the name through setName, so both
            // ways of storing a string are counted. The id differs for each error.
            Atom argv[] = {kNullObjectAtom, message->toAtom(), integerToAtom(static_cast<int32_t>(i))};
            asError(typeError->construct(2, argv))->setName(nameText->toAtom());
        }
    };
    makeErrors();
    // With 200 errors alive each string is held 200 times more than before.
    EXPECT_EQ(message->refCount(), messageCount + kErrors);
    EXPECT_EQ(nameText->refCount(), nameCount + kErrors);
    // Nothing refers to the errors: a collection without the stack finds
    // every one dead.
    gc->collect(false);
    // Back to the exact starting value: a higher count would mean a reference kept by a dead
    // error, a lower one a reference given back twice.
    EXPECT_EQ(message->refCount(), messageCount);
    EXPECT_EQ(nameText->refCount(), nameCount);
}

}  // namespace
}  // namespace tolvane
