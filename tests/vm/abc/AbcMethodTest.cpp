// The method and metadata phases, and the pool's readers of method names,
// metadata, qualified names and integer constants.
#include "AbcLoadTest.h"

#include "vm/abc/AbcParser.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/VerifyErrorRaise.h"

namespace tolvane {
namespace {

using abctest::AbcBuilder;
using abctest::MethodSpec;
using abctest::OptionalValue;
namespace MethodFlag = abctest::MethodFlag;

// Builds small blocks with AbcBuilder, loads them through the AbcLoadTest fixture, and checks
// either the loaded PoolObject or the exact error that the load raised. Blocks that should load go
// through mustLoad, and blocks that should fail go through errorOf. The resolveMethodInfo test
// instead drives an AbcParser itself, because it queries the parser after the parse. Some tests
// change core->settings or the pool's builtin flag part way through, so the steps before the
// change must stay before it.
void nativeHandler() {}
uintptr_t nativeThunk(MethodEnv*, int32_t, uint64_t*)
{
    return 0;
}
// Its address is what counts: it is the non-null entry in the table of compiled methods.
void compiledFunction() {}

// The defaults give no parameters, return type index 0 and no flags. Names and options are not
// arguments here; a test sets them on the returned spec before handing it to the builder.
MethodSpec method(std::vector<uint32_t> params = {}, uint32_t returnType = 0, uint8_t flags = 0)
{
    MethodSpec spec;
    spec.paramTypes = std::move(params);
    spec.returnType = returnType;
    spec.flags = flags;
    return spec;
}

class AbcMethodTest : public AbcLoadTest {
protected:
    // A raised error is recorded as a failure but does not stop the test, and the pool is then
    // still null. Callers therefore assert the result before using it. With natives null, load()
    // supplies an initializer without tables, so the block still counts as one of the
    // executable's, not as content.
    PoolObject* mustLoad(const AbcBuilder& block, const NativeInitializer* natives = nullptr)
    {
        PoolObject* pool = nullptr;
        auto error = toplevel->catchError([&] { pool = load(block.bytes(), natives); });
        EXPECT_FALSE(error) << error->message;
        return pool;
    }
    std::optional<StandInRaisedError> errorOf(const AbcBuilder& block, const NativeInitializer* natives = nullptr)
    {
        return loadError(block.bytes(), natives);
    }
};

TEST_F(AbcMethodTest, OptionalParameterCounts)
{
    AbcBuilder equal;
    MethodSpec two = method({0, 0});
    // Two options for two parameters is the upper limit that still loads; the next block goes one
    // over it, with two options for one parameter.
    two.options = {OptionalValue{0, 0}, OptionalValue{0, 0}};
    equal.method(two);
    EXPECT_TRUE(mustLoad(equal)) << "option_count equal to param_count";

    AbcBuilder tooMany;
    MethodSpec one = method({0});
    one.options = {OptionalValue{0, 0}, OptionalValue{0, 0}};
    tooMany.method(one);
    auto error = errorOf(tooMany);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107);

    // option_count 0 with HAS_OPTIONAL: the builder writes it when the flag
    // is set by hand and no options are given.
    AbcBuilder none;
    none.method(method({0}, 0, MethodFlag::HasOptional));
    error = errorOf(none);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107);
}

TEST_F(AbcMethodTest, TypeIndicesAreRangeChecked)
{
    AbcBuilder block;
    block.qname("", "int");
    // One name was built, and index 0 counts as well, so the message gives the range as 2 and
    // index 7 falls outside it.
    block.method(method({}, 7));
    auto error = errorOf(block);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, verifyMessage(1032, "Cpool index 7 is out of range 2."));

    AbcBuilder param;
    // Here no name was built at all, and the reported range is 0 rather than 1. The same check
    // covers parameter types and the return type above.
    param.method(method({3}));
    error = errorOf(param);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, verifyMessage(1032, "Cpool index 3 is out of range 0."));
}

TEST_F(AbcMethodTest, NativeMethodsNeedANativeRecord)
{
    AbcBuilder block;
    block.method(method({}, 0, MethodFlag::Native));
    block.method(method());
    // No initializer is passed, so load() uses its plain one, which has no record for method 0.
    // The load below takes the same block and succeeds because the records are there.
    auto error = errorOf(block);
    ASSERT_TRUE(error) << "content has no native table";
    EXPECT_EQ(error->message, verifyMessage(1079, "Native methods are not allowed in loaded code."));

    // The last field is the method id: one record for method 0, then the entry whose kEndMethodId
    // closes the table.
    const NativeMethodEntry table[] = {
        {nativeHandler, 0, nativeThunk, 0},
        {nullptr, 0, nullptr, NativeMethodEntry::kEndMethodId},
    };
    // Indexed by method id. The null at 0 leaves method 0 to its native record, and the entry at 1
    // makes method 1 compiled ahead.
    const AotMethodCode code[] = {nullptr, compiledFunction};
    NativeTableIndex index(table, 2, nullptr, 0);
    NativeInitializer natives;
    natives.core = core;
    index.fill(natives);
    natives.compiledMethods = code;
    natives.compiledMethodCount = 2;
    PoolObject* pool = mustLoad(block, &natives);
    ASSERT_TRUE(pool);
    EXPECT_TRUE(pool->isBuiltin());
    const MethodInfo* native = pool->methodAt(0);
    EXPECT_TRUE(native->hasNativeInfo());
    EXPECT_FALSE(native->isCompiledAhead());
    EXPECT_EQ(native->nativeHandler(), &nativeHandler);
    EXPECT_EQ(native->nativeThunk(), reinterpret_cast<void*>(&nativeThunk));
    const MethodInfo* compiled = pool->methodAt(1);
    EXPECT_TRUE(compiled->isCompiledAhead());
    // Method 1 was built with no flags, yet it comes out with kNative set and with native info:
    // having compiled code is enough for the loader to mark it so.
    EXPECT_EQ(compiled->extraFlags(), MethodInfo::kCompiledAhead | MethodInfo::kHasNativeInfo);
    EXPECT_EQ(compiled->abcFlags(), MethodInfo::kNative);
    EXPECT_EQ(compiled->compiledInvoker(), MethodInfo::CompiledInvoker::kGeneral);

    // The setting belongs to the core and affects later loads, so this part must follow the check
    // that expects error 1079 for the same block.
    core->settings.verifyAll = true;
    PoolObject* accepted = mustLoad(block);
    ASSERT_TRUE(accepted) << "verify-all accepts native methods without records";
    EXPECT_TRUE(accepted->isBuiltin());
    // With no record to run, the native method is left waiting for a body like an ordinary one.
    EXPECT_TRUE(accepted->methodAt(0)->awaitsBody());
}

TEST_F(AbcMethodTest, MethodRecordsAndNames)
{
    AbcBuilder block;
    const uint32_t name = block.string("run");
    MethodSpec named = method({0}, 0, MethodFlag::NeedRest);
    named.name = name;
    named.paramNames = {name};
    block.method(named);
    MethodSpec beyond = method();
    beyond.name = 99;
    block.method(beyond);
    PoolObject* pool = mustLoad(block);
    ASSERT_TRUE(pool);
    ASSERT_EQ(pool->methodCount(), 2u);
    const MethodInfo* first = pool->methodAt(0);
    EXPECT_EQ(first->pool(), pool);
    EXPECT_EQ(first->methodId(), 0);
    // The spec's flags held NeedRest alone; HasParamNames comes from the paramNames list being
    // filled.
    EXPECT_EQ(first->abcFlags(), MethodFlag::NeedRest | MethodFlag::HasParamNames);
    EXPECT_TRUE(first->awaitsBody());
    EXPECT_EQ(*first->infoPos(), 1) << "the position of its param_count";
    EXPECT_EQ(text(pool->methodNameString(0)), "run");
    EXPECT_EQ(pool->methodNameString(1), nullptr) << "a name index beyond the strings is accepted, and unnamed";
    // Id 2 is one past the last method, and asking for its name gives null rather than an error.
    EXPECT_EQ(pool->methodNameString(2), nullptr);

    // A trait-bound method is named by its trait's multiname.
    AbcBuilder bound;
    const uint32_t qname = bound.qname("zinth.x", "go");
    bound.method(method());
    PoolObject* boundPool = mustLoad(bound);
    ASSERT_TRUE(boundPool);
    // The minus sign tells the pool that the number is a multiname index and not a string index.
    // The name is then printed with its namespace, joined by two colons.
    boundPool->setMethodName(0, -static_cast<int32_t>(qname));
    EXPECT_EQ(text(boundPool->methodNameString(0)), "zinth.x::go");

    // The block is the one that gave "run" above, so the missing name is due to the setting.
    core->settings.methodNames = false;
    PoolObject* unnamed = mustLoad(block);
    EXPECT_EQ(unnamed->methodNameString(0), nullptr);
}

TEST_F(AbcMethodTest, ResolveMethodInfo)
{
    AbcBuilder block;
    block.method(method());
    std::vector<uint8_t> bytes = keep(block.bytes());
    ScriptBuffer* code = ScriptBuffer::create(gc, bytes.data(), static_cast<uint32_t>(bytes.size()));
    NativeInitializer plain;
    // The parser is made by hand because load() returns the pool alone, while resolveMethodInfo
    // belongs to the parser. It must run after parse(), which fills the method table it reads.
    AbcParser parser(core, code, toplevel->toplevel(), domain, &plain);
    auto error = toplevel->catchError([&] { parser.parse(kAppApiMask); });
    ASSERT_FALSE(error);
    EXPECT_EQ(parser.resolveMethodInfo(0), parser.pool()->methodAt(0));
    // The block has one method, so index 1 equals the count and is the first one refused.
    error = toplevel->catchError([&] { parser.resolveMethodInfo(1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, verifyMessage(1027, "Method_info 1 exceeds method_count=1."));
}

TEST_F(AbcMethodTest, Metadata)
{
    AbcBuilder block;
    const uint32_t name = block.string("Event");
    const uint32_t other = block.string("Other");
    block.metadata(name, {{0, 77}});
    block.metadata(other, {});
    PoolObject* pool = mustLoad(block);
    ASSERT_TRUE(pool) << "an item value out of range is accepted";
    EXPECT_EQ(pool->metadataCount(), 2u);

    // The first byte is the count and the rest are metadata indices: two entries, "Other" (1) and
    // then "Event" (0). The list below holds index 1 alone, so "Event" is not found although the
    // pool has it.
    const uint8_t list[] = {2, 1, 0};
    EXPECT_TRUE(pool->hasMetadataNamed(list, intern("Event")));
    EXPECT_TRUE(pool->hasMetadataNamed(list, intern("Other")));
    const uint8_t single[] = {1, 1};
    EXPECT_FALSE(pool->hasMetadataNamed(single, intern("Event")));

    AbcBuilder unnamed;
    unnamed.metadata(0, {});
    auto error = errorOf(unnamed);
    ASSERT_TRUE(error);
    // A metadata name may not be index 0, although 0 lies below the range of 1 that the message
    // reports.
    EXPECT_EQ(error->message, verifyMessage(1032, "Cpool index 0 is out of range 1."));
}

TEST_F(AbcMethodTest, ReadQualifiedName)
{
    AbcBuilder block;
    const uint32_t ns = block.packageNs("p");
    const uint32_t name = block.string("n");
    const uint32_t qname = block.qname(ns, name);
    const uint32_t attr = block.multiname({abctest::MnKind::QNameA, ns, name, 0, 0, {}});
    // The three names share the string "n" and the namespace "p" and differ in kind, so a refusal
    // below is due to the kind alone.
    const uint32_t set = block.multiname({abctest::MnKind::Multiname, 0, name, block.nsSet({ns}), 0, {}});
    PoolObject* pool = mustLoad(block);
    ASSERT_TRUE(pool);

    Multiname m;
    auto error = toplevel->catchError([&] { pool->readQualifiedName(qname, m, toplevel->toplevel()); });
    EXPECT_FALSE(error);
    EXPECT_EQ(text(m.getName()), "n");
    // Both ends of the range: the reserved index 0 and the first index past the last name.
    for (uint32_t index : {0u, pool->multinameCount()}) {
        error = toplevel->catchError([&] { Multiname out; pool->readQualifiedName(index, out, toplevel->toplevel()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, verifyMessage(1032, "Cpool index " + std::to_string(index) + " is out of range "
                                                          + std::to_string(pool->multinameCount()) + "."));
    }
    for (uint32_t index : {attr, set}) {
        error = toplevel->catchError([&] { Multiname out; pool->readQualifiedName(index, out, toplevel->toplevel()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, verifyMessage(1033, "Cpool entry " + std::to_string(index) + " is wrong type."));
    }
    // Without a toplevel nothing is raised.
    Multiname quiet;
    pool->readQualifiedName(attr, quiet, nullptr);
    // The wrong kind is not reported here, but the name is still read into the output.
    EXPECT_TRUE(quiet.isAttr());
    // A builtin pool may name a binding by a namespace set.
    pool->setBuiltin(true);
    // This is the set that raised error 1033 in the loop above, so the builtin flag must be turned
    // on after that loop.
    error = toplevel->catchError([&] { Multiname out; pool->readQualifiedName(set, out, toplevel->toplevel()); });
    EXPECT_FALSE(error);
}

TEST_F(AbcMethodTest, IntegerConstantsBecomeAtoms)
{
    AbcBuilder block;
    // 0x0FFFFFFF (268435455) is the largest value here that fits an integer atom. One more,
    // 0x10000000 (268435456), has to be boxed as a double, for int and uint constants alike.
    const uint32_t small = block.intConst(0x0FFFFFFF);
    const uint32_t large = block.intConst(0x10000000);
    const uint32_t negative = block.intConst(-5);
    const uint32_t ularge = block.uintConst(0x10000000);
    const uint32_t usmall = block.uintConst(7);
    PoolObject* pool = mustLoad(block);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->intConstantAtom(small), integerToAtom(0x0FFFFFFF));
    EXPECT_EQ(pool->intConstantAtom(negative), integerToAtom(-5));
    const Atom boxed = pool->intConstantAtom(large);
    ASSERT_TRUE(isDoubleAtom(boxed));
    EXPECT_EQ(*static_cast<double*>(atomPointer(boxed)), 268435456.0);
    // Equal atoms mean the same pointer to the same box, so a second read must not allocate
    // another double.
    EXPECT_EQ(pool->intConstantAtom(large), boxed) << "the box is cached";
    EXPECT_TRUE(isDoubleAtom(pool->uintConstantAtom(ularge)));
    EXPECT_EQ(pool->uintConstantAtom(usmall), integerToAtom(7));
}

}  // namespace
}  // namespace tolvane
