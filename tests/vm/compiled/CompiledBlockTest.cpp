// A block whose methods are all hand-written compiled bodies, entered
// through the script entry: its initialiser reads a lazy global, defines a
// class, reads and writes dynamic properties, calls a method late-bound and
// catches a TypeError, printing what it finds on the core's console.
#include "tests/vm/compiled/CompiledSupportTest.h"

#include "tests/support/vmcore/CapturedStream.h"

#include "vm/compiled/CompiledEntry.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The block's descriptor tables: one lazy value, the global of the script
// that defines C.
enum : uint32_t { kGlobalOfC, kLazyCount };
// The three arrays run in parallel, indexed by the enum above. They are static, like the cells
// below, because the bodies are entered through plain function pointers and have no test object to
// reach.
AotLazyValue s_lazyValues[kLazyCount];
uintptr_t* s_lazyCells[kLazyCount];
uintptr_t s_lazyStorage[kLazyCount];
AbcEnv* s_envCell;
AotAbcInfo s_info;
// C's class cells, and the index of C.
Traits* s_classCell;
Traits* s_instanceCell;
uint32_t s_classIndex;

// C.twice(a:int):int
int32_t C_twice(ScriptObject* self, int32_t a, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return 2 * a;
}

// The script initialiser.
Atom script_init(ScriptObject* global, MethodEnv* env)
{
    CompiledFrame frame(env);
    AvmCore* core = coreOf(env);
    Toplevel* toplevel = env->toplevel();
    PrintWriter& out = core->console;

    // The block has one script, and its traits define C, so the lazy global should be the very
    // object this initialiser was called with.
    ScriptObject* definer = lazyGlobal(env, &s_info, kGlobalOfC);
    out.writeCString(definer == global ? "C is defined here\n" : "C is defined elsewhere\n");

    // Both arrays hold one entry per open scope and must agree with the count 1 passed below; here
    // the script's global is the only scope.
    Traits** const scopeTypes[] = {nullptr};
    const Atom scopeValues[] = {global->toAtom()};
    ClassClosure* c = aotNewClass(env, &s_classCell, &s_instanceCell, scopeTypes, 1, scopeValues,
                                  toplevel->objectClass, s_classIndex);
    const Atom instance = construct(env, c->toAtom());

    // x is 1 and y is set to 41 afterwards, so the sum printed below is 42. The descriptor is
    // derived from the C++ types of a name and value pair, so the arguments must match them
    // exactly.
    const Atom o = aotNewObject(env, descriptorOf<String*, int32_t>(), nameOf(env, "x"), 1);
    setProperty(env, o, nameOf(env, "y"), atomOf(env, 41));
    out.writeCString("o.x + o.y = ")
        .writeInt(intOf(env, getProperty(env, o, nameOf(env, "x"))) + intOf(env, getProperty(env, o, nameOf(env, "y"))))
        .writeChar('\n');

    const Multiname twice(core->publicNamespaceForCurrentApi(), nameOf(env, "twice"));
    out.writeCString("twice(21) = ").writeInt(intOf(env, callProperty(env, &twice, instance, int32_t{21})))
        .writeChar('\n');

    // The traits come from the class's ivtable because the handler is matched against a thrown
    // error, which is an instance and not the class object.
    Traits* typeError = toplevel->typeErrorClass()->ivtable()->traits;
    // Reading z from null raises Error 1009, and the handler prints its message. If the error were
    // not caught, it would reach the test as a raised error.
    CompiledTry::run(
        env, typeError, [&] { getProperty(env, kNullObjectAtom, nameOf(env, "z")); },
        [&](Atom caught) {
            out.writeCString(isType(env, typeError, caught) ? "caught a TypeError: " : "caught: ")
                .writeString(stringOf(env, getProperty(env, caught, nameOf(env, "message"))))
                .writeChar('\n');
        });
    return kUndefinedAtom;
}

// Entry adapters.
uintptr_t entryOfTwice(MethodEnv* env, int32_t, uint64_t* args)
{
    // Word 0 is the receiver and word 1 the first parameter. The adapter unpacks them for the
    // typed body and packs its int back into a result word.
    return intResult(C_twice(static_cast<ScriptObject*>(atomPointer(args[0])), slotInt(args[1]), env));
}
uintptr_t entryOfScriptInit(MethodEnv* env, int32_t, uint64_t* args)
{
    return script_init(static_cast<ScriptObject*>(atomPointer(args[0])), env);
}
uintptr_t entryOfEmptyBody(MethodEnv*, int32_t, uint64_t*)
{
    return kUndefinedAtom;
}

template <class Entry>
void compile(MethodInfo* method, Entry entry)
{
    // The cast drops the adapter's signature, so the compiler can no longer check it. kGeneral
    // goes with the adapters above, which all answer a word.
    method->setCompiled(reinterpret_cast<void (*)()>(entry), MethodInfo::CompiledInvoker::kGeneral);
}

using CompiledBlockTest = CompiledSupportTest;

TEST_F(CompiledBlockTest, HandWrittenBodiesRunThroughTheScriptEntry)
{
    abctest::AbcBuilder b;
    abctest::MethodSpec twiceSpec;
    twiceSpec.paramTypes = {b.qname("", "int")};
    twiceSpec.returnType = b.qname("", "int");
    const uint32_t twiceIndex = b.method(twiceSpec);
    abctest::ClassSpec c;
    c.name = b.qname("", "C");
    c.superName = b.qname("", "Object");
    c.iinit = b.method({});
    c.cinit = b.method({});
    c.instanceTraits = {abctest::Trait::method(b.qname("", "twice"), 1, twiceIndex)};
    s_classIndex = b.addClass(c);
    const uint32_t init = b.method({});
    b.script({init, {abctest::Trait::classTrait(c.name, 0, s_classIndex)}});
    PoolObject* pool = loadContent(b.bytes());

    // None of the four methods was given a body in the builder, so each needs its compiled entry
    // before the script runs.
    compile(pool->methodAt(twiceIndex), entryOfTwice);
    compile(pool->methodAt(c.iinit), entryOfEmptyBody);
    compile(pool->methodAt(c.cinit), entryOfEmptyBody);
    compile(pool->methodAt(init), entryOfScriptInit);
    s_lazyValues[kGlobalOfC] = {init, lazyResolver(resolveLazyName), c.name};
    s_info = {};
    s_info.lazyValues = s_lazyValues;
    s_info.lazyCells = s_lazyCells;
    s_info.lazyStorage = s_lazyStorage;
    s_info.lazyCount = kLazyCount;
    // These cells are static and would keep the pointers of an earlier run in the same process, so
    // they are cleared before the block is set up again.
    s_envCell = nullptr;
    s_info.abcEnvCell = &s_envCell;
    s_classCell = s_instanceCell = nullptr;
    // Must come before createPoolEnvironment, which is expected to store the new environment
    // through abcEnvCell.
    pool->setAotInfo(&s_info);

    CapturedStream console;
    core->console.setStream(&console);
    ScriptEnv* entry = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
    EXPECT_EQ(s_envCell, entry->abcEnv());
    auto raised = catchErrorWithoutDebugger([&] { core->runScriptEntry(entry); });
    // The stream is a local of this test, so the core must let go of it before the test returns.
    core->console.setStream(nullptr);
    EXPECT_FALSE(raised) << raised->message;
    EXPECT_EQ(console.text, "C is defined here\n"
                            "o.x + o.y = 42\n"
                            "twice(21) = 42\n"
                            "caught a TypeError: Error #1009\n");
    EXPECT_TRUE(lazyValueResolved(&s_info, kGlobalOfC));
    // The initialiser's aotNewClass call filled the cell, which had been null until then.
    EXPECT_EQ(s_instanceCell, pool->classAt(s_classIndex)->itraits());
}

}  // namespace
}  // namespace tolvane
