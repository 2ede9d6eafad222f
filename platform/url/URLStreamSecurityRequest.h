// A security decision that a URL stream asks of the player's security
// manager: the shared record with what the stream's decision callback needs
// to find its requester again. holdsMovie marks a decision that ends a
// movie's hold on its data; isStreamRequest one that resumes or fails the
// stream; the request id is the stream's client id; the movie handle (one
// count, released with the record) tells whether the movie is still there.
#pragma once

#include "player/security/SecurityCallbackData.h"
#include "player/swf/ScriptPlayerHandle.h"

#include <cstdint>

class ScriptPlayer;
class URLStreamPlayerServices;

class URLStreamSecurityRequest final : public SecurityCallbackData {
public:
    using SecurityCallbackData::SecurityCallbackData;
    ~URLStreamSecurityRequest() override { ScriptPlayerHandle::release(m_movie); }
    URLStreamSecurityRequest(const URLStreamSecurityRequest&) = delete;
    URLStreamSecurityRequest& operator=(const URLStreamSecurityRequest&) = delete;

    bool holdsMovie() const { return wantsData(); }
    bool isStreamRequest() const { return wantsHeaders(); }
    int32_t requestId() const { return m_requestId; }
    void setRequestId(int32_t id) { m_requestId = id; }
    // Takes one count of the movie's own handle (none without a movie).
    void holdMovieHandle(ScriptPlayerHandle* handle)
    {
        if (handle)
            handle->addRef();
        ScriptPlayerHandle::release(m_movie);
        m_movie = handle;
    }
    // The stream's player, through which the callback finds the stream.
    URLStreamPlayerServices* streamPlayer() const { return m_streamPlayer; }
    void setStreamPlayer(URLStreamPlayerServices* player) { m_streamPlayer = player; }
    // A decision about the URL that answered (a script stream's buffer
    // waits for it) rather than about the start.
    bool redirect() const { return m_redirect; }
    void setRedirect(bool value) { m_redirect = value; }
    bool hasMovieHandle() const { return m_movie != nullptr; }
    // The movie while it lives (null without a handle or once it is gone).
    ScriptPlayer* movie() const { return m_movie ? m_movie->movie : nullptr; }

private:
    int32_t m_requestId = -1;
    bool m_redirect = false;
    URLStreamPlayerServices* m_streamPlayer = nullptr;
    ScriptPlayerHandle* m_movie = nullptr;
};
