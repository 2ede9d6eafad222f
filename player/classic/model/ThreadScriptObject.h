// ThreadScriptObject: the classic script object of a timeline (a movie's main
// timeline or a sprite's). The timeline holds it with a count; it points
// back without one. Destroying it clears the timeline's link to it (through
// the player, which knows the timeline), so a later binding makes a new one.
#pragma once

#include "player/classic/model/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

class ScriptThread;

class ThreadScriptObject : public ScriptObject {
public:
    // The capacity hint of a timeline's object.
    static constexpr int kCapacityHint = 4;

    ThreadScriptObject(ScriptThread* timeline, ClassicPlayer* player);
    ~ThreadScriptObject() override;

    ScriptThread* getTimeline() const override { return timeline; }
    // The timeline the object is bound to.
    ScriptThread* getBinding() const { return timeline; }

    // Not counted: the timeline owns the object.
    WriteBarrier<ScriptThread*> timeline;
};
