/*
 * Refers to a script object without keeping it alive, and finds a timeline's object again after it
 * is gone. The constructor takes the weak reference and, for a timeline, its dotted target path;
 * getObject resolves that path once the referent is dead, and otherwise returns the referent after
 * an access check. detach drops just the weak reference, so a path can still be resolved
 * afterwards.
 */
#include "player/classic/model/ScriptObjectHandle.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/text/CStringCopy.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/SystemAlloc.h"

ScriptObjectHandle::ScriptObjectHandle(ScriptObject* obj) {
    m_weakRef = gc()->weakRefFor(obj);
    ClassicPlayer* player = ClassicPlayer::ofHeapObject(obj);
    if (ScriptThread* timeline = obj->getTimeline(); player && timeline) {
        char* path = player->buildTargetPath(timeline, '.');
        m_path = path ? path : newEmptyCString();
    }
}

ScriptObjectHandle::~ScriptObjectHandle() {
    Krgc::systemFree(m_path);
    m_path = nullptr;
    m_weakRef = nullptr;
}

void ScriptObjectHandle::detach() {
    m_weakRef = nullptr;
}

bool ScriptObjectHandle::referentLives() const {
    return m_weakRef && m_weakRef->get();
}

ScriptObject* ScriptObjectHandle::getObject(bool noCheck) const {
    if (m_reresolve && m_path && !referentLives()) {
        // The referent is gone, so the player is found from the handle itself.
        ClassicPlayer* player = ClassicPlayer::ofHeapObject(this);
        ScriptThread* root = player ? player->rootTimeline() : nullptr;
        if (ScriptObject* start = root ? player->timelineScriptObject(root) : nullptr) {
            // The result is not stored: later calls resolve the path again.
            return player->resolvePath(start, m_path, ClassicPlayer::kPathNodesOnly, nullptr);
        }
    }
    if (!m_weakRef) {
        return nullptr;
    }
    auto* obj = static_cast<ScriptObject*>(m_weakRef->get());
    if (!obj) {
        return nullptr;
    }
    if (!noCheck) {
        ClassicPlayer* player = ClassicPlayer::ofHeapObject(obj);
        if (player && !player->passesSameDomainTest(obj, ScriptObject::kAccessStoredReference)) {
            return nullptr;
        }
    }
    return obj;
}
