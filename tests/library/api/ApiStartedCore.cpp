/*
 * Starts a core with the API block loaded on top of it, so that tests can look up API definitions
 * by name. SetUp starts the base core first, then registers the library, indexes its native
 * tables, and loads and prepares the block inside one guarded step, so a script error ends as a
 * fatal test failure. The name lookups work from the entry SetUp leaves behind, and TearDown
 * undoes the steps in reverse.
 */
#include "tests/library/api/ApiStartedCore.h"

#include "library/api/ApiLibrary.h"
#include "player/core/script/ApiBlock.h"
#include "tests/tools/abcgen/glue/LayoutFacts.h"

#include "vm/abc/AbcLoader.h"
#include "vm/gc/GCRoot.h"
#include "vm/compiled/AotAbcInfo.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ScriptObject.h"

#include <gtest/gtest.h>

namespace tolvane {

void ApiStartedCore::SetUp()
{
    StartedCore::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so its failure has to
    // be tested for here before toplevel is used.
    if (HasFatalFailure())
        return;
    m_held[0] = toplevel;
    m_root = std::make_unique<Krgc::GCRoot>(core->gc, m_held, sizeof m_held);
    registerApiLibrary();
    const BuiltinBlock* block = registeredApiBlock();
    ASSERT_NE(block, nullptr);
    apiIndex = std::make_unique<NativeTableIndex>(block->methods, block->methodCount, block->classes,
                                                  block->classCount);
    const NativeInitializer natives = layoutcheck::blockNatives(core, *block->info, *apiIndex);
    const RaisedError failed = raised([&] {
        apiDomain = Domain::create(core, core->builtinDomain);
        // The domain goes into its rooted slot before the loader runs, since the fixture member
        // alone does not keep it alive.
        m_held[3] = apiDomain;
        apiPool = AbcLoader::loadNativeAbc(core, natives, apiDomain);
        m_held[1] = apiPool;
        CodeContext* builtinContext = toplevel->builtinScriptEnv()->abcEnv()->codeContext();
        auto* context = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
            CodeContext(core->newDomainEnv(apiDomain, builtinContext->domainEnv()), builtinContext->compatibilityFlags());
        apiEntry = core->createPoolEnvironment(apiPool, toplevel, context);
        m_held[2] = apiEntry;
    });
    ASSERT_FALSE(failed.raised) << failed.className << " " << failed.message;
    ASSERT_NE(apiEntry, nullptr);
}

void ApiStartedCore::TearDown()
{
    apiIndex.reset();
    // The root was made on core->gc, so it has to go before the base tears the core down.
    m_root.reset();
    StartedCore::TearDown();
}

Multiname ApiStartedCore::apiName(std::string_view local, std::string_view package, int32_t version)
{
    String* uri = core->internLatin1(package.data(), static_cast<int32_t>(package.size()));
    // One bit per version, counted from apiVersionFirst: a version 13 above the first gives 1 <<
    // 13, or 0x2000.
    const uint32_t bits = uint32_t{1} << (version - core->apiVersionFirst);
    Namespace* ns = core->namespaceForApi(core->internNamespace(core->newNamespace(uri, Namespace::kPublic, 0)), bits);
    return Multiname(ns, core->internLatin1(local.data(), static_cast<int32_t>(local.size())));
}

Atom ApiStartedCore::apiGlobal(std::string_view local, std::string_view package, int32_t version)
{
    const Multiname definition = apiName(local, package, version);
    ScriptObject* holder = apiEntry->findDefinition(&definition);
    return get(holder->toAtom(), definition);
}

}  // namespace tolvane
