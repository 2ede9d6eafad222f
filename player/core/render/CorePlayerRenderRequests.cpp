// The "render" event of Stage.invalidate: the security contexts whose code
// asked for it wait in their display list's request list until the list is
// next drawn; the drawing first broadcasts "render" to the listeners those
// contexts may reach, then forgets the requests.
#include "player/core/CorePlayer.h"

#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/security/SecurityContext.h"

#include <vector>

void CoreRenderPart::dispatchQueuedRender(DisplayList* list)
{
    if (!list || list->renderRequesters.count() == 0 || !tolvane::PlayerAvmCore::ofOpaque(m_avmCore))
        return;
    // The request list keeps the contexts alive while the broadcast runs; a
    // listener that asks again meanwhile only adds to it, so the broadcast
    // reads a copy.
    PointerArray& requesters = list->renderRequesters;
    std::vector<SecurityContext*> contexts;
    contexts.reserve(requesters.count());
    for (uint32_t i = 0; i < requesters.count(); ++i)
        contexts.push_back(static_cast<SecurityContext*>(requesters.at(i)));
    broadcastRender(stageOf(list), contexts.data(), static_cast<int32_t>(contexts.size()));
    while (requesters.count())
        requesters.pop();
}
