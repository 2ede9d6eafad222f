// Real use: an application block loaded after the core, through the
// compiled-block stub, whose entry script catches the TypeError that
// Error.throwError raises and prints its toString().
#include "tests/library/core/StartedCore.h"

#include "builtin.ids.h"
#include "tests/support/abc/AbcBuilder.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/HandWrittenBlock.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

// The application's entry script:
//   try { Error.throwError(TypeError, 1004, "Boolean.prototype.toString"); }
//   catch (e:TypeError) { printed = e.toString(); trace(printed); }
// Error and TypeError are found by name through the domain; throwError is
// the core block's method, called directly as compiled code calls it.
void applicationInit(MethodEnv* env, ScriptObject* global)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    MethodFrameGuard guard(core, env);
    const auto find = [&](const char* name) {
        const Multiname definition(core->publicNamespaceForCurrentApi(),
                                   core->internLatin1(name, static_cast<int32_t>(std::strlen(name))));
        ScriptObject* holder = env->findDefinition(&definition);
        return toplevel->getProperty(holder->toAtom(), &definition, holder->vtable);
    };
    auto* error = static_cast<ErrorClass*>(atomToObject(find("Error")));
    auto* typeError = static_cast<ClassClosure*>(atomToObject(find("TypeError")));
    const Atom args[] = {core->internLatin1("Boolean.prototype.toString", 26)->toAtom()};
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kRethrow;
    frame.beginTry(core);
    try {
        aot::builtin::Error::throwError(
            error, typeError, 1004, args, 1, nullptr,
            (*aot::builtin::kAbcInfo.abcEnvCell)->methodForDirectCall(aot::builtin::Error::staticMethod::throwError));
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        const Atom caught = core->exception->atom;
        // catch (e:TypeError): anything else goes on.
        if (toplevel->instanceOf(caught, typeError->toAtom()) != kTrueAtom)
            core->throwAtom(caught);
        const Multiname toString(core->publicNamespaceForCurrentApi(), core->internLatin1("toString", 8));
        VTable* vtable = toplevel->vtableOfAtom(caught);
        Atom argv[] = {caught};
        const Atom text = toplevel->callPropertyWithBinding(caught, &toString, 0, argv, vtable,
                                                            toplevel->getBinding(vtable->traits, &toString));
        const Multiname printed(core->publicNamespaceForCurrentApi(), core->internLatin1("printed", 7));
        toplevel->setProperty(global->toAtom(), &printed, text, global->vtable);
        core->console.writeNullableString(core->atomToString(text)).writeCString("\n");
    }
    frame.endTry();
}

uintptr_t applicationInitAdapter(MethodEnv* env, int32_t, uint64_t* args)
{
    applicationInit(env, slotPointer<ScriptObject>(args[0]));
    return kUndefinedAtom;
}

class CoreRealUse : public StartedCore {
protected:
    void TearDown() override
    {
        core->console.setStream(nullptr);
        StartedCore::TearDown();
    }

    std::unique_ptr<HandWrittenBlock> block;
};

TEST_F(CoreRealUse, AnApplicationCatchesATypeErrorRaisedByThrowErrorAndPrintsIt)
{
    abctest::AbcBuilder b;
    const uint32_t init = b.method({});
    b.script({init, {abctest::Trait::slot(b.qname("", "printed"), 0, b.qname("", "String"))}});
    std::vector<AotMethodCode> code(1);
    code[init] = reinterpret_cast<AotMethodCode>(&applicationInitAdapter);
    block = std::make_unique<HandWrittenBlock>(b.bytes(), std::move(code), 1, 0x5A);
    block->install();

    // Content names the block by its stub; the core's entry points load it
    // in a domain under the builtin one and run its entry script.
    const std::vector<uint8_t> stub = block->stub();
    ScriptBuffer* buffer = ScriptBuffer::create(core->gc, stub.data(), static_cast<uint32_t>(stub.size()));
    Domain* domain = Domain::create(core, core->builtinDomain);
    PoolObject* pool = AbcLoader::loadAbcBlock(core, buffer, toplevel, domain, nullptr, core->activeApiVersion);
    ASSERT_NE(pool, nullptr);
    ScriptEnv* entry =
        core->createPoolEnvironment(pool, toplevel, toplevel->builtinScriptEnv()->abcEnv()->codeContext());
    ASSERT_NE(entry, nullptr);
    CapturedStream captured;
    core->console.setStream(&captured);
    const RaisedError escaped = raised([&] { core->runScriptEntry(entry); });
    EXPECT_FALSE(escaped.raised) << escaped.className << " " << escaped.message;
    const Multiname printed = name("printed");
    ScriptObject* global = entry->global();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(text(toplevel->getProperty(global->toAtom(), &printed, global->vtable)), "TypeError: Error #1004");
    EXPECT_EQ(captured.text, "TypeError: Error #1004\n");
}

}  // namespace
}  // namespace tolvane
