// Loader transfers on the core player's URL stream queue.
#include "api/display/LoaderStreamTransport.h"

#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/GCRoot.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {

namespace {

// The movie the player's stream queue hands a Loader transfer's answer to.
// It gathers the bytes and, when the queue completes the transfer, reports
// the outcome to the stream it owns, then deletes itself (with the stream).
// A root over its own pointer keeps the collector from taking it while the
// queue holds only its handle.
class LoaderTransferReceiver final : public ScriptPlayer {
public:
    LoaderTransferReceiver(CorePlayer* player, std::unique_ptr<URLStreamBase> stream)
        : ScriptPlayer(player), m_stream(std::move(stream)), m_self(this),
          m_selfRoot(std::make_unique<Krgc::GCRoot>(player->m_gc, &m_self, sizeof m_self))
    {
    }
    ~LoaderTransferReceiver() override
    {
        m_selfRoot.reset();
        m_stream.reset();
    }

    // The queue's transfer, read while the queue completes it.
    void setTransfer(coreplayer::PlayerURLStream* transfer) { m_transfer = transfer; }

    void pushData(const uint8_t* data, int32_t length) override
    {
        if (data && length > 0)
            m_received.insert(m_received.end(), data, data + length);
    }
    void endOfData() override {}
    void setBytesTotal(int32_t) override {}
    void processHeader(const uint8_t*, int32_t, uint8_t*) override {}

    void onLoadComplete(bool success, int) override
    {
        report(success);
        delete this;
    }

private:
    void report(bool success)
    {
        URLStreamBase* stream = m_stream.get();
        if (!stream || stream->closed())
            return;
        const int32_t status = m_transfer ? static_cast<int32_t>(m_transfer->m_httpStatus) : 0;
        m_transfer = nullptr;
        if (status > 0)
            stream->setHttpStatus(status);
        if (!success) {
            // Nothing of the answer reached the stream: the transfer never
            // opened.
            stream->failLoad(0, 0);
            return;
        }
        // The transfer opened; the whole answer is known at once, so its
        // length is the expected length. Each step may close the stream (a listener's close or
        // load), after which the rest is ignored by the stream itself.
        stream->onOpen();
        stream->onResponse(static_cast<int32_t>(m_received.size()), 0);
        size_t at = 0;
        constexpr size_t kChunk = 65536;
        while (at < m_received.size() && !stream->closed()) {
            const size_t length = std::min(kChunk, m_received.size() - at);
            stream->onData(m_received.data() + at, static_cast<int32_t>(length));
            at += length;
        }
        std::vector<uint8_t>().swap(m_received);
        stream->finishLoad(0, 0);
    }

    std::unique_ptr<URLStreamBase> m_stream;
    coreplayer::PlayerURLStream* m_transfer = nullptr;
    std::vector<uint8_t> m_received;
    LoaderTransferReceiver* m_self;
    std::unique_ptr<Krgc::GCRoot> m_selfRoot;
};

}  // namespace

void LoaderStreamTransport::adopt(std::unique_ptr<URLStreamBase> stream)
{
    if (m_player)
        m_player->holdPendingStream(std::move(stream));
}

const char* LoaderStreamTransport::methodOf(const URLStreamBase& stream)
{
    return stream.body().empty() ? "GET" : "POST";
}

std::string LoaderStreamTransport::sentHeadersOf(const URLStreamBase& stream)
{
    std::string lines;
    if (!stream.body().empty() && !stream.contentType().empty())
        lines = "Content-Type: " + stream.contentType() + "\r\n";
    const std::string& own = stream.headerText();
    if (!own.empty()) {
        lines += own;
        if (own.size() < 2 || own.compare(own.size() - 2, 2, "\r\n") != 0)
            lines += "\r\n";
    }
    return lines;
}

void LoaderStreamTransport::start(URLStreamBase* stream)
{
    if (!m_player || !stream)
        return;
    std::unique_ptr<URLStreamBase> owned = m_player->takePendingStream(stream->clientId());
    if (!owned)
        return;
    SecurityContext* context = owned->requestContext();
    const int32_t version =
        context && context->contentVersion() > 0 ? context->contentVersion() : m_player->currentVersion();
    auto* receiver = new (m_player->m_gc) LoaderTransferReceiver(m_player, std::move(owned));
    ScriptThread::attachToPlayer(receiver, m_player);
    // The queue's transfer counts the receiver's handle.
    coreplayer::PlayerURLStream::Handle transfer = coreplayer::PlayerURLStream::create(m_player, receiver);
    coreplayer::PlayerURLStream::PlainRequest request;
    request.url = stream->urlText();
    request.method = methodOf(*stream);
    request.body = stream->body();
    request.contentType = stream->contentType();
    request.headerLines = stream->headerText();
    if (!request.headerLines.empty() && request.headerLines.back() != '\n')
        request.headerLines += "\r\n";
    request.flags = stream->flagWord();
    request.version = version;
    transfer->openPlain(request);
    receiver->setTransfer(transfer.get());
    if (!m_player->queueSendStream(std::move(transfer))) {
        // The platform could not start the transfer (no transport, a URL it
        // does not serve, the player going): it fails before opening, now.
        // The stream goes with the receiver; its callers touch nothing of it
        // after handing it to start.
        receiver->setTransfer(nullptr);
        receiver->onLoadComplete(false, m_player->currentVersion());
    }
}

void LoaderStreamTransport::cancel(URLStreamBase*) {}

void LoaderStreamTransport::dropIfClosed(SecurityCallbackData* decision, int32_t clientId)
{
    URLStreamBase* stream = URLStreamBase::findByClientId(clientId);
    auto* player = decision ? dynamic_cast<CorePlayer*>(decision->player()) : nullptr;
    if (stream && stream->closed() && player)
        player->takePendingStream(clientId);
}

void LoaderStreamTransport::requestDecision(SecurityCallbackData* decision)
{
    if (m_player)
        m_player->checkURLSecurity(decision);
    else
        delete decision;
}

SecurityPlayerServices* LoaderStreamTransport::securityServices()
{
    return m_player;
}

bool LoaderStreamTransport::shuttingDown()
{
    return !m_player || m_player->isShuttingDown() || m_player->isQuitting();
}

}  // namespace tolvane
