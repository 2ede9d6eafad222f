#include "player/classic/natives/ExternalCallback.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/text/CStringCopy.h"
#include "vm/gc/FixedHeap.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

ExternalCallback::ExternalCallback(ClassicPlayer* player, const char* name, SecurityContext* context,
                                   Krgc::RCObject* function)
    : Krgc::GCRoot(player->gc()),
      player(player),
      name(copyCString(name ? name : "")),
      securityContext(context),
      function(function) {
    if (function) {
        function->incrementRef();
    }
}

ExternalCallback::~ExternalCallback() {
    Krgc::systemFreeIfSet(name);
    name = nullptr;
    if (function) {
        function->decrementRef();
        function = nullptr;
    }
}

void* ExternalCallback::operator new(size_t size) {
    void* memory = Krgc::fixedAlloc(size);
    std::memset(memory, 0, size);
    return memory;
}

void ExternalCallback::operator delete(void* memory) {
    Krgc::fixedFree(memory);
}

char* ExternalCallbackAS2::call(const char* request) {
    // The function may register its name again, which destroys this record:
    // nothing of it is read once the function runs.
    ClassicPlayer* player = this->player;
    ScriptAtom argument;
    argument.setCString(player, request, player->currentVersion());
    player->pushArgument(argument);
    auto* target = static_cast<ScriptObject*>(function);
    if (player->callFunctionFromTimeline(timeline, nullptr, player->emptyName(), target, 1, false)) {
        player->doActions(1);
    }
    return player->atomToNewCString(player->popResult());
}
