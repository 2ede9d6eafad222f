// A core started exactly as an embedder starts one: the core library
// registered, the core configured (API versions, a sampler attached), then
// initBuiltinPool and initToplevel, nothing installed by hand. An application
// block (startapp/) is loaded through its stub and its entry script run:
// a late-bound call, an interface method of two classes, a Vector of a user
// class and a property read and written through a QName, all with the
// sampler sampling.
#include "library/core/CoreLibrary.h"
#include "startapp.ids.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "tests/support/vmcore/StartHelpers.h"
#include "tests/support/vmcore/TestAvmCore.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Sampler.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tolvane {
namespace {

class EmbedderStart : public CollectorTest {
protected:
    void TearDown() override
    {
        ApplicationDescriptors::install(nullptr, 0);
        delete core;
        core = nullptr;
        CollectorTest::TearDown();
    }

    // Runs body inside an exception frame; the text of what it raised, or
    // the empty string.
    template <class Body>
    std::string raisedBy(Body body)
    {
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kRethrow;
        frame.beginTry(core);
        std::string raised;
        try {
            body();
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            const Atom value = core->exception->atom;
            raised = displayText(core->atomToString(value));
            if (auto* error = isNonNullObject(value) ? dynamic_cast<ErrorObject*>(atomToObject(value)) : nullptr)
                raised += " #" + std::to_string(error->errorID());
            if (raised.empty())
                raised = "(an empty error)";
        }
        frame.endTry();
        return raised;
    }

    static std::vector<uint8_t> stub()
    {
        std::ifstream in(ZINTH_STARTAPP_STUB, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TestAvmCore* core = nullptr;
};

TEST_F(EmbedderStart, ACompiledScriptRunsEveryKindOfCallWithASamplerSampling)
{
    // What an embedder does, in its order.
    registerCoreLibrary();
    core = new TestAvmCore(gc);
    core->configurePlayerApiVersions();
    core->apiVersionBits = core->activeApiVersion;
    core->sampler = core->createSampler();
    for (const char* label : {"[newclass]", "[activation-object]"})
        core->sampler->addFakeMethodName(label);
    core->sampler->startSampling();
    Toplevel* toplevel = nullptr;
    EXPECT_EQ(raisedBy([&] {
                  core->initBuiltinPool(0);
                  PlainCodeContexts contexts(gc);
                  toplevel = core->initToplevel(contexts);
              }),
              "");
    ASSERT_NE(toplevel, nullptr);

    // The application block, through its stub as a movie's DoABC tag
    // carries it, in a domain over the builtin one.
    const AotAbcInfo* const table[] = {&aot::startapp::kAbcInfo};
    ApplicationDescriptors::install(table, 1);
    std::vector<uint8_t> bytes = stub();
    ASSERT_EQ(bytes.size(), AbcLoader::kStubBytes);
    ScriptEnv* entry = nullptr;
    EXPECT_EQ(raisedBy([&] {
                  ScriptBuffer* buffer =
                      ScriptBuffer::create(gc, bytes.data(), static_cast<uint32_t>(bytes.size()));
                  Domain* domain = Domain::create(core, core->builtinDomain);
                  PoolObject* pool =
                      AbcLoader::loadAbcBlock(core, buffer, toplevel, domain, nullptr, core->activeApiVersion);
                  CodeContext* builtinContext = toplevel->builtinScriptEnv()->abcEnv()->codeContext();
                  auto* context = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
                      CodeContext(builtinContext->domainEnv(), core->newApiVersionSet(0));
                  entry = core->createPoolEnvironment(pool, toplevel, context);
                  core->runScriptEntry(entry);
              }),
              "");
    ASSERT_NE(entry, nullptr);
    ScriptObject* global = entry->global();
    ASSERT_NE(global, nullptr);

    // Box.side 2: grown late-bound to 2.5; measured through the interface as
    // 2 * 2 * 3 = 12 by Box's method and 1.5 * 2 + 1 = 4 by Ball's; two
    // boxes in the Vector, the second of side 5; o.a read and written
    // through new QName("a").
    const Multiname report(core->publicNamespaceForCurrentApi(), core->internConstantCString("report"));
    EXPECT_EQ(displayText(core->atomToString(toplevel->getProperty(global->toAtom(), &report, global->vtable))),
              "grow 2.5 box 12 ball 4 vector 2 5 qname 7 9");

    // The sampler sampled throughout; every pseudo call-stack entry pushed
    // for it ("[newclass]" while the classes were made) was popped again.
    EXPECT_TRUE(core->sampler->isSampling());
    EXPECT_EQ(core->callStack, nullptr);
    core->sampler->stopSampling();
}

}  // namespace
}  // namespace tolvane
