// LoaderInfo natives: facts of the described movie, the sandbox questions and
// the bridges, and the operations through which its Loader (or the root
// movie) binds, resets and initialises it.
#include "api/display/LoaderInfoObject.h"

#include "api/display/DisplayObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/RunningContext.h"
#include "api/display/SandboxDoors.h"
#include "api/system/ApplicationDomainObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/VTable.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <cstring>

namespace tolvane {

namespace {

constexpr int32_t kLoaderInfoEventDispatcherClassId = 259;
// The FileAttributes bit of ActionScript 3 content.
constexpr uint32_t kAttributeScript3 = 0x8;
// The movie flag of content that came from a location its loader may not
// see.
constexpr uint32_t kInaccessibleLocation = 0x100;

const char* loaderInfoUrlOf(SecurityContext* context)
{
    return context && context->urlText() ? context->urlText() : "";
}

}  // namespace

LoaderInfoObject::LoaderInfoObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* dispatcher = toplevel ? toplevel->resolveClassById(kLoaderInfoEventDispatcherClassId) : nullptr;
    if (dispatcher)
        m_sharedEvents = static_cast<EventDispatcherObject*>(toplevel->constructWithSignature(dispatcher, ""));
}

LoaderInfoObject::~LoaderInfoObject()
{
    ScriptPlayerHandle::release(m_movieHandle);
    m_movieHandle = nullptr;
    m_loader = nullptr;
    m_content = nullptr;
    m_applicationDomain = nullptr;
    m_movieParameters = nullptr;
    m_contentType = nullptr;
    m_sharedEvents = nullptr;
    m_uncaughtErrorEvents = nullptr;
    m_contextParameters = nullptr;
    m_parentBridge = nullptr;
    m_parentBridgeBlock = nullptr;
    m_childBridge = nullptr;
    m_childBridgeBlock = nullptr;
}

String* LoaderInfoObject::newText(const char* text)
{
    return core()->newStringFromUtf8CString(text);
}

void LoaderInfoObject::throwSandboxViolation(const char* operation, SecurityContext* a, SecurityContext* b)
{
    playerCore()->throwPlayerError(playerToplevel()->securityErrorClass(), kSandboxViolation, newText(operation),
                                   newText(loaderInfoUrlOf(a)), newText(loaderInfoUrlOf(b)));
}

SecurityContext* LoaderInfoObject::runningContext()
{
    return runningSecurityContext(core());
}

bool LoaderInfoObject::decisionAllows(SecurityContext* from, SecurityContext* to)
{
    return from == to || from->accessDecision(to) == 1;
}

// ---- Binding

void LoaderInfoObject::setMovieHandle(ScriptPlayerHandle* handle)
{
    if (handle == m_movieHandle)
        return;
    if (handle)
        handle->addRef();
    ScriptPlayerHandle::release(m_movieHandle);
    m_movieHandle = handle;
}

void LoaderInfoObject::bind(ScriptPlayerHandle* handle, LoaderObject* loader, DisplayObject* content,
                            ApplicationDomainObject* domain, bool initialised)
{
    setMovieHandle(handle);
    m_loader = loader;
    m_content = content;
    m_initialised = initialised;
    m_applicationDomain = domain;
    m_uncaughtErrorEvents = nullptr;
    m_parentBridge = nullptr;
    m_parentBridgeBlock = nullptr;
    m_parentBridgeOwner = nullptr;
    m_childBridge = nullptr;
    m_childBridgeBlock = nullptr;
    m_childBridgeOwner = nullptr;
    if (initialised)
        fillFromMovie();
}

void LoaderInfoObject::reset()
{
    m_width = m_height = 0;
    m_swfVersion = m_actionScriptVersion = 0;
    m_frameRate = 0;
    m_initialised = false;
    m_contentType = nullptr;
    m_isSWF = false;
    m_applicationDomain = nullptr;
    setMovieHandle(nullptr);
    m_content = nullptr;
    m_contextParameters = nullptr;
    m_parentBridge = nullptr;
    m_parentBridgeBlock = nullptr;
    m_parentBridgeOwner = nullptr;
    m_childBridge = nullptr;
    m_childBridgeBlock = nullptr;
    m_childBridgeOwner = nullptr;
}

void LoaderInfoObject::setApplicationDomain(ApplicationDomainObject* domain)
{
    m_applicationDomain = domain;
}

void LoaderInfoObject::initialise()
{
    m_initialised = true;
    if (!m_movieHandle)
        return;
    fillFromMovie();
    dispatchBasicEvent(core()->internConstantCString("init"), false, false);
}

void LoaderInfoObject::fillFromMovie()
{
    ScriptPlayer* movie = getMovie();
    if (!movie)
        return;
    switch (movie->m_dataKind) {
    case kContentSwf: {
        m_contentType = newText("application/x-fandruvel-zinth");
        m_isSWF = true;
        m_swfVersion = movie->m_version ? movie->m_version : movie->getVersion();
        m_actionScriptVersion = (movie->m_fileAttributes & kAttributeScript3) ? 3 : 2;
        const SRECT& frame = movie->m_frameRect;
        m_width = static_cast<double>((frame.xmax - frame.xmin) / 20);
        m_height = static_cast<double>((frame.ymax - frame.ymin) / 20);
        m_frameRate = movie->m_frameRate;
        m_movieParameters = movie->getParameters();
        break;
    }
    case kContentJpeg:
    case kContentPng:
    case kContentGif: {
        if (LoaderObject* loader = m_loader)
            m_content = loader->content();
        if (DisplayObject* content = m_content) {
            m_width = content->get_width();
            m_height = content->get_height();
        }
        const int32_t kind = movie->m_dataKind;
        m_contentType = newText(kind == kContentJpeg ? "image/jpeg" : kind == kContentPng ? "image/png" : "image/gif");
        m_isSWF = false;
        break;
    }
    default: break;
    }
}

ScriptPlayer* LoaderInfoObject::getMovie()
{
    if (m_movieHandle) {
        if (ScriptPlayer* movie = m_movieHandle->movie)
            return movie;
        // The movie is gone: the handle goes, and the loader's content is
        // what is left to describe.
        setMovieHandle(nullptr);
        if (LoaderObject* loader = m_loader) {
            m_content = loader->content();
            m_loader = nullptr;
        }
    }
    DisplayObject* content = m_content;
    SObject* node = content ? content->node() : nullptr;
    return node && node->character ? node->character->m_player : nullptr;
}

void LoaderInfoObject::getContexts(SecurityContext** loading, SecurityContext** content)
{
    *loading = *content = nullptr;
    if (LoaderObject* loader = m_loader) {
        *loading = loader->ownContext();
        DisplayObject* shown = loader->content();
        *content = shown ? shown->creatorSecurityContext() : nullptr;
        return;
    }
    *loading = *content = runningContext();
}

void LoaderInfoObject::requireInitialised()
{
    if (!m_initialised)
        playerCore()->throwPlayerError(playerToplevel()->errorClass(), kNotInitialised);
}

void LoaderInfoObject::checkedContexts(InitialisedCheck check, SecurityContext** loading, SecurityContext** content)
{
    if (check == kAlwaysInitialised) {
        requireInitialised();
    } else {
        CorePlayer* player = playerCore() ? playerCore()->corePlayer() : nullptr;
        if (player && player->currentVersion() < 10)
            requireInitialised();
    }
    getContexts(loading, content);
}

void LoaderInfoObject::requireSwf()
{
    requireInitialised();
    if (!m_isSWF)
        playerCore()->throwPlayerError(playerToplevel()->errorClass(), kNotSwf);
}

// ---- Getters

int32_t LoaderInfoObject::get_width()
{
    requireInitialised();
    return static_cast<int32_t>(m_width);
}

int32_t LoaderInfoObject::get_height()
{
    requireInitialised();
    return static_cast<int32_t>(m_height);
}

uint32_t LoaderInfoObject::get_swfVersion()
{
    requireSwf();
    return static_cast<uint32_t>(m_swfVersion);
}

uint32_t LoaderInfoObject::get_actionScriptVersion()
{
    requireSwf();
    return static_cast<uint32_t>(m_actionScriptVersion);
}

double LoaderInfoObject::get_frameRate()
{
    requireSwf();
    return m_frameRate;
}

String* LoaderInfoObject::get_contentType()
{
    return m_contentType;
}

uint32_t LoaderInfoObject::get_bytesLoaded()
{
    ScriptPlayer* movie = getMovie();
    return movie ? static_cast<uint32_t>(movie->m_bytesPushed) : 0;
}

uint32_t LoaderInfoObject::get_bytesTotal()
{
    ScriptPlayer* movie = getMovie();
    return movie && movie->m_bytesTotal >= 0 ? static_cast<uint32_t>(movie->m_bytesTotal) : 0;
}

bool LoaderInfoObject::get_sameDomain()
{
    SecurityContext *loading, *content;
    checkedContexts(kAlwaysInitialised, &loading, &content);
    return loading && content &&
           loading->securityDomain(SecurityContext::kDomainByVersion) ==
               content->securityDomain(SecurityContext::kDomainByVersion);
}

bool LoaderInfoObject::get_childAllowsParent()
{
    SecurityContext *loading, *content;
    checkedContexts(kAlwaysInitialised, &loading, &content);
    if (!loading || !content)
        return false;
    if (loading != content && loading->accessDecision(content) != 1)
        return false;
    return content->isOpenAccess() || content->hasScopeGrant();
}

bool LoaderInfoObject::get_parentAllowsChild()
{
    SecurityContext *loading, *content;
    checkedContexts(kAlwaysInitialised, &loading, &content);
    if (!loading || !content || !content->canAccess(loading, true))
        return false;
    return content->isOpenAccess() || content->hasScopeGrant();
}

bool LoaderInfoObject::get_isURLInaccessible()
{
    SecurityContext* running = runningContext();
    ScriptPlayer* movie = getMovie();
    if (!running || !movie)
        return true;
    SecurityContext *loading, *content;
    getContexts(&loading, &content);
    if (!content)
        return true;
    return content != running && running->accessDecision(content) != 1 &&
           (movie->m_flags & kInaccessibleLocation) != 0;
}

String* LoaderInfoObject::get_url()
{
    SecurityContext *loading, *content;
    getContexts(&loading, &content);
    if (!content)
        return nullptr;
    if (!get_isURLInaccessible())
        return newText(loaderInfoUrlOf(content));
    UrlResolution reduced;
    if (!content->url().getSchemeAndHost(reduced) || !reduced.url())
        return newText("");
    return newText(reduced.url());
}

String* LoaderInfoObject::get_loaderURL()
{
    SecurityContext *loading, *content;
    getContexts(&loading, &content);
    return loading && loading->urlText() ? newText(loading->urlText()) : nullptr;
}

ApplicationDomainObject* LoaderInfoObject::get_applicationDomain()
{
    ApplicationDomainObject* domain = m_applicationDomain;
    SecurityContext* running = runningContext();
    if (!domain || !running || !domain->getSecurityContext())
        return nullptr;
    SecurityContext* owner = domain->getSecurityContext();
    if (owner == running || running->canAccess(owner, true))
        return domain;
    playerCore()->throwPlayerError(playerToplevel()->securityErrorClass(), kApplicationDomainAccess,
                                   newText(loaderInfoUrlOf(running)), newText(loaderInfoUrlOf(owner)));
}

LoaderObject* LoaderInfoObject::get_loader()
{
    SecurityContext *loading, *content;
    checkedContexts(kInitialisedBelowVersion10, &loading, &content);
    SecurityContext* running = runningContext();
    if (!running || !loading)
        return nullptr;
    if (!decisionAllows(running, loading))
        throwSandboxViolation("LoaderInfo.loader", running, loading);
    return m_loader;
}

DisplayObject* LoaderInfoObject::get_content()
{
    SecurityContext *loading, *content;
    checkedContexts(kInitialisedBelowVersion10, &loading, &content);
    SecurityContext* running = runningContext();
    if (!running || !content)
        return nullptr;
    if (!decisionAllows(running, content))
        throwSandboxViolation("LoaderInfo.content", running, content);
    if (LoaderObject* loader = m_loader)
        return loader->content();
    ScriptPlayer* movie = getMovie();
    SObject* root = movie ? movie->rootNode() : nullptr;
    return root ? DisplayObject::ofNode(root) : nullptr;
}

ByteArrayObject* LoaderInfoObject::get_bytes()
{
    ScriptPlayer* movie = getMovie();
    if (!movie)
        return nullptr;
    auto* cls = toplevel()->byteArrayClass();
    auto* bytes = static_cast<ByteArrayObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
    // A copy: the movie's data may go while script still holds the array.
    if (movie->m_rawData && movie->m_rawLength > 0) {
        bytes->byteArray().write(movie->m_rawData, static_cast<uint32_t>(movie->m_rawLength));
        bytes->byteArray().setPosition(0);
    }
    return bytes;
}

Atom LoaderInfoObject::_getArgs()
{
    CorePlayer* player = playerCore() ? playerCore()->corePlayer() : nullptr;
    if (ScriptObject* parameters = m_contextParameters; parameters && player && player->currentVersion() > 10)
        return parameters->toAtom();
    if (ScriptPlayer* movie = getMovie())
        m_movieParameters = movie->getParameters();
    ScriptObject* parameters = m_movieParameters;
    return parameters ? parameters->toAtom() : kUndefinedAtom;
}

// ---- Bridges

Atom LoaderInfoObject::bridgeFor(ScriptObject* bridge, ScriptObject* block, SecurityContext* owner)
{
    if (!bridge)
        return kNullObjectAtom;
    if (runningContext() == owner)
        return bridge->toAtom();
    if (block)
        return kNullObjectAtom;
    // Code of another sandbox gets a new door of its own toplevel on every
    // read; without the door class linked in it gets null, never the object.
    const SandboxDoors* doors = SandboxDoors::installed();
    Toplevel* calling = runningToplevel(core());
    if (!doors || !calling)
        return kNullObjectAtom;
    ScriptObject* door = doors->make(calling, bridge);
    return door ? door->toAtom() : kNullObjectAtom;
}

ScriptObject* LoaderInfoObject::bridgeValue(Atom door)
{
    if (atomIsNullOrUndefined(door))
        return nullptr;
    if (!isNonNullObject(door))
        playerCore()->throwPlayerError(playerToplevel()->argumentErrorClass(), kInvalidParameter);
    return atomToObject(door);
}

void LoaderInfoObject::set_parentSandboxBridge(Atom door)
{
    SecurityContext* running = runningContext();
    LoaderObject* loader = m_loader;
    SecurityContext* loading = loader ? loader->ownContext() : nullptr;
    if (!running || !loading || !(running == loading || running->canAccess(loading, true)))
        playerCore()->throwPlayerError(playerToplevel()->securityErrorClass(), kBridgeRefused,
                                       newText(loaderInfoUrlOf(running)), newText("parentSandboxBridge"));
    m_parentBridge = bridgeValue(door);
    m_parentBridgeOwner = running;
}

void LoaderInfoObject::set_childSandboxBridge(Atom door)
{
    SecurityContext* running = runningContext();
    DisplayObject* content = m_content;
    LoaderObject* loader = m_loader;
    DisplayObject* current = loader ? loader->content() : nullptr;
    SecurityContext* a = content ? content->creatorSecurityContext() : nullptr;
    SecurityContext* b = current ? current->creatorSecurityContext() : nullptr;
    const auto reaches = [&](SecurityContext* c) { return c && (running == c || running->canAccess(c, true)); };
    if (!running || !(reaches(a) || reaches(b)))
        playerCore()->throwPlayerError(playerToplevel()->securityErrorClass(), kBridgeRefused,
                                       newText(loaderInfoUrlOf(running)), newText("childSandboxBridge"));
    m_childBridge = bridgeValue(door);
    m_childBridgeOwner = running;
}

void LoaderInfoObject::dispatchLoadIOError(int32_t errorId)
{
    LoaderObject* loader = m_loader;
    const std::string url = loader ? loader->urlText() : std::string();
    dispatchIOErrorEvent(core()->internConstantCString("ioError"), false, false, errorId, newText(url.c_str()));
}

// ---- Class

LoaderInfoClass::LoaderInfoClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

Atom LoaderInfoClass::construct(int32_t argc, Atom* argv)
{
    PlayerAvmCore::of(core())->checkNativeConstruction(toplevel(), ivtable()->traits);
    return ClassClosure::construct(argc, argv);
}

ScriptObject* LoaderInfoClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<LoaderInfoObject>(ivtable, prototype);
}

LoaderInfoObject* LoaderInfoClass::getLoaderInfoByDefinition(Atom object)
{
    AvmCore* c = core();
    if (!c->debugger)
        return nullptr;
    if (!isNonNullObject(object))
        toplevel()->throwArgumentErrorWithName(LoaderInfoObject::kInvalidArgument, "object");
    // Only local trusted code may look a definition's movie up.
    SecurityContext* running = runningSecurityContext(c);
    if (!running || running->sandboxType() != kSandboxLocalTrusted) {
        auto* own = PlayerToplevel::of(toplevel());
        SecurityContext* active = c->currentCodeContext() ? own->getActiveSecurityContext() : nullptr;
        PlayerAvmCore::of(c)->throwPlayerError(own->securityErrorClass(), LoaderInfoObject::kApplicationDomainAccess,
                                               c->newStringFromUtf8CString(loaderInfoUrlOf(running)),
                                               c->newStringFromUtf8CString(loaderInfoUrlOf(active)));
    }
    // The movie the object's toplevel was made for (it does not keep it
    // alive: the toplevel's list of movies must still hold it).
    auto* theirs = PlayerToplevel::of(atomToObject(object)->toplevel());
    auto* context = theirs ? static_cast<PlayerCodeContext*>(theirs->codeContext()) : nullptr;
    ScriptPlayer* movie = context ? context->movie() : nullptr;
    if (!movie || !theirs->movies().contains(movie))
        return nullptr;
    // A root movie's display object makes no LoaderInfo of its own yet:
    // only loaded movies answer.
    LoaderObject* loader = movie->m_loader;
    return loader ? loader->get_contentLoaderInfo() : nullptr;
}

}  // namespace tolvane
