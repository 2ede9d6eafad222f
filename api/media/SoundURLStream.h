// The transfer of one Sound load over the player's platform URL stream: the
// load's permission steps (an upload of a multipart body, custom request
// headers, the policy file), then the transfer, whose steps become the
// Sound's events ("open", "progress", "id3", "complete", "ioError",
// "securityError") and feed its bytes to SoundObject::receiveData.
//
// The stream holds a counted reference to its Sound, so a load goes on (and
// its events arrive) when content drops every reference to the Sound. It is
// a receiver of the player's message manager, which deletes it once it is
// closed and its transfer has ended; a closed stream ignores every step.
#pragma once

#include "platform/url/PlatformURLStream.h"
#include "player/foundation/platform/NetworkASyncMessage.h"

#include <cstdint>
#include <string>

class SecurityCallbackData;
class SecurityContext;

namespace tolvane {

class SoundObject;

class SoundURLStream final : public PlatformURLStream {
public:
    // The request kind of a sound load (CorePlayer::kUrlRequestSound).
    static constexpr int32_t kRequestKindSound = 3;
    // "Security sandbox violation: %1 cannot upload data to %2."
    static constexpr int32_t kErrorUploadRefused = 2049;
    // "Security sandbox violation: %1 cannot send HTTP headers to %2."
    static constexpr int32_t kErrorHeadersRefused = 2170;
    // "Stream Error."
    static constexpr int32_t kErrorStream = 2032;

    // The queue's start: delivered on a later turn of the message manager,
    // always after _load has returned.
    class StartMessage final : public NetworkASyncMessage<StartMessage, SoundURLStream> {};
    // A refused permission step: the stream closes and the Sound hears the
    // refusal on a later turn (never inside _load, also when the decision
    // was made at once).
    class RefuseMessage final : public NetworkASyncMessage<RefuseMessage, SoundURLStream> {
    public:
        explicit RefuseMessage(int32_t errorId) : errorId(errorId) {}
        int32_t errorId;
    };

    SoundURLStream(URLStreamPlayerServices* player, SoundObject* owner, SecurityContext* requester);
    ~SoundURLStream() noexcept override;

    SoundObject* owner() const { return m_owner; }
    bool opened() const { return m_opened; }
    // The security context of the code that started the load.
    SecurityContext* requesterContext() const { return m_requester; }

    // Runs the permission steps from the first: multipart body, request
    // headers, policy file, then the queue.
    void beginPermissionSteps(bool multipartBody, bool checkPolicyFile);
    // Closes the stream (no more steps) and drops the Sound.
    void detach();
    // Closes the stream and forgets the Sound without releasing it: the
    // Sound is being destroyed.
    void orphan();
    void handleMessage(StartMessage*);
    void handleMessage(RefuseMessage* message);

    // ---- The load's steps
    bool startTransfer() override;
    bool onStart() override;
    void onResponse(int32_t expectedLength) override;
    void onData(const uint8_t* bytes, int32_t length) override;
    void finishLoad() override;
    void failLoad() override;
    bool checkFinalURL(const char* urlText) override;
    void reportSecurityRefusal(const char* urlText) override;
    bool isScriptStream() const override { return true; }

private:
    enum Step : int32_t { kStepUpload = 1, kStepHeaders = 2, kStepPolicy = 3 };

    // The decision callback of the records the steps submit.
    static void securityCallback(SecurityCallbackData* data, int32_t decision);
    void runStep(int32_t step);
    void stepDecided(int32_t step, bool allowed);
    // Closes the stream and dispatches the refusal's SecurityErrorEvent.
    void refuse(int32_t errorId);
    void queueStart();
    // Clears the owner's stream field and releases the counted reference.
    void forgetOwner();

    SoundObject* m_owner;
    SecurityContext* m_requester;
    bool m_opened = false;
    bool m_multipart = false;
    bool m_checkPolicyFile = false;
    // The step whose decision is awaited (0: none).
    int32_t m_pendingStep = 0;
};

}  // namespace tolvane
