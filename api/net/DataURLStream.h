// The transfer of one script URLStream load over the player's platform URL
// stream (see api/net/URLStreamObject.h).
#pragma once

#include "platform/url/PlatformURLStream.h"
#include "player/foundation/platform/NetworkASyncMessage.h"

#include <array>
#include <cstdint>

class SecurityCallbackData;
class SecurityContext;

namespace tolvane {

class URLStreamObject;

// The transfer of one URLStream load: the player's platform URL stream, its
// load steps turned into the owner's events. A stream is a receiver of the
// player's message manager, which deletes it once it is closed and its
// transfer has ended; its shut-down (the closed flag) is set before any
// detachment, so the callbacks of a released transfer do nothing.
class DataURLStream final : public PlatformURLStream {
public:
    // The request kind of a URLStream load.
    static constexpr int32_t kRequestKindStream = 1;

    // The queue's start: delivered on a later turn of the message manager,
    // always after load has returned.
    class StartMessage final : public NetworkASyncMessage<StartMessage, DataURLStream> {};

    DataURLStream(URLStreamPlayerServices* player, URLStreamObject* owner);
    ~DataURLStream() noexcept override;

    URLStreamObject* owner() const { return m_owner; }
    // Clears the owner's stream field and releases the counted reference,
    // then shuts the transfer down.
    void detach();
    // Appends the stream to the player's queue: the start follows on a
    // later turn.
    void queueStart();
    void handleMessage(StartMessage*);
    // The platform transfer once the first decision allowed it.
    bool startPlatformTransfer() { return !isClosed() && beginTransfer(true); }
    // The decision callback of the records this stream submits.
    static void securityCallback(SecurityCallbackData* data, int32_t decision);
    // The request's content digest (a load of a signed library), and the
    // path of the asset cache's copy with that digest (owned; null when the
    // cache has none): the copy is read instead of the network, and the
    // bytes of a load with a digest never stay for the script to read.
    void useDigest(const std::array<uint8_t, 32>& digest, char* cachedPath);
    bool hasDigest() const { return m_hasDigest; }
    const char* cachedPath() const { return m_cachedPath; }

    // ---- The load's steps
    // Asks the player's security manager first; the platform transfer
    // starts once the decision allows it.
    bool startTransfer() override;
    bool onStart() override;
    void onResponse(int32_t expectedLength) override;
    void onData(const uint8_t* bytes, int32_t length) override;
    void finishLoad() override;
    void failLoad() override;
    // The final URL: its path may not climb above its root, and a decision
    // about it suspends the owner's buffer until it arrives.
    bool checkFinalURL(const char* urlText) override { return onResponseURL(urlText); }
    bool onResponseURL(const char* urlText);
    // The security context of the code that started the load.
    SecurityContext* requesterContext() const;
    void onResponseStatus() override;
    void reportSecurityRefusal(const char* urlText) override;

    bool isScriptStream() const override { return true; }

private:
    // Clears the owner's stream field and releases the counted reference.
    void forgetOwner();
    // Makes and submits a decision record (target and shown texts).
    void askSecurity(const char* target, const char* shown, bool redirect);

    // Frees the cached copy's path.
    void forgetCachedPath();
    // The start of a load whose copy the asset cache holds: the copy is read
    // whole and the load ends (or fails when it cannot be read).
    bool startFromCache();

    URLStreamObject* m_owner;
    std::array<uint8_t, 32> m_digest{};
    bool m_hasDigest = false;
    char* m_cachedPath = nullptr;
};

}  // namespace tolvane
