/*
 * Prepares and sends a request whose answer nobody reads. setup() splits the header block, records
 * the request with the base class and opens a platform stream for it; startTransfer() then moves
 * that stream into the player's queue and closes this object. When a security decision is needed
 * first, onSecurityDecision() either starts the same transfer or closes without sending.
 */
#include "api/net/SenderURLStream.h"

#include "api/net/PackageFunctions.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/security/SecurityContext.h"

#include <cctype>

namespace tolvane {

namespace {

std::string upperAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

SenderURLStream::SenderURLStream(CorePlayer* player) : URLStreamBase(player->m_gc, nullptr), m_player(player) {}

SenderURLStream::~SenderURLStream() = default;

void SenderURLStream::setup(const PackageUrlRequest& request, int32_t option, SecurityContext* context)
{
    m_option = option;
    // The block's first line is its content type; the lines after it are
    // the request's own headers.
    std::string contentType = request.contentType;
    std::string lines;
    if (!request.headers.empty()) {
        // Without a line break the search gives npos and substr() takes the whole block as the
        // content type. "text/plain\r\nX-A: 1" gives "text/plain".
        const size_t end = request.headers.find_first_of("\r\n");
        contentType = request.headers.substr(0, end);
        const HttpHeaders own(request.headers.c_str(), HttpHeaders::kRequestBlock);
        if (own.hasText())
            lines = own.text();
    }
    m_sentHeaders.clear();
    // A content type is sent only with a body; a request without data drops it even when the block
    // names one.
    if (request.hasData && !contentType.empty())
        m_sentHeaders = "Content-Type: " + contentType + "\r\n";
    if (option == kOptionHeaders)
        m_sentHeaders += lines;
    // An empty method is chosen by the data, POST with and GET without. A given one is
    // upper-cased, so "put" becomes "PUT".
    m_method = request.method.empty() ? (request.hasData ? "POST" : "GET") : upperAscii(request.method);
    const std::string body(request.data.begin(), request.data.end());
    setRequest(request.url, request.headers, body, contentType, false, kKindLoad, context);

    m_platformStream = coreplayer::PlayerURLStream::create(m_player, nullptr);
    coreplayer::PlayerURLStream::PlainRequest sent;
    sent.url = request.url;
    sent.method = m_method;
    if (request.hasData) {
        sent.body = body;
        sent.contentType = contentType;
    }
    if (option == kOptionHeaders)
        sent.headerLines = lines;
    sent.flags = request.flags;
    // A missing context or a version of 0 or less falls back to the player's current version.
    const int32_t version = context && context->contentVersion() > 0 ? context->contentVersion() : 0;
    sent.version = version > 0 ? version : m_player->currentVersion();
    m_platformStream->openPlain(sent);
}

int32_t SenderURLStream::startTransfer()
{
    if (closed() || !m_platformStream)
        return -1;
    // The platform stream has no receiver: whatever comes back is dropped.
    const bool started = m_player->queueSendStream(std::move(m_platformStream));
    // Closes whether or not the queue accepted the stream, as the handle has been moved away and
    // cannot be sent again.
    shutDown();
    return started ? 0 : -1;
}

void SenderURLStream::onSecurityDecision(SecurityCallbackData*, bool granted)
{
    if (granted)
        startTransfer();
    else
        shutDown();
}

}  // namespace tolvane
