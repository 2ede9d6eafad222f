// The core player's transport for Loader.load: the URL transfers of a
// Loader's streams run on the player's own stream queue, and their security
// decisions go through the player's URL checks.
//
// A stream that waits (for its start, or for a security decision) is held by
// the player until it starts; then the stream goes with a receiving movie of
// its own into the player's URL stream queue, which runs the transfer on the
// player's platform transport. The receiver passes the answer on to the
// stream on the main thread as it arrives, in the order the stream expects:
// the opening and the expected length with a good response, each block of
// bytes as the transfer delivers it, then the end of the data or the
// failure when the queue ends the transfer (a transport that hands the
// whole answer over at its end is replayed in that order then). The
// receiver owns the stream until the end, so a stream lives exactly as long
// as its transfer; a stream closed meanwhile (the Loader's close, a later
// load) hears nothing more: its transfer is stopped on the next turn of the
// player's message manager, and the receiver drops what arrives until then.
//
// The transport holds nothing of its own but the player: streams belong to
// the player, so the transport may go before them once they are closed.
#pragma once

#include "player/core/loading/URLStreamBase.h"

class CorePlayer;

namespace tolvane {

class LoaderStreamTransport final : public URLTransport {
public:
    explicit LoaderStreamTransport(CorePlayer* player) : m_player(player) {}

    // The player keeps the stream until it starts (or the player goes).
    void adopt(std::unique_ptr<URLStreamBase> stream) override;
    // Takes the stream back from the player and queues its transfer. A
    // transfer the platform cannot start fails as a transfer that never
    // opened.
    void start(URLStreamBase* stream) override;
    // The stream is closed already: its transfer is stopped on the next
    // turn of the player's message manager (the close may run on the
    // stream's own stack, and the stop deletes the stream with its
    // receiver); what arrives until then is dropped.
    void cancel(URLStreamBase* stream) override;
    // The player's URL checks (policy files included) decide.
    void requestDecision(SecurityCallbackData* decision) override;
    SecurityPlayerServices* securityServices() override;
    bool shuttingDown() override;

    // After a decision's completion: a stream of the client id that the
    // player still holds but that is closed (refused, cancelled meanwhile)
    // will never start, so the player lets it go.
    static void dropIfClosed(SecurityCallbackData* decision, int32_t clientId);

    // The request line the transfer sends: "POST" with a body, else "GET".
    static const char* methodOf(const URLStreamBase& stream);
    // The header lines the transfer sends: the request's own lines and, with
    // a body, its content type.
    static std::string sentHeadersOf(const URLStreamBase& stream);

private:
    CorePlayer* m_player;
};

}  // namespace tolvane
