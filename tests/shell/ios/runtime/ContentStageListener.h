// Listeners on the running application's stage, added as the content's own
// script adds them: in the root movie's code context (a listener of another
// context would not hear the events of the content's objects). Each runs a
// test behaviour (tests/api/events/TestListener.h); the test clears the
// behaviour table when it ends.
#pragma once

#include "api/desktop/WindowObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/OXURuntime.h"
#include "tests/api/events/TestListener.h"
#include "vm/core/MethodFrame.h"

#include <initializer_list>

namespace shellruntime {

struct ContentStageListener {
    // The content's code context the listeners were added in (null until
    // add() succeeded); a behaviour reads event properties in it.
    PlayerCodeContext* content = nullptr;

    // Adds a listener running the behaviour for each type, capturing or not;
    // false when there is no running application with a stage.
    bool add(CTPlayer* player, std::initializer_list<const char*> types, tolvane::TestListener::Behaviour* behaviour,
             bool capture = false)
    {
        runtime::OXURuntime* r = runtime::OXURuntime::existing();
        if (!player || !r || !r->initialWindow() || !r->toplevel())
            return false;
        bool added = false;
        runInVM(player, [&] {
            tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::of(player->scriptCore());
            auto* stage = dynamic_cast<tolvane::EventDispatcherObject*>(r->initialWindow()->getStage());
            if (!core || !stage)
                return;
            if (!content)
                content = core->newCodeContext(player->rootMovie(), r->applicationDomainEnv(), nullptr);
            tolvane::TestListener* listener = tolvane::TestListener::make(r->toplevel(), behaviour);
            tolvane::MethodFrameGuard running(core, content);
            for (const char* type : types)
                stage->addEventListener(core->internConstantCString(type), listener, capture, 0, false);
            added = true;
        });
        return added;
    }
};

}  // namespace shellruntime
