// What a stream that plays a file or a progressive download on a connection
// made to null asks of its player: the content version, the stream URL map,
// URL resolution and the request checks, the download request queue, the
// security context of a local URL, the lock that guards every stream's file
// source, and the file manager a temporary download file is made with. The
// core player answers it; tests fake it. A stream finds it by asking its
// player services (NetStream::player) for it.
#pragma once

#include <cstdint>

class CoreFileManager;
class CriticalSection;
class ScriptObject;
class SecurityContext;
class UrlResolution;

class FileSourceServices {
public:
    // The SWF version of the content that runs now.
    virtual int32_t fileSourceVersion() = 0;
    // The record that the player's stream URL map gives for url; false when
    // the URL is not mapped.
    virtual bool mapStreamUrl(const UrlResolution& url, UrlResolution* mapped) = 0;
    // A stream name resolved as a URL against the current security context.
    virtual void resolveStreamURL(const char* name, UrlResolution* out) = 0;
    // Whether a request for the URL may go ahead.
    virtual bool checkStreamRequest(const UrlResolution& url) = 0;
    // Queues a download of the URL for target with the request flags; with
    // checkPolicyFile the security decision runs first and its answer
    // queues the request.
    virtual void addStreamURLRequest(const char* url, ScriptObject* target, uint32_t flags,
                                     bool checkPolicyFile) = 0;
    // The context the player's context table gives a local URL.
    virtual SecurityContext* localStreamContext(const UrlResolution& url) = 0;
    // The player globals' lock over every stream's file source.
    virtual CriticalSection& fileSourceLock() = 0;
    // The player's file manager (a download's temporary file is made with
    // it); null when the player has none.
    virtual CoreFileManager* fileSourceFileManager() = 0;

protected:
    ~FileSourceServices() = default;
};
