// The machine room of the ActionScript Socket: the data stream of one
// connection attempt (tolvane::Socket), its platform socket
// (tolvane::PlatformSocketImpl) and the connection half of the script object
// (tolvane::SocketOwner), which the API's SocketObject derives from and
// gives its events and errors to.
//
// A stream is made for every connect and released by closing or failing.
// The platform socket owns the stream: the stream lives until the message
// manager deletes the platform socket after its shut-down. The owner only
// refers to the stream while it is attached.
//
// The sockets ask their player for what the classic XML socket asks it for
// (the sandbox state, the URL security evaluation with its socket policy,
// "DisableSockets" and "EnableSocketsTo"), so they share its interface.
#pragma once

#include "player/foundation/platform/PlatformSocket.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityCallbackData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SecurityContext;
class ScriptPlayer;
class XmlSocketPlayerServices;

namespace tolvane {

class PlatformSocketImpl;
class SocketOwner;

// The connect modes a stream records.
enum SocketConnectMode : int32_t {
    kSocketModeNone = 0,
    // To an address the security decision supplied, without a retry.
    kSocketModeDecidedAddress = 1,
    // To the address at which the policy file was found; a failure retries
    // once by host name.
    kSocketModePolicyAddress = 2,
    // By host name.
    kSocketModeByName = 3,
};

// The security request of one connection attempt.
class SocketSecurityRequest final : public SecurityCallbackData {
public:
    SocketSecurityRequest(XmlSocketPlayerServices* player, SecurityContext* context, const char* socketUrl,
                          const char* rootUrl, const char* hostAndPort);

    XmlSocketPlayerServices* socketPlayer() const { return m_socketPlayer; }
    int32_t attempt = 0;
    ZinthString host;
    int32_t port = 0;
    // The client id of the platform socket that waits for the decision.
    int32_t clientId = 0;

private:
    XmlSocketPlayerServices* m_socketPlayer;
};

// The completion of the request: finds the platform socket by its client
// id (a socket closed and deleted meanwhile drops the decision) and hands
// the decision to its stream.
void socketSecurityCallback(SecurityCallbackData* request, int32_t decision);

class Socket {
public:
    // The stream (connect mode 0, the owner set, no input) and its platform
    // socket, linked; the platform socket owns the stream.
    static Socket* create(XmlSocketPlayerServices* player, SocketOwner* owner);

    // ---- Data input and output (raw)
    // The buffered unread bytes.
    uint32_t available() const { return static_cast<uint32_t>(m_input.size() - m_readOffset); }
    // Copies count bytes out and consumes them; false, with nothing
    // consumed, when fewer are buffered.
    bool read(void* destination, uint32_t count);
    // Copies count bytes out without consuming them; false when fewer are
    // buffered.
    bool peek(void* destination, uint32_t count) const;
    // Appends to the platform socket's output queue; dropped while it is
    // closed (state 0) or released.
    void write(const void* data, uint32_t count);
    // Sends the queued output now.
    void flush();
    // True exactly when the platform socket is connected (state 3).
    bool connected() const;

    // ---- The connection
    // Asks the player's security decision for the host and port (after the
    // administrator's host restriction); the decision comes to
    // onSecurityDecision.
    void connect(const char* host, int32_t port, int32_t attempt);
    void onSecurityDecision(SocketSecurityRequest* request, bool allowed);
    // The three notifications of the platform socket.
    void onConnectResult(bool failed);
    void onData(bool failed, const uint8_t* bytes, int count);
    void onClosed();
    // Detaches from the owner (which keeps the failed flag) and closes and
    // shuts down the platform socket, which the stream then forgets.
    void release();
    // Closes the platform socket without its close notification (a
    // connecting one reports a failed connect first), then releases.
    void closeQuietly();

    PlatformSocketImpl* impl() const { return m_impl; }
    SocketOwner* owner() const { return m_owner; }
    int32_t connectMode() const { return m_connectMode; }
    const PlatformSocketAddress& peerAddress() const { return m_peerAddress; }
    bool timedOut() const { return m_timedOut; }
    void setTimedOut() { m_timedOut = true; }
    bool failed() const { return m_failed; }
    uint32_t endian() const { return m_endian; }
    void setEndian(uint32_t endian) { m_endian = endian; }
    uint32_t objectEncoding() const { return m_objectEncoding; }
    void setObjectEncoding(uint32_t encoding) { m_objectEncoding = encoding; }

private:
    friend class PlatformSocketImpl;
    friend class SocketOwner;
    Socket(XmlSocketPlayerServices* player, SocketOwner* owner) : m_player(player), m_owner(owner) {}
    ~Socket() = default;
    // The owner's OnError, unless the platform socket was closed meanwhile.
    void connectRefused();

    XmlSocketPlayerServices* m_player;
    PlatformSocketImpl* m_impl = nullptr;
    SocketOwner* m_owner;
    // Received bytes in arrival order, the unread ones from m_readOffset on.
    // One buffer for all of them: a block is appended without an allocation
    // of its own once the buffer has room, and the bytes read go from its
    // front when they are at least as many as the unread ones (so each byte
    // is moved at most once for every byte read before it).
    std::vector<uint8_t> m_input;
    size_t m_readOffset = 0;
    int32_t m_connectMode = kSocketModeNone;
    PlatformSocketAddress m_peerAddress;
    bool m_timedOut = false;
    bool m_failed = false;
    uint32_t m_endian = 0;
    uint32_t m_objectEncoding = 3;
};

class PlatformSocketImpl final : public PlatformSocket {
public:
    PlatformSocketImpl(XmlSocketPlayerServices* player, Socket* socket);
    // Destroys its stream first.
    ~PlatformSocketImpl() override;

    void onConnect(int status, bool quiet) override;
    void onClose() override;
    void onData(bool error, const uint8_t* data, int length) override;
    // The stream's writes: appended to the output queue while the socket is
    // in any state but closed, dropped without an error while closed.
    void queueBytes(const uint8_t* data, size_t length) { appendBytes(data, length); }

    Socket* socket() const { return m_socket; }

private:
    Socket* m_socket;
};

// The connection half of a script Socket object: the attached stream, the
// kept failure, the host, the byte order and object encoding, and the
// event operations. What reaches script (events, the time-out timer, the
// security context of the caller) is the deriving object's.
class SocketOwner {
public:
    explicit SocketOwner(XmlSocketPlayerServices* player) : m_player(player) {}
    // May be a collected object's base, whose destructors are noexcept(false).
    virtual ~SocketOwner() noexcept(false) { releaseSocket(); }
    SocketOwner(const SocketOwner&) = delete;
    SocketOwner& operator=(const SocketOwner&) = delete;

    // The checks of a connect, in their order, before any stream exists
    // (the attached one is released first).
    enum ConnectCheck : int32_t {
        kConnectAllowed = 0,
        // Networking permission "none": SecurityError 2146.
        kConnectNetworkingOff = 2146,
        // A port of 65536 or more, every negative one included: 2003.
        kConnectBadPort = 2003,
        // Local-with-file-system content: 2010.
        kConnectLocalWithFile = 2010,
    };
    // The body of internalConnect after the caller's context was taken: a
    // null or empty host connects to the host of the content's own URL
    // (hostOfContent). Returns the check that refused, or kConnectAllowed.
    int32_t doConnect(const char* host, int64_t port, bool networkingNone, int32_t sandboxType,
                      const char* hostOfContent);
    // Releases the attached stream, clears savedFailure, makes a stream with
    // the owner's byte order and encoding and starts its connect.
    void connectToHost(const char* host, int32_t port, int32_t attempt);
    // The attached stream, or null (the caller raises IOError 2002).
    Socket* requireSocket() const { return m_socket; }
    // Keeps the stream's failed flag and forgets it (both sides).
    void detachSocket();
    void releaseSocket();
    // internalClose: the stream closes quietly and is released. False
    // without a stream.
    bool internalClose();
    // Without a stream the kept failure; with one, marks it timed out and
    // answers its failed flag.
    bool didFailureOccur();

    // The events; the defaults stop the time-out timer and release the
    // stream where the events ask for it.
    virtual void onConnect();
    virtual void onSocketData(uint32_t count) { dispatchSocketData(count); }
    virtual void onClose();
    virtual void OnError();

    bool savedFailure() const { return m_savedFailure; }
    const ZinthString& host() const { return m_host; }
    uint32_t endian() const { return m_endian; }
    void setEndian(uint32_t endian);
    uint32_t objectEncoding() const { return m_objectEncoding; }
    void setObjectEncoding(uint32_t encoding);
    void setMovie(ScriptPlayer* movie) { m_movie = movie; }
    XmlSocketPlayerServices* socketPlayer() const { return m_player; }

    // ---- What the deriving object supplies
    // The security context of the content that called connect.
    virtual SecurityContext* socketSecurityContext() = 0;
    virtual void stopTimeoutTimer() = 0;
    virtual void dispatchConnect() = 0;
    virtual void dispatchSocketData(uint32_t count) = 0;
    virtual void dispatchClose() = 0;
    // IOErrorEvent "ioError" with errorID 2031 and the host as its URL.
    virtual void dispatchIoError(const char* host) = 0;
    // SecurityErrorEvent "securityError" with errorID 2048, %1 the root URL
    // and %2 the host and port.
    virtual void dispatchSecurityError(const char* rootUrl, const char* hostAndPort) = 0;

private:
    friend class Socket;
    XmlSocketPlayerServices* m_player;
    Socket* m_socket = nullptr;
    bool m_savedFailure = false;
    ZinthString m_host;
    ScriptPlayer* m_movie = nullptr;
    uint32_t m_endian = 0;
    uint32_t m_objectEncoding = 3;
};

// wasCalledByAppContent: false outside the application sandbox; true for a
// null or empty version; "oxu2.0" needs descriptor version 668 or more.
bool socketCalledByAppContent(bool applicationSandbox, const char* version, int32_t descriptorVersion);

}  // namespace tolvane
