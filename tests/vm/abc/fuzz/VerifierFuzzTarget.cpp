// libFuzzer entry for the verifier. The input is one method body: four
// header bytes (max_stack, local_count, init_scope_depth, max_scope_depth)
// and then the code. The body is put in a block of its own, loaded, and
// verified with verify-all off; the only acceptable outcomes are a pass, a
// VerifyError, or the TypeError 1008 of an ambiguous name. Anything else
// aborts, so that the fuzzer keeps the input.
#include "tests/support/abc/AbcBuilder.h"
#include "tests/support/vmcore/TestAvmCore.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/CodeWriter.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/abc/Verifier.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"

#include <cstdlib>
#include <deque>
#include <vector>

namespace {

using namespace tolvane;

struct Runtime {
    Runtime()
    {
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        config.heapSoftLimit = 0;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
        core = new TestAvmCore(gc);
        core->configurePlayerApiVersions();
        core->apiVersionBits = ToplevelRuntime::kApiMask;
        runtime = new ToplevelRuntime(core);
        startExecMgr(core);
    }

    // Runs body in an exception frame; false when it raised, with the error
    // recorded.
    template <class Body>
    bool run(Body&& body, CaughtError& error)
    {
        ToplevelRuntime::recordErrorsInto(&error);
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kCatch;
        const bool completed = frame.run(core, body, [](Exception*) {});
        ToplevelRuntime::recordErrorsInto(nullptr);
        return completed;
    }

    Krgc::GC* gc = nullptr;
    TestAvmCore* core = nullptr;
    ToplevelRuntime* runtime = nullptr;
    // The pools refer to their bytes in place.
    std::deque<std::vector<uint8_t>> blocks;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Runtime* r = new Runtime();
    constexpr size_t kHeaderBytes = 4;
    if (size < kHeaderBytes)
        return 0;
    abctest::AbcBuilder b;
    const uint32_t f = b.method({});
    b.body({f, data[0], data[1], data[2], data[3], std::vector<uint8_t>(data + kHeaderBytes, data + size), {}, {}});
    const uint32_t init = b.method({});
    b.body({init, 1, 1, 0, 1, {0x47}, {}, {}});
    b.script({init, {abctest::Trait::method(b.qname("", "f"), 0, f)}});
    const auto& bytes = r->blocks.emplace_back(b.bytes());

    PoolObject* pool = nullptr;
    ScriptEnv* scriptEnv = nullptr;
    CaughtError error;
    const bool loaded = r->run(
        [&] {
            NativeInitializer plain;
            plain.core = r->core;
            plain.abcData = bytes.data();
            plain.abcLength = static_cast<uint32_t>(bytes.size());
            ScriptBuffer* code = ScriptBuffer::create(r->gc, bytes.data(), static_cast<uint32_t>(bytes.size()));
            pool = AbcLoader::loadAbcBlock(r->core, code, r->runtime->toplevel, r->runtime->domain, &plain,
                                           ToplevelRuntime::kApiMask);
            scriptEnv = r->core->createPoolEnvironment(pool, r->runtime->toplevel, r->runtime->abcEnv->codeContext());
        },
        error);
    if (!loaded)
        return 0;
    const bool verified = r->run(
        [&] {
            MethodInfo* method = pool->methodAt(f);
            method->resolveSignature(r->runtime->toplevel);
            Verifier verifier(method, method->getSignature(), r->runtime->toplevel, scriptEnv->abcEnv());
            CodeWriter plain;
            verifier.verify(&plain);
        },
        error);
    if (!verified && error.className != "VerifyError" && !(error.className == "TypeError" && error.id == 1008))
        std::abort();
    return 0;
}
