// The native side of LoaderInfo: what was learnt of one loaded movie or image
// when it was initialised (content type, versions, frame rate, size), the
// cross-sandbox answers (same domain, who may access whom, the URL that may
// be shown), the sandbox bridges and the shared event dispatcher. It is the
// target of the load events its Loader dispatches; one object serves every
// load of its Loader (reset and bound anew), and one serves a root movie.
//
// Included by the compiled class library.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

class ScriptPlayer;
class SecurityContext;
struct ScriptPlayerHandle;

namespace tolvane {

class ApplicationDomainObject;
class ByteArrayObject;
class DisplayObject;
class LoaderObject;

class LoaderInfoObject : public EventDispatcherObject {
public:
    static constexpr int32_t kNotSwf = 2098;
    static constexpr int32_t kNotInitialised = 2099;
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kApplicationDomainAccess = 2119;
    static constexpr int32_t kBridgeRefused = 3206;
    static constexpr int32_t kSandboxViolation = 2047;
    static constexpr int32_t kInvalidArgument = 1508;

    // Content kinds of a movie.
    static constexpr int32_t kContentSwf = 1;
    static constexpr int32_t kContentJpeg = 2;
    static constexpr int32_t kContentPng = 16;
    static constexpr int32_t kContentGif = 32;

    LoaderInfoObject(VTable* vtable, ScriptObject* delegate);
    ~LoaderInfoObject() override;

    // ---- Natives
    String* get_loaderURL();
    String* get_url();
    bool get_isURLInaccessible();
    uint32_t get_bytesLoaded();
    uint32_t get_bytesTotal();
    ApplicationDomainObject* get_applicationDomain();
    uint32_t get_swfVersion();
    uint32_t get_actionScriptVersion();
    double get_frameRate();
    int32_t get_width();
    int32_t get_height();
    String* get_contentType();
    EventDispatcherObject* get_sharedEvents() { return m_sharedEvents; }
    bool get_sameDomain();
    bool get_childAllowsParent();
    bool get_parentAllowsChild();
    LoaderObject* get_loader();
    DisplayObject* get_content();
    ByteArrayObject* get_bytes();
    Atom _getArgs();
    EventDispatcherObject* _getUncaughtErrorEvents() { return m_uncaughtErrorEvents; }
    void _setUncaughtErrorEvents(EventDispatcherObject* value) { m_uncaughtErrorEvents = value; }
    Atom get_parentSandboxBridge() { return bridgeFor(m_parentBridge, m_parentBridgeBlock, m_parentBridgeOwner); }
    void set_parentSandboxBridge(Atom door);
    Atom get_childSandboxBridge() { return bridgeFor(m_childBridge, m_childBridgeBlock, m_childBridgeOwner); }
    void set_childSandboxBridge(Atom door);

    // ---- Operations of the loader and the movie
    // Stores the handle (counted once here; the previous one released).
    void setMovieHandle(ScriptPlayerHandle* handle);
    ScriptPlayerHandle* movieHandle() const { return m_movieHandle; }
    void bind(ScriptPlayerHandle* handle, LoaderObject* loader, DisplayObject* content,
              ApplicationDomainObject* domain, bool initialised);
    void reset();
    // Marks the object initialised and, with a movie handle, fills it from
    // the movie and dispatches "init".
    void initialise();
    void fillFromMovie();
    // "ioError" with the id and the loader's URL text.
    void dispatchLoadIOError(int32_t errorId);
    void setApplicationDomain(ApplicationDomainObject* domain);
    void setContextParameters(ScriptObject* parameters) { m_contextParameters = parameters; }
    ScriptObject* contextParameters() const { return m_contextParameters; }
    bool initialised() const { return m_initialised; }
    // The Loader this object reports for (null for a root movie's).
    LoaderObject* loader() const { return m_loader; }
    bool isSWF() const { return m_isSWF; }

    // The described movie (see the source for the rule when its handle's
    // movie is gone).
    ScriptPlayer* getMovie();
    // The security contexts of the loading side and of the content side.
    void getContexts(SecurityContext** loading, SecurityContext** content);

private:
    void requireInitialised();
    void requireSwf();
    // The guard of the getters that answer from the two contexts: Error
    // 2099 unless initialised (for loader and content only below content
    // version 10), then the loading and content sides.
    enum InitialisedCheck { kAlwaysInitialised, kInitialisedBelowVersion10 };
    void checkedContexts(InitialisedCheck check, SecurityContext** loading, SecurityContext** content);
    SecurityContext* runningContext();
    // Whether the running code may read through to the target context.
    bool decisionAllows(SecurityContext* from, SecurityContext* to);
    Atom bridgeFor(ScriptObject* bridge, ScriptObject* block, SecurityContext* owner);
    // The stored bridge of a setter, or ArgumentError 2004.
    ScriptObject* bridgeValue(Atom door);
    [[noreturn]] void throwSandboxViolation(const char* operation, SecurityContext* a, SecurityContext* b);
    String* newText(const char* text);

    ScriptPlayerHandle* m_movieHandle = nullptr;
    Krgc::WriteBarrierRC<LoaderObject*> m_loader;
    Krgc::WriteBarrierRC<DisplayObject*> m_content;
    Krgc::WriteBarrierRC<ApplicationDomainObject*> m_applicationDomain;
    double m_width = 0;
    double m_height = 0;
    int32_t m_swfVersion = 0;
    int32_t m_actionScriptVersion = 0;
    Krgc::WriteBarrierRC<ScriptObject*> m_movieParameters;
    double m_frameRate = 0;
    bool m_initialised = false;
    Krgc::WriteBarrierRC<String*> m_contentType;
    bool m_isSWF = false;
    Krgc::WriteBarrierRC<EventDispatcherObject*> m_sharedEvents;
    Krgc::WriteBarrierRC<EventDispatcherObject*> m_uncaughtErrorEvents;
    Krgc::WriteBarrierRC<ScriptObject*> m_contextParameters;
    Krgc::WriteBarrierRC<ScriptObject*> m_parentBridge;
    Krgc::WriteBarrierRC<ScriptObject*> m_parentBridgeBlock;
    SecurityContext* m_parentBridgeOwner = nullptr;
    Krgc::WriteBarrierRC<ScriptObject*> m_childBridge;
    Krgc::WriteBarrierRC<ScriptObject*> m_childBridgeBlock;
    SecurityContext* m_childBridgeOwner = nullptr;
};

class LoaderInfoClass final : public ClassClosure {
public:
    explicit LoaderInfoClass(VTable* cvtable);
    // Only the runtime makes LoaderInfo objects: a construction by script
    // raises ArgumentError 2012 (the core's instantiation permit).
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
    // Null without a debugger; see the source for the rule.
    LoaderInfoObject* getLoaderInfoByDefinition(Atom object);
};

}  // namespace tolvane
