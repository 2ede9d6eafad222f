// Loader transfers on the core player's URL stream queue.
#include "api/display/LoaderStreamTransport.h"

#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/GCRoot.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane {

namespace {

// The queue transfer that carries each started Loader stream, by the
// stream's client id and the transfer's: a cancel finds the transfer to stop
// through it. An entry lives as long as the receiver that owns the stream.
class RunningTransfers {
public:
    static void add(int32_t streamId, int transferId)
    {
        RunningTransfers& all = instance();
        std::lock_guard<std::mutex> hold(all.m_lock);
        all.m_byStream[streamId] = transferId;
    }
    static void remove(int32_t streamId)
    {
        RunningTransfers& all = instance();
        std::lock_guard<std::mutex> hold(all.m_lock);
        all.m_byStream.erase(streamId);
    }
    // The transfer's client id, 0 when none runs for the stream.
    static int find(int32_t streamId)
    {
        RunningTransfers& all = instance();
        std::lock_guard<std::mutex> hold(all.m_lock);
        const auto found = all.m_byStream.find(streamId);
        return found == all.m_byStream.end() ? 0 : found->second;
    }

private:
    static RunningTransfers& instance()
    {
        static RunningTransfers all;
        return all;
    }
    std::mutex m_lock;
    std::unordered_map<int32_t, int> m_byStream;
};

// Stops a transfer whose Loader stream was closed, on the next turn of the
// player's message manager rather than inside the close: the close runs on
// the stream's own stack (a listener of its progress, its shut-down), and
// the stop ends the receiver, which deletes the stream. The transfer's
// failure tells the receiver, which has nothing left to report to the
// closed stream and deletes itself; the transfer's shut-down stops its
// connection or its file reader. A transfer that has ended meanwhile (or
// closed: the message is then dropped) is left alone.
class StopClosedTransferMessage final : public NetworkASyncMessageImpl {
public:
    void deliver(NetworkASync* receiver) override
    {
        auto* transfer = receiver ? dynamic_cast<coreplayer::PlayerURLStream*>(receiver->asURLStream()) : nullptr;
        if (transfer && !transfer->isClosed() && !transfer->completed())
            transfer->failLoad();
    }
};

// The movie the player's stream queue hands a Loader transfer's answer to.
// It passes the answer on to the stream it owns as it arrives: the opening
// and the expected length with the transfer's response, each block of bytes
// as the transfer delivers it (so the Loader's progress follows the
// transfer), the end or the failure when the queue completes the transfer;
// then it deletes itself (with the stream). A transport that hands the whole
// answer over at its end (a test's) is replayed in the same order then.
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
        if (m_stream)
            RunningTransfers::remove(m_stream->clientId());
        m_selfRoot.reset();
        m_stream.reset();
    }

    // The queue's transfer, read while the queue completes it.
    void setTransfer(coreplayer::PlayerURLStream* transfer) { m_transfer = transfer; }

    // The transfer's response (0: length unknown) opens the load; a total
    // told again at the end (the length became known) updates it.
    void setBytesTotal(int32_t total) override
    {
        URLStreamBase* stream = liveStream();
        if (!stream)
            return;
        if (!m_opened) {
            open(*stream, total);
        } else if (total > 0 && total != m_toldTotal) {
            m_toldTotal = total;
            stream->onResponse(total, 0);
        }
    }
    void pushData(const uint8_t* data, int32_t length) override
    {
        // A closed stream takes nothing, held or not.
        if (!data || length <= 0 || !liveStream())
            return;
        if (!m_opened) {
            m_held.insert(m_held.end(), data, data + length);
            return;
        }
        if (URLStreamBase* stream = liveStream())
            stream->onData(data, length);
    }
    void endOfData() override {}
    void processHeader(const uint8_t*, int32_t, uint8_t*) override {}

    void onLoadComplete(bool success, int) override
    {
        report(success);
        delete this;
    }

private:
    URLStreamBase* liveStream() const
    {
        URLStreamBase* stream = m_stream.get();
        return stream && !stream->closed() ? stream : nullptr;
    }
    // The transfer opened: "open", then the expected length. Each step may
    // close the stream (a listener's close or load), after which the rest
    // is ignored by the stream itself.
    void open(URLStreamBase& stream, int32_t total)
    {
        m_opened = true;
        m_toldTotal = total;
        stream.onOpen();
        if (!stream.closed())
            stream.onResponse(total, 0);
    }
    void report(bool success)
    {
        URLStreamBase* stream = liveStream();
        if (!stream)
            return;
        const int32_t status = m_transfer ? static_cast<int32_t>(m_transfer->m_httpStatus) : 0;
        m_transfer = nullptr;
        if (status > 0)
            stream->setHttpStatus(status);
        if (!success) {
            // Opened or not, the load ends as failed.
            stream->failLoad(0, 0);
            return;
        }
        if (!m_opened) {
            // The whole answer came at the end: its length is the expected
            // length.
            std::vector<uint8_t> held;
            held.swap(m_held);
            open(*stream, static_cast<int32_t>(std::min<size_t>(held.size(), INT32_MAX)));
            size_t at = 0;
            constexpr size_t kChunk = 65536;
            while (at < held.size() && !stream->closed()) {
                const size_t length = std::min(kChunk, held.size() - at);
                stream->onData(held.data() + at, static_cast<int32_t>(length));
                at += length;
            }
        }
        stream->finishLoad(0, 0);
    }

    std::unique_ptr<URLStreamBase> m_stream;
    coreplayer::PlayerURLStream* m_transfer = nullptr;
    bool m_opened = false;
    int32_t m_toldTotal = 0;
    // An answer handed over before its response (a transport that reports
    // at the end).
    std::vector<uint8_t> m_held;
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
    transfer->passOnArrival = true;
    receiver->setTransfer(transfer.get());
    RunningTransfers::add(stream->clientId(), transfer->clientId());
    if (!m_player->queueSendStream(std::move(transfer))) {
        // The platform could not start the transfer (no transport, a URL it
        // does not serve, the player going): it fails before opening, now.
        // The stream goes with the receiver; its callers touch nothing of it
        // after handing it to start.
        receiver->setTransfer(nullptr);
        receiver->onLoadComplete(false, m_player->currentVersion());
    }
}

void LoaderStreamTransport::cancel(URLStreamBase* stream)
{
    const int transferId = stream ? RunningTransfers::find(stream->clientId()) : 0;
    ASyncManager* hub = m_player && transferId != 0 ? m_player->asyncManager() : nullptr;
    NetworkASync* transfer = hub ? hub->findClient(transferId) : nullptr;
    if (transfer)
        transfer->postMessage(new StopClosedTransferMessage);
}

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
