// A compiled block in use: content names it by a 24-byte stub, the loader
// takes the descriptor's ABC and method table, the pool environment is made
// and the entry script's compiled initialiser runs. The initialiser defines
// globals and calls a compiled method of the script late-bound; the results
// are read back through the toplevel.
#include "tests/vm/abc/CompiledMethodTest.h"

#include "tests/support/vmcore/HandWrittenBlock.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/CompiledInvokers.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

// add(a:int, b:Number):Number, a typed body and its adapter.
double add(MethodEnv* env, int32_t a, double b)
{
    // The guard links a frame for this method while the body runs and unlinks it at the end of the
    // scope. The test compares the head of the frame list before and after the script to see that
    // nothing stays linked.
    MethodFrameGuard frame(env->toplevel()->core(), env);
    return a + b;
}

// Words arrive as receiver, a, b, while argc leaves the receiver out. With argc 1 the word of b is
// not read: add(3) becomes 3 + 0.5 = 3.5.
double adapterOfAdd(MethodEnv* env, int32_t argc, uint64_t* args)
{
    // b = 0.5 when omitted.
    const double b = argc < 2 ? 0.5 : slotDouble(args[2]);
    return add(env, slotInt(args[1]), b);
}

// The script initialiser: greeting = "hello"; total = add(7, 2.25);
// half = add(3).
Multiname nameOf(AvmCore* core, const char* text)
{
    return Multiname(core->publicNamespaceForCurrentApi(), core->internLatin1(text, static_cast<int32_t>(std::strlen(text))));
}

void scriptInit(MethodEnv* env, ScriptObject* global)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    MethodFrameGuard frame(core, env);
    const Atom self = global->toAtom();
    VTable* vtable = global->vtable;

    Multiname name = nameOf(core, "greeting");
    toplevel->setProperty(self, &name, core->internLatin1("hello", 5)->toAtom(), vtable);

    const Multiname addName = nameOf(core, "add");
    // The binding is looked up once on the global's traits and serves both calls, since they name
    // the same method on the same object.
    const uint32_t binding = toplevel->getBinding(global->traits(), &addName);
    // Element 0 is the receiver and is not counted, so three Atoms go with an argument count of 2.
    Atom two[3] = {self, integerToAtom(7), core->doubleToAtom(2.25)};
    const Atom total = toplevel->callPropertyWithBinding(self, &addName, 2, two, vtable, binding);
    name = nameOf(core, "total");
    toplevel->setProperty(self, &name, total, vtable);

    // One argument only: b is left out here, and the adapter supplies it.
    Atom one[2] = {self, integerToAtom(3)};
    const Atom half = toplevel->callPropertyWithBinding(self, &addName, 1, one, vtable, binding);
    name = nameOf(core, "half");
    toplevel->setProperty(self, &name, half, vtable);
}

// The initialiser declares no return type, so its result word is an Atom and has to be a valid
// one, here undefined. Word 0 holds the global as a plain object pointer, not as an Atom.
uintptr_t adapterOfInit(MethodEnv* env, int32_t, uint64_t* args)
{
    scriptInit(env, slotPointer<ScriptObject>(args[0]));
    return kUndefinedAtom;
}

class CompiledBlockUseTest : public CompiledMethodTest {
protected:
    // A member rather than a local, because the loaded pool refers to the block's descriptor: the
    // block then lives until the fixture is destroyed, after TearDown.
    std::unique_ptr<HandWrittenBlock> block;
};

TEST_F(CompiledBlockUseTest, TheEntryScriptDefinesGlobalsAndCallsACompiledMethodLateBound)
{
    abctest::AbcBuilder b;
    abctest::MethodSpec addSpec;
    addSpec.paramTypes = {b.qname("", "int"), b.qname("", "Number")};
    addSpec.returnType = b.qname("", "Number");
    // A single default belongs to the last parameter, which leaves a required and makes b
    // optional.
    addSpec.options = {{b.doubleConst(0.5), static_cast<uint8_t>(abctest::ConstKind::Double)}};
    const uint32_t addIndex = b.method(addSpec);
    const uint32_t initIndex = b.method({});
    // The slot of half has type 0, which means untyped, while total is declared as Number. Both
    // get their value from the same Number method.
    b.script({initIndex,
              {abctest::Trait::slot(b.qname("", "greeting"), 0, b.qname("", "String")),
               abctest::Trait::slot(b.qname("", "total"), 0, b.qname("", "Number")),
               abctest::Trait::slot(b.qname("", "half"), 0, 0),
               abctest::Trait::method(b.qname("", "add"), 0, addIndex)}});

    // The descriptor and its writable tables.
    std::vector<AotMethodCode> code(2);
    // The table is indexed by method index, so it needs an entry for each method of the block. The
    // cast drops the return type: this adapter returns a double, the initialiser's a word, and the
    // invoker has to enter each in its own shape.
    code[addIndex] = reinterpret_cast<AotMethodCode>(&adapterOfAdd);
    code[initIndex] = reinterpret_cast<AotMethodCode>(&adapterOfInit);
    block = std::make_unique<HandWrittenBlock>(b.bytes(), std::move(code), 1, 0xC0);
    // Installed before the load, as the stub holds no ABC of its own and merely names the block.
    block->install();

    // Content: the stub naming the block.
    const std::vector<uint8_t> stub = block->stub();
    ScriptBuffer* buffer = ScriptBuffer::create(gc, stub.data(), static_cast<uint32_t>(stub.size()));
    PoolObject* pool =
        AbcLoader::loadAbcBlock(core, buffer, toplevel, runtime->domain, nullptr, ToplevelRuntime::kApiMask);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->aotInfo(), &block->info());
    EXPECT_EQ(block->scriptTraits(0), pool->scriptAt(0));

    // Remembered before the script runs, so that a frame left behind by the initialiser or by add
    // would show as a different head.
    MethodFrame* const head = core->methodFrames;
    ScriptEnv* entry = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(block->environment(), entry->abcEnv()) << "the block's first environment fills the descriptor's cell";
    core->runScriptEntry(entry);
    EXPECT_EQ(core->methodFrames, head);

    // Read back through the toplevel.
    ScriptObject* global = entry->global();
    ASSERT_NE(global, nullptr);
    Multiname name = publicName("greeting");
    EXPECT_EQ(textOf(toplevel->getProperty(global->toAtom(), &name, global->vtable)), "hello");
    name = publicName("total");
    // 7 + 2.25, computed by add with both arguments supplied.
    EXPECT_EQ(core->atomToNumber(toplevel->getProperty(global->toAtom(), &name, global->vtable)), 9.25);
    name = publicName("half");
    EXPECT_EQ(core->atomToNumber(toplevel->getProperty(global->toAtom(), &name, global->vtable)), 3.5)
        << "the omitted optional parameter takes its default";
    MethodInfo* addMethod = pool->methodAt(addIndex);
    // A method returning Number gets the invoker that calls its adapter as a function returning
    // double.
    EXPECT_EQ(addMethod->entry(), reinterpret_cast<MethodInfo::Entry>(&invokeCompiledMethodNumber));
}

}  // namespace
}  // namespace tolvane
