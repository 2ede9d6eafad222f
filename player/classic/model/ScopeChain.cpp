#include "player/classic/model/ScopeChain.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/Finalization.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"

ScopeChain::ScopeChain(ScriptObjectStrongHandle* handle, ScopeChain* next, uintptr_t wordA, uintptr_t wordB)
    : m_handle(handle), m_next(reinterpret_cast<uintptr_t>(next)), m_wordA(wordA), m_wordB(wordB) {
    if (isLink(m_next)) {
        Krgc::incrementCounted(m_next);
    }
}

ScopeChain::~ScopeChain() {
    // A handle that dies in the same sweep has let go of its object: the
    // object dies too, and its count no longer matters. The object itself
    // may have been finalised: the counted release reads its word raw.
    if (m_wordB == 0 && m_handle && !mayHaveBeenFinalized(m_handle)) {
        Krgc::decrementCounted(reinterpret_cast<uintptr_t>(m_handle->object()));
    }
    if (isLink(m_next)) {
        Krgc::decrementCounted(m_next);
    }
    m_handle = nullptr;
    m_next = 0;
    m_wordA = 0;
    m_wordB = 0;
}

int ScopeChain::length(const ScopeChain* chain) {
    int links = 0;
    for (; chain; chain = chain->next()) {
        ++links;
    }
    return links;
}

ScriptThread* ScopeChain::firstTimeline(const ScopeChain* chain) {
    for (; chain; chain = chain->next()) {
        ScriptObject* obj = chain->m_handle ? chain->m_handle->getObject(true) : nullptr;
        if (!obj) {
            continue;
        }
        ScriptThread* timeline = obj->getTimeline();
        ClassicPlayer* player = obj->player();
        if (timeline && player && player->timelineDepth(timeline) != ClassicPlayer::kGlobalsHolderDepth) {
            return timeline;
        }
    }
    return nullptr;
}
