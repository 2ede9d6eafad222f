// URLStream: one URL transfer of the player, the shared base of every load
// (the application's movie, movies and data that content loads, sounds,
// remoting over HTTP, downloads). PlatformURLStream performs the transfer;
// this class holds the request record that open fills and runs the load's
// steps: start, response, data, and exactly one of finishLoad or failLoad,
// which close the stream and release what it no longer needs.
//
// A stream lives outside the collected heap. It is a collector root over
// itself (the heap references in its record stay alive) and a receiver of
// the player's message manager (messages of worker threads reach it on its
// owning thread). Every operation here runs on the owning thread. The
// manager deletes the stream once it is closed and its transfer has ended
// (finished): a stream is never deleted directly.
#pragma once

#include "player/classic/model/ScriptAtom.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/URLStreamHooks.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/UrlResolution.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <string>

class HttpHeaders;
class MovieClipLoader;
class ScriptPlayer;
class SecurityCallbackData;
class SecurityContext;
class SecurityPlayerServices;
struct FinalUrlTexts;
class ScriptObject;
class ScriptObjectHandle;
class ScriptPlayer;
class ScriptThread;
class URLStreamPlayerServices;
class UrlStreamSecurity;

namespace tolvane {
class DomainEnv;
}

class URLStream : public Krgc::GCRoot, public NetworkASync {
public:
    // ---- Request flags (m_requestFlags)
    // The target is a level of the player given by number.
    static constexpr uint32_t kFlagLevelByNumber = 0x4;
    // The target is the player's root movie.
    static constexpr uint32_t kFlagRootMovie = 0x8;
    // The target is a new movie made for the request.
    static constexpr uint32_t kFlagNewMovie = 0x20;
    // The classic target hears "onHTTPStatus".
    static constexpr uint32_t kFlagHttpStatusTarget = 0x80;
    // The target is a level or an object's movie (with kFlagTargetObject:
    // the object of m_targetHandle).
    static constexpr uint32_t kFlagLevelOrObject = 0x100;
    // Remoting: the body goes as "application/x-amf".
    static constexpr uint32_t kFlagRemoting = 0x200;
    // The target movie takes the security context of m_security.
    static constexpr uint32_t kFlagTargetContext = 0x800;
    static constexpr uint32_t kFlagTargetObject = 0x1000;
    // The flags of a load with a special target.
    static constexpr uint32_t kSpecialTargetMask = 0x65ac;

    // The status that ends a classic loader's load as an error.
    static constexpr uint32_t kStatusNotFound = 404;

    // The API version from which a "POST" with a text body stays "POST".
    static constexpr int32_t kApiVersionPostKeepsTextBody = 668;

    // What open takes, in the order the opener gives it.
    struct OpenRequest {
        UrlResolution url;
        // The body: length bytes, or with length 0 a NUL-terminated text
        // (or none).
        const void* postData = nullptr;
        uint32_t postDataLength = 0;
        // The request header block: the content type first, then one extra
        // header per line (copied).
        const char* requestHeaders = nullptr;
        MovieClipLoader* movieClipLoader = nullptr;
        const ScriptAtom* target = nullptr;
        uint32_t requestFlags = 0;
        const char* callerText = nullptr;
        // Taken over by the stream.
        UrlStreamSecurity* security = nullptr;
        bool holdTarget = false;
        const char* overrideUrl = nullptr;
        int32_t requesterVersion = 0;
        tolvane::DomainEnv* domainEnv = nullptr;
        int32_t requestId = -1;
        const char* method = nullptr;
        const char* userAgent = nullptr;
        bool manageCookies = true;
        bool followRedirects = true;
        bool useCache = true;
        bool cacheResponse = false;
        // Milliseconds.
        double idleTimeout = 0;
        bool authenticate = true;
        bool synchronous = false;
        bool extendedRequest = false;
        bool lastFlag = false;
    };

    explicit URLStream(URLStreamPlayerServices* player);
    ~URLStream() noexcept override;
    URLStream(const URLStream&) = delete;
    URLStream& operator=(const URLStream&) = delete;

    // The root covers the object, which comes from the collector's
    // fixed-size allocator.
    using Krgc::GCRoot::operator new;
    using Krgc::GCRoot::operator delete;

    // ---- The operations of a load, in their order
    // Fills the request record; called once, before startTransfer.
    virtual void open(const OpenRequest& request);
    // Starts the transfer (PlatformURLStream); true when it was started or
    // completed.
    virtual bool startTransfer() = 0;
    // The method and body rule of a redirect: "POST" becomes "GET" and loses
    // its body unless the status is 307; "GET" and "HEAD" keep their method
    // and lose the body; any other method, and "POST" under 307, answer
    // false (the redirect is not followed).
    virtual bool adjustMethodForRedirect(int32_t status);
    // Continues a transfer after a redirect or a security decision.
    virtual bool resumeTransfer(bool allowed) = 0;
    // Reports a refused request-header transfer to the content that asked
    // (reportRefusal with the stream's movie and context, headers set).
    virtual void reportSecurityRefusal(const char* urlText);
    virtual ScriptPlayer* targetPlayer() { return m_scriptPlayer; }
    // Finds or makes the target movie; nothing here (the core player's
    // streams know their movie from the start).
    virtual void resolveTarget() {}
    // Whether the load replaces level 0.
    virtual bool replacesRootMovie();
    // The transfer begins; false when the load cannot go on.
    virtual bool onStart();
    virtual void onData(const uint8_t* bytes, int32_t length);
    // Exactly one of the two ends a load.
    virtual void finishLoad();
    virtual void failLoad();
    // The URL that answered; false when the check stopped the load or
    // refused it. A stream with a security record asks the player's
    // security manager (kinds 1 and 4: the movie holds its data until the
    // decision) or applies the local rules (kinds 2 and 3).
    virtual bool checkFinalURL(const char* urlText);
    // The response arrived (low 32 bits of the expected length; -1 or 0 when
    // unknown).
    virtual void onResponse(int32_t expectedLength);
    // The script status event's hook; nothing here.
    virtual void onResponseStatus() {}

    // ---- Classic notifications
    // The events of a classic MovieClipLoader.
    enum LoaderEvent : int32_t {
        kLoaderStart = 0,
        kLoaderComplete = 1,
        kLoaderProgress = 2,
        kLoaderError = 3,
    };
    // "onHTTPStatus" on the classic XML owner of a data load (flag 0x80) of
    // content above version 7, before the player's completion or failure
    // hook; none for file URLs or a load with a MovieClipLoader.
    void sendHTTPStatus();
    // The MovieClipLoader's listener hears the event for the load's target
    // clip: "onLoadStart" (once), "onLoadProgress", "onLoadComplete" (the
    // record then passes to the movie) or "onLoadError" ("LoadNeverCompleted"
    // after a start, else "URLNotFound"; the record is then deleted).
    void sendLoaderEvent(int32_t event);

    // ---- NetworkASync
    URLStream* asURLStream() override { return this; }
    NetSocket* asSocket() override { return nullptr; }

    // ---- Security
    // The error ids of a refusal reported to a script loader.
    static constexpr int32_t kErrorDataRefused = 2048;
    static constexpr int32_t kErrorHeadersRefused = 2170;
    // A redirect of a request with extra headers from content that is not
    // privileged (the connection is cancelled already): one to the origin of
    // the URL as opened is followed; another waits for the security
    // manager's decision on the headers (with a security record) or fails
    // the load. True when the transfer goes on or waits.
    bool checkRedirectHeaders(const char* urlText);
    // The decision callback of the records the checks submit (a completion
    // of SecurityCallbackData): finds the stream by the record's request id
    // and resumes, releases or fails the load; nothing once the stream or
    // the movie has gone.
    static void securityDecision(SecurityCallbackData* data, int32_t decision);
    // Reports a refused request to the content that asked: a script loader
    // loading the movie hears security error 2170 (headers) or 2048; else
    // classic XML owners of content of version 7 and above hear "onData"
    // with undefined.
    static void reportRefusal(URLStreamPlayerServices* player, ScriptPlayer* movie, SecurityContext* context,
                              const char* urlText, bool headers);

    // ---- Other operations
    // What the message manager asks of its URL streams: failLoad,
    // targetPlayer (a movie that is cleared fails its loads) and
    // replacesRootMovie (a player that clears its content fails the loads
    // that answer false).
    static URLStreamHooks hooks();
    // m_httpStatus is 0 or in 200..299.
    bool isStatusOK() const;
    // Keeps a copy of the headers (the previous ones go) and hands them to
    // the movie when there is one.
    void setResponseHeaders(const HttpHeaders& headers);
    // Hands the body and the request's content type to the player's
    // multipart decoder: 0 when every part was read, 1 otherwise; 0 without
    // a body, a header block or a content type.
    int32_t decodeMultipartBody();
    // The classic target: the live object of m_targetHandle, else m_target.
    void targetValue(ScriptAtom& out) const;
    // A target value as a level number: numbers truncated toward zero and
    // taken modulo 2^32 (NaN and infinities 0), true 1, anything else 0.
    static int32_t levelNumberOf(const ScriptAtom& target);
    // Frees what a finished stream no longer needs.
    void release();
    // Whether the method of the request is the text (ASCII case ignored).
    bool methodIs(const char* method) const;

    // ---- The request record
    ScriptPlayer* m_scriptPlayer = nullptr;
    UrlResolution m_currentUrl;
    UrlResolution m_originalUrl;
    char* m_postData = nullptr;
    uint32_t m_postDataLength = 0;
    char* m_requestHeaders = nullptr;
    ScriptAtom m_target = ScriptAtom::undefined();
    ScriptObjectHandle* m_targetHandle = nullptr;
    bool m_targetCounted = false;
    uint32_t m_requestFlags = 0;
    URLStreamPlayerServices* m_player;
    // Set by the download stream when its transfer has finished.
    bool m_finished = false;
    // Cleared at construction; not read by the stream classes.
    bool m_unusedConstructionFlag = false;
    // The opener's text, stored as given (neither read nor freed here).
    const char* m_callerText = nullptr;
    uint32_t m_httpStatus = 0;
    HttpHeaders* m_responseHeaders = nullptr;
    int32_t m_requestId = -1;
    UrlStreamSecurity* m_security = nullptr;
    // The classic loader's record (the load targets' events), owned until
    // it passes to the movie at completion.
    MovieClipLoader* m_movieClipLoader = nullptr;
    char* m_overrideUrl = nullptr;
    int32_t m_requesterVersion = 0;
    tolvane::DomainEnv* m_domainEnv = nullptr;
    char* m_method = nullptr;
    char* m_finalUrl = nullptr;
    char* m_responseHeaderText = nullptr;
    char* m_userAgent = nullptr;
    bool m_manageCookies = true;
    bool m_followRedirects = true;
    bool m_useCache = true;
    bool m_cacheResponse = false;
    double m_idleTimeout = 0;
    bool m_idleTimeoutSet = false;
    bool m_synchronous = false;
    bool m_authenticate = true;
    ZinthString m_userName;
    ZinthString m_password;
    bool m_acceptAnyStatus = false;
    bool m_forceContentType = false;
    bool m_extendedRequest = false;
    bool m_backgroundThread = false;
    // Stored from open's last argument; not read by the stream classes.
    bool m_lastOpenFlag = false;
    // Cleared by open; not read by the stream classes.
    void* m_unusedOpenPointer = nullptr;

protected:
    // Sets the closed flag and runs the receiver's shut-down.
    void closeAndShutDown();

private:
    // The target clip and the listener of a loader event (false when the
    // target is neither a number nor a text).
    bool loaderEventTarget(ScriptPlayer* movie, ScriptThread*& clip, ScriptObject*& listener);
    // The player exists and is neither shutting down nor quitting.
    bool playerTakesNotifications();
    bool askForFinalUrl(SecurityPlayerServices& security, const FinalUrlTexts& texts, ScriptPlayer* movie);
    bool checkLocalRules(SecurityPlayerServices& security, const std::string& checked, const UrlResolution& answered,
                         ScriptPlayer* movie);
    void takeMethodAndBody(const OpenRequest& request);
    void takeTarget(const OpenRequest& request);
};
