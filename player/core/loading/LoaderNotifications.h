// What the core player asks of and tells the Loader that loads a movie. The
// Loader's natives live in a library above the core player: they install
// their answers here when their class is made; until then the core player
// answers as an idle player.
#pragma once

#include <cstdint>

class SObject;
class ScriptPlayer;
class SecurityContext;

namespace tolvane {
class DomainEnv;
class EventDispatcherObject;
class LoaderObject;
}

struct LoaderNotifications {
    bool (*allowsCodeImport)(tolvane::LoaderObject* loader);
    bool (*isLoadFromBytes)(tolvane::LoaderObject* loader);
    void (*markRefused)(tolvane::LoaderObject* loader);
    void (*reportError)(tolvane::LoaderObject* loader, int32_t errorId, const char* first, const char* second);
    SecurityContext* (*context)(tolvane::LoaderObject* loader);
    void (*progress)(tolvane::LoaderObject* loader, int32_t length);
    double (*jpegDeblocking)(tolvane::LoaderObject* loader);
    void (*ioError)(tolvane::LoaderObject* loader, int32_t errorId);
    void (*complete)(tolvane::LoaderObject* loader);
    void (*bytesTotal)(tolvane::LoaderObject* loader, int32_t total);
    void (*announceContent)(tolvane::LoaderObject* loader, SObject* rootNode);
    // The content version the loader's movie is processed with.
    int (*version)(tolvane::LoaderObject* loader);
    // Ends the load: the transfer is cancelled and the loader forgets it.
    void (*stop)(tolvane::LoaderObject* loader);
    // The movie's context is known: the loader's application domain is bound
    // to it (nothing once the loader shows content).
    void (*setContent)(tolvane::LoaderObject* loader, ScriptPlayer* movie, SecurityContext* context);
    // The display list of the loader's node, null without one.
    const void* (*displayList)(tolvane::LoaderObject* loader);
    // A SecurityErrorEvent on the LoaderInfo of loaded content whose root
    // node this is (nothing for other nodes).
    void (*contentSecurityError)(SObject* rootNode, int32_t errorId, const char* first, const char* second);
    // The LoaderInfo of a root node's display object (made on first use
    // under the running code context; a raise while it is made goes to the
    // caller), null without a display object. With onStage, only when the
    // object's parent is the Stage.
    tolvane::EventDispatcherObject* (*rootLoaderInfo)(SObject* rootNode, bool onStage);
    // The own application domain of content that a Loader loads from
    // another security domain: a new one for the movie (newDomain), or the
    // security domain's environment wrapped for the context. The Loader is
    // given it (a new one also bound to the movie and the context), and the
    // context's kind-0 security domain records the environment and its
    // toplevel. The environment; may raise a script error.
    tolvane::DomainEnv* (*contentDomain)(ScriptPlayer* movie, tolvane::LoaderObject* loader,
                                         SecurityContext* context, bool newDomain);
    // A LoaderInfo's bytes loaded and total, as its getters answer them.
    void (*loaderInfoBytes)(tolvane::EventDispatcherObject* info, uint32_t* loaded, uint32_t* total);
    // The frame's queued script work is done: a loader whose content was
    // handed over initialises it (init, and complete when the data ended
    // first); false when the loader waited for nothing. May raise.
    bool (*initialiseContent)(tolvane::LoaderObject* loader);

    // The installed answers (null until the Loader class is made).
    static const LoaderNotifications*& installed()
    {
        static const LoaderNotifications* table = nullptr;
        return table;
    }
};
