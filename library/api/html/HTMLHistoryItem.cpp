// The compiled members of HTMLHistoryItem: a read-only record of one entry of
// a page history, holding exactly the four values it was made with.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom HTMLHistoryItem::iinit(::tolvane::ScriptObject* self, ::tolvane::String* url, ::tolvane::String* originalUrl,
                            bool isPost, ::tolvane::String* title, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::_url, referenceAtom(url));
    storeSlot(self, slot::_originalUrl, referenceAtom(originalUrl));
    storeSlot(self, slot::_isPost, atomOf(env, isPost));
    storeSlot(self, slot::_title, referenceAtom(title));
    return kUndefinedAtom;
}

ZINTH_EVENT_SLOT_GETTER(HTMLHistoryItem, ::tolvane::ScriptObject, ::tolvane::String*, url, _url)
ZINTH_EVENT_SLOT_GETTER(HTMLHistoryItem, ::tolvane::ScriptObject, ::tolvane::String*, originalUrl, _originalUrl)
ZINTH_EVENT_SLOT_GETTER(HTMLHistoryItem, ::tolvane::ScriptObject, bool, isPost, _isPost)
ZINTH_EVENT_SLOT_GETTER(HTMLHistoryItem, ::tolvane::ScriptObject, ::tolvane::String*, title, _title)

}  // namespace tolvane::aot::api
