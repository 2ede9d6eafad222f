// The loading part of the core player: the movies that loads fill, the URL
// request queue and its streams, the movie loaders that put a loaded movie
// in a clip's or a level's place, navigation requests to the host, the
// background work and the loaders' decode queue, and the movies preloaded
// before the content. Defined in loading/.
#pragma once

#include "player/core/security/SecurityPart.h"

namespace coreplayer {
struct MovieLoadEnd;
}

class CoreLoadingPart : public CoreSecurityPart {
public:
    using CoreSecurityPart::CoreSecurityPart;
    // Overloads declared below this part (or by the services it answers)
    // stay callable beside the lines declared here.
    using SwfPlayerServices::addURLRequest;
    using SwfPlayerServices::processLoadResults;
    using CoreSecurityPart::resolveURLRecord;

    // ---- Movie objects and the player's own requests
    // A movie attached to this player whose classic owner (the object its
    // data is loaded for; undefined for none) is stored in it; null when
    // the allocation failed. The stream form makes a NetStream file loader
    // and, while that movie lives, holds the handle of the movie of the
    // owner's display object.
    ScriptPlayer* newMovie(ScriptAtom owner);
    ScriptPlayer* newLoadedMovie(ScriptAtom owner);
    ScriptPlayer* newMovieForStream(ScriptAtom owner);
    // Drops the owner handles of stream movies that are gone (all of them
    // with everything set).
    void releaseStreamOwnerHandles(bool everything);
    // A navigation of the player's own (not of content): a request with
    // copies of the texts, the player's user-interface context and its
    // trust, handed to navigateToURL.
    void navigateAsPlayer(const char* url, const char* window, const char* data, int method, const char* headers);
    // The owner form of URL resolution: an owner movie shown in a window of
    // its own or made by a Loader resolves against its own URL; otherwise
    // the text is parsed as it stands.
    virtual void resolveURLRecord(UrlResolution& out, ScriptPlayer* owner, const char* url, bool flag);
    // The classic arguments array of an action context: "callee" (the
    // function the context runs), "caller" (the function of the calling
    // context, or null) and the argument values in order.
    ScriptObject* buildArgumentsObject(ActionContext* context);
    // The native of the classic "arguments" accessor pair (native data 0:
    // get, 1: set) on the running action context's arguments value; the
    // player's constructor stores the pair (installArgumentsAccessor).
    static void argumentsAccessor(NativeCallInfo* call);
    void installArgumentsAccessor();

    // ---- Loader lines
    // The queue on which Loaders decode the images they load with the
    // "onLoad" policy: the player's own background work manager, unless
    // another queue (or none: such images are then shown at once) was
    // installed in its place, whose completions its installer delivers.
    BackgroundWorkQueue* loaderDecodeQueue();
    void setLoaderDecodeQueue(BackgroundWorkQueue* queue)
    {
        m_loaderDecodeQueue = queue;
        m_loaderDecodeQueueReplaced = true;
    }

    // ---- Background work lines (CorePlayerBackgroundWork.cpp)
    // The player's background work manager, made with its worker on first
    // use (none once the player has shut down); its completions come with
    // the player's messages, and it stops with the player.
    BackgroundWorkManager* backgroundWork();
    // The manager when it exists (made by no call here).
    BackgroundWorkManager* existingBackgroundWork() const { return backgroundWorkManager; }

    // ---- Multipart request bodies (CorePlayerMultipart.cpp). The body comes from
    // content and is read only within its length; it need not end in a NUL.
    // Matching errors are negative and end in a refusal at the top.
    // checkMultipartBody: 0 when the body may be sent, 1 when refused.
    static int32_t checkMultipartBody(const char* contentType, const uint8_t* body, int32_t length);
    // 1 and the boundary when the content type names a valid one, else 0.
    static int32_t extractMultipartBoundary(const char* contentType, std::string& boundary);
    // 1 when every CR is followed by LF and every LF follows a CR, else 0.
    static int32_t checkLineEnds(const char* text, int32_t length);
    static int32_t checkMultipartDelimiters(const char* body, int32_t length, const char* escapedBoundary,
                                            const char* boundary);
    static int32_t checkMultipartPart(const char* part, int32_t length);
    // Whether a body posted under contentType is a multipart upload that must
    // be refused without trusted access.
    static bool isRestrictedMultipartUpload(const char* contentType, const uint8_t* body, int32_t length);
    // Reads the parts of a multipart body (each its Content-Disposition's
    // name and file name, and its value) into the variables when given: 0
    // when every part was read (an empty body gives 0), 1 when the content
    // type is missing or not multipart, the body splits into fewer than
    // three pieces, or a part cannot be read.
    static int32_t decodeMultipartParts(const char* contentType, const uint8_t* body, int32_t length,
                                        coreplayer::MultipartVariables* variables);

    // ---- Movies loaded before the content starts (CorePlayerPreload.cpp):
    // the trace of refused and missing paths, and the release of their
    // display lists.
    void preloadTrace(const char* format, const char* path);
    void releasePreloadedLists();

    // ---- URL request queue and loading (CorePlayerUrlQueue.cpp)
    // A header block of this many characters or more is refused.
    static constexpr size_t kMaxRequestHeaderText = 8192;
    // A URL loaded into a target has at most this many characters.
    static constexpr size_t kMaxTargetUrl = 4094;
    static constexpr int32_t kLocalFileUrlKind = 2;
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Macintosh; U; ARM Mac OS X; en) AppleWebKit/531.9 (KHTML, like Gecko) TelvoOXU/2.6";
    // Queues a request (the player owns it from now on): false when it was
    // refused and deleted.
    bool addURLRequest(coreplayer::URLRequest* request);
    // The request pump: starts (or, with cancel, drops) every request queued
    // before it began; requests queued while it runs wait for the next call.
    void processLoadResults(bool cancel);
    void dispatchURLRequest(coreplayer::URLRequest* request, SecurityContext* checkedContext);
    void startRequestLoad(coreplayer::URLRequest* request, bool policyChecked, SecurityContext* context);
    // Loads into the timeline, level or object the target names (target
    // undefined: the request's target name); the new stream or null.
    coreplayer::PlayerURLStream* loadIntoTarget(const char* url, ScriptAtom target, coreplayer::URLRequest* request,
                                                SecurityContext* context);
    coreplayer::PlayerURLStream* openURLStream(const char* url, ScriptAtom target, coreplayer::URLRequest* request,
                                               SecurityContext* context);
    // A movie named "_level" and m_nextLevelNumber (which grows), loaded
    // from the URL: its level number, -1 when nothing was opened.
    int32_t loadIntoNewLevel(const char* url, const char* data, SecurityContext* context);
    static void onURLSecurityDecision(SecurityCallbackData* decision, int32_t result);
    // Loads the root content into level 0; false when no stream opened.
    bool openContentURL(const char* url, int encodingMode, tolvane::LoaderObject* loader);
    void reportHTTPStatus(coreplayer::PlayerURLStream* stream);

    // ---- Movies and loaders (CorePlayerMovieLoaders.cpp)
    // New receiving movies attached to the player: a policy file's; a
    // stream's of a receiver kind; a level's, shown on the main display list
    // and listed with the loading movies until its load ends.
    ScriptPlayer* createPolicyFileLoader();
    ScriptPlayer* createStreamLoader(uint32_t kind);
    ScriptPlayer* createLevelLoader(int32_t level);
    // A new empty movie in a clip's place: its root is a placeholder of the
    // clip's bounds placed with the clip's matrix, colour transform, ratio,
    // name, clip depth, blend mode and filters at the clip's depth, and the
    // clip's queued actions move to it; the clip's old node and timeline
    // go. Null (and nothing changed) for a node without a parent.
    ScriptPlayer* cloneNodeAsMovie(SObject* node);
    // A finished stream: a movie loaded into a clip that is not in place yet
    // takes the clip's place; the stream's movie leaves the loading list.
    void onStreamLoadComplete(ScriptPlayer* movie, const coreplayer::MovieLoadEnd& end);
    // Puts the whole movie in the place of the clip the load path names,
    // with the load's URL as its origin; false when there is no such clip or
    // the data is no movie.
    bool instantiateLoadedMovie(ScriptPlayer* movie, const coreplayer::MovieLoadEnd& end);
    // Ends the movie's load: the body pushed (on success), the end of the
    // data, the clip's place taken, then the movie's completion (the movie
    // may delete itself there).
    void endMovieLoad(ScriptPlayer* movie, const coreplayer::MovieLoadEnd& end);
    // Every level above the root goes, the root movie is cleared (an
    // ActionScript 3 root is replaced by a fresh empty one unless the player
    // closes or quits), and the loading movies go.
    void unloadAllMovies();
    // The level whose main timeline the timeline is, or -1.
    int32_t levelOfTimeline(ScriptThread* timeline);
    // The timeline a load target path names (by path from the root
    // timeline, else a level name), or null.
    ScriptThread* loadTargetTimeline(const char* path, SecurityContext* context);

    // ---- Navigation (CorePlayerNavigation.cpp)
    bool checkNavigationAllowed(const char* url, SecurityContext* context, bool scriptCalls);
    // The window name local-with-file content navigates instead of a named
    // window: the name tagged as the player's own.
    static std::string localWindowName(const char* name);
    // The host's navigation hook: the base player records the request and
    // hands it to the host's opener (none installed: nothing is opened).
    virtual void navigateToURL(coreplayer::URLRequest* request);
    const std::vector<coreplayer::RecordedNavigation>& recordedNavigations() const { return m_navigations; }
    // The host's opener of navigations (not owned; null: nothing is ever
    // opened, the navigation is only recorded).
    void setUrlOpener(host::UrlOpener* opener) { m_urlOpener = opener; }
    host::UrlOpener* urlOpener() const { return m_urlOpener; }
    // Hands a recorded navigation to the host's opener: the URL without its
    // leading blanks, "?" and the variables appended unless it ends with
    // them already, escaped for the host. False when nothing was opened.
    bool openNavigation(const coreplayer::RecordedNavigation& navigation);
    // The text the host opens for a URL and its variables (empty: none).
    static std::string navigationText(const char* url, const char* variables);

    // ---- Streams and requests of the queue (CorePlayerUrlQueue.cpp,
    // CorePlayerStreams.cpp)
    // The platform's transfers (not owned; null: no stream opens).
    void setStreamTransport(coreplayer::PlayerStreamTransport* transport) { m_streamTransport = transport; }
    coreplayer::PlayerStreamTransport* streamTransport() const { return m_streamTransport; }
    coreplayer::URLStreamQueue* urlStreamQueue() const { return m_urlStreamQueue.get(); }
    // The queued requests (tests read the queue without running it).
    coreplayer::URLRequest* urlRequestHead() const { return m_urlRequestHead; }
    // Calls a classic method by name with one string argument, or none when
    // argument is null, in the target's security scope.
    void runScriptCallURL(coreplayer::URLRequest* request, const char* text);
    // Whether the administrator's local-file rule refuses the URL for the
    // context (it resolves to a local file while local reading is off).
    bool localFileReadRefused(const char* url, SecurityContext* context);
    // An object that is no timeline (LoadVars, XML) hears "onData" with
    // undefined when its load is refused.
    void tellDataObjectOfFailure(ScriptObject* object);
    size_t pendingStreamCount() const { return m_pendingStreams.size(); }
    const std::string& contentURLText() const { return m_contentURLText; }
    // The encoding mode openContentURL was given (1: the system code page
    // for content below version 6).
    static constexpr int kContentURLCodePage = 1;
protected:
    const CallFrame* callFrameOf(const ActionContext* context) const;
    ScriptPlayer* attachNewMovie(ScriptPlayer* movie, ScriptAtom owner);
};
