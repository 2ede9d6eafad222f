// Listeners that content adds: target.addEventListener(type, listener) as
// the root movie's script calls it (in its code context), the listener a
// native function running a behaviour the test gives. The behaviours live
// as long as this object; the test clears the listener table when it ends.
#pragma once

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/OXURuntime.h"
#include "tests/api/events/TestListener.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/MethodEnv.h"

#include <memory>
#include <vector>

namespace shellruntime {

class ContentListeners {
public:
    ~ContentListeners() { tolvane::TestListener::behaviours().clear(); }

    // False when the call raised.
    bool listen(runtime::OXURuntime* r, CTPlayer* player, tolvane::ScriptObject* target, const char* type,
                tolvane::TestListener::Behaviour behaviour)
    {
        m_behaviours.push_back(std::make_unique<tolvane::TestListener::Behaviour>(std::move(behaviour)));
        tolvane::TestListener::Behaviour* kept = m_behaviours.back().get();
        bool completed = false;
        runInVM(player, [&] {
            tolvane::PlayerAvmCore* core = r->core();
            tolvane::PlayerToplevel* top = r->toplevel();
            PlayerCodeContext* content = core->newCodeContext(player->rootMovie(), r->applicationDomainEnv(), nullptr);
            tolvane::MethodFrameGuard running(core, content);
            completed = r->runReportingErrors([&] {
                tolvane::TestListener* f = tolvane::TestListener::make(top, kept);
                const tolvane::Atom add = top->getPublicProperty(target, "addEventListener");
                tolvane::Atom argv[] = {target->toAtom(), core->internConstantCString(type)->toAtom(), f->toAtom()};
                tolvane::atomToObject(add)->call(2, argv);
            });
        });
        return completed;
    }

private:
    std::vector<std::unique_ptr<tolvane::TestListener::Behaviour>> m_behaviours;
};

}  // namespace shellruntime
