// The class objects of Object and Namespace: calling and constructing them,
// and the natives behind the methods of Object.prototype.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ObjectClass.h"
#include "vm/objects/PoolObject.h"

namespace tolvane {
namespace {

using abctest::Trait;

// Exercises the class objects of Object and Namespace through call and construct, and calls the
// natives behind Object.prototype's methods directly. SetUp loads two classes: WithMethod, whose
// instances have a declared method m, and Dyn, whose instances take properties at run time.
// Between them they separate declared, own and inherited properties. Arguments are passed as atom
// arrays whose slot 0 is the receiver and is left out of the count.
class ObjectClassTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        // The toplevel has to exist first, because loading the block and making its two classes
        // depend on it.
        ToplevelTest::SetUp();
        ContentBlock block;
        abctest::AbcBuilder& b = block.builder;
        // The false here and the true for Dyn decide whether instances take properties at run
        // time. The method m is declared in the traits, under the empty URI.
        const uint32_t withMethod = block.addClass("WithMethod", "Object", false,
                                                   {Trait::method(b.qname("", "m"), 0, b.method({}))});
        const uint32_t dynamicIndex = block.addClass("Dyn", "Object", true);
        PoolObject* pool = loadContent(block.bytes());
        methodClass = newClass(pool, withMethod);
        dynamicClass = newClass(pool, dynamicIndex);
        // The fixture holds this class by its general type; the cast gives access to the natives
        // that ObjectClass declares, such as _toString.
        object = static_cast<ObjectClass*>(objectClass);
    }

    // Makes the namespace through the class object's construct, as a one-argument construction
    // would, so it has a URI and no explicit prefix.
    Atom namespaceAtom(std::string_view uri)
    {
        Atom argv[] = {toplevel->namespaceClass->toAtom(), key(uri)};
        return toplevel->namespaceClass->construct(1, argv);
    }

    ObjectClass* object = nullptr;
    ClassClosure* methodClass = nullptr;
    ClassClosure* dynamicClass = nullptr;
};

TEST_F(ObjectClassTest, ObjectPrototypeHasNoDelegateAndTheClassIsTheToplevels)
{
    EXPECT_EQ(toplevel->objectClass, objectClass);
    ASSERT_NE(object->prototypePtr(), nullptr);
    EXPECT_EQ(object->prototypePtr()->getDelegate(), nullptr);
    EXPECT_EQ(object->prototypePtr()->vtable, toplevel->objectVTable());
}

TEST_F(ObjectClassTest, CallAndConstructGiveADefinedArgumentBackAndOtherwiseANewObject)
{
    const Atom text = key("s");
    // Call and construct must agree, so every case below runs once in each way.
    for (bool construct : {false, true}) {
        for (Atom given : {integerToAtom(7), text}) {
            Atom argv[] = {object->toAtom(), given};
            EXPECT_EQ(construct ? object->construct(1, argv) : object->call(1, argv), given);
        }
        // With a count of 0 the value in slot 1 must be ignored; with 1 it is undefined or null.
        // All these cases give a new object.
        for (int32_t argc : {0, 1}) {
            for (Atom given : {kUndefinedAtom, kNullObjectAtom}) {
                Atom argv[] = {object->toAtom(), given};
                const Atom made = construct ? object->construct(argc, argv) : object->call(argc, argv);
                ASSERT_TRUE(isNonNullObject(made));
                ScriptObject* fresh = atomToObject(made);
                EXPECT_EQ(fresh->vtable, toplevel->objectVTable());
                EXPECT_EQ(fresh->getDelegate(), object->prototypePtr());
                // Enumeration starts from index 0, and a result of 0 means there is no further
                // name, so the object has no enumerable properties.
                EXPECT_EQ(fresh->nextNameIndex(0), 0) << "empty";
            }
        }
    }
}

TEST_F(ObjectClassTest, ToStringNamesTheTypeAndRefusesNullAndUndefined)
{
    EXPECT_EQ(text(object->_toString(newInstance(methodClass)->toAtom())), "[object WithMethod]");
    // A primitive string is named by its type too, without being an object.
    EXPECT_EQ(text(object->_toString(key("x"))), "[object String]");
    expectError([&] { object->_toString(kNullObjectAtom); }, "TypeError", 1009);
    // Null and undefined are both TypeErrors but have different numbers, 1009 and 1010, so neither
    // can stand in for the other.
    expectError([&] { object->_toString(kUndefinedAtom); }, "TypeError", 1010);
}

TEST_F(ObjectClassTest, HasOwnPropertyFindsDeclaredAndOwnDynamicPropertiesOnly)
{
    ScriptObject* withMethod = newInstance(methodClass);
    // The property goes on the prototype, where instances would find it by delegation. It is still
    // not their own, so the check for "p" must give false.
    methodClass->prototypePtr()->setAtomProperty(key("p"), integerToAtom(1));
    EXPECT_TRUE(object->_hasOwnProperty(withMethod->toAtom(), name("m"))) << "a declared public method";
    EXPECT_FALSE(object->_hasOwnProperty(withMethod->toAtom(), name("p"))) << "a dynamic property of the prototype";

    ScriptObject* dynamic = newInstance(dynamicClass);
    // A name made at run time, not interned, is found all the same.
    String* made = core->concatStringsOrNull(name("o"), name("wn"));
    dynamic->setAtomProperty(key("own"), integerToAtom(2));
    EXPECT_TRUE(object->_hasOwnProperty(dynamic->toAtom(), made));
    // The key is the four-letter string "null", which is what a null name pointer is looked up as.
    dynamic->setAtomProperty(key("null"), integerToAtom(3));
    EXPECT_TRUE(object->_hasOwnProperty(dynamic->toAtom(), nullptr)) << "a null name is \"null\"";
    // Undefined, null and a plain integer give false without an error, unlike _toString, which
    // throws for the first two.
    EXPECT_FALSE(object->_hasOwnProperty(kUndefinedAtom, name("own")));
    EXPECT_FALSE(object->_hasOwnProperty(kNullObjectAtom, name("own")));
    EXPECT_FALSE(object->_hasOwnProperty(integerToAtom(3), name("own")));
}

TEST_F(ObjectClassTest, PropertyIsEnumerableAndItsSetter)
{
    const Atom ns = namespaceAtom("u");
    // A namespace is not an ordinary object with a property table to ask, yet exactly "uri" of
    // these three names and "prefix" count as enumerable, while "other" does not.
    EXPECT_TRUE(object->_propertyIsEnumerable(ns, name("uri")));
    EXPECT_TRUE(object->_propertyIsEnumerable(ns, name("prefix")));
    EXPECT_FALSE(object->_propertyIsEnumerable(ns, name("other")));
    EXPECT_FALSE(object->_propertyIsEnumerable(integerToAtom(1), name("uri")));

    ScriptObject* dynamic = newInstance(dynamicClass);
    dynamic->setAtomProperty(key("d"), integerToAtom(1));
    EXPECT_TRUE(object->_propertyIsEnumerable(dynamic->toAtom(), name("d")));
    // Clearing the flag hides the property from enumeration; the property itself is not deleted.
    object->_setPropertyIsEnumerable(dynamic->toAtom(), name("d"), false);
    EXPECT_FALSE(object->_propertyIsEnumerable(dynamic->toAtom(), name("d")));
    EXPECT_FALSE(object->_propertyIsEnumerable(newInstance(methodClass)->toAtom(), name("m")))
        << "declared properties never enumerate";

    // The setter refuses a primitive with error 1056, whereas the getter above answers false for
    // one. The message has to mention the property name.
    const std::string message =
        expectError([&] { object->_setPropertyIsEnumerable(integerToAtom(5), name("q"), true); }, "ReferenceError",
                    1056);
    EXPECT_NE(message.find("q"), std::string::npos) << message;
}

TEST_F(ObjectClassTest, IsPrototypeOfWalksTheCandidatesChain)
{
    ScriptObject* stringPrototype = toplevel->stringClass->prototypePtr();
    ScriptObject* objectPrototype = object->prototypePtr();
    // For a string the walk begins at String.prototype and goes on to Object.prototype, so both
    // match, while Number.prototype is not on that chain.
    EXPECT_TRUE(object->_isPrototypeOf(stringPrototype->toAtom(), key("text")));
    EXPECT_TRUE(object->_isPrototypeOf(objectPrototype->toAtom(), key("text")));
    EXPECT_FALSE(object->_isPrototypeOf(toplevel->numberClass->prototypePtr()->toAtom(), key("text")));
    EXPECT_TRUE(object->_isPrototypeOf(toplevel->numberClass->prototypePtr()->toAtom(), integerToAtom(3)));
    // A number's chain starts at Number.prototype itself and goes on to
    // Object's; a Boolean's at Boolean.prototype.
    EXPECT_TRUE(object->_isPrototypeOf(objectPrototype->toAtom(), integerToAtom(5)));
    // The fraction 0.5 is stored as a double and not as an integer atom, so this covers the other
    // number representation.
    EXPECT_TRUE(object->_isPrototypeOf(objectPrototype->toAtom(), core->doubleToAtom(0.5)));
    EXPECT_TRUE(object->_isPrototypeOf(toplevel->booleanClass->prototypePtr()->toAtom(), kTrueAtom));
    EXPECT_FALSE(object->_isPrototypeOf(toplevel->numberClass->prototypePtr()->toAtom(), kFalseAtom));
    // These atoms carry a string or namespace tag but no value. They have no chain to walk, so
    // even Object.prototype does not match.
    for (Atom nullKind : {kNullStringAtom, kNullNamespaceAtom})
        EXPECT_FALSE(object->_isPrototypeOf(objectPrototype->toAtom(), nullKind));
    EXPECT_FALSE(object->_isPrototypeOf(objectPrototype->toAtom(), kUndefinedAtom));
    EXPECT_FALSE(object->_isPrototypeOf(objectPrototype->toAtom(), kNullObjectAtom));

    ScriptObject* instance = newInstance(methodClass);
    // The walk begins at the candidate's delegate: the class prototype is found there, and the
    // instance is never compared with itself.
    EXPECT_TRUE(object->_isPrototypeOf(methodClass->prototypePtr()->toAtom(), instance->toAtom()));
    EXPECT_FALSE(object->_isPrototypeOf(instance->toAtom(), instance->toAtom())) << "the candidate itself is not compared";
}

TEST_F(ObjectClassTest, NamespaceCallAndConstruct)
{
    ClassClosure* nsClass = toplevel->namespaceClass;
    Atom none[] = {nsClass->toAtom()};
    // Without arguments the result is the public namespace with the empty URI, a real object and
    // not a null atom of the namespace kind.
    const Atom empty = nsClass->construct(0, none);
    ASSERT_TRUE(isNamespaceAtom(empty) && !atomIsNull(empty));
    auto* emptyNs = static_cast<Namespace*>(atomPointer(empty));
    EXPECT_TRUE(emptyNs->isPublic());
    EXPECT_EQ(text(emptyNs->getURI()), "");

    const Atom u = namespaceAtom("u");
    EXPECT_EQ(text(static_cast<Namespace*>(atomPointer(u))->getURI()), "u");
    Atom callWithNs[] = {nsClass->toAtom(), u};
    // The atoms are equal, so the very same namespace comes back rather than a copy with the same
    // URI.
    EXPECT_EQ(nsClass->call(1, callWithNs), u) << "a namespace called into Namespace stays itself";

    // With two arguments the first is the prefix and the second the URI. An empty prefix is
    // allowed with an empty URI; a non-empty one is not, as the error cases below show.
    Atom bothEmpty[] = {nsClass->toAtom(), key(""), key("")};
    EXPECT_TRUE(isNamespaceAtom(nsClass->construct(2, bothEmpty)));
    Atom prefixed[] = {nsClass->toAtom(), key("p"), key("http://x"), key("ignored")};
    // The count of 3 includes the extra argument, which has no effect: the URI is still taken from
    // the second.
    const Atom withPrefix = nsClass->construct(3, prefixed);
    EXPECT_EQ(text(static_cast<Namespace*>(atomPointer(withPrefix))->getURI()), "http://x");

    Atom noUri[] = {nsClass->toAtom(), key("p"), key("")};
    EXPECT_EQ(expectError([&] { nsClass->construct(2, noUri); }, "TypeError", 1098),
              "Error #1098: Illegal prefix p for no namespace.");
    // Calling with two arguments applies the same check as constructing, with the prefix quoted in
    // the message.
    EXPECT_EQ(expectError([&] { nsClass->call(2, noUri); }, "TypeError", 1098),
              "Error #1098: Illegal prefix p for no namespace.");
    // Without a debugger the message is reduced to its number, so neither the text nor the prefix
    // appears. The assertion guards the dereference in case nothing was thrown.
    auto bare = catchErrorWithoutDebugger([&] { nsClass->construct(2, noUri); });
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->message, "Error #1098");
}

}  // namespace
}  // namespace tolvane
