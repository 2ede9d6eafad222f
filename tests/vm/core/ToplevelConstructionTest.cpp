// The toplevel: construction, the builtin class table, the throw family,
// readU30, the base hooks and destruction.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/String.h"

#include <functional>
#include <vector>

namespace tolvane {
namespace {

// Exercises a live toplevel from its construction through error raising to its destructor, against
// the core, environment and builtin pool that the fixture holds. Raising calls run inside
// catchError, and the error it returns is tested for presence before its class name, id or message
// is read. The same toplevel also serves the checks of the number reader and of the base hooks,
// while the destruction case builds a second one over the same environment so that the fixture's
// own stays intact.
class ToplevelConstructionTest : public ToplevelTest {};

TEST_F(ToplevelConstructionTest, HoldsTheVTablesOfPlainAndClassObjects)
{
    EXPECT_EQ(toplevel->abcEnv(), abcEnv);
    EXPECT_EQ(toplevel->core(), core);
    // The pool and the list of builtin names must both agree with the table size, because the
    // table is read by positions that are looked up in that list further down.
    EXPECT_EQ(toplevel->builtinClassCount(), builtinPool->classCount());
    EXPECT_EQ(toplevel->builtinClassCount(), builtinClassNames().size());

    VTable* objects = toplevel->objectVTable();
    VTable* classes = toplevel->classVTable();
    EXPECT_EQ(objects->traits, builtinType(kBuiltinObject));
    // The two VTables form a chain of two: the one for plain objects is the root and has no base,
    // and the one for class objects derives from it.
    EXPECT_EQ(objects->baseVTable, nullptr);
    EXPECT_EQ(classes->traits, builtinType(kBuiltinClass));
    EXPECT_EQ(classes->baseVTable, objects);
    for (VTable* vtable : {objects, classes}) {
        EXPECT_EQ(vtable->toplevel, toplevel);
        // The hook is compared by address, so both VTables must hold the default function itself
        // and not merely one that behaves alike.
        EXPECT_EQ(vtable->createInstanceHook, &defaultCreateInstanceHook);
        EXPECT_EQ(vtable->linked, 0) << "linking comes with the method environments";
        EXPECT_EQ(vtable->initEnvironment, nullptr);
    }
}

TEST_F(ToplevelConstructionTest, AccessorsAnswerTheTableEntries)
{
    // The lambdas capture by reference and run only in the loop below, so a failing accessor is
    // reported under its class name.
    const std::pair<std::function<ClassClosure*()>, const char*> accessors[] = {
        {[&] { return toplevel->errorClass(); }, "Error"},
        {[&] { return toplevel->rangeErrorClass(); }, "RangeError"},
        {[&] { return toplevel->referenceErrorClass(); }, "ReferenceError"},
        {[&] { return toplevel->securityErrorClass(); }, "SecurityError"},
        {[&] { return toplevel->typeErrorClass(); }, "TypeError"},
        {[&] { return toplevel->verifyErrorClass(); }, "VerifyError"},
        {[&] { return toplevel->argumentErrorClass(); }, "ArgumentError"},
        {[&] { return toplevel->ioErrorClass(); }, "IOError"},
        {[&] { return toplevel->memoryErrorClass(); }, "MemoryError"},
    };
    for (const auto& [accessor, className] : accessors) {
        ClassClosure* cls = accessor();
        // The assertion stops the test on a null class, since the next line goes through the
        // pointer to reach its name.
        ASSERT_TRUE(cls) << className;
        EXPECT_EQ(text(cls->traits()->itraits()->name()), className);
    }
    // The indices of the table are those of the builtin block.
    const std::pair<uint32_t, const char*> indices[] = {
        {Toplevel::kRegExpClassIndex, "RegExp"}, {Toplevel::kDateClassIndex, "Date"},
        {Toplevel::kXMLClassIndex, "XML"},       {Toplevel::kXMLListClassIndex, "XMLList"},
        {Toplevel::kQNameClassIndex, "QName"},   {Toplevel::kByteArrayClassIndex, "ByteArray"},
        {Toplevel::kURIErrorClassIndex, "URIError"}, {Toplevel::kEOFErrorClassIndex, "EOFError"},
    };
    // Only the name at each index is compared and the class is not requested, because asking for a
    // class that the table lacks ends the process, as the next case shows for RegExp.
    for (const auto& [index, className] : indices)
        EXPECT_EQ(builtinClassNames()[index], className);
}

// A death test runs the call in a child process and matches its error output against the pattern,
// so the fixture's toplevel survives in the parent.
TEST_F(ToplevelConstructionTest, ResolvingAClassNotInTheTableStopsLoudly)
{
    // The definition of a builtin class is found through the builtin
    // script's environment, which the method environments bring.
    EXPECT_DEATH(toplevel->regExpClass(), "MethodEnv::findDefinition");
}

// ---- The throw family

struct ThrowCase {
    // Labels the row in failure output; it plays no part in the call.
    const char* name;
    // Gets the toplevel and the core as arguments, so rows that need no string can do without
    // captures.
    std::function<void(Toplevel*, AvmCore*)> raise;
    const char* className;
    // The full expected text, or null where the row checks only the class of the error.
    const char* message;
};

TEST_F(ToplevelConstructionTest, ThrowFamilyRaisesThroughItsClassWithItsArguments)
{
    // The rows below capture this helper by reference, so it has to stay in scope until the last
    // of them has run.
    auto s = [this](const char* text) { return core->newStringFromUtf8CString(text); };
    // Arguments fill the message in the order given: 1063 with f, 1 and 2 becomes "Argument count
    // mismatch on f. Expected 1, got 2." A row with swapped arguments would still raise the right
    // class, so the text is what proves the order.
    const std::vector<ThrowCase> cases = {
        {"throwError", [](Toplevel* t, AvmCore*) { t->throwError(1000); }, "Error",
         "Error #1000: The system is out of memory."},
        {"throwErrorArgs1", [&](Toplevel* t, AvmCore*) { t->throwErrorArgs1(1065, s("v")); }, "Error",
         "Error #1065: Variable v is not defined."},
        {"throwRangeError", [](Toplevel* t, AvmCore*) { t->throwRangeError(1005); }, "RangeError", nullptr},
        {"throwRangeErrorArgs3",
         [&](Toplevel* t, AvmCore*) { t->throwRangeErrorArgs3(1063, s("f"), s("1"), s("2")); }, "RangeError",
         "Error #1063: Argument count mismatch on f. Expected 1, got 2."},
        {"throwTypeErrorArgs2", [&](Toplevel* t, AvmCore*) { t->throwTypeErrorArgs2(1034, s("a"), s("B")); },
         "TypeError", "Error #1034: Type Coercion failed: cannot convert a to B."},
        {"throwReferenceErrorForName",
         [&](Toplevel* t, AvmCore* c) {
             // The namespace of this name is the public one, and the expected message shows just
             // the local part, "gone".
             const Multiname m(c->publicNamespace, c->internConstantCString("gone"));
             t->throwReferenceErrorForName(1065, &m);
         },
         "ReferenceError", "Error #1065: Variable gone is not defined."},
        {"throwArgumentErrorArgs1", [&](Toplevel* t, AvmCore*) { t->throwArgumentErrorArgs1(1508, s("x")); },
         "ArgumentError", "Error #1508: The value specified for argument x is invalid."},
        {"throwVerifyErrorArgs2", [&](Toplevel* t, AvmCore*) { t->throwVerifyErrorArgs2(1014, s("C"), s("")); },
         "VerifyError", nullptr},
        {"throwVerifyError", [](Toplevel* t, AvmCore*) { t->throwVerifyError(1107); }, "VerifyError",
         "Error #1107: The ABC data is corrupt, attempt to read out of bounds."},
        {"throwMemoryError", [](Toplevel* t, AvmCore*) { t->throwMemoryError(1000); }, "MemoryError", nullptr},
        {"throwEOFError", [](Toplevel* t, AvmCore*) { t->throwEOFError(2030); }, "EOFError", nullptr},
        {"throwIOError", [](Toplevel* t, AvmCore*) { t->throwIOError(2030); }, "IOError", nullptr},
    };
    for (const ThrowCase& c : cases) {
        auto error = catchError([&] { c.raise(toplevel, core); });
        // A throw method that returned normally would leave no error here, and the comparisons
        // below would then read from nothing.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->className, c.className) << c.name;
        // Rows without a text end here, after the class has been checked.
        if (!c.message)
            continue;
        EXPECT_EQ(error->message, c.message) << c.name;
    }
}

// The message alone cannot show how the name was read: the two characters go out as the bytes C3
// A9, which read as U+00E9 again. The intern table therefore has to be consulted as well.
TEST_F(ToplevelConstructionTest, NamedTypeErrorsReadEachByteAsOneCharacter)
{
    // The bytes C3 A9 are two characters, U+00C3 and U+00A9, not the UTF-8
    // of U+00E9: the name interned is the five-character one.
    ASSERT_EQ(core->findInternedUtf8("caf\xC3\x83\xC2\xA9", 7), nullptr);
    // This must come after the check that the name is not interned yet; otherwise the lookup below
    // could find an entry that something else had made.
    auto error = catchError([&] { toplevel->throwTypeErrorWithName(1006, "caf\xC3\xA9"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->id, 1006);
    // In UTF-8, U+00C3 takes the bytes C3 83 and U+00A9 takes C2 A9, so the name is looked up with
    // 3 + 4 = 7 bytes.
    String* interned = core->findInternedUtf8("caf\xC3\x83\xC2\xA9", 7);
    ASSERT_NE(interned, nullptr);
    // The length counts characters, three letters and two more, and not the seven bytes of the
    // lookup key.
    EXPECT_EQ(interned->length(), 5);
    // These five bytes decode to the four-character name, which the throw must not have interned.
    EXPECT_EQ(core->findInternedUtf8("caf\xC3\xA9", 5), nullptr);
    // The message writes 8-bit names as their bytes.
    EXPECT_EQ(error->message, "Error #1006: caf\\u00E9 is not a function.");

    // The caller passes only the parameter name; the method itself supplies the id 2007 and the
    // class TypeError.
    error = catchError([&] { toplevel->throwNullParameterError("listener"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->id, 2007);
    EXPECT_EQ(error->message, "Error #2007: Parameter listener must be non-null.");
}

TEST_F(ToplevelConstructionTest, ArgumentErrorWithNameDecodesUtf8AndTakesNullAsEmpty)
{
    // The same bytes as in the case above, but here they are decoded as UTF-8, so the name holds
    // the single character U+00E9.
    auto error = catchError([&] { toplevel->throwArgumentErrorWithName(1508, "caf\xC3\xA9"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1508: The value specified for argument caf\\u00E9 is invalid.");
    error = catchError([&] { toplevel->throwArgumentErrorWithName(1508, nullptr); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "ArgumentError");
    // The two spaces in a row are expected: the empty name goes between the space before it and
    // the space after it.
    EXPECT_EQ(error->message, "Error #1508: The value specified for argument  is invalid.");
}

TEST_F(ToplevelConstructionTest, ReferenceErrorsOnATypePrintTheTypeName)
{
    const Multiname m = publicName("field");
    auto error = catchError([&] { toplevel->throwReferenceErrorForNameOn(1069, &m, builtinType(kBuiltinString)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1069: Property field not found on String and there is no default value.");
    // This passes the type of the class object and not that of its instances, which is why the
    // message says "class Object" where the one above says just "String".
    error = catchError(
        [&] { toplevel->throwReferenceErrorForNameOn(1069, &m, builtinPool->classAt(0)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1069: Property field not found on class Object and there is no default value.");
}

TEST_F(ToplevelConstructionTest, VerifyErrorsOfLoadingRaiseThroughTheRealToplevel)
{
    // The raise helpers are free functions that take the core and the toplevel; the class names
    // below show that the error comes from the matching class of this toplevel.
    auto error = catchError([&] { raiseVerifyError(core, toplevel, kCorruptABCError); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "VerifyError");
    error = catchError([&] { raiseReferenceError(core, toplevel, 1008, core->newStringFromUtf8CString("n")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "ReferenceError");
    error = catchError([&] { raiseError(core, toplevel, kOutOfMemoryError); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "Error");
    EXPECT_EQ(error->id, 1000);
}

// ---- readU30

TEST_F(ToplevelConstructionTest, ReadU30ReadsSevenBitsPerByte)
{
    // Each byte gives its low seven bits, lowest group first, and a set high bit announces another
    // byte. So 80 01 is 0 + (1 << 7) = 128, and in the 30-bit maximum the fifth byte, 03, supplies
    // bits 28 and 29.
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        // Bytes consumed, which may be fewer than the row holds: 81 00 55 ends at the 00 and
        // leaves the 55 unread.
        size_t length;
    } cases[] = {
        {{0x00}, 0, 1},
        {{0x7F}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0x7F}, 16383, 2},
        {{0x80, 0x80, 0x01}, 16384, 3},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x03}, (uint32_t{1} << 30) - 1, 5},
        {{0x81, 0x00, 0x55}, 1, 2},
    };
    for (const Case& c : cases) {
        // The reader advances the pointer it is given, so a copy is passed and its distance from
        // the start gives the length.
        const uint8_t* p = c.bytes.data();
        EXPECT_EQ(toplevel->readU30(p), c.value);
        EXPECT_EQ(static_cast<size_t>(p - c.bytes.data()), c.length);
    }
}

TEST_F(ToplevelConstructionTest, ReadU30RaisesVerifyError1107FromTwoToTheThirty)
{
    // The fifth byte is shifted by 28, so 04 gives 4 << 28 = 2^30, the first value out of range.
    // In the last two rows the low 32 bits are all zero, so a sum cut to 32 bits would look like a
    // valid 0.
    const std::vector<uint8_t> tooLarge[] = {
        {0x80, 0x80, 0x80, 0x80, 0x04},  // 2^30
        {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},  // 2^32 - 1
        {0x80, 0x80, 0x80, 0x80, 0x10},  // 2^32: no bit is lost on the way
        {0x80, 0x80, 0x80, 0x80, 0xF0},
    };
    for (const auto& bytes : tooLarge) {
        const uint8_t* p = bytes.data();
        auto error = catchError([&] { toplevel->readU30(p); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "VerifyError");
        EXPECT_EQ(error->id, 1107);
    }
}

// ---- Hooks

TEST_F(ToplevelConstructionTest, BaseHooksHaveNoEncodingsAndNoCodePages)
{
    // Reading and writing share one loop because the base versions of both must refuse with the
    // same error.
    for (const auto& op : std::vector<std::function<void()>>{
             [&] { toplevel->readObjectWithEncoding(3, nullptr); },
             [&] { toplevel->writeObjectWithEncoding(0, nullptr, kUndefinedAtom); }}) {
        auto error = catchError(op);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "ArgumentError");
        EXPECT_EQ(error->message, "Error #1508: The value specified for argument objectEncoding is invalid.");
    }
    // The two decoders differ in their empty answer: this one gives an empty string, while
    // decodeSystemCodePage below gives null.
    EXPECT_EQ(text(toplevel->decodeMultiByte(936, 4, nullptr)), "");
    EXPECT_EQ(toplevel->codePageForCharSet(core->newStringFromUtf8CString("gb2312")), 0u);
    EXPECT_EQ(toplevel->decodeSystemCodePage("abc", 3), nullptr);
    EXPECT_TRUE(toplevel->samplerTrusted(nullptr));
    EXPECT_EQ(toplevel->apiClass(3), nullptr);
    // The last two hooks give nothing to compare; the check is that they return normally even with
    // a null argument.
    toplevel->encodeMultiByte(936, core->kEmptyString, nullptr);
    toplevel->initByteArray(nullptr);
}

// ---- Destruction

TEST_F(ToplevelConstructionTest, DestructionReleasesTheClassReferences)
{
    Toplevel* second = core->createToplevel(abcEnv);
    ClassClosure* cls = toplevel->stringClass;
    // Taken before the new references are stored, because the fixture's toplevel already refers to
    // this class and the absolute count is of no interest.
    const uint32_t counted = cls->refCount();
    second->stringClass = cls;
    second->arrayClass = cls;
    // Each assignment to a class field counts one reference, even when two fields hold the same
    // class.
    EXPECT_EQ(cls->refCount(), counted + 2);
    EXPECT_NE(second->objectVTable(), toplevel->objectVTable()) << "each toplevel has its own VTables";
    // Calling the destructor by hand separates releasing the references from freeing the memory,
    // so the count can be read in between.
    second->~Toplevel();
    EXPECT_EQ(cls->refCount(), counted);
    // The explicit destructor call left the storage allocated, so it is handed back separately.
    Krgc::GC::freeObject(second);
}

}  // namespace
}  // namespace tolvane
