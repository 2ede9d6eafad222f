// The stream of sendToURL: it sends one request through the player's URL
// stream queue and reads nothing of the answer. Made at once; when the
// request needs a security decision first, the player holds the stream
// until the decision, which finds it again by its client id.
#pragma once

#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/loading/URLStreamBase.h"

#include <cstdint>
#include <memory>
#include <string>

class CorePlayer;
class SecurityContext;

namespace coreplayer {
class PlayerURLStream;
}

namespace tolvane {

struct PackageUrlRequest;

class SenderURLStream final : public URLStreamBase {
public:
    // Set-up options: the request carries header lines of its own, or not.
    static constexpr int32_t kOptionPlain = 0;
    static constexpr int32_t kOptionHeaders = 6;

    explicit SenderURLStream(CorePlayer* player);
    ~SenderURLStream() override;

    // Takes the request's URL, method, body and headers. The header block of
    // a request has its content type as its first line; the stream sends it
    // as a "Content-Type" line with a body, and the other lines with the
    // headers option.
    void setup(const PackageUrlRequest& request, int32_t option, SecurityContext* context);

    // Hands the transfer to the player's URL stream queue: 0 when it
    // started, -1 when it could not (or was already handed over).
    int32_t startTransfer() override;
    // The answer of the transfer is dropped.
    void reportPolicyRefusal(const char*) override {}
    int32_t onOpen() override { return 0; }
    void onData(const uint8_t*, int32_t) override {}
    void finishLoad(intptr_t, intptr_t) override { shutDown(); }
    void failLoad(intptr_t, intptr_t) override { shutDown(); }
    void onResponse(int32_t, intptr_t) override {}
    // A granted decision starts the transfer; a refusal closes the stream.
    void onSecurityDecision(SecurityCallbackData* decision, bool granted) override;

    const std::string& method() const { return m_method; }
    int32_t option() const { return m_option; }
    // The header lines the transfer sends.
    const std::string& sentHeaders() const { return m_sentHeaders; }

private:
    CorePlayer* m_player;
    coreplayer::PlayerURLStream::Handle m_platformStream;
    std::string m_method = "GET";
    std::string m_sentHeaders;
    int32_t m_option = kOptionPlain;
};

}  // namespace tolvane
