// ExternalInterfaceGlobalData: a player's registry of ExternalInterface
// callbacks, made on first use (ClassicPlayer::getExternalInterfaceData)
// and rooted by the player.
//
// The registered callbacks form a list, newest first; a callback replaced by
// a newer registration of its name is destroyed at once, and the rest go in
// clearCallbacks, which the player runs when it resets its script state and
// when it is destroyed. A classic callback also goes when its timeline does.
#pragma once

#include "vm/gc/GCObject.h"

#include <cstdint>

class ClassicPlayer;
class ExternalCallback;
class ScriptThread;

class ExternalInterfaceGlobalData : public Krgc::GCObject {
public:
    explicit ExternalInterfaceGlobalData(ClassicPlayer* player) : player(player) {}

    // The first callback whose name equals name byte for byte, or null.
    ExternalCallback* find(const char* name) const;
    // cb becomes the head of the list.
    void push(ExternalCallback* cb);
    // replacement takes old's place and old is destroyed (nothing when old
    // is not listed).
    void replace(ExternalCallback* old, ExternalCallback* replacement);
    // Unlinks and destroys the classic callbacks of timeline.
    void removeTimelineCallbacks(ScriptThread* timeline);
    // Destroys every registered callback.
    void clearCallbacks();

    // The helper source was offered to the host (or refused) once.
    uint8_t helperSent = 0;
    ClassicPlayer* player;
    ExternalCallback* callbacks = nullptr;
};
