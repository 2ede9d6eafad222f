// The loader side of the routing of uncaught errors: the LoaderInfo of
// loaded content, the Loader behind a LoaderInfo and the uncaughtErrorEvents
// objects of both. The Loader class installs it on the script core when it
// is made, so that an error of loaded content travels the chain of Loaders
// above it.
#include "api/display/LoaderObject.h"

#include "api/display/LoaderInfoObject.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"

namespace tolvane {

namespace {

class LoaderChainAnswers final : public LoaderChainSource {
public:
    EventDispatcherObject* loaderInfoOfContent(ScriptObject* contentRoot) override
    {
        auto* root = dynamic_cast<DisplayObject*>(contentRoot);
        LoaderObject* loader = root ? LoaderObject::ofContentRoot(root->node()) : nullptr;
        return loader ? loader->get_contentLoaderInfo() : nullptr;
    }
    EventDispatcherObject* loaderOfLoaderInfo(EventDispatcherObject* loaderInfo) override
    {
        auto* info = dynamic_cast<LoaderInfoObject*>(loaderInfo);
        return info ? info->loader() : nullptr;
    }
    EventDispatcherObject* uncaughtErrorEventsOf(EventDispatcherObject* owner) override
    {
        if (auto* loader = dynamic_cast<LoaderObject*>(owner))
            return loader->_getUncaughtErrorEvents();
        if (auto* info = dynamic_cast<LoaderInfoObject*>(owner))
            return info->_getUncaughtErrorEvents();
        return nullptr;
    }
};

}  // namespace

void LoaderObject::installLoaderChain(AvmCore* core)
{
    // Stateless: one object serves every core.
    static LoaderChainAnswers answers;
    if (PlayerAvmCore* c = PlayerAvmCore::of(core))
        c->loaderChainSource = &answers;
}

}  // namespace tolvane
