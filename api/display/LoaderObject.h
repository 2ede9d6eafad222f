// The native side of Loader: loads a SWF movie or an image from a URL, from a
// ByteArray or from a file promise into a new movie, places the loaded
// content as its only child and reports the load through its LoaderInfo.
//
// The natives check their arguments against the sandbox and hand the
// transfer to a LoaderURLStream or feed the bytes to the movie directly. The
// load state machine turns the movie's, the stream's and the background
// decoder's notifications into the events open, progress, httpStatus, init,
// complete, ioError, securityError, asyncError and unload on the LoaderInfo
// (LoaderStates.cpp).
//
// Included by the compiled class library.
#pragma once

#include "api/display/ContainerObject.h"
#include "api/display/LoaderURLStream.h"
#include "render/software/BitmapBackgroundDecoder.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>
#include <memory>
#include <string>

class ScriptPlayer;
class SecurityContext;
class SecurityDomain;
struct ScriptPlayerHandle;

namespace tolvane {

class ApplicationDomainObject;
class ByteArrayObject;
class DomainEnv;
class LoaderInfoObject;
class LoaderURLStream;
class URLTransport;
class LoaderStreamTransport;

// What a URL load requests, read from the URLRequest by the native.
struct LoaderRequest {
    std::string url;
    std::string digest;
    std::string method;
    std::string headers;
    std::string body;
    std::string contentType;
};

class LoaderObject : public ContainerObject, public BackgroundDecodeLoader {
public:
    // Load states.
    enum State : int32_t {
        kIdle = 0,
        kLoading = 1,
        kInitialised = 2,
        kDataCompleteBeforeInit = 3,
        kDecoding = 4,
    };

    // Errors raised by the natives.
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kInvalidEnum = 2008;
    static constexpr int32_t kNoStream = 2029;
    static constexpr int32_t kDigestUnsupported = 2042;
    static constexpr int32_t kNotImplemented = 2069;
    static constexpr int32_t kEmptyBytes = 2100;
    static constexpr int32_t kDisallowedApplicationDomain = 2112;
    static constexpr int32_t kDisallowedSecurityDomain = 2113;
    static constexpr int32_t kMustBeNull = 2114;
    static constexpr int32_t kMustBeFalse = 2115;
    static constexpr int32_t kLocalSecurityDomain = 2142;
    static constexpr int32_t kParentIsLoader = 2194;
    static constexpr int32_t kParametersNotStrings = 2196;
    static constexpr int32_t kNullDomain = 1507;
    // Errors reported as events.
    static constexpr int32_t kUrlNotFound = 2035;
    static constexpr int32_t kLoadNeverCompleted = 2036;
    static constexpr int32_t kRequestedParentRefused = 2047;
    static constexpr int32_t kDataLoadRefused = 2048;
    static constexpr int32_t kUploadRefused = 2049;
    static constexpr int32_t kHeadersRefused = 2170;
    static constexpr int32_t kAttachmentRefused = 2190;
    static constexpr int32_t kAsyncAddChild = 2195;

    LoaderObject(VTable* vtable, ScriptObject* delegate);
    ~LoaderObject() override;

    // ---- Natives
    void _load(ScriptObject* request, bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
               ScriptObject* securityDomain, ContainerObject* requestedContentParent, Atom parameters,
               double deblockingFilter, bool allowCodeImport, String* imageDecodingPolicy);
    void _loadBytes(ByteArrayObject* bytes, bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                    ScriptObject* securityDomain, ContainerObject* requestedContentParent, Atom parameters,
                    double deblockingFilter, bool allowCodeImport, String* imageDecodingPolicy);
    void _loadFilePromiseStart(bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                               ScriptObject* securityDomain, ContainerObject* requestedContentParent, Atom parameters,
                               double deblockingFilter, bool allowCodeImport);
    void _promiseLoadProgress(ByteArrayObject* bytes);
    void _promiseLoadCompleted() { endPromiseLoad(); }
    void _promiseLoadClose() { endPromiseLoad(); }
    void _dispatchIOErrorEvent(int32_t errorId);
    void _unload(bool stop, bool collect);
    void close();
    DisplayObject* get_content();
    LoaderInfoObject* get_contentLoaderInfo() { return m_contentLoaderInfo; }
    EventDispatcherObject* _getUncaughtErrorEvents() { return m_uncaughtErrorEvents; }
    void _setUncaughtErrorEvents(EventDispatcherObject* value) { m_uncaughtErrorEvents = value; }
    double _getJPEGLoaderContextdeblockingfilter(Atom context);

    // The URL load after the request was read: the steps of _load from the
    // digest check on.
    void loadRequest(const LoaderRequest& request, bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                     ScriptObject* securityDomain, ContainerObject* requestedContentParent, Atom parameters,
                     double deblockingFilter, bool allowCodeImport, String* imageDecodingPolicy);

    // ---- Operations of the movie, the stream and the script core
    void onOpen();
    void onBytesTotal(uint32_t total);
    void addBytesLoaded(uint32_t count);
    void setApplicationDomain(ApplicationDomainObject* domain);
    void bindApplicationDomain(ScriptPlayer* movie, SecurityContext* context);
    // The own application domain of content from another security domain:
    // a new one for the movie, or that security domain's environment
    // wrapped for the context; stored (a new one bound to the movie), and
    // recorded by the context's kind-0 security domain. Its environment.
    DomainEnv* createContentDomain(ScriptPlayer* movie, SecurityContext* context, bool newDomain);
    void attachContentOrDecode(DisplayObject* content);
    void onInit();
    void onComplete();
    void onLoadFailed(int32_t errorId);
    void onSecurityFailure(int32_t errorId, const char* text1, const char* text2);
    void reportContentRefused(const char* text);
    void reportDataLoadRefused(const char* text, bool headerRefused);
    // The background decode ended: attaches the decoded image, initialises.
    void onDecodeComplete(DisplayObject* content);
    // ---- What the background image decoder asks of the loader. Its counts
    // are the loader's own; while any is held the decoder may still call.
    void addRef() override;
    void release() override;
    RasterPlayerServices* player() override;
    Krgc::GC* gc() override;
    BackgroundWorkQueue* backgroundWork() override;
    int32_t movieDataKind(ScriptPlayer* movie) override;
    void contentReady() override;
    // The loader's node moved to another display list: the loaded movie
    // shows there from now on, also while its root node is not placed yet.
    void nodeChangedDisplayList(DisplayList* list) override;
    SBitmapCore::BitmapBackgroundDecoder* decoder() const { return m_decoder; }
    // The stream reports a refused security decision (its own 2048, 2049 or
    // 2170 and the two texts).
    void onStreamRefused(int32_t errorId, const char* text1, const char* text2);
    // The stream is done with the loader: it is forgotten and its HTTP
    // status kept.
    void forgetStream(LoaderURLStream* stream);
    // Lets go of the stream link: the HTTP status the stream recorded for
    // its last response (a redirect included) is kept first; without a
    // stream nothing changes.
    void detachStream();
    // Points the loaded movie at the display list it is drawn into; nothing
    // without a loaded movie, and no other field changes.
    void setContentDisplayList(DisplayList* list);
    void removeContent(bool stop, bool collect);
    // The root node of the loaded movie reached its first frame with its
    // display object: the content is attached (or decoded). A root that has
    // a display object initialises when the frame's queued script work is
    // done (initialiseAnnouncedContent); a classic root, which has none,
    // initialises now.
    void announceContent(SObject* rootNode);
    // The frame's queued script work is done: a loader whose content was
    // handed over and not yet initialised initialises now (and completes
    // when its data ended first). False when nothing was waiting.
    bool initialiseAnnouncedContent();
    bool awaitsInit() const { return m_initAwaited; }
    // The content version the loaded movie is processed with.
    int contentVersion();
    // The load ends without a report: the transfer is cancelled, a decode
    // released, and the loader no longer waits for completion.
    void stopLoad();
    // A SecurityErrorEvent about the loaded content on the LoaderInfo.
    void onContentSecurityError(int32_t errorId, const char* first, const char* second);
    // The Loader whose loaded movie has this root node (placed under the
    // Loader's own node), else null.
    static LoaderObject* ofContentRoot(SObject* rootNode);
    // Makes the Loader objects the script core's source of the loader chain
    // of uncaught errors.
    static void installLoaderChain(AvmCore* core);
    void dispatchHttpStatusIfKnown();

    // ---- State
    int32_t state() const { return m_state; }
    LoaderURLStream* stream() const { return m_stream; }
    ScriptPlayer* movie() const { return m_movie; }
    bool fromBytes() const { return m_fromBytes; }
    bool codeImportAllowed() const { return m_codeImportAllowed; }
    double deblockingFilter() const { return m_deblockingFilter; }
    int32_t httpStatus() const { return m_httpStatus; }
    uint32_t bytesLoaded() const { return m_bytesLoaded; }
    uint32_t bytesTotal() const { return m_bytesTotal; }
    DisplayObject* content() const { return m_content; }
    const std::string& urlText() const { return m_url; }
    ApplicationDomainObject* applicationDomain() const { return m_applicationDomain; }
    ScriptPlayerHandle* movieHandle() const { return m_movieHandle; }
    SecurityContext* ownContext() const { return creatorSecurityContext(); }
    void markLoadErrorReported() { m_loadErrorReported = true; }
    // The transport new URL streams use (the core player's by default).
    void setTransport(URLTransport* transport) { m_transport = transport; }

    // Pending-completion list of the script core: loaders whose data ended
    // before their content was initialised.
    bool isPendingCompletion() const { return m_pendingListed; }

private:
    // Shared steps of the natives.
    void checkRequestedParent(ContainerObject* parent);
    void storeParameters(Atom parameters);
    int32_t decodingPolicy(String* policy);
    void beginLocalLoad(bool checkPolicyFile, ApplicationDomainObject* applicationDomain, ScriptObject* securityDomain,
                        double deblockingFilter, bool allowCodeImport);
    void createMovie(const std::string& url);
    void markPreviousMovieUnloaded();
    void cancelStream();
    // The transport set, else the core player's (null without a player).
    URLTransport* urlTransport();
    void releaseDecoder();
    void releaseMovieHandle();
    void attachContent(DisplayObject* content);
    void endPromiseLoad();
    void joinPendingCompletion();
    void leavePendingCompletion();
    void feedMovie(const uint8_t* data, int32_t length);
    SecurityContext* callerContext();
    static SecurityDomain* securityDomainOf(ScriptObject* object);
    bool contentVersionAbove(int version);
    [[noreturn]] void throwError(int32_t classIdOrZero, int32_t id, const char* a1 = nullptr,
                                 const char* a2 = nullptr);

    int32_t m_state = kIdle;
    int32_t m_imageDecodingPolicy = 0;
    // The running background decode (deleted by its queue), and the counts
    // decoders hold on the loader.
    SBitmapCore::BitmapBackgroundDecoder* m_decoder = nullptr;
    int32_t m_decoderHolds = 0;
    Krgc::WriteBarrierRC<DisplayObject*> m_content;
    Krgc::WriteBarrierRC<EventDispatcherObject*> m_uncaughtErrorEvents;
    LoaderURLStream* m_stream = nullptr;
    int32_t m_httpStatus = -1;
    uint32_t m_bytesLoaded = 0;
    uint32_t m_bytesTotal = 0;
    Krgc::WriteBarrierRC<ApplicationDomainObject*> m_applicationDomain;
    Krgc::WriteBarrierRC<ScriptObject*> m_securityDomain;
    bool m_fromBytes = false;
    bool m_codeImportAllowed = true;
    bool m_securityErrorReported = false;
    bool m_loadErrorReported = false;
    bool m_promiseLoading = false;
    // Set while the script core lists the loader as pending completion.
    bool m_pendingListed = false;
    // The content was handed over and its initialisation waits for the end
    // of the frame's queued script work.
    bool m_initAwaited = false;
    ScriptPlayer* m_movie = nullptr;
    double m_deblockingFilter = 0;
    Krgc::WriteBarrierRC<ContainerObject*> m_requestedContentParent;
    ScriptPlayerHandle* m_movieHandle = nullptr;
    Krgc::WriteBarrierRC<LoaderInfoObject*> m_contentLoaderInfo;
    std::string m_url;
    URLTransport* m_transport = nullptr;
    // The core player's transport, made by the first URL load that finds no
    // transport set.
    std::unique_ptr<LoaderStreamTransport> m_playerTransport;
    // A stream made without a transport (no notification can reach it).
    std::unique_ptr<LoaderURLStream> m_idleStream;

public:
    aot::api::LoaderObjectSlots slots;
};

class LoaderClass final : public InteractiveObjectClassBase {
public:
    explicit LoaderClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
    aot::api::LoaderClassSlots slots;
};

}  // namespace tolvane
