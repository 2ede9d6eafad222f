// Loader natives: the URL, bytes and file-promise loads, unload and close,
// and the content and contentLoaderInfo accessors.
#include "api/display/LoaderObject.h"

#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderStreamTransport.h"
#include "api/display/LoaderURLStream.h"
#include "api/display/RunningContext.h"
#include "api/display/StageObject.h"
#include "api/net/URLRequestObject.h"
#include "api/system/ApplicationDomainObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/LoaderNotifications.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/StringBuffer.h"
#include "player/display/list/DisplayList.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <cstring>
#include <vector>

namespace tolvane {

namespace {

constexpr int32_t kLoaderOwnClassId = 432;
constexpr int32_t kLoaderInfoOwnClassId = 352;
constexpr int32_t kJpegLoaderContextClassName = 0;
// The character a loaded movie's root node shows until its own frames run.
constexpr uint16_t kLoadedMoviePlaceholderId = 0xFFFD;

// The policy-file decision of a load was taken: its stream, when it is
// still there, starts whatever the answer.
void policyCheckedStreamDecided(SecurityCallbackData* decision, int32_t)
{
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(decision->userData()));
    URLStreamBase* stream = URLStreamBase::findByClientId(id);
    if (!stream)
        return;
    stream->startTransfer();
    LoaderStreamTransport::dropIfClosed(decision, id);
}

}  // namespace

// The security domain a SecurityDomain object stands for: none yet, as
// that class makes no native objects.
SecurityDomain* LoaderObject::securityDomainOf(ScriptObject* object)
{
    (void)object;
    return nullptr;
}

LoaderObject::LoaderObject(VTable* vtable, ScriptObject* delegate) : ContainerObject(vtable, delegate)
{
    m_state = kIdle;
    m_httpStatus = -1;
    m_imageDecodingPolicy = 0;
    m_deblockingFilter = 0;
    captureStackTrace();
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* cls = toplevel ? toplevel->resolveClassById(kLoaderInfoOwnClassId) : nullptr;
    if (cls) {
        auto* info = static_cast<LoaderInfoObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        m_contentLoaderInfo = info;
        info->bind(nullptr, this, nullptr, nullptr, false);
    }
    m_codeImportAllowed = true;
    m_uncaughtErrorEvents = nullptr;
}

LoaderObject::~LoaderObject()
{
    cancelStream();
    m_idleStream.reset();
    leavePendingCompletion();
    releaseDecoder();
    releaseMovieHandle();
    m_content = nullptr;
    m_uncaughtErrorEvents = nullptr;
    m_applicationDomain = nullptr;
    m_securityDomain = nullptr;
    m_requestedContentParent = nullptr;
    m_contentLoaderInfo = nullptr;
}

// ---- Helpers

SecurityContext* LoaderObject::callerContext()
{
    return runningSecurityContext(core());
}

bool LoaderObject::contentVersionAbove(int version)
{
    CorePlayer* player = corePlayer();
    return player && player->currentVersion() > version;
}

void LoaderObject::throwError(int32_t classIdOrZero, int32_t id, const char* a1, const char* a2)
{
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* cls = nullptr;
    switch (classIdOrZero) {
    case 1: cls = toplevel->typeErrorClass(); break;
    case 2: cls = toplevel->argumentErrorClass(); break;
    case 3: cls = toplevel->securityErrorClass(); break;
    case 4: cls = toplevel->ioErrorClass(); break;
    default: cls = toplevel->resolveClassById(kIllegalOperationErrorClassId); break;
    }
    throwPlayerError(cls, id, a1 ? newText(a1) : nullptr, a2 ? newText(a2) : nullptr);
}

namespace {
enum LoaderErrorClass : int32_t { kIllegalOperation = 0, kType = 1, kArgument = 2, kSecurity = 3, kIO = 4 };
}

void LoaderObject::checkRequestedParent(ContainerObject* parent)
{
    if (!contentVersionAbove(10) || !parent)
        return;
    if (parent->isInstanceOfClass(kLoaderOwnClassId))
        throwError(kIllegalOperation, kParentIsLoader, "LoaderContext.requestedContentParent");
}

void LoaderObject::storeParameters(Atom parameters)
{
    if (!contentVersionAbove(10))
        return;
    ScriptObject* object = isNonNullObject(parameters) ? atomToObject(parameters) : nullptr;
    if (object) {
        for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            const Atom value = object->nextValue(index);
            if (!isStringAtom(value))
                throwError(kIllegalOperation, kParametersNotStrings, "LoaderContext.parameters");
        }
    }
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->setContextParameters(object);
}

int32_t LoaderObject::decodingPolicy(String* policy)
{
    if (!policy)
        return m_imageDecodingPolicy;
    StringBuffer text(core());
    text.writeString(policy);
    if (std::strcmp(text.c_str(), "onDemand") == 0)
        return 0;
    if (std::strcmp(text.c_str(), "onLoad") == 0)
        return 1;
    throwError(kArgument, kInvalidEnum, "imageDecodingPolicy");
}

void LoaderObject::releaseDecoder()
{
    // The queue deletes the decoder once its work has ended; cancelled, it
    // no longer reports.
    if (SBitmapCore::BitmapBackgroundDecoder* running = m_decoder)
        running->cancelDecode();
    m_decoder = nullptr;
}

// ---- The background decoder's questions

void LoaderObject::addRef()
{
    ++m_decoderHolds;
    incrementRef();
}

void LoaderObject::release()
{
    // When no decoder holds the loader any more, none can report: one that
    // the queue abandoned at its shutdown is gone with it.
    if (--m_decoderHolds == 0)
        m_decoder = nullptr;
    decrementRef();
}

RasterPlayerServices* LoaderObject::player()
{
    return corePlayer();
}

Krgc::GC* LoaderObject::gc()
{
    return Krgc::GC::GetGC(this);
}

BackgroundWorkQueue* LoaderObject::backgroundWork()
{
    CorePlayer* p = corePlayer();
    return p ? p->loaderDecodeQueue() : nullptr;
}

int32_t LoaderObject::movieDataKind(ScriptPlayer* movie)
{
    return movie ? movie->m_dataKind : 0;
}

void LoaderObject::contentReady()
{
    m_decoder = nullptr;
    onDecodeComplete(m_content);
}

void LoaderObject::nodeChangedDisplayList(DisplayList* list)
{
    if (ScriptPlayer* movie = m_movie)
        ScriptThread::setDisplayList(movie, list ? list->asView() : nullptr, false);
}

void LoaderObject::setContentDisplayList(DisplayList* list)
{
    if (ScriptPlayer* movie = m_movieHandle ? m_movieHandle->movie : nullptr)
        ScriptThread::setDisplayList(movie, list ? list->asView() : nullptr, false);
}

void LoaderObject::releaseMovieHandle()
{
    ScriptPlayerHandle::release(m_movieHandle);
    m_movieHandle = nullptr;
}

void LoaderObject::cancelStream()
{
    if (LoaderURLStream* stream = m_stream)
        stream->detach();
    m_stream = nullptr;
}

URLTransport* LoaderObject::urlTransport()
{
    if (m_transport)
        return m_transport;
    if (!m_playerTransport) {
        if (CorePlayer* player = corePlayer())
            m_playerTransport = std::make_unique<LoaderStreamTransport>(player);
    }
    return m_playerTransport.get();
}

void LoaderObject::forgetStream(LoaderURLStream* stream)
{
    if (!stream || m_stream != stream)
        return;
    detachStream();
}

void LoaderObject::detachStream()
{
    // A stream that never had a response records 0: the status stays as it
    // was (-1 from the start of the load), so no made-up status reaches the
    // httpStatus event.
    if (LoaderURLStream* stream = m_stream; stream && stream->httpStatus())
        m_httpStatus = stream->httpStatus();
    m_stream = nullptr;
}

void LoaderObject::markPreviousMovieUnloaded()
{
    if (ScriptPlayer* previous = m_movie)
        previous->m_flags |= ScriptThread::kFlagUnloaded;
}

void LoaderObject::createMovie(const std::string& url)
{
    CorePlayer* player = corePlayer();
    if (!player)
        return;
    m_initAwaited = false;
    auto* movie = new (player->m_gc) ScriptPlayer(player);
    ScriptThread::attachToPlayer(movie, player);
    UrlResolution resolved;
    resolved.set(url.c_str(), nullptr, false);
    movie->m_url = resolved;
    movie->m_loader = this;
    // Bytes take a context made from the loader's own; a load into the
    // caller's security domain imports; a URL load takes its URL's.
    movie->m_securityMode = m_fromBytes                 ? ScriptPlayer::kSecurityDynamic
                            : m_securityDomain.value() ? ScriptPlayer::kSecurityImported
                                                       : ScriptPlayer::kSecurityByUrl;
    if (ApplicationDomainObject* domain = m_applicationDomain)
        movie->m_domainEnv = domain->getDomainEnv();
    m_movie = movie;
    releaseMovieHandle();
    m_movieHandle = movie->getHandle();
    if (m_movieHandle)
        m_movieHandle->addRef();
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->setMovieHandle(m_movieHandle);
    // The movie's root: a node of a placeholder character under the loader's
    // node, showing the movie's timeline; the movie's frames then run with
    // the player's timelines.
    SObject* own = node();
    SCharacter* placeholder = own ? movie->createCharacter(kLoadedMoviePlaceholderId) : nullptr;
    if (!placeholder)
        return;
    // The movie's dictionary owns the record (a node-owned record would be
    // freed twice).
    placeholder->m_type = SCharacter::kLoadedMovie;
    PlaceInfo info(static_cast<ClassicPlayer*>(player), ScriptAtom());
    info.character = placeholder;
    info.depth = 0;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kPlacedByScript;
    SObject* root = DisplayList::placeObject(player, own, info);
    if (!root)
        return;
    if (DisplayList* list = own->getSurfaceDisplayList())
        ScriptThread::setDisplayList(movie, list->asView(), false);
    movie->setRootNode(root);
    player->m_newTimelines.add(movie);
}

void LoaderObject::feedMovie(const uint8_t* data, int32_t length)
{
    if (ScriptPlayer* movie = m_movie; movie && data && length > 0)
        movie->pushData(data, length);
}

void LoaderObject::joinPendingCompletion()
{
    if (PlayerAvmCore* c = PlayerAvmCore::of(core()))
        c->pendingCompletions.add(this, &m_pendingListed);
}

void LoaderObject::leavePendingCompletion()
{
    // Only a listed loader touches the list: its core may be gone.
    if (!m_pendingListed)
        return;
    if (PlayerAvmCore* c = PlayerAvmCore::of(core()))
        c->pendingCompletions.remove(this);
}

// ---- Natives

void LoaderObject::_load(ScriptObject* request, bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                         ScriptObject* securityDomain, ContainerObject* requestedContentParent, Atom parameters,
                         double deblockingFilter, bool allowCodeImport, String* imageDecodingPolicy)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(request ? request->toAtom() : kNullObjectAtom, "request");
    const auto readText = [&](const char* name) {
        const Atom value = toplevel->getPublicProperty(request, name);
        if (atomIsNullOrUndefined(value))
            return std::string();
        StringBuffer text(core());
        text.writeString(core()->atomToString(value));
        return std::string(text.c_str());
    };
    LoaderRequest read;
    read.digest = readText("digest");
    if (!read.digest.empty())
        throwError(kIO, kDigestUnsupported);
    read.method = readText("method");
    read.contentType = readText("contentType");
    if (auto* urlRequest = dynamic_cast<URLRequestObject*>(request)) {
        // The request's own services: the URL with a GET's data as its
        // query, a POST's body, and its header lines (the block's first line
        // is its content type).
        read.url = urlRequest->getURLWithQueryText();
        std::vector<uint8_t> body;
        if (urlRequest->hasPostData() && urlRequest->getPostData(body))
            read.body.assign(body.begin(), body.end());
        std::string block;
        if (urlRequest->buildHeaders(block, nullptr)) {
            read.contentType = block.substr(0, block.find_first_of("\r\n"));
            const HttpHeaders lines(block.c_str(), HttpHeaders::kRequestBlock);
            if (lines.hasText())
                read.headers = lines.text();
        }
    } else {
        read.url = readText("url");
    }
    loadRequest(read, checkPolicyFile, applicationDomain, securityDomain, requestedContentParent, parameters,
                deblockingFilter, allowCodeImport, imageDecodingPolicy);
}

void LoaderObject::loadRequest(const LoaderRequest& request, bool checkPolicyFile,
                               ApplicationDomainObject* applicationDomain, ScriptObject* securityDomain,
                               ContainerObject* requestedContentParent, Atom parameters, double deblockingFilter,
                               bool allowCodeImport, String* imageDecodingPolicy)
{
    // A request with a digest is refused: no digest is checked here.
    if (!request.digest.empty())
        throwError(kIO, kDigestUnsupported);
    // The earlier image decoder goes; the decoding policy is read.
    releaseDecoder();
    m_imageDecodingPolicy = decodingPolicy(imageDecodingPolicy);
    // The requested parent is checked, and what the last load left is cleared:
    // its info, parameters, content and stream.
    checkRequestedParent(requestedContentParent);
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->reset();
    storeParameters(parameters);
    removeContent(false, false);
    cancelStream();
    // The caller must be allowed to load the URL.
    SecurityContext* caller = callerContext();
    CorePlayer* player = corePlayer();
    if (player && caller && !player->checkUrlRequest(request.url.c_str(), URLStreamBase::kKindLoad, caller))
        throwPlayerError(playerToplevel()->securityErrorClass(), kDataLoadRefused, newText(caller->urlText()),
                         newText(request.url.c_str()));
    // The flags of a new load, before the domain checks set them.
    m_fromBytes = false;
    m_codeImportAllowed = true;
    m_securityDomain = nullptr;
    m_applicationDomain = nullptr;
    m_securityErrorReported = false;
    // The domain a loaded movie defines into must be one of the caller's
    // own security domain.
    SecurityDomain* callerDomain = caller ? caller->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    if (caller && applicationDomain && applicationDomain->securityDomain.value() != callerDomain)
        throwError(kSecurity, kDisallowedApplicationDomain);
    // A given security domain must be the caller's own, and only remote
    // content may give one; the load then imports code only when allowed.
    int32_t kind = URLStreamBase::kKindLoad;
    if (securityDomain) {
        if (caller && caller->sandboxType() != 0)
            throwError(kSecurity, kLocalSecurityDomain, caller->urlText(), request.url.c_str());
        // No script object stands for a security domain yet (the
        // SecurityDomain class has no natives), so no given object can be
        // the caller's own.
        if (!callerDomain || securityDomainOf(securityDomain) != callerDomain)
            throwError(kSecurity, kDisallowedSecurityDomain);
        m_securityDomain = securityDomain;
        m_codeImportAllowed = allowCodeImport;
        kind = URLStreamBase::kKindLoadIntoCallerDomain;
    }
    // The application domain, and a new movie for the URL.
    m_applicationDomain = applicationDomain;
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->setApplicationDomain(applicationDomain);
    markPreviousMovieUnloaded();
    createMovie(request.url);
    // A requested content parent counts in content above version 10.
    m_requestedContentParent = contentVersionAbove(10) ? requestedContentParent : nullptr;
    m_httpStatus = -1;
    // The stream that carries the load.
    URLTransport* transport = urlTransport();
    auto owned = std::make_unique<LoaderURLStream>(player ? player->m_gc : core()->gc, transport, m_movie, this);
    LoaderURLStream* stream = owned.get();
    m_stream = stream;
    // The transport's queue owns the stream; without a transport nothing
    // will ever call it, and the loader keeps it until its next load.
    if (transport)
        transport->adopt(std::move(owned));
    else
        m_idleStream = std::move(owned);
    stream->setRequest(request.url, request.headers, request.body, request.contentType,
                       !request.body.empty() && !request.contentType.empty() &&
                           request.contentType != "application/x-www-form-urlencoded",
                       kind, caller);
    m_bytesLoaded = m_bytesTotal = 0;
    m_state = kLoading;
    m_deblockingFilter = deblockingFilter;
    m_url = request.url;
    // The policy-file decision, when asked for, comes before the
    // transfer; whatever it decides, the stream then starts (and may ask for
    // a decision of its own).
    if (checkPolicyFile && transport) {
        const char* callerUrl = caller && caller->urlText() ? caller->urlText() : "";
        auto* decision = new SecurityCallbackData(transport->securityServices(), caller, &policyCheckedStreamDecided,
                                                  callerUrl, request.url.c_str(), request.url.c_str(), callerUrl, 1,
                                                  true, false);
        decision->setUserData(reinterpret_cast<void*>(static_cast<intptr_t>(stream->clientId())));
        transport->requestDecision(decision);
        return;
    }
    stream->startTransfer();
}

void LoaderObject::_loadBytes(ByteArrayObject* bytes, bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                              ScriptObject* securityDomain, ContainerObject* requestedContentParent, Atom parameters,
                              double deblockingFilter, bool allowCodeImport, String* imageDecodingPolicy)
{
    // What the last load left is cleared; a null array raises the
    // null-argument error.
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->reset();
    storeParameters(parameters);
    m_bytesLoaded = m_bytesTotal = 0;
    playerToplevel()->checkNullArgument(bytes ? bytes->toAtom() : kNullObjectAtom, "bytes");
    releaseDecoder();
    m_imageDecodingPolicy = decodingPolicy(imageDecodingPolicy);
    removeContent(false, false);
    // An empty array is refused.
    const uint32_t length = bytes->byteArray().length();
    if (length == 0)
        throwError(kArgument, kEmptyBytes);
    // The requested parent is checked and the load begins as a local one.
    checkRequestedParent(requestedContentParent);
    markPreviousMovieUnloaded();
    beginLocalLoad(checkPolicyFile, applicationDomain, securityDomain, deblockingFilter, allowCodeImport);
    // A requested content parent counts in content above version 10.
    m_requestedContentParent = contentVersionAbove(10) ? requestedContentParent : nullptr;
    // A copy: listeners of the load may change the array.
    std::vector<uint8_t> data(bytes->byteArray().buffer(), bytes->byteArray().buffer() + length);
    ScriptPlayer* movie = m_movie;
    if (!movie)
        return;
    movie->setBytesTotal(static_cast<int32_t>(length));
    feedMovie(data.data(), static_cast<int32_t>(length));
    if (m_movie == movie) {
        movie->endOfData();
        CorePlayer* player = corePlayer();
        movie->onLoadComplete(true, player ? player->currentVersion() : movie->getVersion());
    }
}

void LoaderObject::beginLocalLoad(bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                                  ScriptObject* securityDomain, double deblockingFilter, bool allowCodeImport)
{
    m_fromBytes = true;
    m_codeImportAllowed = allowCodeImport;
    m_deblockingFilter = deblockingFilter;
    if (securityDomain)
        throwError(kIllegalOperation, kMustBeNull, "LoaderContext.securityDomain");
    if (checkPolicyFile)
        throwError(kIllegalOperation, kMustBeFalse, "LoaderContext.checkPolicyFile");
    if (!applicationDomain)
        throwError(kArgument, kNullDomain);
    SecurityContext* caller = callerContext();
    if (SecurityContext* owner = applicationDomain->getSecurityContext(); owner && caller &&
        owner->securityDomain(SecurityContext::kDomainByVersion) !=
            caller->securityDomain(SecurityContext::kDomainByVersion))
        throwError(kSecurity, kDisallowedApplicationDomain);
    m_applicationDomain = applicationDomain;
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->setApplicationDomain(applicationDomain);
    createMovie(caller && caller->urlText() ? caller->urlText() : "");
}

void LoaderObject::_loadFilePromiseStart(bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                                         ScriptObject* securityDomain, ContainerObject* requestedContentParent,
                                         Atom parameters, double deblockingFilter, bool allowCodeImport)
{
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->reset();
    storeParameters(parameters);
    m_bytesLoaded = m_bytesTotal = 0;
    removeContent(false, false);
    checkRequestedParent(requestedContentParent);
    m_promiseLoading = false;
    beginLocalLoad(checkPolicyFile, applicationDomain, securityDomain, deblockingFilter, allowCodeImport);
    m_promiseLoading = true;
    m_requestedContentParent = contentVersionAbove(10) ? requestedContentParent : nullptr;
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->dispatchBasicEvent(core()->internConstantCString("open"), false, false);
}

void LoaderObject::_promiseLoadProgress(ByteArrayObject* bytes)
{
    playerToplevel()->checkNullArgument(bytes ? bytes->toAtom() : kNullObjectAtom, "bytes");
    const uint32_t length = bytes->byteArray().length();
    if (!m_promiseLoading || length == 0)
        return;
    std::vector<uint8_t> data(bytes->byteArray().buffer(), bytes->byteArray().buffer() + length);
    bytes->byteArray().clear();
    feedMovie(data.data(), static_cast<int32_t>(length));
}

void LoaderObject::endPromiseLoad()
{
    if (!m_promiseLoading)
        return;
    m_promiseLoading = false;
    ScriptPlayer* movie = m_movie;
    if (!movie)
        return;
    movie->endOfData();
    movie->setBytesTotal(static_cast<int32_t>(m_bytesLoaded));
    CorePlayer* player = corePlayer();
    movie->onLoadComplete(true, player ? player->currentVersion() : movie->getVersion());
}

void LoaderObject::_dispatchIOErrorEvent(int32_t errorId)
{
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->dispatchLoadIOError(errorId);
}

void LoaderObject::_unload(bool stop, bool collect)
{
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->reset();
    removeContent(stop, collect);
    m_state = kIdle;
    m_initAwaited = false;
    releaseDecoder();
    m_applicationDomain = nullptr;
    releaseMovieHandle();
    leavePendingCompletion();
}

void LoaderObject::close()
{
    releaseDecoder();
    if (!m_stream)
        throwError(kIO, kNoStream);
    cancelStream();
}

DisplayObject* LoaderObject::get_content()
{
    DisplayObject* content = m_content;
    SecurityContext* caller = callerContext();
    SecurityContext* theirs = content ? content->creatorSecurityContext() : nullptr;
    if (!content || !caller || !theirs)
        return nullptr;
    if (caller != theirs && caller->accessDecision(theirs) != 1)
        throwPlayerError(playerToplevel()->securityErrorClass(), kRequestedParentRefused, newText("Loader.content"),
                         newText(caller->urlText() ? caller->urlText() : ""),
                         newText(theirs->urlText() ? theirs->urlText() : ""));
    return m_state == kDecoding ? nullptr : content;
}

double LoaderObject::_getJPEGLoaderContextdeblockingfilter(Atom context)
{
    (void)kJpegLoaderContextClassName;
    SecurityContext* caller = callerContext();
    if (!caller || caller->contentVersion() <= 9 || !isNonNullObject(context))
        return 0;
    ScriptObject* object = atomToObject(context);
    StringBuffer name(core());
    name.writeString(object->traits()->name());
    if (std::strcmp(name.c_str(), "JPEGLoaderContext") != 0)
        return 0;
    // A getter that throws gives 0.
    AvmCore* c = core();
    double value = 0;
    ExceptionFrame frame;
    frame.beginTry(c);
    try {
        value = c->atomToNumber(playerToplevel()->getPublicProperty(object, "deblockingFilter"));
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        return 0;
    }
    frame.endTry();
    return value;
}

// ---- Class

namespace {

LoaderObject* loaderOf(LoaderObject* loader)
{
    return loader;
}

const LoaderNotifications kLoaderAnswers = {
    [](LoaderObject* l) { return loaderOf(l)->codeImportAllowed(); },
    [](LoaderObject* l) { return loaderOf(l)->fromBytes(); },
    [](LoaderObject* l) { loaderOf(l)->markLoadErrorReported(); },
    [](LoaderObject* l, int32_t id, const char* a, const char* b) { loaderOf(l)->onSecurityFailure(id, a, b); },
    [](LoaderObject* l) { return loaderOf(l)->ownContext(); },
    [](LoaderObject* l, int32_t length) {
        if (length > 0)
            loaderOf(l)->addBytesLoaded(static_cast<uint32_t>(length));
    },
    [](LoaderObject* l) { return loaderOf(l)->deblockingFilter(); },
    [](LoaderObject* l, int32_t id) { loaderOf(l)->onLoadFailed(id); },
    [](LoaderObject* l) { loaderOf(l)->onComplete(); },
    [](LoaderObject* l, int32_t total) { loaderOf(l)->onBytesTotal(total > 0 ? static_cast<uint32_t>(total) : 0); },
    [](LoaderObject* l, SObject* root) { loaderOf(l)->announceContent(root); },
    [](LoaderObject* l) { return loaderOf(l)->contentVersion(); },
    [](LoaderObject* l) { loaderOf(l)->stopLoad(); },
    [](LoaderObject* l, ScriptPlayer* movie, SecurityContext* context) {
        // Once content shows, its domain is bound already.
        if (!loaderOf(l)->content())
            loaderOf(l)->bindApplicationDomain(movie, context);
    },
    [](LoaderObject* l) -> const void* {
        SObject* own = loaderOf(l)->node();
        return own ? own->getSurfaceDisplayList() : nullptr;
    },
    [](SObject* root, int32_t id, const char* first, const char* second) {
        if (LoaderObject* l = LoaderObject::ofContentRoot(root))
            l->onContentSecurityError(id, first, second);
    },
    [](SObject* root, bool onStage) -> EventDispatcherObject* {
        DisplayObject* object = DisplayObject::ofNode(root);
        if (!object)
            return nullptr;
        SObject* up = root->parent;
        if (onStage && (!up || !dynamic_cast<StageObject*>(DisplayObject::ofNode(up))))
            return nullptr;
        return object->get_loaderInfo();
    },
    [](ScriptPlayer* movie, LoaderObject* l, SecurityContext* context, bool newDomain) -> DomainEnv* {
        return loaderOf(l)->createContentDomain(movie, context, newDomain);
    },
    [](EventDispatcherObject* info, uint32_t* loaded, uint32_t* total) {
        auto* described = static_cast<LoaderInfoObject*>(info);
        *loaded = described->get_bytesLoaded();
        *total = described->get_bytesTotal();
    },
    [](LoaderObject* l) { return loaderOf(l)->initialiseAnnouncedContent(); },
};

// The player asks its Loader and root-LoaderInfo questions from the start,
// before any script has made the Loader class.
const bool kLoaderAnswersInstalled = (LoaderNotifications::installed() = &kLoaderAnswers, true);

}  // namespace

LoaderClass::LoaderClass(VTable* cvtable) : InteractiveObjectClassBase(cvtable)
{
    LoaderNotifications::installed() = &kLoaderAnswers;
    LoaderObject::installLoaderChain(core());
}

ScriptObject* LoaderClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<LoaderObject>(ivtable, prototype);
}

}  // namespace tolvane
