// The Loader's URL transfer: security decisions before the start, the
// movie's data and the single final report of every ending.
#include "api/display/LoaderURLStream.h"

#include "api/display/LoaderObject.h"
#include "api/display/LoaderStreamTransport.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"

#include <cstring>

namespace tolvane {

namespace {

// The completion of a decision the stream asked for: the stream is found by
// its client id (it may be gone, or closed, by now).
void loaderStreamDecided(SecurityCallbackData* decision, int32_t result)
{
    // The user data is the client id itself, cast to a pointer by startTransfer: id 7 is stored as
    // the pointer value 7 and must never be dereferenced.
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(decision->userData()));
    URLStreamBase* stream = URLStreamBase::findByClientId(id);
    if (!stream)
        return;
    stream->onSecurityDecision(decision, result == SecurityCallbackData::kDecisionAllowed);
    // A refusal closes the stream, and the player may still hold it. This call can delete the
    // stream, so the pointer must not be used after it.
    LoaderStreamTransport::dropIfClosed(decision, id);
}

const char* rootUrlOf(SecurityContext* context)
{
    return context && context->urlText() ? context->urlText() : "";
}

}  // namespace

LoaderURLStream::LoaderURLStream(Krgc::GC* gc, URLTransport* transport, ScriptPlayer* movie, LoaderObject* loader)
    : URLStreamBase(gc, transport)
{
    setMovie(movie);
    if (movie)
        movie->m_streamClientId = clientId();
    m_loader = loader;
}

LoaderURLStream::~LoaderURLStream() noexcept(false)
{
    detach();
}

// Takes the stream off the loader and closes it. m_loader is null afterwards, so callers that
// still have to report something copy it first.
void LoaderURLStream::detach()
{
    if (LoaderObject* loader = m_loader.value())
        loader->forgetStream(this);
    m_loader = nullptr;
    shutDown();
}

// Returns 1 on every path, so the result does not tell whether a transfer began. When a decision
// is needed, the start or the refusal follows in onSecurityDecision.
int32_t LoaderURLStream::startTransfer()
{
    if (closed())
        return 1;
    const bool intoCallerDomain = requestKind() == kKindLoadIntoCallerDomain;
    const bool hasHeaders = !headerText().empty();
    const bool flaggedBody = !body().empty() && contentTypeFlagged();
    // A request with none of the three reasons starts without a decision. A flagged content type
    // counts only when there is a body.
    if (!intoCallerDomain && !hasHeaders && !flaggedBody) {
        startPlatformTransfer();
        return 1;
    }
    SecurityContext* requester = requestContext();
    URLTransport* t = transport();
    if (!t)
        return 1;
    // Stored before the decision is requested, because onSecurityDecision picks its error id from
    // these flags.
    m_decisionFlags = (flaggedBody ? kBodyFlagged : 0) | (intoCallerDomain ? kPolicyRequired : 0);
    auto* decision = new SecurityCallbackData(t->securityServices(), requester, &loaderStreamDecided, rootUrlOf(requester),
                                              urlText().c_str(), rootUrlOf(requester), urlText().c_str(), 1,
                                              intoCallerDomain || flaggedBody, hasHeaders);
    decision->setUserData(reinterpret_cast<void*>(static_cast<intptr_t>(clientId())));
    if (hasHeaders) {
        size_t at = 0;
        const std::string& text = headerText();
        // Collects the header names, one for each CRLF-ended line. For "A: 1\r\nB: 2" the first
        // line ends at 4 and gives "A"; the next starts at 6, runs to the end at 10 and gives "B";
        // then at is 12 and the loop stops. Lines without a colon, or starting with one, give no
        // name.
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            const size_t colon = line.find(':');
            if (colon != std::string::npos && colon > 0)
                decision->headerNames().emplace_back(line.substr(0, colon).c_str());
            at = end + 2;
        }
    }
    // The decision is handed over here and must not be used afterwards; the transport may delete
    // it.
    t->requestDecision(decision);
    return 1;
}

void LoaderURLStream::onSecurityDecision(SecurityCallbackData* decision, bool granted)
{
    if (closed())
        return;
    if (granted) {
        startPlatformTransfer();
        return;
    }
    // The order decides when several reasons apply: a flagged body loaded into the caller's domain
    // reports kUploadRefused. With neither flag set, headers are the only reason left for which
    // startTransfer asks.
    const int32_t id = (m_decisionFlags & kBodyFlagged)      ? LoaderObject::kUploadRefused
                       : (m_decisionFlags & kPolicyRequired) ? LoaderObject::kDataLoadRefused
                                                             : LoaderObject::kHeadersRefused;
    // The texts are copied before the loader's listeners run.
    const std::string first = decision->requesterUrl().buffer() ? decision->requesterUrl().buffer() : "";
    const std::string second = decision->targetUrl().buffer() ? decision->targetUrl().buffer() : "";
    // Copied because detach clears m_loader, and the loader is told only after this stream is
    // closed.
    Krgc::RCPtr<LoaderObject*> loader = m_loader;
    detach();
    if (loader.value())
        loader->onStreamRefused(id, first.c_str(), second.c_str());
}

void LoaderURLStream::reportPolicyRefusal(const char* name)
{
    if (closed())
        return;
    Krgc::RCPtr<LoaderObject*> loader = m_loader;
    const std::string root = rootUrlOf(requestContext());
    const std::string what = name ? name : "";
    detach();
    if (loader.value())
        loader->onStreamRefused(LoaderObject::kHeadersRefused, root.c_str(), what.c_str());
}

int32_t LoaderURLStream::onOpen()
{
    if (closed())
        return 0;
    // Also read by failLoad, to tell a broken transfer from one that never opened.
    m_openState = kOpened;
    if (ScriptPlayer* m = movie())
        m->m_opened = 1;
    if (LoaderObject* loader = m_loader.value())
        loader->onOpen();
    return 1;
}

void LoaderURLStream::onData(const uint8_t* data, int32_t length)
{
    if (closed() || !data || length <= 0)
        return;
    if (ScriptPlayer* m = movie())
        m->pushData(data, length);
}

void LoaderURLStream::onResponse(int32_t length, intptr_t x)
{
    (void)x;
    if (closed())
        return;
    // A length of -1 is passed to the movie as 0; other lengths go through unchanged.
    if (length == -1)
        length = 0;
    if (ScriptPlayer* m = movie()) {
        m->setBytesTotal(length);
        // Only the low 16 bits of the flag word are kept: 0x12345 becomes 0x2345.
        m->m_loadFlags = static_cast<uint16_t>(flagWord());
    }
}

void LoaderURLStream::finishLoad(intptr_t x, intptr_t y)
{
    (void)x, (void)y;
    if (closed())
        return;
    m_openState = kFinished;
    // The stream is closed first: whatever the completion's listeners do,
    // this stream reports nothing more.
    Krgc::RCPtr<LoaderObject*> loader = m_loader;
    ScriptPlayer* m = movie();
    shutDown();
    if (m) {
        m->endOfData();
        m->onLoadComplete(true, m->getVersion());
    }
    // The load is over for the loader whether or not the movie told it.
    if (loader.value() && loader->stream() == this)
        loader->forgetStream(this);
    m_loader = nullptr;
}

void LoaderURLStream::failLoad(intptr_t x, intptr_t y)
{
    (void)x, (void)y;
    if (closed())
        return;
    Krgc::RCPtr<LoaderObject*> loader = m_loader;
    shutDown();
    m_loader = nullptr;
    // While the player shuts down, the loader only forgets the stream and no error is dispatched.
    if (transport() && transport()->shuttingDown()) {
        if (loader.value())
            loader->forgetStream(this);
        return;
    }
    if (loader.value()) {
        loader->forgetStream(this);
        // A stream that had opened reports kLoadNeverCompleted; one that failed before opening
        // reports kUrlNotFound.
        loader->onLoadFailed(m_openState == kOpened ? LoaderObject::kLoadNeverCompleted : LoaderObject::kUrlNotFound);
    }
}

}  // namespace tolvane
