// What a URL stream asks of the core player (and, through it, of the shell),
// which is built in a higher layer and derives from this class; the URL
// stream tests implement it with a recording fake.
#pragma once

#include <cstdint>

class OSXFileManager;
class CorePlayerServices;
class ScriptAtom;
class ScriptObject;
class MovieClipLoader;
class ScriptPlayer;
class ScriptThread;
class SecurityCallbackData;
class SecurityContext;
class SecurityPlayerServices;
class URLStream;
class UrlResolution;

namespace Krgc {
class GC;
}

class URLStreamPlayerServices {
public:
    // The player as its message manager knows it (the streams are its
    // receivers) and the collector the streams are roots of.
    virtual CorePlayerServices* urlStreamMessagePlayer() = 0;
    virtual Krgc::GC* urlStreamCollector() = 0;

    // ---- The load's hooks, on the stream's owning thread
    // The stream begins: the player resolves its target and prepares the
    // movie. False when the load cannot go on (the player then has closed
    // the stream).
    virtual bool beginStreamLoad(URLStream* stream) = 0;
    // The response arrived with its expected length (-1 or 0: unknown).
    virtual void streamResponse(URLStream* stream, int32_t expectedLength) = 0;
    // A block of the body.
    virtual void streamData(URLStream* stream, const uint8_t* bytes, int32_t length) = 0;
    // The transfer ended: successfully, or as a failure.
    virtual void streamComplete(URLStream* stream) = 0;
    virtual void streamFailed(URLStream* stream) = 0;
    // Whether the player is quitting (no data is taken then).
    virtual bool streamPlayerQuitting() = 0;

    // ---- What the transfer reads of the player
    // The API version of the application (from the descriptor's namespace);
    // 0 when none was configured.
    virtual int32_t streamApiVersion() = 0;
    // Maps an "app:" or "app-storage:" URL to the URL of its native path
    // (never outside its root); false for other URLs.
    virtual bool resolveNativePathUrl(const UrlResolution& url, UrlResolution& out) = 0;
    // The application's own movie when the URL names the initial window's
    // content: its bytes, with their count in length; else null.
    virtual const uint8_t* findEmbeddedMovie(const char* url, uint32_t* length) = 0;
    // The file manager local files are opened through.
    virtual OSXFileManager* streamFileManager() = 0;
    // Reads a multipart body's parts into the context: 0 when every part
    // was read, 1 otherwise (an empty body gives 0).
    virtual int32_t decodeMultipartVariables(void* context, const char* contentType, const uint8_t* body,
                                             int32_t length) = 0;
    // The context decodeMultipartBody hands to decodeMultipartVariables.
    virtual void* multipartContext() = 0;

    // ---- The security checks of a load with a security record
    // The player's sandbox state: contexts, the URL hook, domain reduction,
    // local-security enforcement, the settings-manager page. Null when the
    // player keeps none (no check can be asked then).
    virtual SecurityPlayerServices* streamSecurity() = 0;
    // The player's security manager decides the request (policy files
    // included) and calls its callback, at once or later; it takes the
    // record over.
    virtual void checkStreamURLSecurity(SecurityCallbackData* decision) = 0;
    // The administrators' "LocalFileReadDisable" for the content.
    virtual bool streamLocalFileReadDisabled(SecurityContext* context) = 0;
    // The movie keeps what it is given while a decision of that kind is
    // pending, and notes a completion that arrives meanwhile; the release
    // pushes the kept data and performs the noted completion (allowed) or
    // drops them (refused).
    virtual void holdForSecurity(ScriptPlayer* movie, int32_t kind) = 0;
    virtual void releaseSecurityHold(ScriptPlayer* movie, bool allowed) = 0;
    // The movie's final URL is known: a movie without an origin timeline
    // takes the requesting context's (its main timeline), and the movie
    // records whether the final URL differs from the requested one.
    virtual void noteMovieFinalUrl(ScriptPlayer* movie, SecurityContext* requester, bool differs) = 0;
    // A script loader loading the movie ends its load with a security error
    // event of that id (the texts for %1 and %2). True when the refusal is
    // reported so (or, for a player whose failed loads report themselves to
    // the movie's owner, will be); false when the classic report follows.
    virtual bool reportSecurityError(ScriptPlayer* movie, int32_t errorId, const char* first,
                                           const char* second) = 0;
    // Calls the classic object's method by name with the arguments on the
    // player's classic value stack and runs the queued actions when the call
    // asks for it.
    virtual void callClassicMethod(ScriptObject* object, const char* name, const ScriptAtom* args, int32_t count) = 0;
    // A classic remoting connection's request object hears the status
    // "NetConnection.Call.Prohibited" while the player still lists its
    // connection; false when it is no such object or no longer listed.
    virtual bool reportRemotingRefusal(ScriptObject* request) = 0;

    // ---- Load targets and classic notifications
    // The SWF version that governs script behaviour now.
    virtual int32_t streamContentVersion() = 0;
    // The clip a target path names from the main timeline of the context's
    // content (the root movie's when it has none), or null.
    virtual ScriptThread* findClipByPath(SecurityContext* context, const char* path) = 0;
    // The clip's loaded and total byte counts (-1 while unknown).
    virtual void clipByteCounts(ScriptThread* clip, int32_t* loaded, int32_t* total) = 0;
    // Whether the movie reports that its classic load failed.
    virtual bool movieReportsFailedLoad(ScriptPlayer* movie) = 0;
    // A completed classic loader's record passes to the movie: a record of
    // an earlier load goes (with the clip's pending initialization unless
    // that was sent), and the clip waits for its initialization event.
    virtual void passLoaderRecordToMovie(ScriptPlayer* movie, ScriptThread* clip, MovieClipLoader* record) = 0;

protected:
    ~URLStreamPlayerServices() = default;
};
