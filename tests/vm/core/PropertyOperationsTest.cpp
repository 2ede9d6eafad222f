// The toplevel's late-bound property operations, one table per binding
// kind, and the type operators.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/TraitsBindings.h"

#include <cmath>

namespace tolvane {
namespace {

using abctest::Trait;

// Drives the toplevel's get, set, has, call, construct, coerce, instanceof, in and add operations
// against real class instances. Setup loads one content block with two classes: Dyn, which takes
// new properties at run time, and Holder, which is sealed and declares a slot, constant, method,
// getter and setter to give the tests a name of each binding kind. Small helpers turn a property
// name into a Multiname, look up the receiver's vtable and hand both to the toplevel. Failures are
// caught as script errors and checked by id, and often by class or full message.
class PropertyOperationsTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        // The base setup must run first, because the block below is loaded through the toplevel,
        // core and collector it provides.
        ToplevelTest::SetUp();
        ContentBlock block;
        auto& b = block.builder;
        // Each call adds a fresh method to the block, so act, readOnly and writeOnly do not share
        // a body.
        auto accessor = [&] { return b.method(abctest::MethodSpec{}); };
        dynIndex = block.addClass("Dyn", "Object", true);
        // The numbers 1 to 5 are distinct slot ids. Type 0 leaves value and both dup slots
        // untyped, so value can hold a function, an integer or an object in turn, while num
        // coerces to Number. The name dup is declared twice, in pkg and in the public namespace,
        // so that a name open in both namespaces matches two bindings.
        holderIndex = block.addClass(
            "Holder", "Object", false,
            {Trait::slot(block.qname("value"), 1, 0), Trait::slot(block.qname("num"), 2, block.qname("Number")),
             Trait::constant(block.qname("fixed"), 3, block.qname("int")),
             Trait::slot(b.qname("pkg", "dup"), 4, 0), Trait::slot(block.qname("dup"), 5, 0),
             Trait::method(block.qname("act"), 0, accessor()), Trait::getter(block.qname("readOnly"), 0, accessor()),
             Trait::setter(block.qname("writeOnly"), 0, accessor())});
        pool = loadContent(block.bytes());
        dynClass = newClass(pool, dynIndex);
        holderClass = newClass(pool, holderIndex);
        // Entry 0 is passed over and null entries are tolerated. The pool's own Namespace object
        // for pkg is kept rather than a new one with the same URI. If no entry matches, pkg stays
        // null, so a test that relies on it should assert it first.
        for (uint32_t i = 1; i < pool->namespaceCount(); ++i) {
            Namespace* ns = pool->namespaceAt(i);
            if (ns && text(ns->getURI()) == "pkg")
                pkg = ns;
        }
    }

    Atom get(Atom obj, std::string_view property) { return getWith(obj, publicName(property)); }
    // The vtable lookup is evaluated before getProperty is entered, so a null or undefined
    // receiver already raises 1009 or 1010 there. The same holds for the other helpers that call
    // vtableOfAtom.
    Atom getWith(Atom obj, const Multiname& name) { return toplevel->getProperty(obj, &name, toplevel->vtableOfAtom(obj)); }
    void set(Atom obj, std::string_view property, Atom value)
    {
        const Multiname name = publicName(property);
        toplevel->setProperty(obj, &name, value, toplevel->vtableOfAtom(obj));
    }
    bool has(Atom obj, const Multiname& name) { return toplevel->hasProperty(obj, &name, toplevel->vtableOfAtom(obj)); }
    Atom call(Atom obj, const Multiname& name, Atom argument = kUndefinedAtom)
    {
        // The receiver sits in argv[0] and is not part of the count: argc is 1 although the array
        // has two entries.
        Atom argv[2] = {obj, argument};
        VTable* vtable = toplevel->vtableOfAtom(obj);
        // The binding is resolved here and passed in, so an ambiguous name raises from getBinding,
        // before the call itself starts.
        return toplevel->callPropertyWithBinding(obj, &name, 1, argv, vtable, toplevel->getBinding(vtable->traits, &name));
    }
    Atom construct(Atom obj, const Multiname& name)
    {
        // Zero arguments still need an array of one, since the receiver takes the first place.
        Atom argv[1] = {obj};
        return toplevel->constructProperty(&name, 0, argv, toplevel->vtableOfAtom(obj));
    }
    // A name over the public namespace and pkg.
    Multiname openName(std::string_view property)
    {
        // The set is created for two namespaces and both places are filled before the name uses
        // it. The public one comes first, but order does not settle a clash: dup raises instead of
        // taking the first match.
        NamespaceSet* set = NamespaceSet::create(gc, 2);
        set->setNsAt(0, core->publicNamespaceForCurrentApi());
        set->setNsAt(1, pkg);
        return Multiname(set, intern(property));
    }
    Atom holder() { return newInstance(holderClass)->toAtom(); }
    Atom number(double value) { return core->doubleToAtom(value); }

    PoolObject* pool = nullptr;
    uint32_t dynIndex = 0;
    uint32_t holderIndex = 0;
    ClassClosure* dynClass = nullptr;
    ClassClosure* holderClass = nullptr;
    Namespace* pkg = nullptr;
};

// ---- Values and types

TEST_F(PropertyOperationsTest, TraitsAndVTablesOfValues)
{
    ScriptObject* object = newInstance(dynClass);
    const std::pair<Atom, BuiltinType> primitives[] = {
        {key("s"), kBuiltinString},     {core->publicNamespace->toAtom(), kBuiltinNamespace},
        {kTrueAtom, kBuiltinBoolean},   {integerToAtom(5), kBuiltinNumber},
        {number(0.5), kBuiltinNumber},
    };
    for (const auto& [value, code] : primitives) {
        EXPECT_EQ(toplevel->traitsOfAtom(value), builtinType(code)) << textOf(value);
        EXPECT_EQ(toplevel->vtableOfAtom(value)->traits, builtinType(code)) << textOf(value);
    }
    // An integer atom shares Number's vtable, not one belonging to int, so 5 and 0.5 look up
    // properties in the same place.
    EXPECT_EQ(toplevel->vtableOfAtom(integerToAtom(5)), toplevel->numberClass->ivtable());
    EXPECT_EQ(toplevel->traitsOfAtom(object->toAtom()), object->traits());
    EXPECT_EQ(toplevel->vtableOfAtom(object->toAtom()), object->vtable);
    // The three typed nulls share error 1009, while undefined has its own, 1010. Both lookups must
    // agree on this, because callers may reach either one first.
    const std::pair<Atom, int32_t> nothing[] = {
        {kNullObjectAtom, 1009}, {kNullStringAtom, 1009}, {kNullNamespaceAtom, 1009}, {kUndefinedAtom, 1010}};
    for (const auto& [value, id] : nothing) {
        auto error = catchError([&] { toplevel->traitsOfAtom(value); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "TypeError");
        EXPECT_EQ(error->id, id);
        error = catchError([&] { toplevel->vtableOfAtom(value); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, id);
    }
}

// A binding of 0 means none was found. Null traits, an attribute name, a name whose parts come at
// run time and a name without a local part all give 0 instead of raising, so callers can go on to
// their unbound path.
TEST_F(PropertyOperationsTest, GetBindingNeedsABindableName)
{
    Traits* t = holderClass->ivtable()->traits;
    const Multiname value = publicName("value");
    EXPECT_EQ(bindingKind(toplevel->getBinding(t, &value)), kBindVar);
    EXPECT_EQ(toplevel->getBinding(nullptr, &value), 0u);
    // The flags are set on copies of a name that is known to bind, so the flag alone accounts for
    // the result of 0.
    Multiname attribute = value;
    attribute.setFlag(Multiname::kAttribute, true);
    EXPECT_EQ(toplevel->getBinding(t, &attribute), 0u);
    Multiname runtime = value;
    runtime.setFlag(Multiname::kRuntimeName, true);
    EXPECT_EQ(toplevel->getBinding(t, &runtime), 0u);
    const Multiname anyName(core->publicNamespace, nullptr);
    EXPECT_EQ(toplevel->getBinding(t, &anyName), 0u);
    // A base level's binding: toString-like names of Object are none here,
    // but the subclass finds its own declared names in its table.
    Traits* declarer = nullptr;
    // The declarer is an out parameter that receives the traits whose table held the name. Holder
    // itself declares value, so it comes back as t.
    EXPECT_EQ(toplevel->findBindingChecked(t, &value, declarer), toplevel->getBinding(t, &value));
    EXPECT_EQ(declarer, t);
}

TEST_F(PropertyOperationsTest, AmbiguousNamespaceSetNamesRaiseTypeError1008)
{
    // Without this check a failed lookup in setup would put a null namespace into the set built
    // next.
    ASSERT_TRUE(pkg);
    const Multiname dup = openName("dup");
    const Atom obj = holder();
    // Reading, calling and constructing take different routes into the toplevel, yet all three
    // must report the clash in the same way.
    const std::function<void()> uses[] = {
        [&] { getWith(obj, dup); },
        [&] { call(obj, dup); },
        [&] { construct(obj, dup); },
    };
    for (const auto& use : uses) {
        auto error = catchError(use);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "TypeError");
        EXPECT_EQ(error->message, "Error #1008: dup is ambiguous; Found more than one matching binding.");
    }
    // One namespace alone finds its slot.
    const Multiname inPackage(pkg, intern("dup"));
    // Naming pkg alone leaves one match, slot 4. Writing 6 there must leave slot 5, the public
    // dup, untouched, which the last check confirms.
    toplevel->setProperty(obj, &inPackage, integerToAtom(6), toplevel->vtableOfAtom(obj));
    EXPECT_EQ(getWith(obj, inPackage), integerToAtom(6));
    EXPECT_NE(get(obj, "dup"), integerToAtom(6)) << "the public dup is another slot";
}

// ---- Reads

TEST_F(PropertyOperationsTest, ReadsByBindingKind)
{
    const Atom obj = holder();
    ScriptObject* numberPrototype = toplevel->numberClass->prototypePtr();
    // Number declares no binding called extra, so the reads below must go on to the class
    // prototype. Both the integer and the double representation have to end up there.
    numberPrototype->setAtomProperty(key("extra"), key("from Number"));

    EXPECT_EQ(textOf(get(integerToAtom(5), "extra")), "from Number") << "no binding: the class prototype";
    EXPECT_EQ(textOf(get(number(2.5), "extra")), "from Number");
    set(obj, "num", number(1.5));
    EXPECT_EQ(core->atomToNumber(get(obj, "num")), 1.5) << "a slot";
    // Nothing has assigned this slot, so it shows the default of its declared type: int starts at
    // 0, not undefined.
    EXPECT_EQ(get(obj, "fixed"), integerToAtom(0)) << "a constant slot";

    // The same name was just read from the prototype. As an attribute it must not fall back there,
    // so the read ends in 1069 instead.
    Multiname attribute = publicName("extra");
    attribute.setFlag(Multiname::kAttribute, true);
    auto error = catchError([&] { getWith(integerToAtom(5), attribute); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "ReferenceError");
    EXPECT_EQ(error->id, 1069);
    EXPECT_NE(error->message.find("on Number"), std::string::npos) << error->message;

    error = catchError([&] { get(integerToAtom(5), "missing"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1069: Property missing not found on Number and there is no default value.");

    error = catchError([&] { get(obj, "writeOnly"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "ReferenceError");
    EXPECT_EQ(error->message, "Error #1077: Illegal read of write-only property writeOnly on Holder.");

    // This error comes from finding the undefined value's vtable, so the property name plays no
    // part in it.
    error = catchError([&] { get(kUndefinedAtom, "extra"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1010);
}

TEST_F(PropertyOperationsTest, UnusedBindingKindReadsUndefinedAndWritesNothing)
{
    // No Traits produces kind 4: it is entered into the bindings by hand.
    Traits* t = holderClass->ivtable()->traits;
    const Multiname odd = publicName("odd");
    TraitsBindings* bindings = t->getBindings();
    QualifiedNameTable* table = bindings->table();
    // Room has to be made before the entry goes in, so the growth check precedes add. The entry
    // lands in the table that Holder's traits already use, which is why ordinary lookups see it
    // from here on.
    if (table->needsGrowthBeforeAdd())
        table->grow();
    table->add(odd.getName(), odd.getNamespace(), makeBinding(0, kBindUnused));
    const Atom obj = holder();
    // This confirms that the binding is found. Otherwise the checks below would exercise the
    // unbound path, where a write to a sealed Holder raises 1056.
    ASSERT_EQ(bindingKind(toplevel->getBinding(t, &odd)), kBindUnused);
    EXPECT_EQ(getWith(obj, odd), kUndefinedAtom);
    toplevel->setProperty(obj, &odd, integerToAtom(1), toplevel->vtableOfAtom(obj));
    EXPECT_EQ(getWith(obj, odd), kUndefinedAtom);
    // Having a table entry is not enough to count as a property: has answers by kind, and this
    // kind answers false.
    EXPECT_FALSE(has(obj, odd));
}

// ---- Writes

TEST_F(PropertyOperationsTest, WritesByBindingKind)
{
    const Atom obj = holder();
    // The binding kind picks the error. A getter without a setter and a constant share 1074, a
    // method has 1037, and a name with no binding on a sealed class gets 1056.
    struct Case {
        const char* property;
        const char* className;
        const char* message;
    } cases[] = {
        {"readOnly", "ReferenceError", "Error #1074: Illegal write to read-only property readOnly on Holder."},
        {"fixed", "ReferenceError", "Error #1074: Illegal write to read-only property fixed on Holder."},
        {"act", "ReferenceError", "Error #1037: Cannot assign to a method act on Holder."},
        {"undeclared", "ReferenceError", "Error #1056: Cannot create property undeclared on Holder."},
    };
    for (const Case& c : cases) {
        auto error = catchError([&] { set(obj, c.property, integerToAtom(1)); });
        ASSERT_TRUE(error) << c.property;
        EXPECT_EQ(error->className, c.className);
        EXPECT_EQ(error->message, c.message);
    }
    // A primitive cannot gain properties either, so the write fails like one on a sealed object,
    // and the message names Number, the type used for integers.
    auto error = catchError([&] { set(integerToAtom(5), "anything", integerToAtom(1)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1056: Cannot create property anything on Number.");

    set(obj, "num", key("2.25"));
    // The string "2.25" is converted to the slot's declared type on the way in, so the read
    // returns a number and not the text that was stored.
    EXPECT_EQ(core->atomToNumber(get(obj, "num")), 2.25) << "a variable slot coerces";
    const Atom dyn = newInstance(dynClass)->toAtom();
    set(dyn, "made", integerToAtom(8));
    // The same kind of undeclared name that Holder rejects with 1056 is created here, because Dyn
    // was declared dynamic.
    EXPECT_EQ(get(dyn, "made"), integerToAtom(8));
}

// ---- Calls and construction

TEST_F(PropertyOperationsTest, CallsThroughSlotsAndPrototypes)
{
    TestFunction* function = newFunction();
    function->result = integerToAtom(21);
    const Atom obj = holder();
    set(obj, "value", function->toAtom());
    EXPECT_EQ(call(obj, publicName("value"), integerToAtom(2)), integerToAtom(21));
    // The count the callee sees excludes the receiver, matching the argc the helper passed.
    EXPECT_EQ(function->lastArgc, 1);

    set(obj, "value", integerToAtom(3));
    auto error = catchError([&] { call(obj, publicName("value")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1006: value is not a function.");
    set(obj, "num", number(1));
    error = catchError([&] { call(obj, publicName("num")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1006) << "a Number slot holds no function";

    // A string has no binding for shout, so the call takes the function from String's prototype.
    // The missing name after it finds no callable value there and raises 1006.
    toplevel->stringClass->prototypePtr()->setAtomProperty(key("shout"), function->toAtom());
    EXPECT_EQ(call(key("abc"), publicName("shout")), integerToAtom(21));
    error = catchError([&] { call(key("abc"), publicName("whisper")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1006: value is not a function.");

    // Calling an accessor property first needs its value, so a setter without a getter fails as an
    // illegal read, not as a value that is not a function.
    error = catchError([&] { call(obj, publicName("writeOnly")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1077);
    error = catchError([&] { call(kNullObjectAtom, publicName("x")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1009);
}

TEST_F(PropertyOperationsTest, ConstructThroughSlots)
{
    TestFunction* function = newFunction();
    const Atom made = newObject()->toAtom();
    function->constructed = made;
    const Atom obj = holder();
    const Multiname value = publicName("value");
    set(obj, "value", function->toAtom());
    // The result is whatever the function's construct step returns, compared by identity with the
    // object prepared above.
    EXPECT_EQ(construct(obj, value), made) << "a function constructs";
    EXPECT_EQ(function->constructions, 1);

    // The compatibility flag changes the error for a slot holding an object or null from 1115 to
    // 1007. It does not make such a value constructible.
    struct Case {
        Atom slotValue;
        uint32_t flags;
        int32_t id;
    } cases[] = {
        {newObject()->toAtom(), 0, 1115},
        {kNullObjectAtom, 0, 1115},
        {integerToAtom(4), 0, 1115},
        {newObject()->toAtom(), kCompatConstructAnySlotObject, 1007},
        {kNullObjectAtom, kCompatConstructAnySlotObject, 1007},
    };
    for (const Case& c : cases) {
        // The flags are set again for each case, since a value left by the previous one would
        // change which error is raised.
        setCompatibilityFlags(c.flags);
        set(obj, "value", c.slotValue);
        auto error = catchError([&] { construct(obj, value); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "TypeError");
        EXPECT_EQ(error->id, c.id) << textOf(c.slotValue) << " flags " << c.flags;
        if (c.id != 1115)
            continue;
        EXPECT_EQ(error->message, "Error #1115: value is not a constructor.");
    }

    // A method binding is refused with 1064 because of its kind, whereas slots are judged by the
    // value they hold.
    auto error = catchError([&] { construct(obj, publicName("act")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1064);
    error = catchError([&] { construct(obj, publicName("writeOnly")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1077);

    toplevel->stringClass->prototypePtr()->setAtomProperty(key("Maker"), function->toAtom());
    EXPECT_EQ(construct(key("abc"), publicName("Maker")), made);
    // With no binding and nothing on the prototype chain there is no value to construct, which
    // gives 1007 and not the 1115 of an unsuitable slot value.
    error = catchError([&] { construct(key("abc"), publicName("None")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1007);
    error = catchError([&] { toplevel->applyType(integerToAtom(1), 0, nullptr); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1127);
}

TEST_F(PropertyOperationsTest, HasPropertyByBindingKind)
{
    const Atom obj = holder();
    // Presence depends on the declaration and not on access: writeOnly counts although reading it
    // raises 1077. No accessor needs to run for the answer.
    for (const char* declared : {"value", "fixed", "act", "readOnly", "writeOnly"})
        EXPECT_TRUE(has(obj, publicName(declared))) << declared;
    EXPECT_FALSE(has(obj, publicName("undeclared")));

    const Atom dyn = newInstance(dynClass)->toAtom();
    set(dyn, "own", integerToAtom(1));
    objectClass->prototypePtr()->setAtomProperty(key("shared"), integerToAtom(2));
    EXPECT_TRUE(has(dyn, publicName("own")));
    EXPECT_TRUE(has(dyn, publicName("shared"))) << "the delegates answer too";
    // The property was set on Object's prototype, so the search passes through String's prototype
    // and on to its delegate.
    EXPECT_TRUE(has(key("text"), publicName("shared"))) << "a primitive asks its class prototype";
    // The object does hold a public own. Dynamic properties answer to public names, so the same
    // local name in pkg does not match.
    EXPECT_FALSE(has(dyn, Multiname(pkg, intern("own")))) << "no dynamic name";
    auto error = catchError([&] { has(kUndefinedAtom, publicName("own")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1010);
}

// ---- Type operators

TEST_F(PropertyOperationsTest, CoerceByBuiltinType)
{
    // The largest integer atom is 2^28 - 1, or 268435455, so this value is the first one above the
    // range and must be stored as a double.
    const Atom twoTo28 = number(268435456.0);
    // These results can be compared as atoms because they are constants or small integers.
    // Undefined and null turn into the null of the target type, except that void turns both into
    // undefined.
    struct Case {
        Atom value;
        BuiltinType type;
        Atom expected;
        bool boxed;
    } cases[] = {
        {kUndefinedAtom, kBuiltinString, kNullStringAtom, false},
        {kNullObjectAtom, kBuiltinString, kNullStringAtom, false},
        {kUndefinedAtom, kBuiltinObject, kNullObjectAtom, false},
        {kNullObjectAtom, kBuiltinObject, kNullObjectAtom, false},
        {kUndefinedAtom, kBuiltinVoid, kUndefinedAtom, false},
        {kNullObjectAtom, kBuiltinVoid, kUndefinedAtom, false},
        {kUndefinedAtom, kBuiltinNamespace, kNullObjectAtom, false},
        {integerToAtom(kMaxIntegerAtom), kBuiltinUint, integerToAtom(kMaxIntegerAtom), false},
        {integerToAtom(-1), kBuiltinInt, integerToAtom(-1), false},
        {key("12"), kBuiltinInt, integerToAtom(12), false},
        {kUndefinedAtom, kBuiltinBoolean, kFalseAtom, false},
        {key(""), kBuiltinBoolean, kFalseAtom, false},
        {number(NAN), kBuiltinBoolean, kFalseAtom, false},
        {integerToAtom(3), kBuiltinBoolean, kTrueAtom, false},
        {kTrueAtom, kBuiltinNumber, integerToAtom(1), false},
    };
    for (const Case& c : cases) {
        const Atom result = toplevel->coerce(c.value, builtinType(c.type));
        EXPECT_EQ(result, c.expected) << textOf(c.value) << " to type " << c.type;
    }
    // A double atom refers to a stored number, so this result is checked by kind and numeric
    // value, not by comparing atoms.
    const Atom uintResult = toplevel->coerce(twoTo28, builtinType(kBuiltinUint));
    ASSERT_TRUE(isDoubleAtom(uintResult)) << "2^28 is no integer atom";
    EXPECT_EQ(core->atomToNumber(uintResult), 268435456.0);
    // Conversion to uint wraps modulo 2^32: -1 becomes 4294967296 - 1 = 4294967295, which is also
    // too large for an integer atom.
    const Atom fromMinusOne = toplevel->coerce(integerToAtom(-1), builtinType(kBuiltinUint));
    EXPECT_EQ(core->atomToNumber(fromMinusOne), 4294967295.0);
    // Conversion to int wraps as well: 4294967303 modulo 4294967296 leaves 7, which fits an
    // integer atom again.
    const Atom wrapped = toplevel->coerce(number(4294967296.0 + 7), builtinType(kBuiltinInt));
    EXPECT_EQ(wrapped, integerToAtom(7));
    EXPECT_EQ(textOf(toplevel->coerce(integerToAtom(5), builtinType(kBuiltinString))), "5");
}

TEST_F(PropertyOperationsTest, CoerceToOtherTypesTestsTheValuesTraits)
{
    ScriptObject* dyn = newInstance(dynClass);
    Traits* dynType = dynClass->ivtable()->traits;
    // A value that already has the target type, or a subtype of it, comes back as the same atom.
    // No copy or wrapper is made.
    EXPECT_EQ(toplevel->coerce(dyn->toAtom(), dynType), dyn->toAtom());
    EXPECT_EQ(toplevel->coerce(dyn->toAtom(), builtinType(kBuiltinObject)), dyn->toAtom());
    const Atom ns = core->publicNamespace->toAtom();
    EXPECT_EQ(toplevel->coerce(ns, builtinType(kBuiltinNamespace)), ns);
    EXPECT_EQ(toplevel->coerce(integerToAtom(2), builtinType(kBuiltinInt)), integerToAtom(2));

    // Coercion to a class type tests the value and converts nothing, so strings and numbers fail
    // too. A null message means that only the class and id are checked. Strings appear in quotes
    // in the text, numbers do not.
    const std::pair<Atom, const char*> failures[] = {
        {newObject()->toAtom(), nullptr},
        {key("abc"), "Error #1034: Type Coercion failed: cannot convert \"abc\" to Holder."},
        {integerToAtom(3), "Error #1034: Type Coercion failed: cannot convert 3 to Holder."},
    };
    for (const auto& [value, message] : failures) {
        auto error = catchError([&] { toplevel->coerce(value, holderClass->ivtable()->traits); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "TypeError");
        EXPECT_EQ(error->id, 1034);
        if (!message)
            continue;
        EXPECT_EQ(error->message, message);
    }
    auto error = catchError([&] { toplevel->coerce(key("abc"), builtinType(kBuiltinNamespace)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1034: Type Coercion failed: cannot convert \"abc\" to Namespace.");
}

TEST_F(PropertyOperationsTest, InstanceOfFollowsThePrototypeChain)
{
    ScriptObject* dyn = newInstance(dynClass);
    const Atom numberClass = toplevel->numberClass->toAtom();
    EXPECT_EQ(toplevel->instanceOf(integerToAtom(5), numberClass), kTrueAtom);
    EXPECT_EQ(toplevel->instanceOf(number(0.5), numberClass), kTrueAtom);
    EXPECT_EQ(toplevel->instanceOf(key("s"), numberClass), kFalseAtom);
    EXPECT_EQ(toplevel->instanceOf(dyn->toAtom(), dynClass->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->instanceOf(dyn->toAtom(), objectClass->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->instanceOf(newObject()->toAtom(), dynClass->toAtom()), kFalseAtom);
    // Null on the left is simply an instance of nothing, whichever typed null it is. Undefined on
    // the left raises 1010 instead.
    EXPECT_EQ(toplevel->instanceOf(kNullObjectAtom, numberClass), kFalseAtom);
    EXPECT_EQ(toplevel->instanceOf(kNullStringAtom, numberClass), kFalseAtom);
    TestFunction* function = newFunction();
    // The function is an acceptable right-hand side, so there is no 1040. With no prototype to
    // look for, the walk cannot match and the answer is false.
    EXPECT_EQ(toplevel->instanceOf(dyn->toAtom(), function->toAtom()), kFalseAtom) << "a function has no prototype";

    auto error = catchError([&] { toplevel->instanceOf(kUndefinedAtom, numberClass); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1010);
    for (Atom notAClass : {newObject()->toAtom(), integerToAtom(1), kNullObjectAtom}) {
        error = catchError([&] { toplevel->instanceOf(dyn->toAtom(), notAClass); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "Error #1040: The right-hand side of instanceof must be a class or function.");
    }
}

TEST_F(PropertyOperationsTest, InOperator)
{
    // One marker goes on each of three prototypes, so an answer shows which chain was searched.
    // For a string that is String's prototype followed by Object's, never Number's.
    toplevel->stringClass->prototypePtr()->setAtomProperty(key("onString"), integerToAtom(1));
    toplevel->numberClass->prototypePtr()->setAtomProperty(key("onNumber"), integerToAtom(1));
    objectClass->prototypePtr()->setAtomProperty(key("onObject"), integerToAtom(1));
    const Atom text = key("abc");
    EXPECT_EQ(toplevel->inOperator(key("onString"), text), kTrueAtom);
    EXPECT_EQ(toplevel->inOperator(key("onObject"), text), kTrueAtom) << "String's prototype delegates to Object's";
    EXPECT_EQ(toplevel->inOperator(key("onNumber"), text), kFalseAtom) << "only String's prototype chain";

    const Atom obj = holder();
    EXPECT_EQ(toplevel->inOperator(key("value"), obj), kTrueAtom) << "a declared name";
    EXPECT_EQ(toplevel->inOperator(key("nothing"), obj), kFalseAtom);
    ScriptObject* dyn = newInstance(dynClass);
    // The property is stored by numeric index, and both the integer 0 and the string "0" must find
    // it, so the two key forms have to lead to the same entry.
    dyn->setUintProperty(0, integerToAtom(1));
    EXPECT_EQ(toplevel->inOperator(integerToAtom(0), dyn->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->inOperator(integerToAtom(1), dyn->toAtom()), kFalseAtom);
    EXPECT_EQ(toplevel->inOperator(key("0"), dyn->toAtom()), kTrueAtom);
    auto error = catchError([&] { toplevel->inOperator(key("x"), kNullObjectAtom); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1009);
}

TEST_F(PropertyOperationsTest, ClassOperandTraits)
{
    EXPECT_EQ(toplevel->classOperandTraits(dynClass->toAtom()), dynClass->ivtable()->traits);
    // An object that is not a class gets 1041. A primitive such as 5 is treated like null and gets
    // 1009, and undefined keeps 1010.
    const std::pair<Atom, int32_t> errors[] = {
        {newObject()->toAtom(), 1041}, {integerToAtom(5), 1009}, {kNullObjectAtom, 1009}, {kUndefinedAtom, 1010}};
    for (const auto& [value, id] : errors) {
        auto error = catchError([&] { toplevel->classOperandTraits(value); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, id) << textOf(value);
    }
}

// ---- The + operator

TEST_F(PropertyOperationsTest, AddByOperandKinds)
{
    EXPECT_EQ(textOf(core->add(key("2"), integerToAtom(3))), "23");
    EXPECT_EQ(textOf(core->add(integerToAtom(3), key("2"))), "32");
    EXPECT_EQ(core->add(integerToAtom(2), integerToAtom(3)), integerToAtom(5));
    // The sum 268435455 + 1 = 268435456 no longer fits, so the result must move to a double
    // instead of wrapping.
    const Atom past = core->add(integerToAtom(kMaxIntegerAtom), integerToAtom(1));
    ASSERT_TRUE(isDoubleAtom(past)) << "2^28 - 1 + 1 leaves the integer range";
    EXPECT_EQ(core->atomToNumber(past), 268435456.0);
    // The lower end behaves alike: -268435456 - 1 = -268435457 becomes a double. Adding the two
    // limits stays in range and gives the integer -1.
    const Atom below = core->add(integerToAtom(kMinIntegerAtom), integerToAtom(-1));
    ASSERT_TRUE(isDoubleAtom(below));
    EXPECT_EQ(core->atomToNumber(below), -268435457.0);
    EXPECT_EQ(core->add(integerToAtom(kMinIntegerAtom), integerToAtom(kMaxIntegerAtom)), integerToAtom(-1));

    // Under IEEE rules 0 + -0 is +0, which fits integer atom 0, but -0 + -0 is -0. An integer atom
    // has no sign for zero, so that result must stay a double, and signbit is used because -0 == 0
    // compares true.
    const Atom negativeZero = number(-0.0);
    EXPECT_EQ(core->add(integerToAtom(0), negativeZero), integerToAtom(0));
    const Atom bothNegative = core->add(negativeZero, negativeZero);
    ASSERT_TRUE(isDoubleAtom(bothNegative));
    EXPECT_TRUE(std::signbit(core->atomToNumber(bothNegative)));
    // A whole result is returned as an integer atom even when both operands were doubles.
    EXPECT_EQ(core->add(number(0.5), number(0.5)), integerToAtom(1));
    EXPECT_EQ(textOf(core->add(key(""), integerToAtom(4))), "4");
    EXPECT_EQ(textOf(core->add(kNullStringAtom, key("x"))), "nullx");
    EXPECT_EQ(textOf(core->add(kUndefinedAtom, key("x"))), "undefinedx");
    // Without a string operand the values are converted to numbers: undefined gives NaN, true
    // gives 1 and null gives 0.
    EXPECT_TRUE(std::isnan(core->atomToNumber(core->add(kUndefinedAtom, integerToAtom(1)))));
    EXPECT_EQ(core->add(kTrueAtom, integerToAtom(1)), integerToAtom(2));
    EXPECT_EQ(core->add(kNullObjectAtom, integerToAtom(1)), integerToAtom(1));
}

TEST_F(PropertyOperationsTest, AddOfObjectsUsesTheirDefaultValue)
{
    TestFunction* valueOf = newFunction();
    TestFunction* toString = newFunction();
    ScriptObject* prototype = objectClass->prototypePtr();
    // Both functions go on Object's prototype, so plain objects and the date inherit them and the
    // two results, 40 and the text, show which one add consulted.
    prototype->setAtomProperty(key("valueOf"), valueOf->toAtom());
    prototype->setAtomProperty(key("toString"), toString->toAtom());
    valueOf->result = integerToAtom(40);
    toString->result = key("date text");

    ScriptObject* plain = newObject();
    EXPECT_EQ(core->add(plain->toAtom(), integerToAtom(2)), integerToAtom(42));
    // The choice between adding and joining comes after the object is reduced to its default
    // value: 40 + 2 is 42, but "str" and 2 join as "str2".
    valueOf->result = key("str");
    EXPECT_EQ(textOf(core->add(plain->toAtom(), integerToAtom(2))), "str2");

    // A Date concatenates its string, whatever its valueOf says.
    valueOf->result = integerToAtom(40);
    ScriptObject* date = newInstance(newClass(builtinPool, Toplevel::kDateClassIndex));
    // The string preference depends on the object being recognised as a Date, so this is settled
    // before the result is checked. With valueOf in charge the sum would be 41.
    ASSERT_EQ(date->builtinType(), kBuiltinDate);
    EXPECT_EQ(textOf(core->add(date->toAtom(), integerToAtom(1))), "date text1");
}

}  // namespace
}  // namespace tolvane
