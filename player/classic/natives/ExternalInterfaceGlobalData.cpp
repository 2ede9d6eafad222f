#include "player/classic/natives/ExternalInterfaceGlobalData.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/natives/ExternalCallback.h"

#include <cstring>

ExternalCallback* ExternalInterfaceGlobalData::find(const char* name) const {
    for (ExternalCallback* cb = callbacks; cb; cb = cb->next) {
        if (std::strcmp(cb->name, name) == 0) {
            return cb;
        }
    }
    return nullptr;
}

void ExternalInterfaceGlobalData::push(ExternalCallback* cb) {
    cb->next = callbacks;
    callbacks = cb;
}

void ExternalInterfaceGlobalData::replace(ExternalCallback* old, ExternalCallback* replacement) {
    for (ExternalCallback** link = &callbacks; *link; link = &(*link)->next) {
        if (*link == old) {
            replacement->next = old->next;
            *link = replacement;
            // Released at once: content that registers a name every frame
            // would otherwise grow the list without bound. A callback that
            // replaces itself while it runs is safe, since a running call
            // reads nothing of its record after the function starts.
            delete old;
            return;
        }
    }
}

void ExternalInterfaceGlobalData::removeTimelineCallbacks(ScriptThread* timeline) {
    ExternalCallback** link = &callbacks;
    while (ExternalCallback* cb = *link) {
        if (!cb->isAS3() && static_cast<ExternalCallbackAS2*>(cb)->timeline == timeline) {
            *link = cb->next;
            delete cb;
        } else {
            link = &cb->next;
        }
    }
}

void ExternalInterfaceGlobalData::clearCallbacks() {
    while (ExternalCallback* cb = callbacks) {
        callbacks = cb->next;
        delete cb;
    }
}

ExternalInterfaceGlobalData* ClassicPlayer::getExternalInterfaceData() {
    if (!m_rooted.externalInterface) {
        m_rooted.externalInterface =
            new (gc(), Krgc::GC::kZero | Krgc::GC::kContainsPointers) ExternalInterfaceGlobalData(this);
    }
    return m_rooted.externalInterface;
}
