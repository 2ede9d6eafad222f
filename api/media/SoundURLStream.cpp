/*
 * Carries a Sound's load from its permission checks to its last byte, turning each transfer step
 * into a call on the owning Sound. The checks run as a chain in the order upload, headers, policy
 * file. An asynchronous decision resumes the chain, and both the start and a refusal go through
 * posted messages. The stream and its Sound point at each other, and the stream's side is counted,
 * so every ending has to settle that reference exactly once. Since calls into the Sound can close
 * the stream, the closed state and the owner are tested again at each entry and after such calls.
 */
#include "api/media/SoundURLStream.h"

#include "api/media/SoundObject.h"
#include "api/net/ScriptStreamOpen.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "platform/url/URLStreamSecurityRequest.h"
#include "platform/url/UrlStreamChecks.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/security/SecurityContext.h"

namespace tolvane {

// The owner must not be null, because its count is raised here. A null requester is accepted and
// later reads as empty URL texts.
SoundURLStream::SoundURLStream(URLStreamPlayerServices* player, SoundObject* owner, SecurityContext* requester)
    : PlatformURLStream(player), m_owner(owner), m_requester(requester)
{
    m_owner->incrementRef();
}

SoundURLStream::~SoundURLStream() noexcept
{
    forgetOwner();
}

// Can be called repeatedly: the first call empties m_owner, so the destructor's call after
// finishLoad, failLoad or detach returns at once and the reference is released only once.
void SoundURLStream::forgetOwner()
{
    if (!m_owner)
        return;
    SoundObject* owner = m_owner;
    m_owner = nullptr;
    // The Sound may already point at another stream, whose link must survive the end of this one.
    if (owner->m_stream == this)
        owner->m_stream = nullptr;
    // Comes last because it may drop the final reference, after which the Sound must not be
    // touched.
    owner->decrementRef();
}

void SoundURLStream::detach()
{
    if (!isClosed())
        closeAndShutDown();
    forgetOwner();
}

void SoundURLStream::orphan()
{
    if (!isClosed())
        closeAndShutDown();
    // Cleared without decrementRef, so the destructor's forgetOwner finds null and leaves the
    // dying Sound alone.
    m_owner = nullptr;
}

// ---- The permission steps

void SoundURLStream::beginPermissionSteps(bool multipartBody, bool checkPolicyFile)
{
    m_multipart = multipartBody;
    m_checkPolicyFile = checkPolicyFile;
    runStep(kStepUpload);
}

// Starts at the given step and slides forward to the first one that has something to ask. With no
// multipart body, no extra headers and no policy check, step 1 becomes 2, then 3, and the start is
// queued without any request. With extra headers only, step 1 becomes 2 and stops there to ask.
void SoundURLStream::runStep(int32_t step)
{
    if (isClosed() || !m_owner)
        return;
    const HttpHeaders extra(m_requestHeaders, HttpHeaders::kRequestBlock);
    // A step with nothing to ask passes to the next at once.
    if (step == kStepUpload && !m_multipart)
        step = kStepHeaders;
    if (step == kStepHeaders && !extra.hasText())
        step = kStepPolicy;
    if (step == kStepPolicy && !m_checkPolicyFile) {
        queueStart();
        return;
    }
    SecurityPlayerServices* security = m_player->streamSecurity();
    if (!security) {
        // No security manager to ask: a step that must ask cannot pass.
        if (step == kStepPolicy)
            queueStart();
        else
            postMessage(new RefuseMessage(step == kStepUpload ? kErrorUploadRefused : kErrorHeadersRefused));
        return;
    }
    const char* requested = m_currentUrl.url();
    const char* root = m_requester ? m_requester->rootUrl().url() : "";
    auto* record = new URLStreamSecurityRequest(security, m_requester, &SoundURLStream::securityCallback,
                                                m_requester ? m_requester->urlText() : "", requested, root, requested,
                                                kRequestKindSound, step != kStepHeaders, step == kStepHeaders);
    record->setStreamPlayer(m_player);
    record->setRequestId(clientId());
    // Set before the request is submitted, because the decision may arrive inside
    // checkStreamURLSecurity itself.
    m_pendingStep = step;
    if (step == kStepHeaders) {
        HttpHeaderName* names = extra.parseToList();
        for (HttpHeaderName* name = names; name; name = name->m_next)
            record->headerNames().push_back(name->m_name);
        delete names;
    }
    m_player->checkStreamURLSecurity(record);
}

void SoundURLStream::securityCallback(SecurityCallbackData* data, int32_t decision)
{
    auto* stream = dynamic_cast<SoundURLStream*>(streamOfDecision(data));
    // The Sound is found again through the stream: nothing when either went.
    if (!stream || stream->isClosed() || !stream->m_owner)
        return;
    const int32_t step = stream->m_pendingStep;
    // Reset before the decision is acted on, since stepDecided can run the next step and store a
    // new value here. A repeated callback for a settled step finds 0 and does nothing.
    stream->m_pendingStep = 0;
    if (step != 0)
        stream->stepDecided(step, decision == SecurityCallbackData::kDecisionAllowed);
}

void SoundURLStream::stepDecided(int32_t step, bool allowed)
{
    switch (step) {
    case kStepUpload:
        if (!allowed)
            postMessage(new RefuseMessage(kErrorUploadRefused));
        else
            runStep(kStepHeaders);
        return;
    case kStepHeaders:
        if (!allowed)
            postMessage(new RefuseMessage(kErrorHeadersRefused));
        else
            runStep(kStepPolicy);
        return;
    default:
        // The policy file was asked for so that it is loaded first: the
        // transfer goes ahead whatever the answer.
        queueStart();
        return;
    }
}

void SoundURLStream::refuse(int32_t errorId)
{
    SoundObject* owner = m_owner;
    // Copied into strings first, so the event texts do not depend on the stream's state after
    // closing.
    const std::string requested = m_currentUrl.url();
    const std::string root = m_requester ? m_requester->rootUrl().url() : "";
    if (!isClosed())
        closeAndShutDown();
    if (owner)
        owner->onStreamRefused(errorId, root.c_str(), requested.c_str());
}

void SoundURLStream::handleMessage(RefuseMessage* message)
{
    if (!isClosed() && m_owner)
        refuse(message->errorId);
}

void SoundURLStream::queueStart()
{
    if (!isClosed())
        postMessage(new StartMessage());
}

void SoundURLStream::handleMessage(StartMessage*)
{
    // Checked again at delivery, as the stream may have closed while the message waited.
    if (!isClosed() && m_owner)
        startTransfer();
}

// ---- The transfer

bool SoundURLStream::startTransfer()
{
    if (isClosed())
        return false;
    return beginTransfer(true);
}

bool SoundURLStream::onStart()
{
    if (isClosed() || !m_owner)
        return false;
    m_opened = true;
    m_owner->onStreamOpen();
    // The open event can close the load, and false then tells the caller not to go on.
    return !isClosed();
}

void SoundURLStream::onResponse(int32_t expectedLength)
{
    if (isClosed() || !m_owner)
        return;
    m_owner->onStreamLength(expectedLength);
}

void SoundURLStream::onData(const uint8_t* bytes, int32_t length)
{
    if (isClosed() || !m_owner)
        return;
    m_owner->onStreamData(bytes, length);
}

void SoundURLStream::finishLoad()
{
    if (!isClosed()) {
        if (m_owner)
            m_owner->finishLoad();
        // The Sound's own finishLoad may already have closed the stream.
        if (!isClosed())
            closeAndShutDown();
    }
    // The ended load no longer roots the Sound: the reference goes with it.
    forgetOwner();
    release();
}

void SoundURLStream::failLoad()
{
    if (!isClosed()) {
        const std::string requested = m_originalUrl.url() ? m_originalUrl.url() : "";
        closeAndShutDown();
        CorePlayerServices* messages = m_player->urlStreamMessagePlayer();
        // No failure event is raised while the player quits or shuts down, but the reference is
        // still released below.
        const bool goingDown = m_player->streamPlayerQuitting() || (messages && messages->isShuttingDown());
        if (m_owner && !goingDown)
            m_owner->onStreamFailed(requested.c_str());
    }
    forgetOwner();
    release();
}

bool SoundURLStream::checkFinalURL(const char* urlText)
{
    if (isClosed() || !m_owner)
        return true;
    const FinalUrlTexts texts = deriveFinalUrlTexts(urlText, m_originalUrl.url());
    // A path that climbs above its root names no file of the server.
    if (urlTextPathClimbsAboveRoot(texts.check)) {
        // failLoad has already closed the stream and called release, so nothing of it is used
        // after this call.
        failLoad();
        return false;
    }
    m_owner->onStreamFinalUrl(texts.check.c_str(), m_originalUrl.url());
    return !isClosed();
}

void SoundURLStream::reportSecurityRefusal(const char* urlText)
{
    if (isClosed() || !m_owner)
        return;
    const std::string root = m_requester ? m_requester->rootUrl().url() : "";
    // The local pointer and the extra count keep the Sound alive across forgetOwner, which may
    // release the last other reference before the refusal is reported.
    SoundObject* owner = m_owner;
    // The Sound keeps what it received; the transfer no longer reports to it.
    owner->incrementRef();
    forgetOwner();
    owner->onStreamRefused(kErrorHeadersRefused, root.c_str(), urlText ? urlText : "");
    owner->decrementRef();
}

}  // namespace tolvane
