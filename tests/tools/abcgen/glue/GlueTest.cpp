// The generated C++ of the fixture block abcglue, compiled with the project's
// warnings as errors and run: descriptor, entry adapters, native-method
// table, handlers and thunks, class creators and placeholders, native-class
// layouts, slot structures and interface functions. The parts that need the
// machine run on a toplevel that has loaded the block with its generated
// tables (GlueRuntime).
#include "abcglue.ids.h"
#include "tests/tools/abcgen/glue/GlueRuntime.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/compiled/LazyValues.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace tolvane::aot::abcglue {
namespace {

// A file that can't be opened gives an empty vector, which the size checks of the caller then
// report.
std::vector<uint8_t> fileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives a method's entry adapter under the type that returns a word. It suits methods whose result
// is an Atom, an integer, a pointer or nothing.
AotEntry entryOf(uint32_t method)
{
    return reinterpret_cast<AotEntry>(kAbcInfo.methodCode[method]);
}

// The entry of a method that returns Number has to be called under this type, because a double
// comes back in another way than a word does.
AotNumberEntry numberEntryOf(uint32_t method)
{
    return reinterpret_cast<AotNumberEntry>(kAbcInfo.methodCode[method]);
}

// A receiver address for the adapters, which pass it on without using it.
GlueThingObject* someThing()
{
    // Static storage gives the same address on each call, so the value passed in can be compared
    // later. No object lives there, so nothing may read through it.
    alignas(8) static char storage[8];
    return reinterpret_cast<GlueThingObject*>(storage);
}

TEST(GlueDescriptor, BytesDigestAndCounts)
{
    const std::vector<uint8_t> abc = fileBytes(ZINTH_GLUE_ABC);
    const std::vector<uint8_t> stub = fileBytes(ZINTH_GLUE_STUB);
    // Four bytes come before the digest, which leaves twenty for the digest itself.
    ASSERT_EQ(stub.size(), 24u);
    // Must hold before the comparison below, which reads as many bytes from the descriptor as the
    // file has.
    ASSERT_EQ(abc.size(), kAbcInfo.abcLength);
    EXPECT_TRUE(std::equal(abc.begin(), abc.end(), kAbcInfo.abcData));
    EXPECT_TRUE(std::equal(stub.begin() + 4, stub.end(), kAbcInfo.digest)) << "the digest is the stub's";
    EXPECT_EQ(kAbcInfo.methodCount, kMethodCount);
    EXPECT_EQ(kAbcInfo.classCount, kClassCount);
    // There is one activation record per method, so the table can be indexed by method number.
    EXPECT_EQ(kAbcInfo.activationInitCount, kMethodCount);
    // One record per use: the two uses of "lazy text" have their own.
    ASSERT_EQ(kAbcInfo.lazyCount, 3u);
    ASSERT_EQ(kAbcInfo.lazyCount, kLazyCount);
    const AotLazyValue* lazy = kAbcInfo.lazyValues;
    ASSERT_NE(lazy, nullptr);
    for (uint32_t i = 0; i < kLazyCount; ++i)
        EXPECT_EQ(lazy[i].method, Compiled::method::lazies);
    EXPECT_EQ(lazy[0].resolver, lazyResolver(&resolveLazyString));
    EXPECT_EQ(lazy[1].resolver, lazyResolver(&resolveLazyName));
    EXPECT_EQ(lazy[2].resolver, lazyResolver(&resolveLazyString));
    // Records 0 and 2 stay separate although they point at the same pool string.
    EXPECT_EQ(lazy[0].poolIndex, lazy[2].poolIndex);
    ASSERT_NE(kAbcInfo.lazyCells, nullptr);
    ASSERT_NE(kAbcInfo.lazyStorage, nullptr);
    // The multiname records: null-ended, with the pool index of each.
    ASSERT_NE(kAbcInfo.multinameCells, nullptr);
    // One record the fixture's body names, then those of the generated script
    // initialiser: for each of its classes, its bases' names and its own.
    ASSERT_GT(kMultinameCount, 1u);
    for (uint32_t i = 0; i < kMultinameCount; ++i) {
        // Pool index 0 is the format's entry for any name, so a record must never carry it.
        EXPECT_NE(kAbcInfo.multinameCells[i], nullptr) << i;
        EXPECT_NE(kAbcInfo.multinameIndices[i], 0u) << i;
    }
    // The closing null stands one past the last record, so the array holds kMultinameCount + 1
    // entries.
    EXPECT_EQ(kAbcInfo.multinameCells[kMultinameCount], nullptr);
    EXPECT_EQ(Compiled::multiname::lazies_0, 0u);
    // Empty while no pool of the block lives (each pool takes its own
    // entries out when it goes), whichever tests ran before.
    ASSERT_NE(kAbcInfo.scriptTraits, nullptr);
    for (uint32_t i = 0; i < kScriptCount; ++i)
        EXPECT_EQ(kAbcInfo.scriptTraits[i], nullptr);
    ASSERT_NE(kAbcInfo.abcEnvCell, nullptr);
    EXPECT_EQ(*kAbcInfo.abcEnvCell, nullptr);
    EXPECT_EQ(kAbcInfo.debugInfo, nullptr);
}

TEST(GlueDescriptor, MethodCodeIsNullExactlyForMethodsWithoutCode)
{
    // Native methods, and the methods of an interface (its constructor too).
    const std::set<int32_t> natives(kNativeMethodIds.begin(), kNativeMethodIds.end());
    const std::set<uint32_t> interface{IShape::kIinit, IShape::method::area, IShape::method::get_name,
                                       IShape::method::set_name};
    ASSERT_FALSE(natives.empty());
    for (uint32_t i = 0; i < kMethodCount; ++i) {
        const bool native = natives.count(static_cast<int32_t>(i)) != 0;
        // Compares two truths, so it fails both when an adapter is missing and when a native or
        // interface method has one.
        EXPECT_EQ(kAbcInfo.compiledMethod(i) == nullptr, native || interface.count(i)) << "method " << i;
    }
    EXPECT_NE(kAbcInfo.compiledMethod(IShape::kCinit), nullptr) << "an interface's class initialiser runs";
}

TEST(GlueDescriptor, TheActivationInitialiserIsTheLastMethod)
{
    // The generated initialiser comes after the block's other methods, which gives it the highest
    // number.
    const uint32_t last = kMethodCount - 1;
    for (uint32_t i = 0; i < kMethodCount; ++i) {
        const AotActivationInit& init = kAbcInfo.activationInits[i];
        // Only deep has an activation in need of initial values. Its record names the initialiser
        // by number and by code, and the two must agree with the method table.
        if (i == Compiled::method::deep) {
            EXPECT_EQ(init.initMethod, last);
            EXPECT_EQ(init.initCode, kAbcInfo.methodCode[last]);
            ASSERT_NE(init.initCode, nullptr);
        } else {
            EXPECT_EQ(init.initMethod, AotActivationInit::kNoInitMethod) << "method " << i;
            EXPECT_EQ(init.initCode, nullptr);
        }
    }
}

TEST(GlueEntries, ParametersArriveIntact)
{
    // Slot 0 is the receiver and the parameters follow, while the count passed to the entry leaves
    // the receiver out: two here for three slots. The null environment serves because the body
    // doesn't use it.
    uint64_t args[3] = {0, doubleSlot(-0.25), uintSlot(0xFFFFFFFFu)};
    EXPECT_EQ(numberEntryOf(Compiled::method::pair)(nullptr, 2, args), -0.5) << "a Number result as a double";
    EXPECT_EQ(GlueCalls::get().d, -0.25);
    EXPECT_EQ(GlueCalls::get().u, 0xFFFFFFFFu);

    // The receiver travels as a pointer in slot 0, so the body must record exactly this address.
    uint64_t iinit[3] = {pointerSlot(someThing()), doubleSlot(1e300), uintSlot(7)};
    EXPECT_EQ(entryOf(Thing::kIinit)(nullptr, 2, iinit), kUndefinedAtom);
    EXPECT_EQ(GlueCalls::get().last, "Thing iinit");
    EXPECT_EQ(GlueCalls::get().pointer, someThing());
    EXPECT_EQ(GlueCalls::get().d, 1e300);
    EXPECT_EQ(GlueCalls::get().u, 7u);
}

TEST(GlueEntries, OmittedOptionalsGetTheirDefaults)
{
    // Slots of omitted parameters hold garbage: the adapter must not read them.
    std::vector<uint64_t> args(8, 0xDEADBEEFDEADBEEFull);
    args[0] = 0;
    // A count of 0 makes the adapter fill in all seven parameters. The first defaults to 0 and the
    // body returns it, hence the word 0.
    EXPECT_EQ(entryOf(Compiled::method::optionals)(nullptr, 0, args.data()), 0u);
    // A reference into the record, so the checks after the later calls see the new values without
    // fetching them again.
    const GlueCalls::Optionals& got = GlueCalls::get().optionals;
    EXPECT_EQ(got.i, 0);
    EXPECT_EQ(got.u, 0u);
    // NaN differs from itself, so an equality check could never pass.
    EXPECT_TRUE(std::isnan(got.n));
    EXPECT_EQ(got.p, std::numeric_limits<double>::infinity());
    EXPECT_EQ(got.m, -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(got.f);
    EXPECT_EQ(got.any, kUndefinedAtom);

    // Supplied ones win, a Boolean word of 7 arrives as true, a negative int
    // comes back sign-extended in the word.
    args = {0, intSlot(-3), uintSlot(9), doubleSlot(1.5), doubleSlot(2.5), doubleSlot(3.5), 7, kNullObjectAtom};
    const uintptr_t word = entryOf(Compiled::method::optionals)(nullptr, 7, args.data());
    // -3 must fill the whole word: on a 64-bit machine 0xFFFFFFFFFFFFFFFD, not 0x00000000FFFFFFFD.
    EXPECT_EQ(word, static_cast<uintptr_t>(intptr_t{-3}));
    EXPECT_EQ(got.u, 9u);
    EXPECT_EQ(got.n, 1.5);
    EXPECT_EQ(got.m, 3.5);
    EXPECT_TRUE(got.f);
    // The word is 1 and not 7, which shows that the adapter turned the slot into a real bool
    // instead of copying it.
    EXPECT_EQ(GlueCalls::get().flagWord, 1u);
    EXPECT_EQ(got.any, kNullObjectAtom);

    // Only the first three supplied.
    args[0] = 0;
    // The slots still hold 2.5, 3.5 and 7 from the call before, so an adapter that ignored the
    // count would pass those on instead of the defaults.
    entryOf(Compiled::method::optionals)(nullptr, 3, args.data());
    EXPECT_EQ(got.n, 1.5);
    EXPECT_EQ(got.p, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(got.f);
}

TEST(GlueEntries, TheRestTripleFollowsTheDeclaredParameters)
{
    // Pairs a method with what it adds to the rest count, so the same checks serve gather and
    // counted.
    struct Case {
        uint32_t method;
        uintptr_t extra;
    };
    for (const Case c : {Case{Compiled::method::gather, 0}, Case{Compiled::method::counted, 100}}) {
        // No extras: a null address, a count of 0.
        uint64_t none[5] = {0, intSlot(4), 0, 0, pointerSlot(nullptr)};
        // One declared parameter and no extras. The rest address, count and array object still
        // take slots 2 to 4, though the passed count is 1.
        EXPECT_EQ(entryOf(c.method)(nullptr, 1, none), c.extra);
        EXPECT_EQ(GlueCalls::get().i, 4);
        EXPECT_EQ(GlueCalls::get().atoms, nullptr);
        EXPECT_EQ(GlueCalls::get().count, 0u);

        Atom extras[2] = {kTrueAtom, kFalseAtom};
        // Only its address matters: the body records the pointer as the array object and never
        // reads through it.
        int array = 0;
        uint64_t two[5] = {0, intSlot(-1), pointerSlot(extras), 2, pointerSlot(&array)};
        // The passed count of 3 is the declared parameter plus two extras, so the results are 2
        // for gather and 102 for counted.
        EXPECT_EQ(entryOf(c.method)(nullptr, 3, two), 2 + c.extra);
        EXPECT_EQ(GlueCalls::get().atoms, extras);
        EXPECT_EQ(GlueCalls::get().count, 2u);
        EXPECT_EQ(GlueCalls::get().pointer, &array);
    }
}

TEST(GlueEntries, ResultForms)
{
    uint64_t args[1] = {0};
    EXPECT_EQ(entryOf(Compiled::method::nothing)(nullptr, 0, args), kUndefinedAtom) << "a void method yields 4";
    EXPECT_EQ(kUndefinedAtom, 4u);
    EXPECT_EQ(entryOf(Compiled::method::negative)(nullptr, 0, args), static_cast<uintptr_t>(intptr_t{-5}))
        << "an int comes back raw";
    // The same kind of call as above, but through the type that returns a double.
    EXPECT_EQ(numberEntryOf(Compiled::method::deep)(nullptr, 0, args), -std::numeric_limits<double>::infinity());

    uint64_t atom[1] = {kTrueAtom};
    // The body returns a null String, which leaves the entry as the word 0 and not as an Atom.
    EXPECT_EQ(entryOf(Compiled::prototypeMethod::toString)(nullptr, 0, atom), 0u);
    EXPECT_EQ(GlueCalls::get().last, "prototype toString");
    EXPECT_EQ(GlueCalls::get().atom, kTrueAtom) << "a prototype function's receiver is untyped";

    uint64_t self[1] = {pointerSlot(someThing())};
    // The body returns its receiver, so a pointer result must come back bit for bit.
    EXPECT_EQ(entryOf(BigThing::method::get_name)(nullptr, 0, self), reinterpret_cast<uintptr_t>(someThing()));
}

// Finds a native method's handler and gives it the type the caller names, which must be the
// handler's exact signature because nothing checks it. Null means either that there is no such
// record or that the record is a placeholder's.
template <class Handler>
Handler handlerOf(int32_t method)
{
    for (const NativeMethodEntry* e = kNativeMethods; !e->isEnd(); ++e) {
        if (e->methodId == method)
            return reinterpret_cast<Handler>(e->handler);
    }
    return nullptr;
}

// Searches up to the end record. Null means the method is not native, so callers that use the
// result directly must pass the number of a native method.
const NativeMethodEntry* recordOf(int32_t method)
{
    for (const NativeMethodEntry* e = kNativeMethods; !e->isEnd(); ++e) {
        if (e->methodId == method)
            return e;
    }
    return nullptr;
}

TEST(GlueNatives, RecordsAscendEndAndShareThunksBySignature)
{
    std::vector<int32_t> ids;
    // Declared outside the loop because the end record, where the loop stops, is checked
    // afterwards.
    const NativeMethodEntry* e = kNativeMethods;
    for (; !e->isEnd(); ++e) {
        ids.push_back(e->methodId);
        EXPECT_EQ(e->adjustment, 0);
        EXPECT_NE(e->thunk, nullptr);
    }
    EXPECT_EQ(e->methodId, NativeMethodEntry::kEndMethodId);
    EXPECT_EQ(ids, std::vector<int32_t>(kNativeMethodIds.begin(), kNativeMethodIds.end()));
    // Equality with the list of numbers alone would also hold for an unsorted table if the list
    // were unsorted too.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    const NativeMethodEntry* scale = recordOf(Thing::method::scale);
    const NativeMethodEntry* shift = recordOf(Thing::method::shift);
    const NativeMethodEntry* nudge = recordOf(Thing::method::nudge);
    ASSERT_TRUE(scale && shift && nudge);
    // The defaults belong to the thunk. Scale and shift use the same ones and can share it, while
    // nudge takes 3 where scale takes 2 and needs its own. The handler is not part of the thunk,
    // so the two records still name different ones.
    EXPECT_EQ(scale->thunk, shift->thunk) << "one signature, one thunk";
    EXPECT_NE(scale->thunk, nudge->thunk) << "another default, another thunk";
    EXPECT_NE(scale->handler, shift->handler);
    const NativeMethodEntry* later = recordOf(Thing::method::later);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->handler, nullptr) << "a placeholder has no handler; its thunk raises";
    EXPECT_NE(later->thunk, scale->thunk);
}

// Where a member lies inside an object.
size_t offsetIn(const void* object, const void* member)
{
    return static_cast<size_t>(static_cast<const char*>(member) - static_cast<const char*>(object));
}

TEST(GlueLayout, NativeClassRecordsAreSizeofExpressions)
{
    // Records 0 to 4 belong to Object, Class, Thing, Compiled and Later. Another test finds Thing
    // by its place, 2, so a record added before it moves that index.
    ASSERT_EQ(kNativeClassLayouts.size(), 5u);
    const NativeClassLayout& object = kNativeClassLayouts[0];
    EXPECT_EQ(object.classIndex, static_cast<int32_t>(Object::kClassIndex));
    EXPECT_EQ(object.classSize, ObjectLayout::kClassClosureSize);
    EXPECT_EQ(object.instanceSize, ObjectLayout::kScriptObjectSize);
    const NativeClassLayout& cls = kNativeClassLayouts[1];
    EXPECT_EQ(cls.classIndex, static_cast<int32_t>(Class::kClassIndex));
    EXPECT_EQ(cls.instanceSize, ObjectLayout::kClassClosureSize) << "instances of Class are class objects";
    const NativeClassLayout& thing = kNativeClassLayouts[2];
    EXPECT_EQ(thing.classIndex, static_cast<int32_t>(Thing::kClassIndex));
    // Both sides come from sizeof, so a member added to the native class changes the record and
    // the expectation together.
    EXPECT_EQ(thing.instanceSize, sizeof(GlueThingObject));
    EXPECT_EQ(thing.classSize, sizeof(GlueThingClass));
    EXPECT_EQ(thing.ownConstruct, 0u);
    // A class with a native instance but no class-object class: a size-0
    // record, which the loader treats as a plain class object.
    const NativeClassLayout& compiled = kNativeClassLayouts[3];
    EXPECT_EQ(compiled.classIndex, static_cast<int32_t>(Compiled::kClassIndex));
    EXPECT_EQ(compiled.classSize, 0u);
    EXPECT_EQ(compiled.instanceSize, ObjectLayout::kScriptObjectSize);
    // The plain class object, its static slots (four 4-byte words, two
    // pointers, a double) and the dynamic table.
    EXPECT_EQ(Compiled::kClassSize, ObjectLayout::kClassClosureSize + 4 * 4 + 2 * 8 + 8 + ObjectLayout::kDynamicTableSize);
    // A placeholder: the generated class-object class, plain instances.
    const NativeClassLayout& later = kNativeClassLayouts[4];
    EXPECT_EQ(later.classIndex, static_cast<int32_t>(Later::kClassIndex));
    EXPECT_EQ(later.classSize, sizeof(placeholder::GlueLaterClass));
    EXPECT_EQ(later.instanceSize, 0u);

    // The table the loader reads carries the same values, and a creator
    // exactly where there is a class-object class.
    size_t i = 0;
    // Walks the loader's table beside the layout list. Both variables outlive the loop, so the
    // checks behind it can prove that the two end at the same place.
    const NativeClassEntry* e = kNativeClasses;
    for (; !e->isEnd(); ++e, ++i) {
        // Stops before the layout list is read past its end if the loader's table is longer.
        ASSERT_LT(i, kNativeClassLayouts.size());
        const NativeClassLayout& c = kNativeClassLayouts[i];
        EXPECT_EQ(e->classIndex, c.classIndex);
        EXPECT_EQ(e->classSize, c.classSize);
        EXPECT_EQ(e->classSlotsOffset, c.classSlotsOffset);
        EXPECT_EQ(e->instanceSize, c.instanceSize);
        EXPECT_EQ(e->instanceSlotsOffset, c.instanceSlotsOffset);
        EXPECT_EQ(e->ownConstruct, c.ownConstruct);
        // Compiled has class size 0 and so must have no creator; the other four must have one.
        EXPECT_EQ(e->creator != nullptr, c.classSize != 0) << c.classIndex;
    }
    EXPECT_EQ(i, kNativeClassLayouts.size());
    EXPECT_EQ(e->classIndex, NativeClassEntry::kEndClassIndex);
}

TEST(GlueLayout, SlotStructuresFollowTheMachineOrder)
{
    using S = GlueThingObjectSlots;
    // 4-byte words, then pointer-sized words, then doubles.
    EXPECT_EQ(offsetof(S, count), 0u);
    EXPECT_EQ(offsetof(S, ready), 4u);
    // The two four-byte words fill the first eight bytes, so the pointers start at 8 without
    // padding. Three of them take the bytes up to 32, where the double follows, and the total is
    // 40.
    EXPECT_EQ(offsetof(S, title), 8u);
    EXPECT_EQ(offsetof(S, anything), 16u);
    EXPECT_EQ(offsetof(S, parent), 24u);
    EXPECT_EQ(offsetof(S, ratio), 32u);
    EXPECT_EQ(sizeof(S), 40u);
    // The subclass's own slots lie behind the native object.
    EXPECT_EQ(BigThing::offset::tag, sizeof(GlueThingObject));
    // The native object contains a double, so its size is a multiple of 8. With tag at that size,
    // weight lies on the next boundary, eight bytes further.
    EXPECT_EQ(BigThing::offset::weight, sizeof(GlueThingObject) + 8);
    EXPECT_EQ(BigThing::kInstanceSize, sizeof(GlueThingObject) + 16);
}

TEST(GlueInterfaces, NumbersMapToDispatchIds)
{
    // BigThing takes the interface over from Thing, so its function must give Thing's dispatch
    // numbers as well.
    for (const AotClassHook hook : {kAbcInfo.classHooks[Thing::kClassIndex], kAbcInfo.classHooks[BigThing::kClassIndex]}) {
        ASSERT_NE(hook, nullptr);
        EXPECT_EQ(hook(static_cast<int32_t>(IShape::inum::area)), static_cast<int32_t>(Thing::disp::area));
        EXPECT_EQ(hook(static_cast<int32_t>(IShape::inum::get_name)), static_cast<int32_t>(Thing::disp::get_name));
        EXPECT_EQ(hook(static_cast<int32_t>(IShape::inum::set_name)), static_cast<int32_t>(Thing::disp::set_name));
        // Getter and setter of one name are two interface methods, so they need different numbers.
        EXPECT_NE(hook(static_cast<int32_t>(IShape::inum::get_name)), hook(static_cast<int32_t>(IShape::inum::set_name)));
        // Numbers the interface doesn't use, negative ones included, must give -1, which can't be
        // mistaken for a dispatch number.
        for (int32_t other : {3, 63, -1, static_cast<int32_t>(0xFFFFFFFFu)})
            EXPECT_EQ(hook(other), -1) << other;
    }
    EXPECT_NE(kAbcInfo.classHooks[Thing::kClassIndex], kAbcInfo.classHooks[BigThing::kClassIndex])
        << "a subclass has its own function";
    EXPECT_EQ(kAbcInfo.classHooks[Compiled::kClassIndex], nullptr);
    EXPECT_EQ(kAbcInfo.classHooks[IShape::kClassIndex], nullptr);
}


// ---- On the machine

// Runs the thunk of a native method the way the invoker does.
uintptr_t callThunk(MethodEnv* env, int32_t method, int32_t argc, uint64_t* args)
{
    // The record is used without a check, so the method must be native. The environment has to be
    // the method's own, since a shared thunk gets the handler through it.
    return recordOf(method)->thunk(env, argc, args);
}

// Adds to the loaded block a Thing class object made by its creator, an instance of it, and an
// instance of the C++ subclass. The base keeps them where the collector sees them, so the plain
// pointers stay valid during a test.
class GlueMachine : public GlueRuntime {
protected:
    void SetUp() override
    {
        GlueRuntime::SetUp();
        // A failed assertion in the base only leaves the base's function, so without this check
        // the code below would work on a block that was never loaded.
        if (HasFatalFailure())
            return;
        // The cast yields null if the creator made a plain class object, and the assertion then
        // ends the set-up.
        thingClass = dynamic_cast<GlueThingClass*>(createClass(Thing::kClassIndex));
        ASSERT_NE(thingClass, nullptr);
        thing = createInstance<GlueThingObject>(thingClass);
        // BigThing's declared slots lie behind the native object, so createInstance adds room for
        // them to the size of the C++ class.
        big = createInstance<GlueBigThingObject>(createClass(BigThing::kClassIndex));
    }

    // Makes a new environment for each call and registers it as the method's current one.
    uintptr_t call(int32_t method, int32_t argc, uint64_t* args) { return callThunk(envOf(method), method, argc, args); }

    GlueThingClass* thingClass = nullptr;
    GlueThingObject* thing = nullptr;
    GlueBigThingObject* big = nullptr;
};

TEST_F(GlueMachine, TheBlocksScriptTableHoldsTheLivePoolsScripts)
{
    // Loading the pool fills the table that is empty while no pool of the block lives.
    for (uint32_t i = 0; i < kScriptCount; ++i)
        EXPECT_EQ(kAbcInfo.scriptTraits[i], held.pool->scriptAt(i)) << i;
}

TEST_F(GlueMachine, HandlersMakeTheMemberCallVirtualWhereDeclared)
{
    using Scale = int32_t (*)(GlueThingObject*, int32_t, bool);
    // A handler takes the object and its typed parameters directly, without environment or count.
    Scale scale = handlerOf<Scale>(Thing::method::scale);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale(thing, 3, true), 30);
    EXPECT_EQ(GlueCalls::get().last, "scale");
    // The same handler as above, so only a virtual call inside it can reach the override: -3
    // instead of 30.
    EXPECT_EQ(scale(big, 3, false), -3) << "the override runs";
    EXPECT_EQ(GlueCalls::get().last, "big scale");

    using Collect = uint32_t (*)(GlueThingObject*, int32_t, const Atom*, uint32_t);
    Atom extras[3] = {kTrueAtom, kTrueAtom, kFalseAtom};
    EXPECT_EQ(handlerOf<Collect>(Thing::method::collect)(thing, 8, extras, 3), 3u);
    EXPECT_EQ(GlueCalls::get().atoms, extras);

    using Area = double (*)(GlueThingObject*);
    // The width starts at 2, so the area is 4.
    EXPECT_EQ(handlerOf<Area>(Thing::method::area)(thing), 4.0);

    using Check = bool (*)(GlueThingClass*, bool);
    // A static method's handler takes the class object in place of an instance; the body returns
    // the flag inverted.
    EXPECT_FALSE(handlerOf<Check>(Thing::staticMethod::check)(thingClass, true)) << "the named static function";
    EXPECT_EQ(GlueCalls::get().last, "check");
    EXPECT_EQ(GlueCalls::get().pointer, thingClass);
}

TEST_F(GlueMachine, ThunksPassDefaultsBooleansAndShareBySignature)
{
    // Marks the parameter slots with a pattern that would show up in the result if a thunk read an
    // omitted one.
    uint64_t args[3] = {pointerSlot(thing), 0xBAD0BAD0BAD0BAD0ull, 0xBAD0BAD0BAD0BAD0ull};
    // The default of 2 times ten gives 20; the pattern in slot 1 must not be used.
    EXPECT_EQ(call(Thing::method::scale, 0, args), intResult(20)) << "by defaults to 2";
    EXPECT_FALSE(GlueCalls::get().flag);
    args[1] = intSlot(-4);
    args[2] = 7;
    EXPECT_EQ(call(Thing::method::scale, 2, args), intResult(-40)) << "a negative int result, sign-extended";
    EXPECT_TRUE(GlueCalls::get().flag) << "a Boolean word of 7 arrives as true";
    // The shared thunk calls each method's own handler.
    EXPECT_EQ(call(Thing::method::shift, 1, args), intResult(-5));
    EXPECT_EQ(GlueCalls::get().last, "shift");
    EXPECT_FALSE(GlueCalls::get().flag) << "flag omitted: false";
    // The default of 3 plus one gives 4; taking -4 from slot 1 would have given -3.
    EXPECT_EQ(call(Thing::method::nudge, 0, args), intResult(4)) << "nudge's own default, 3";
    // Through the table, on a C++ subclass instance: the override runs.
    args[0] = pointerSlot(big);
    // The override negates, so -4 gives 4, where Thing's own body would give -40.
    EXPECT_EQ(call(Thing::method::scale, 1, args), intResult(4));
    EXPECT_EQ(GlueCalls::get().last, "big scale");
}

TEST_F(GlueMachine, ThunksPassTheRestAndReturnVoidAndNumberResults)
{
    // The receiver, the declared parameter, then two words that count as extras only when the
    // count covers them.
    uint64_t args[4] = {pointerSlot(thing), intSlot(1), kTrueAtom, kFalseAtom};
    EXPECT_EQ(call(Thing::method::collect, 1, args), 0u);
    EXPECT_EQ(GlueCalls::get().atoms, nullptr) << "no extras: a null address";
    EXPECT_EQ(GlueCalls::get().count, 0u);
    EXPECT_EQ(call(Thing::method::collect, 3, args), 2u);
    // The extras are passed where they lie, in the caller's own slots, so they are not copied and
    // live only as long as this array.
    EXPECT_EQ(GlueCalls::get().atoms, reinterpret_cast<const Atom*>(&args[2]));
    EXPECT_EQ(GlueCalls::get().atoms[1], kFalseAtom);

    EXPECT_EQ(call(Thing::method::touch, 0, args), kUndefinedAtom) << "void gives undefined";
    // Slot 1 holds the integer 1 and no String. That works because set_name only records the
    // pointer.
    EXPECT_EQ(call(Thing::method::set_name, 1, args), kUndefinedAtom);
    // Under a `*` declaration: a member that returns nothing gives undefined,
    // one that returns an Atom gives it.
    uint64_t any[3] = {pointerSlot(thing), kTrueAtom, pointerSlot(thing)};
    EXPECT_EQ(call(Thing::method::keep, 1, any), kUndefinedAtom);
    EXPECT_EQ(GlueCalls::get().last, "keep");
    EXPECT_EQ(GlueCalls::get().atom, kTrueAtom);
    EXPECT_EQ(call(Thing::method::pick, 2, any), kTrueAtom);
    EXPECT_EQ(GlueCalls::get().last, "pick");

    // The table stores all thunks under one type, but this one returns a double and must be called
    // as such, so it is cast back first.
    const auto numberThunk = reinterpret_cast<NativeNumberThunk>(
        reinterpret_cast<NativeHandler>(recordOf(Thing::method::area)->thunk));
    EXPECT_EQ(numberThunk(envOf(Thing::method::area), 0, args), 4.0);

    // Bit 32 is set and the low 32 bits are zero. The flag therefore arrives as false, and the
    // inverting body gives 1.
    uint64_t check[2] = {pointerSlot(thingClass), 0x100000000ull};
    EXPECT_EQ(call(Thing::staticMethod::check, 1, check), 1u) << "only the low word counts: false";
    EXPECT_EQ(GlueCalls::get().pointer, thingClass);
}

TEST_F(GlueMachine, PlaceholderMethodsRaiseError1001NamingTheMethod)
{
    struct Case {
        int32_t method;
        const char* name;
    };
    // The expected names separate instance from static methods: the class name carries a $ for a
    // static one.
    for (const Case& c : {Case{Thing::method::later, "glue::Thing/later"}, Case{Later::method::soon, "glue::Later/soon"},
                          Case{Later::staticMethod::make, "glue::Later$/make"}}) {
        EXPECT_EQ(recordOf(c.method)->handler, nullptr) << c.name;
        // The receiver is a Thing even for the methods of Later. That does no harm, because the
        // thunk raises without using it.
        uint64_t args[2] = {pointerSlot(thing), intSlot(1)};
        const std::string message = expectError([&] { call(c.method, 1, args); }, "Error", 1001);
        EXPECT_EQ(message, std::string("Error #1001: The method ") + c.name + " is not implemented.");
    }

    // Called late-bound, through the method's invoker.
    MethodInfo* later = envOf(Thing::method::later)->method();
    // The signature is resolved and the method prepared before it is invoked late-bound; the
    // environment to call is made after that.
    later->resolveSignature(toplevel);
    mgr->init(later, nullptr);
    MethodEnv* env = envOf(Thing::method::later);
    // Late-bound arguments are Atoms with the receiver first, and the count of 1 leaves the
    // receiver out.
    Atom argv[2] = {thing->toAtom(), integerToAtom(1)};
    const std::string message = expectError([&] { env->invoke(1, argv); }, "Error", 1001);
    EXPECT_EQ(message, "Error #1001: The method glue::Thing/later is not implemented.");
    // Without a debugger the message is the bare number, so text must not be relied on there.
    auto bare = catchErrorWithoutDebugger([&] { env->invoke(1, argv); });
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->message, "Error #1001");
}

// Late-bound, the invoker coerces the arguments before the thunk: undefined
// for an Object parameter arrives as the null object Atom 1; a Thing
// parameter takes a subclass instance, and an object of an unrelated class
// raises TypeError 1034 without the handler running.
TEST_F(GlueMachine, TheInvokerCoercesObjectAndClassParametersBeforeTheThunk)
{
    MethodInfo* pick = envOf(Thing::method::pick)->method();
    pick->resolveSignature(toplevel);
    mgr->init(pick, nullptr);
    MethodEnv* env = envOf(Thing::method::pick);
    Atom accepted[3] = {thing->toAtom(), kUndefinedAtom, big->toAtom()};
    // The body returns its first parameter as it came, so the result shows the coerced value and
    // not the undefined that was passed.
    EXPECT_EQ(env->invoke(2, accepted), kNullObjectAtom);
    EXPECT_EQ(GlueCalls::get().last, "pick");
    EXPECT_EQ(GlueCalls::get().atom, kNullObjectAtom);
    // The class parameter reaches the handler as an object pointer, not as an Atom.
    EXPECT_EQ(GlueCalls::get().pointer, big);
    // A class object is an object of the wrong class and 3 is no object at all; both must be
    // refused.
    for (const Atom unrelated : {thingClass->toAtom(), integerToAtom(3)}) {
        // The accepted call left "pick" in the record, so it is cleared to make a call of the
        // handler visible.
        GlueCalls::get().last.clear();
        Atom refused[3] = {thing->toAtom(), kTrueAtom, unrelated};
        expectError([&] { env->invoke(2, refused); }, "TypeError", 1034);
        EXPECT_EQ(GlueCalls::get().last, "") << "the handler never ran";
    }
}

TEST_F(GlueMachine, AnOmittedStringParameterIsTheDefaultFromThePool)
{
    // The default is a pool string and not a constant in the adapter, so this entry needs a real
    // environment to find the pool.
    MethodEnv* env = envOf(Compiled::method::label);
    uint64_t args[2] = {0, 0xBAD0BAD0BAD0BAD0ull};
    const uintptr_t word = entryOf(Compiled::method::label)(env, 0, args);
    ASSERT_NE(word, 0u);
    auto* fetched = reinterpret_cast<::tolvane::String*>(word);
    EXPECT_EQ(text(fetched), "glue default");
    // Compares addresses, not text: the default must be the very object that interning the same
    // text gives.
    EXPECT_EQ(fetched, intern("glue default")) << "the pool's string, interned";
    EXPECT_EQ(entryOf(Compiled::method::label)(env, 0, args), word) << "fetched again on each defaulted call";
    ::tolvane::String* given = intern("given");
    args[1] = pointerSlot(given);
    // A supplied string must pass through untouched, so the address given is the address returned.
    EXPECT_EQ(entryOf(Compiled::method::label)(env, 1, args), reinterpret_cast<uintptr_t>(given));
}

TEST_F(GlueMachine, TheGeneratedActivationInitialiserGivesTheSlotsTheirInitialValues)
{
    // The environment only leads the initialiser to the block's pool; the
    // activation method's own serves.
    MethodEnv* env = envOf(Compiled::method::deep);
    Traits* activation = env->method()->activationTraits();
    ASSERT_NE(activation, nullptr);
    ScriptObject* object = nullptr;
    auto error = catchError([&] {
        // The Traits are resolved only if this has not happened yet, and before a VTable and an
        // object are made from them.
        if (!activation->isResolved())
            activation->resolveSelf(toplevel);
        object = ScriptObject::create(core->newVTable(activation, nullptr, toplevel), nullptr);
    });
    ASSERT_FALSE(error) << error->message;
    // Puts the object where the collector sees it. The last entry is taken because createInstance
    // fills the table from the front.
    held.objects[kHeldClasses - 1] = object;
    uint64_t args[1] = {pointerSlot(object)};
    // The generated code links a frame while it runs; comparing the list's head before and after
    // shows that it was taken out again.
    MethodFrame* const head = core->methodFrames;
    // The initialiser has the block's last method number and takes the activation object as its
    // receiver.
    EXPECT_EQ(entryOf(kMethodCount - 1)(env, 0, args), kUndefinedAtom);
    EXPECT_EQ(core->methodFrames, head) << "its frame unlinked on return";

    // The slots in declaration order.
    auto slot = [&](uint32_t index) { return object->getSlotAtom(index); };
    // Reads the slot as a double, so the check doesn't depend on whether the Atom holds an integer
    // or a boxed number.
    auto number = [&](uint32_t index) { return core->atomToNumber(slot(index)); };
    EXPECT_EQ(slot(0), integerToAtom(-1)) << "depth:int = -1";
    EXPECT_EQ(slot(1), integerToAtom(0)) << "count:uint";
    EXPECT_EQ(slot(2), kTrueAtom) << "ready:Boolean = true";
    EXPECT_TRUE(std::isnan(number(3))) << "ratio:Number starts as NaN";
    EXPECT_EQ(number(4), 0.5);
    EXPECT_EQ(number(5), 1e300);
    // At the top of the int range the value is compared as a number, whatever form its Atom has.
    EXPECT_EQ(number(6), 2147483647.0) << "huge:int = 2147483647";
    EXPECT_EQ(slot(7), kUndefinedAtom) << "any:* starts as undefined";
    EXPECT_EQ(number(8), -2.5);
    EXPECT_EQ(textOf(slot(9)), "deep title");
    EXPECT_EQ(slot(10), kNullStringAtom) << "none:String";
    EXPECT_EQ(slot(11), kNullObjectAtom) << "holder:Object";
    // Must hold before the next line treats the Atom's pointer as a Namespace.
    ASSERT_TRUE(isNamespaceAtom(slot(12)));
    EXPECT_EQ(text(static_cast<::tolvane::Namespace*>(atomPointer(slot(12)))->getURI()), kAS3NamespaceUri);

    // A null receiver: TypeError 1009, the frame unlinked by the unwinding.
    args[0] = 0;
    expectError([&] { entryOf(kMethodCount - 1)(env, 0, args); }, "TypeError", 1009);
    // The raise leaves the generated code without its normal return, yet the frame list must be as
    // before.
    EXPECT_EQ(core->methodFrames, head);
}

TEST_F(GlueMachine, LazyValuesAndMultinameRecordsResolveOnTheBlocksEnvironment)
{
    EXPECT_EQ(*kAbcInfo.abcEnvCell, glueEnv()) << "the block's first environment took the cell";
    const Multiname* thingName = kAbcInfo.multinameCells[Compiled::multiname::lazies_0];
    ASSERT_TRUE(thingName->getName());
    EXPECT_EQ(text(thingName->getName()), "Thing");

    // Loading the block and making its environment must not resolve the values; only their use in
    // the method does.
    for (uint32_t i = 0; i < kLazyCount; ++i)
        EXPECT_FALSE(lazyValueResolved(&kAbcInfo, i)) << "unresolved until first used: " << i;
    MethodEnv* env = envOf(Compiled::method::lazies);
    uint64_t args[1] = {0};
    auto error = catchError([&] {
        const uintptr_t word = entryOf(Compiled::method::lazies)(env, 0, args);
        EXPECT_EQ(text(reinterpret_cast<::tolvane::String*>(word)), "lazy text");
        // The body stored the second use of the text as a raw word, so equal words mean one String
        // object behind both records.
        EXPECT_EQ(GlueCalls::get().atom, word) << "a second use of the text, the same string";
    });
    ASSERT_FALSE(error) << error->message;
    for (uint32_t i = 0; i < kLazyCount; ++i)
        EXPECT_TRUE(lazyValueResolved(&kAbcInfo, i)) << i;
    // glueVersion is defined by the block's first script: its global object.
    auto* global = static_cast<const ScriptObject*>(GlueCalls::get().pointer);
    // The second lazy value was kept as a pointer. It is read as a script's global object, so it
    // must be neither null nor of another script.
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->traits(), held.pool->scriptAt(0));
}

TEST_F(GlueMachine, AGeneratedClassInitialiserStoresTheConstantsInDeclaredOrder)
{
    ClassClosure* cls = createClass(Compiled::kClassIndex);
    MethodEnv* env = envOf(Compiled::kCinit);
    uint64_t args[1] = {pointerSlot(cls)};
    // Slot numbers in the generated constants start at 1 and the machine's index at 0, hence the
    // subtraction.
    auto slot = [&](uint32_t id) { return cls->getSlotAtom(id - 1); };
    // Without this check a value that was already there could pass for one the initialiser stored.
    EXPECT_EQ(slot(Compiled::staticSlot::LIMIT), integerToAtom(0)) << "zero until the initialiser runs";
    MethodFrame* const head = core->methodFrames;
    auto error = catchError([&] { EXPECT_EQ(entryOf(Compiled::kCinit)(env, 0, args), kUndefinedAtom); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(core->methodFrames, head);
    EXPECT_EQ(slot(Compiled::staticSlot::LIMIT), integerToAtom(40000000));
    // The value is above the int range, so it is compared as a number.
    EXPECT_EQ(core->atomToNumber(slot(Compiled::staticSlot::HUGE)), 4294967295.0);
    EXPECT_EQ(core->atomToNumber(slot(Compiled::staticSlot::RATIO)), 0.25);
    EXPECT_EQ(textOf(slot(Compiled::staticSlot::TITLE)), "compiled");
    EXPECT_EQ(slot(Compiled::staticSlot::NOTHING), kUndefinedAtom);
    EXPECT_EQ(slot(Compiled::staticSlot::ZERO), integerToAtom(0));
    // The initialiser stores constants only, so counter keeps the zero it had.
    EXPECT_EQ(slot(Compiled::staticSlot::counter), integerToAtom(0)) << "a variable is not a constant";


    args[0] = 0;
    // The constants are stored through the receiver, so null must raise and not write anywhere;
    // the frame has to be unlinked here too.
    expectError([&] { entryOf(Compiled::kCinit)(env, 0, args); }, "TypeError", 1009);
    EXPECT_EQ(core->methodFrames, head);
}

TEST_F(GlueMachine, ASlotStoringConstructorRunsTheBaseConstructorThenStoresItsParameters)
{
    ClassClosure* cls = createClass(Point::kClassIndex);
    ScriptObject* point = createInstance<ScriptObject>(cls);
    envOf(Base::kIinit);  // the base constructor's environment, as its class set-up registers it
    MethodEnv* env = envOf(Point::kIinit);
    ::tolvane::String* label = intern("a label");
    // The receiver, then x, the label, y, flag and tag. Apart from x the values differ from the
    // declared defaults, so the later call with fewer arguments can show the change.
    uint64_t args[6] = {pointerSlot(point), doubleSlot(-1.5), pointerSlot(label), intSlot(-9), 0, kNullObjectAtom};
    MethodFrame* const head = core->methodFrames;
    auto slot = [&](uint32_t id) { return point->getSlotAtom(id - 1); };
    // A count of 5 supplies all the parameters.
    auto error = catchError([&] { EXPECT_EQ(entryOf(Point::kIinit)(env, 5, args), kUndefinedAtom); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(core->methodFrames, head);
    EXPECT_EQ(GlueCalls::get().last, "Base iinit");
    EXPECT_EQ(GlueCalls::get().pointer, point);
    EXPECT_EQ(GlueCalls::get().atom, label->toAtom()) << "the parameter without a slot goes to the base";
    // The constructor passes only the label on, so Base's entry must fill in the weight.
    EXPECT_EQ(GlueCalls::get().i, 7) << "the base's own default";
    EXPECT_EQ(core->atomToNumber(slot(Point::slot::x)), -1.5);
    EXPECT_EQ(slot(Point::slot::y), integerToAtom(-9));
    EXPECT_EQ(slot(Point::slot::flag), kFalseAtom);
    EXPECT_EQ(slot(Point::slot::tag), kNullObjectAtom);

    // The declared defaults.
    EXPECT_EQ(entryOf(Point::kIinit)(env, 2, args), kUndefinedAtom);
    EXPECT_EQ(slot(Point::slot::y), integerToAtom(3));
    EXPECT_EQ(slot(Point::slot::flag), kTrueAtom);
    EXPECT_EQ(slot(Point::slot::tag), kUndefinedAtom);

    args[0] = 0;
    expectError([&] { entryOf(Point::kIinit)(env, 2, args); }, "TypeError", 1009);
    // The frame list must also be restored when the constructor ends by raising.
    EXPECT_EQ(core->methodFrames, head);
}

TEST_F(GlueMachine, AGeneratedClassInitialiserInstallsThePrototypeFunctionsThenMarksThem)
{
    ClassClosure* cls = createClass(Proto::kClassIndex);
    ScriptObject* prototype = newObject();
    // This class object is a plain one, so the test supplies the prototype that the initialiser is
    // to fill.
    cls->setPrototype(prototype);
    envOf(Object::staticMethod::_dontEnumPrototype);  // registered as Object's class set-up does
    MethodEnv* env = envOf(Proto::kCinit);
    uint64_t args[1] = {pointerSlot(cls)};
    MethodFrame* const head = core->methodFrames;
    // Runs the whole generated sequence: the constants, the closures on the prototype, and last
    // the call that marks them.
    auto error = catchError([&] { EXPECT_EQ(entryOf(Proto::kCinit)(env, 0, args), kUndefinedAtom); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(core->methodFrames, head);
    EXPECT_EQ(cls->getSlotAtom(Proto::staticSlot::SIZE - 1), integerToAtom(2)) << "the constants first";

    // One closure under both of its names, another under its own; then the
    // marking, with Object's class object as receiver.
    auto property = [&](const char* name) {
        // Looks the property up as a script would, by a public name and not by a slot.
        const Multiname multiname(core->publicNamespaceForCurrentApi(), intern(name));
        return aotGetPropertyOfAtom(toplevel, &multiname, prototype->toAtom());
    };
    const Atom toString = property("toString");
    // Both parts are needed before the pointer is used, since null also exists as an object Atom.
    ASSERT_TRUE(isObjectAtom(toString) && !atomIsNull(toString));
    EXPECT_NE(dynamic_cast<FunctionObject*>(static_cast<ScriptObject*>(atomPointer(toString))), nullptr);
    EXPECT_EQ(property("toLocaleString"), toString) << "one closure under two names";
    const Atom valueOf = property("valueOf");
    ASSERT_TRUE(isObjectAtom(valueOf) && !atomIsNull(valueOf));
    // Two functions must give two closures, as opposed to the two names above that share one.
    EXPECT_NE(valueOf, toString);
    // A body that ran after the marking would have replaced this name, so it also shows the order.
    EXPECT_EQ(GlueCalls::get().last, "_dontEnumPrototype") << "the last step";
    EXPECT_EQ(GlueCalls::get().pointer, toplevel->objectClass);
    EXPECT_EQ(GlueCalls::get().atom, prototype->toAtom());

    // The closure runs the prototype function's body with its receiver.
    Atom argv[1] = {integerToAtom(6)};
    auto called = catchError([&] {
        // Called with the receiver 6 and no arguments; the body returns its receiver, so 6 must
        // come back.
        EXPECT_EQ(static_cast<ScriptObject*>(atomPointer(valueOf))->call(0, argv), integerToAtom(6));
    });
    ASSERT_FALSE(called) << called->message;
    EXPECT_EQ(GlueCalls::get().last, "prototype valueOf");
}

TEST_F(GlueMachine, CreatorsMakeTheNamedClassObjectWithItsHookAndPrototype)
{
    // Thing: its own class, the hand-written hook, a plain prototype.
    GlueCalls::get().last.clear();
    ClassClosure* cls = createClass(Thing::kClassIndex);
    ASSERT_NE(dynamic_cast<GlueThingClass*>(cls), nullptr);
    // The record was cleared before, so this name can only come from the creation above. The
    // address checked next ties the hook to this very object.
    EXPECT_EQ(GlueCalls::get().last, "Thing classHook");
    EXPECT_EQ(GlueCalls::get().pointer, cls);
    ScriptObject* prototype = cls->prototypePtr();
    ASSERT_NE(prototype, nullptr) << "a plain prototype";
    EXPECT_EQ(prototype->vtable, toplevel->objectVTable());
    // The prototype inherits from Object's prototype, so the names defined there are found on
    // instances as well.
    EXPECT_EQ(prototype->getDelegate(), objectClass->prototypePtr());
    EXPECT_EQ(cls->vtable->traits->nativeSize(), sizeof(GlueThingClass));

    // Object's record names the plain class-object class and asks for no prototype.
    ClassClosure* object = createClass(Object::kClassIndex);
    // Compares the exact dynamic type, where a dynamic_cast would also accept a subclass.
    EXPECT_EQ(typeid(*object), typeid(ClassClosure));
    EXPECT_EQ(object->prototypePtr(), nullptr);
    // A size-0 record gives a plain class object.
    ClassClosure* compiled = createClass(Compiled::kClassIndex);
    // Without a creator the fixture takes the plain path, just as the machine is meant to for such
    // a class.
    EXPECT_EQ(classTraits(Compiled::kClassIndex)->nativeCreator(), nullptr);
    EXPECT_EQ(typeid(*compiled), typeid(ClassClosure));
    EXPECT_EQ(compiled->vtable->traits->nativeSize(), ObjectLayout::kClassClosureSize);
}

TEST_F(GlueMachine, TheSlotStructuresAreWhereTheMachinePutsTheSlots)
{
    // Compares the offsets in the generated records with addresses inside live objects; record 2
    // is Thing's.
    EXPECT_EQ(offsetIn(thing, &thing->slots), kNativeClassLayouts[2].instanceSlotsOffset);
    EXPECT_EQ(offsetIn(thingClass, &thingClass->slots), kNativeClassLayouts[2].classSlotsOffset);
    // The generated offsets count from the start of the object and not from the slot structure.
    EXPECT_EQ(Thing::offset::count, offsetIn(thing, &thing->slots.count));
    EXPECT_EQ(Thing::offset::ratio, offsetIn(thing, &thing->slots.ratio));
    EXPECT_EQ(Thing::staticOffset::made, offsetIn(thingClass, &thingClass->slots.made));

    // What the C++ members hold, the machine reads from its slots, and back.
    thing->slots.count = -12;
    thing->slots.ratio = 0.375;
    thingClass->slots.made = 41;
    // The C++ side wrote the raw member and the machine reads the same bytes through the Traits;
    // both values match only if place and type agree.
    EXPECT_EQ(thing->getSlotAtom(Thing::slot::count - 1), integerToAtom(-12));
    EXPECT_EQ(core->atomToNumber(thing->getSlotAtom(Thing::slot::ratio - 1)), 0.375);
    EXPECT_EQ(thingClass->getSlotAtom(Thing::staticSlot::made - 1), integerToAtom(41));
    // The other direction: a Boolean stored by the machine must appear in the C++ member as the
    // word 1.
    thing->storeSlotFromAtom(Thing::slot::ready - 1, kTrueAtom);
    EXPECT_EQ(thing->slots.ready, 1u);

    // A subclass's own slots behind the native object.
    big->storeSlotFromAtom(BigThing::slot::tag - 1, integerToAtom(9));
    // These slots have no C++ member, so the value is read at the generated offset from the start
    // of the object.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(big) + BigThing::offset::tag), 9);
}

TEST_F(GlueMachine, APlaceholderClassObjectHasTheRecordSizeAndRaisesWhenUsed)
{
    ClassClosure* cls = createClass(Later::kClassIndex);
    // The class object comes from a generated class, which must carry the slot structure although
    // nobody has written its native class.
    auto* later = dynamic_cast<placeholder::GlueLaterClass*>(cls);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(cls->vtable->traits->nativeSize(), sizeof(placeholder::GlueLaterClass));
    EXPECT_EQ(Later::staticOffset::waiting, offsetIn(later, &later->slots.waiting));
    later->slots.waiting = 3;
    EXPECT_EQ(later->getSlotAtom(Later::staticSlot::waiting - 1), integerToAtom(3));

    // The class object itself stands in the receiver's place, both for the call and for the
    // construction.
    Atom argv[2] = {cls->toAtom(), integerToAtom(1)};
    // A call and a construction raise the same error, and the message names the class, not a
    // method.
    EXPECT_EQ(expectError([&] { cls->call(1, argv); }, "Error", 1001),
              "Error #1001: The method glue::Later is not implemented.");
    EXPECT_EQ(expectError([&] { cls->construct(0, argv); }, "Error", 1001),
              "Error #1001: The method glue::Later is not implemented.");
}

TEST_F(GlueMachine, AScriptInitialiserWhoseBaseIsNotDefinedYetRaisesANullReceiverError)
{
    // The builtin script's global exists but its Object slot is still
    // undefined, as when the script defining a base has not run: the first
    // class over that base meets a null receiver (TypeError 1009); the
    // interface created before it, which reads no base, stays defined.
    envOf(Object::staticMethod::_dontEnumPrototype);
    // Declared outside the lambda because its slots are examined after the raise.
    ScriptObject* global = nullptr;
    MethodFrame* const head = core->methodFrames;
    const std::string message = expectError(
        [&] {
            ScriptEnv* builtin = core->prepareScripts(toplevel, abcEnv);
            // Creates the builtin global without running its script, so the slot for Object exists
            // but holds no class yet.
            builtin->initGlobalObject();
            global = held.scriptEnv->initGlobalObject();
            Atom argv[1] = {global->toAtom()};
            held.scriptEnv->invoke(0, argv);
        },
        "TypeError", 1009);
    // A search from the right that may start only at position 0 amounts to a test of the
    // beginning.
    EXPECT_EQ(message.rfind("Error #1009", 0), 0u) << message;
    EXPECT_EQ(core->methodFrames, head) << "the frames are unlinked on the raise";
    ASSERT_NE(global, nullptr);
    const Atom shape = global->getSlotAtom(script1::slot::IShape - 1);
    // The interface was created before the raise, and its slot must keep it.
    EXPECT_TRUE(isObjectAtom(shape) && !atomIsNull(shape));
    EXPECT_TRUE(atomIsNull(global->getSlotAtom(script1::slot::Thing - 1))) << "Thing was never stored";
}

TEST_F(GlueMachine, TheGeneratedScriptInitialiserCreatesItsClassesOverTheirBases)
{
    // The block's classes extend the runtime's Object: its name is defined by
    // the builtin script, whose global holds Object's class object in the
    // slot of its binding, as the builtin initialiser leaves it.
    Traits* builtinScript = builtinPool->scriptAt(0);
    const Multiname objectName(core->publicNamespaceForCurrentApi(), intern("Object"));
    // A binding packs a kind and an index in one value; the two are taken apart before use.
    const uint32_t objectBinding = toplevel->getBinding(builtinScript, &objectName);
    // Stops if Object is not a constant slot, since the index would then mean something else.
    ASSERT_EQ(bindingKind(objectBinding), kBindConst);
    // The generated body reads the slot of the block's own declaration of
    // Object; the builtin script declares it first too.
    ASSERT_EQ(bindingIndex(objectBinding), script0::slot::Object - 1);
    // Proto's generated class initialiser calls the block's own
    // Object._dontEnumPrototype directly: its environment is registered as
    // the set-up of that Object class would, which the runtime's stands in for.
    envOf(Object::staticMethod::_dontEnumPrototype);
    ScriptObject* global = nullptr;
    MethodFrame* const head = core->methodFrames;
    auto error = catchError([&] {
        ScriptEnv* builtin = core->prepareScripts(toplevel, abcEnv);
        ScriptObject* builtinGlobal = builtin->initGlobalObject();
        // The builtin script is not run here, so the class object its initialiser would store is
        // put in the slot by hand.
        builtinGlobal->storeSlotFromAtom(bindingIndex(objectBinding), toplevel->objectClass->toAtom());
        // The block's script runs as its first lookup runs it: its global
        // first, then its initialiser, through the machine's entry.
        global = held.scriptEnv->initGlobalObject();
        // The global must exist before the initialiser runs, because it is the receiver and the
        // place where the classes are stored.
        Atom argv[1] = {global->toAtom()};
        EXPECT_EQ(held.scriptEnv->invoke(0, argv), kUndefinedAtom);
    });
    ASSERT_FALSE(error) << error->className << " " << error->message;
    EXPECT_EQ(core->methodFrames, head);
    ASSERT_EQ(held.scriptEnv->method()->methodId(), static_cast<int32_t>(script1::kInit)) << "the entry script is the one whose initialiser is generated";

    // Each class is in its global's slot, made from its own Traits, with its
    // base's class object and instance Traits.
    auto defined = [&](uint32_t slot) -> ClassClosure* {
        const Atom value = global->getSlotAtom(slot - 1);
        return isObjectAtom(value) && !atomIsNull(value) ? static_cast<ClassClosure*>(atomPointer(value)) : nullptr;
    };
    // A null base means that the checks of base VTable and prototype are skipped for this row.
    struct Case {
        uint32_t slot;
        uint32_t classIndex;
        ClassClosure* base;
    };
    // Fetched before the table is built, since they are the bases in the rows of BigThing and
    // Point. Were one missing, its own row would stop the loop before the row that uses it.
    ClassClosure* const thingClassMade = defined(script1::slot::Thing);
    ClassClosure* const baseClassMade = defined(script1::slot::Base);
    const Case cases[] = {
        {script1::slot::IShape, IShape::kClassIndex, nullptr},
        {script1::slot::Thing, Thing::kClassIndex, toplevel->objectClass},
        {script1::slot::BigThing, BigThing::kClassIndex, thingClassMade},
        {script1::slot::Compiled, Compiled::kClassIndex, toplevel->objectClass},
        // A placeholder class object, without prototype.
        {script1::slot::Later, Later::kClassIndex, nullptr},
        {script1::slot::Proto, Proto::kClassIndex, toplevel->objectClass},
        {script1::slot::Base, Base::kClassIndex, toplevel->objectClass},
        {script1::slot::Point, Point::kClassIndex, baseClassMade},
    };
    for (const Case& c : cases) {
        ClassClosure* cls = defined(c.slot);
        ASSERT_NE(cls, nullptr) << "class #" << c.classIndex;
        EXPECT_EQ(cls->vtable->traits, classTraits(c.classIndex)) << c.classIndex;
        // The class object carries the class Traits and its instance VTable the instance Traits;
        // exchanging the two would break one of these checks.
        EXPECT_EQ(cls->ivtable()->traits, classTraits(c.classIndex)->itraits()) << c.classIndex;
        if (c.base) {
            // Inheritance is checked on two chains: the instance VTables here, and the prototypes
            // below.
            EXPECT_EQ(cls->ivtable()->baseVTable, c.base->ivtable()) << c.classIndex;
            ASSERT_NE(cls->prototypePtr(), nullptr) << c.classIndex;
            EXPECT_EQ(cls->prototypePtr()->getDelegate(), c.base->prototypePtr()) << c.classIndex;
        }
    }
    EXPECT_NE(dynamic_cast<GlueThingClass*>(thingClassMade), nullptr) << "made by the class's creator";
    ClassClosure* const later = defined(script1::slot::Later);
    EXPECT_NE(dynamic_cast<placeholder::GlueLaterClass*>(later), nullptr);
    // Later's row skipped the base checks because it has no prototype; its instances still have
    // Object's VTable as their base.
    EXPECT_EQ(later->ivtable()->baseVTable, toplevel->objectVTable());
    // Only the class's own initialiser stores this constant, so the script must have run it after
    // making the class.
    EXPECT_EQ(defined(script1::slot::Compiled)->getSlotAtom(Compiled::staticSlot::LIMIT - 1), integerToAtom(40000000))
        << "the class initialiser ran";

    // Point's class scope: the global, then its bases' class objects, read
    // back from the globals that define them.
    ClassClosure* point = defined(script1::slot::Point);
    MethodEnv* pointInit = point->vtable->initEnvironment;
    ASSERT_NE(pointInit, nullptr);
    const ScopeChain* pointScope = pointInit->scope();
    // One entry for the global and one for each of the two bases, Object and Base, with the
    // outermost first.
    ASSERT_EQ(pointScope->getSize(), 3u);
    EXPECT_EQ(pointScope->getScope(0), global->toAtom());
    EXPECT_EQ(pointScope->getScope(1), toplevel->objectClass->toAtom());
    EXPECT_EQ(pointScope->getScope(2), baseClassMade->toAtom());
    // Their types: the script's Traits, and the class Traits of each base
    // the block creates (the runtime's Object has no cell in the block): the
    // chain's lookups find the names a base's class object binds.
    const ScopeTypeChain* pointTypes = pointScope->scopeTraits();
    EXPECT_EQ(pointTypes->traitsAt(0), held.pool->scriptAt(script1::kScriptIndex));
    EXPECT_EQ(pointTypes->traitsAt(2), classTraits(Base::kClassIndex));
    const ScopeTypeChain* bigTypes = defined(script1::slot::BigThing)->vtable->initEnvironment->scope()->scopeTraits();
    // BigThing's chain has the same form, so its direct base Thing stands at 2 as well.
    EXPECT_EQ(bigTypes->traitsAt(2), classTraits(Thing::kClassIndex));

    // The classes construct: Point's generated constructor runs Base's
    // hand-written one, then stores its parameters.
    Atom args[3] = {point->toAtom(), core->doubleToAtom(2.5), intern("made")->toAtom()};
    ScriptObject* made = nullptr;
    // Two arguments follow the class object: x and the label. The others are left to Point's
    // defaults.
    auto constructed = catchError([&] { made = atomToObject(point->construct(2, args)); });
    ASSERT_FALSE(constructed) << constructed->className << " " << constructed->message;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->vtable, point->ivtable());
    EXPECT_EQ(GlueCalls::get().last, "Base iinit");
    // The base constructor must have received the new object itself and not another instance.
    EXPECT_EQ(GlueCalls::get().pointer, made);
    EXPECT_EQ(core->atomToNumber(made->getSlotAtom(Point::slot::x - 1)), 2.5);
    // The argument was left out, so Point's default of 3 is stored.
    EXPECT_EQ(made->getSlotAtom(Point::slot::y - 1), integerToAtom(3));
    EXPECT_TRUE(made->traits()->subtypeOf(baseClassMade->ivtable()->traits));
}

}  // namespace
}  // namespace tolvane::aot::abcglue
