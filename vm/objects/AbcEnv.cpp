#include "vm/objects/AbcEnv.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/CompiledBlockBinding.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/PoolObject.h"

#include <algorithm>
#include <cassert>

namespace tolvane {

using Krgc::GC;

AbcEnv* AbcEnv::create(GC* gc, PoolObject* pool, CodeContext* codeContext)
{
    const uint32_t methods = pool->methodCount();
    const uint64_t slotBytes = uint64_t{std::max<uint32_t>(methods, 1)} * sizeof(MethodEnv*);
    const auto extra = static_cast<size_t>(slotBytes - sizeof(m_methods));
    return new (gc, extra, GC::kZero | GC::kContainsPointers) AbcEnv(pool, codeContext, methods);
}

AbcEnv::AbcEnv(PoolObject* pool, CodeContext* codeContext, uint32_t methodCount)
    : m_core(pool->core()), m_methodCount(methodCount)
{
    m_pool = pool;
    m_codeContext = codeContext;
    m_domainEnv = codeContext->domainEnv();
    // The block's arrays hold this core's values while its environment is
    // made (the root over the lazy values and the cell below are this
    // core's).
    if (pool->aotInfo())
        activateCompiledBlocks(m_core);
    m_lazyGuard.bind(this);
    // The compiled-code descriptor of a block takes the block's first
    // environment into its cell and fills its multiname records then; a
    // second environment of the block leaves both as they are.
    const AotAbcInfo* info = pool->aotInfo();
    if (info && info->abcEnvCell && !*info->abcEnvCell) {
        *info->abcEnvCell = this;
        m_filledCell = info->abcEnvCell;
        for (uint32_t k = 0; info->multinameCells && info->multinameCells[k]; ++k)
            pool->parseMultiname(info->multinameIndices[k], *info->multinameCells[k]);
    }
    if (m_core->debugger) {
        const uint64_t bytes = uint64_t{std::max<uint32_t>(methodCount, 1)} * sizeof(uint64_t);
        m_invocationCounts = static_cast<uint64_t*>(m_core->gc->alloc(static_cast<size_t>(bytes), GC::kZero));
    }
}

AbcEnv::~AbcEnv()
{
    // The cell is no reference the collector sees: an environment that goes
    // away takes itself out, so that compiled code never reaches a dead one
    // and the block's next environment takes the cell.
    if (m_filledCell && *m_filledCell == this)
        *m_filledCell = nullptr;
    if (m_filledCell)
        forgetCompiledEnvironment(this);
    m_invocationCounts = nullptr;
}

void AbcEnv::setMethod(uint32_t id, MethodEnv* env)
{
    assert(id < m_methodCount);
    GC::writeBarrierInObject(GC::GetGC(this), this, &m_methods[id], env);
    // Compiled code reaches the block's methods through the environment in
    // the block's cell only. A method first set up under another environment
    // of the block (a second toplevel's) fills that environment's empty slot
    // too: else a direct call from the second toplevel's compiled code finds
    // no environment there. A filled slot is never replaced, and the cell's
    // environment must be this core's (the cell follows the active core).
    const AotAbcInfo* info = m_pool->aotInfo();
    AbcEnv* first = info && info->abcEnvCell ? *info->abcEnvCell : nullptr;
    if (first && first != this && first->m_core == m_core && id < first->m_methodCount && !first->m_methods[id])
        GC::writeBarrierInObject(GC::GetGC(first), first, &first->m_methods[id], env);
}

}  // namespace tolvane
