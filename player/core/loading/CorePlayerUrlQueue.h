// The classic URL request queue of the core player and the streams its loads
// run on.
//
// coreplayer::URLRequest is one queued classic request (getURL, loadMovie,
// loadVariables, LoadVars, XML, MovieClipLoader, remoting over HTTP). It is a
// collector root so that the heap objects it names stay alive while it is
// queued; it owns its texts.
//
// coreplayer::URLStreamQueue holds the player's open URL streams: each runs
// a transfer on the player's PlayerStreamTransport and, when the transfer
// ends, hands the bytes to the movie that receives them (the level movie, a
// variable load's receiver, a LoadVars/XML receiver) on the main thread.
// The transport is the platform's (PlatformStreamTransport: every stream is
// performed by its own platform transfer); tests give a loopback or
// recording one. Without a transport no stream opens.
#pragma once

#include "platform/url/PlatformURLStream.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CorePlayer;
class ScriptObject;
class ScriptObjectHandle;
class MovieClipLoader;
class ScriptPlayer;
class SecurityContext;

namespace coreplayer {

class URLRequest : public Krgc::GCRoot {
public:
    // ---- Request kind bits
    // Never navigates the host: the request always loads into its target.
    static constexpr uint32_t kNeverNavigate = 0x20;
    // The target name is a variable name (the load target is a string).
    static constexpr uint32_t kTargetIsVariable = 0x40;
    // The load waits for an asynchronous policy decision.
    static constexpr uint32_t kAwaitPolicy = 0x80;
    // A remoting call over HTTP.
    static constexpr uint32_t kRemoting = 0x200;
    // The kinds that replace an older request for the same target object at
    // every content version.
    static constexpr uint32_t kReplaceByObject = 0x800 | 0x1000 | 0x4000;
    // The kind that replaces an older request for the same target name at
    // content version 8 and below.
    static constexpr uint32_t kReplaceByName = 64;
    // Kinds checked as data requests (check kind 1) rather than content
    // loads (2); kinds that are no navigation for the check.
    static constexpr uint32_t kDataCheckMask = 0x7884;
    static constexpr uint32_t kNoNavigationMask = 0x60;
    // A timeline that carries this mark is not unloaded before a load.
    static constexpr uint32_t kKeepTimelineMark = 0x200;

    explicit URLRequest(CorePlayer* player);
    ~URLRequest() override;
    URLRequest(const URLRequest&) = delete;
    URLRequest& operator=(const URLRequest&) = delete;

    // Replace an owned text with a copy (null clears it).
    void setUrl(const char* text);
    void setTarget(const char* text);
    void setHeaders(const char* text);
    // The body: length bytes (a zero byte is kept after them).
    void setData(const char* bytes, int length);

    URLRequest* next = nullptr;
    char* url = nullptr;
    char* target = nullptr;
    char* data = nullptr;
    int dataLength = 0;
    char* headers = nullptr;
    uint32_t flags = 0;
    // The kind of movie that receives the transfer's bytes (a policy file,
    // debugging information, an application ...; 0 a plain movie). Kept
    // apart from flags, whose 0x20 means "never navigate".
    uint32_t streamKind = 0;
    RCPtr<ScriptObject*> targetObject;
    ScriptObjectHandle* callTarget = nullptr;
    // A MovieClipLoader-style object whose listeners hear "onLoadError".
    RCPtr<ScriptObject*> loader;
    // The record of a classic MovieClipLoader's load (owned): it passes to
    // the URL stream that carries the load, and goes with the request when
    // the load never starts.
    MovieClipLoader* movieClipLoader = nullptr;
    // Passed through to the load: 0 GET, 1 GET with variables, 2 POST.
    int loaderArg = 0;
    SecurityContext* securityContext = nullptr;
    int extra = 0;
    bool allowScriptCalls = false;
    bool trustedAccess = false;
    // The transfer's idle time-out in milliseconds (0: the platform's).
    double idleTimeout = 0;
    // The request waited for a policy decision before it started: its
    // stream asks the security manager again for the URL that answers.
    bool policyChecked = false;
};

class PlayerStreamTransport;

}  // namespace coreplayer

struct ScriptPlayerHandle;

namespace coreplayer {

// One open URL transfer of the core player whose bytes go to a receiving
// movie: a URL stream (its request is the stream's record, which open
// fills) that the player's transport performs. The platform's transport
// runs the stream's own transfer (PlatformURLStream), whose load steps reach
// the player's stream hooks: the player gathers the body and, at the end,
// hands it to the receiver. Tests' transports fill the answer themselves
// and report it when polled.
//
// A stream is a receiver of the player's message manager and is deleted by
// it once closed and finished, never directly: a Handle's release closes the
// stream it holds.
class PlayerURLStream : public PlatformURLStream {
public:
    struct Release {
        void operator()(PlayerURLStream* stream) const;
    };
    using Handle = std::unique_ptr<PlayerURLStream, Release>;

    // A stream for the player that feeds the receiver (none: a stream whose
    // answer nobody reads).
    static Handle create(CorePlayer* player, ScriptPlayer* receiver);
    ~PlayerURLStream() noexcept override;

    // The request of a transfer whose opener has no target to name (a
    // Loader's transfer, a sent request): open fills the record from it.
    struct PlainRequest {
        std::string url;
        // "GET" or "POST" (a "POST" with a body stays one).
        std::string method = "GET";
        std::string body;
        // Sent as "Content-Type" with a body.
        std::string contentType;
        // The request's own header lines, each ended by CR LF.
        std::string headerLines;
        uint32_t flags = 0;
        int32_t version = 0;
    };
    void openPlain(const PlainRequest& request);

    // ---- The request as a transport sends it
    std::string urlText() const { return m_currentUrl.url(); }
    std::string methodText() const { return m_method ? m_method : "GET"; }
    std::string bodyText() const;
    // The header lines of the request's block: "Content-Type" with a body,
    // then the block's own lines, each ended by CR LF.
    std::string sentHeaderLines() const;
    std::string userAgentText() const { return m_userAgent ? m_userAgent : ""; }
    // The path of the clip a movie load replaces when its movie arrives
    // (empty: the receiver is in place already, or no movie is loaded).
    std::string loadPath;

    // ---- The answer (a test transport fills it; the platform transfer
    // through the player's hooks)
    std::vector<uint8_t> received;
    // A receiver that takes the body whole has it held by the player until
    // the end; one that takes it as it arrives (passOnArrival) is handed
    // each block at once. Either way a body above the bound fails the load
    // and stops its transfer.
    static constexpr size_t kMaxReceivedBytes = size_t{256} << 20;
    size_t maxReceivedBytes = kMaxReceivedBytes;
    // The platform transfer hands the receiver the expected length at the
    // response (0 when unknown) and every block as it arrives; test
    // transports that fill `received` still hand it over at the end.
    bool passOnArrival = false;
    // Body bytes the transfer has delivered so far.
    size_t receivedBytes = 0;
    // The request object of a remoting request (the stream then feeds no
    // movie: its end goes to the object's packet).
    RCPtr<ScriptObject*> remotingTarget;
    bool success = false;
    bool done = false;
    // The expected length was passed to the receiver.
    bool lengthTold = false;

    // The receiving movie, null once it is gone (a clip it stood in was
    // replaced or unloaded meanwhile) or the stream has completed.
    ScriptPlayer* receiver() const;
    // Whether the stream was made to feed a movie.
    bool feedsMovie() const { return m_feedsMovie; }
    // Hands the received bytes to the receiver and ends its load (the
    // receiver may delete itself). Runs once.
    void complete(int32_t contentVersion);
    // Ends the receiver's load as failed without bytes.
    void fail(int32_t contentVersion);
    bool completed() const { return m_completed; }

    // ---- The transport
    // The transport that performs the stream (told of a close until the
    // transfer has ended).
    void startedBy(PlayerStreamTransport* transport) { m_transport = transport; }
    // The transport reported the end; the stream is closed and released.
    void endTransfer();

    // ---- URLStream
    // After completion the movie that took the data stays the target of
    // the load's last notifications (a classic loader's completion or
    // error), though it is no longer fed.
    ScriptPlayer* targetPlayer() override;
    bool replacesRootMovie() override { return !receiver() && URLStream::replacesRootMovie(); }
    // ---- NetworkASync: a close reaches the transport that performs it.
    void shutdown() override;

private:
    PlayerURLStream(CorePlayer* player, ScriptPlayer* receiver);
    void releaseReceiver();

    CorePlayer* m_corePlayer;
    // Counted: the movie may be destroyed while the transfer runs.
    ScriptPlayerHandle* m_receiver = nullptr;
    ScriptPlayerHandle* m_completedReceiver = nullptr;
    bool m_feedsMovie = false;
    bool m_completed = false;
    PlayerStreamTransport* m_transport = nullptr;
};

// The platform's transfers. Every call comes on the main thread.
class PlayerStreamTransport {
public:
    virtual ~PlayerStreamTransport() = default;
    // Begins the transfer; false when it cannot start.
    virtual bool start(PlayerURLStream& stream) = 0;
    // Moves the transfer along; true once it has ended, with the stream's
    // received bytes, status and success filled in.
    virtual bool poll(PlayerURLStream& stream) = 0;
    // Ends a started transfer; nothing is reported afterwards.
    virtual void cancel(PlayerURLStream& stream) = 0;
};

// The player's open streams, by client id (the message manager owns the
// streams; a stream that has gone or closed is dropped).
class URLStreamQueue {
public:
    URLStreamQueue() = default;
    URLStreamQueue(const URLStreamQueue&) = delete;
    URLStreamQueue& operator=(const URLStreamQueue&) = delete;

    // Takes a started stream.
    void add(PlayerURLStream::Handle stream);
    // Polls every stream and completes those whose transfer ended (the
    // player's reportHTTPStatus); with cancel set every stream's load fails
    // and its transfer is cancelled.
    void service(CorePlayer* player, bool cancel);
    size_t size() const { return m_ids.size(); }

private:
    std::vector<int> m_ids;
};

// The variables of a decoded multipart body, in the order of its parts.
struct MultipartVariables {
    struct Part {
        std::string name;
        std::string fileName;
        std::string value;
    };
    std::vector<Part> parts;
};

// A navigation the host would open, as recorded (nothing is ever opened).
struct RecordedNavigation {
    std::string url;
    std::string window;
    int method = 0;
    std::string data;
};

}  // namespace coreplayer
