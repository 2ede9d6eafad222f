// An application block loaded through its stub on a player's core, after the
// API block: the block's classes live in a domain under the API's, its code
// runs under a player code context (with the security context given, or
// none). The entry script is made, not run.
#pragma once

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace tolvane {

inline std::vector<uint8_t> readApplicationStub(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// May raise: run under the test's catch.
inline ScriptEnv* loadPlayerApplicationBlock(PlayerAvmCore* core, PlayerToplevel* toplevel, std::vector<uint8_t>& bytes,
                                             SecurityContext* security = nullptr)
{
    ScriptBuffer* buffer = ScriptBuffer::create(core->gc, bytes.data(), static_cast<uint32_t>(bytes.size()));
    AbcEnv* apiEnv = toplevel->playerglobalEnv()->abcEnv();
    Domain* domain = Domain::create(core, apiEnv->domainEnv()->domain());
    PoolObject* pool = AbcLoader::loadAbcBlock(core, buffer, toplevel, domain, nullptr, core->activeApiVersion);
    CodeContext* apiContext = apiEnv->codeContext();
    auto* context = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
        PlayerCodeContext(core->newDomainEnv(domain, apiContext->domainEnv()),
                          const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
    return core->createPoolEnvironment(pool, toplevel, context);
}

}  // namespace tolvane
