// The texts error messages give values, types, multinames and methods.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/TestTypes.h"

#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"

#include <string>

namespace tolvane {
namespace {

// Runs the core's formatting functions on hand-built values and compares each result with a plain
// literal. The engine returns its own UTF-16 strings, so every check passes through text(), which
// narrows them first. The type name test also places a type of its own in the core's builtin
// table, because that entry decides whether a type is described as a class.
class DiagnosticTextTest : public AvmCoreTest {
protected:
    std::string text(const String* string) const
    {
        std::string out;
        // Each UTF-16 unit is cut to one char. That suffices for the ASCII texts expected here,
        // but a unit above 0xFF would lose its high bits.
        for (char16_t unit : textOf(string))
            out.push_back(static_cast<char>(unit));
        return out;
    }
    Namespace* ns(std::string_view uri, Namespace::Kind kind = Namespace::kPublic)
    {
        return core->newNamespace(intern(uri), kind, 0);
    }
};

TEST_F(DiagnosticTextTest, FormatAtom)
{
    // The type is built without a name, so the text expected for the object below cannot come from
    // its traits.
    TestTraits plain{kBuiltinObject};
    TestScriptObject* object = TestScriptObject::create(gc, &plain);
    // Both nulls read alike although their Atoms differ. A string is quoted while a namespace
    // gives its bare URI, and 1e21 is the first power of ten that ECMAScript writes with an
    // exponent.
    const struct {
        Atom value;
        const char* text;
    } cases[] = {
        {kNullStringAtom, "null"},
        {kNullObjectAtom, "null"},
        {kUndefinedAtom, "undefined"},
        {kTrueAtom, "true"},
        {kFalseAtom, "false"},
        {core->intToAtom(-42), "-42"},
        {core->doubleToAtom(0.1), "0.1"},
        {core->doubleToAtom(1e21), "1e+21"},
        {latin1("a b")->toAtom(), "\"a b\""},
        {ns("zinth.geom")->toAtom(), "zinth.geom"},
        {object->toAtom(), "TestScriptObject"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(core->formatAtom(c.value)), c.text);
}

TEST_F(DiagnosticTextTest, TypeNameForError)
{
    TestTraits classClass{kBuiltinClass, {}, intern("Class")};
    // The table is indexed by type code minus one. The entry must be in place before classType is
    // named, since a class object's type is known by having this type as its base.
    core->builtinTraits[kBuiltinClass - 1] = &classClass;

    TestTraits instance{kBuiltinNone, {}, intern("Sprite"), ns("zinth.display")};
    TestTraits classType{kBuiltinNone, {}, intern("Sprite$"), ns("zinth.display")};
    // With Class as its base, the type is named after its instance type: "class
    // zinth.display.Sprite", with no trace of its own name "Sprite$".
    classType.setBaseAndInstance(&classClass, &instance);
    TestTraits topLevel{kBuiltinNone, {}, intern("Top"), ns("")};
    TestTraits internal{kBuiltinNone, {}, intern("Hidden"), ns("pkg", Namespace::kPackageInternal)};
    TestTraits unnamed{kBuiltinNone};
    // Not a class object: its base is another type.
    TestTraits subclass{kBuiltinNone, {}, intern("Sub"), ns("")};
    subclass.setBaseAndInstance(&topLevel, &instance);

    EXPECT_EQ(text(core->typeNameForError(nullptr)), "*");
    EXPECT_EQ(text(core->typeNameForError(&instance)), "zinth.display.Sprite");
    EXPECT_EQ(text(core->typeNameForError(&classType)), "class zinth.display.Sprite");
    // An empty URI adds no leading dot, and a package-internal namespace still shows its package.
    EXPECT_EQ(text(core->typeNameForError(&topLevel)), "Top");
    EXPECT_EQ(text(core->typeNameForError(&internal)), "pkg.Hidden");
    EXPECT_EQ(text(core->typeNameForError(&unnamed)), "(null)");
    EXPECT_EQ(text(core->typeNameForError(&subclass)), "Sub");
    // The entry points at a local of this test and is cleared before that local goes away. It also
    // sets up the next case: a missing base and a missing Class type are both null, and that match
    // must not count.
    core->builtinTraits[kBuiltinClass - 1] = nullptr;

    // Without the builtin Class type no type reads as a class object's.
    TestTraits baseless{kBuiltinNone, {}, intern("Baseless"), ns("")};
    EXPECT_EQ(text(core->typeNameForError(&baseless)), "Baseless");
}

TEST_F(DiagnosticTextTest, MultinamesInTheirMessageForm)
{
    NamespaceSet* set = NamespaceSet::create(gc, 2);
    set->setNsAt(0, core->publicNamespace);
    set->setNsAt(1, ns("zinth.geom"));
    Multiname qualified(ns("zinth.geom"), intern("x"));
    Multiname searched(set, intern("g"));
    Multiname searchedAttribute(set, intern("id"));
    searchedAttribute.setFlag(Multiname::kAttribute, true);
    Multiname runtime;
    // Neither part is known before run time, so each one is shown as "[]".
    runtime.setFlags(Multiname::kRuntimeNamespace | Multiname::kRuntimeName | Multiname::kQualified);
    Multiname any;

    const struct {
        const Multiname* name;
        const char* text;
    } cases[] = {
        {nullptr, ""},
        {&qualified, "zinth.geom::x"},
        // A name searched in a set shows its bare name, without "@".
        {&searched, "g"},
        {&searchedAttribute, "id"},
        {&runtime, "[]::[]"},
        {&any, "*::*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(core->multinameToString(c.name)), c.text);
        EXPECT_EQ(text(core->multinameToErrorString(c.name)), c.text);
    }
}

TEST_F(DiagnosticTextTest, MethodInfoToString)
{
    // A null method gives an empty text, unlike a null type, which reads as "*".
    EXPECT_EQ(text(core->methodInfoToString(nullptr)), "");
    TestMethod method("Sprite/get x()");
    EXPECT_EQ(text(core->methodInfoToString(&method)), "Sprite/get x()");
}

}  // namespace
}  // namespace tolvane
