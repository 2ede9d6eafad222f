#include "platform/filereference/DownloadURLStream.h"

#include "platform/filereference/FileReference.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "platform/url/URLStreamSecurityRequest.h"
#include "platform/url/UrlStreamChecks.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/CoreFileManager.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityScopes.h"

namespace {

// The decision kind of the check on the answering URL.
constexpr int32_t kFinalUrlDecisionKind = 1;

}  // namespace

DownloadURLStream::DownloadURLStream(URLStreamPlayerServices* player, FileReference* fileReference,
                                     std::optional<std::string> destPath, std::unique_ptr<SaveTarget> saveTarget)
    : PlatformURLStream(player),
      m_destPath(std::move(destPath)),
      m_fileReference(fileReference),
      m_saveTarget(std::move(saveTarget))
{
    FileReferencePlayerServices* owner = fileReference ? fileReference->player() : nullptr;
    m_files = owner ? owner->playerFileManager() : nullptr;
    if (fileReference && player && player->streamContentVersion() >= kOwnerHoldVersion) {
        m_ownerHold = fileReference->scriptOwner();
        if (m_ownerHold)
            m_ownerHold->retainOwner();
    }
}

DownloadURLStream::~DownloadURLStream() noexcept
{
    closeWriter();
    m_written = 0;
    discardTarget();
    releaseOwnerHold();
    m_fileReference = nullptr;
}

void DownloadURLStream::closeWriter() { m_writer.reset(); }

void DownloadURLStream::discardTarget()
{
    if (!m_saveTarget)
        return;
    closeWriter();
    if (m_files)
        m_saveTarget->discard(m_files);
    m_saveTarget.reset();
}

void DownloadURLStream::releaseOwnerHold()
{
    if (m_ownerHold)
        m_ownerHold->releaseOwner();
    m_ownerHold = nullptr;
}

bool DownloadURLStream::onStart()
{
    if (m_fileReference)
        m_fileReference->notify(FileReference::kDownloadOpened, 0);
    return true;
}

void DownloadURLStream::onResponse(int32_t expectedLength)
{
    if (m_expected == 0)
        m_expected = expectedLength;
}

void DownloadURLStream::onData(const uint8_t* bytes, int32_t length)
{
    if (isClosed() || length <= 0)
        return;
    if (!m_writer) {
        if (!m_fileReference || !m_saveTarget || !m_files)
            return;
        m_writer.reset(m_saveTarget->openWriter(m_files));
        if (!m_writer)
            return;
    }
    if (!m_writer->append(bytes, length)) {
        // A file with a hole must not be committed as the download: the
        // failure is reported once and the transfer ends here.
        failLoad();
        return;
    }
    m_written += static_cast<uint32_t>(length);
    if (m_fileReference && m_written > kProgressThreshold) {
        m_fileReference->progressPending = 1;
        m_fileReference->bytesDone = static_cast<int32_t>(m_written);
        m_fileReference->bytesTotal = m_expected;
    }
}

void DownloadURLStream::finishLoad()
{
    if (isClosed())
        return;
    if (m_finishDeferred) {
        // Completed by the decision on the answering URL.
        m_transferEnded = true;
        return;
    }
    completeDownload();
}

void DownloadURLStream::failLoad()
{
    const bool shuttingDown = !m_player || m_player->streamPlayerQuitting();
    if (m_fileReference && !m_finished) {
        // Progress still pending would reach the owner after the end.
        m_fileReference->progressPending = 0;
        if (!shuttingDown && !m_fileReference->cancelled)
            m_fileReference->notify(FileReference::kDownloadFailed, FileReference::kCodeIO);
    }
    m_finished = true;
    // The unfinished file never stays under the chosen name.
    discardTarget();
    if (!isClosed())
        closeAndShutDown();
    release();
}

void DownloadURLStream::completeDownload()
{
    m_finished = true;
    const bool committed = finalizeDownloadFile();
    if (m_fileReference) {
        if (committed) {
            m_fileReference->flushProgress();
            m_fileReference->notify(FileReference::kCompleted, 0);
        } else {
            m_fileReference->progressPending = 0;
            m_fileReference->notify(FileReference::kDownloadFailed, FileReference::kCodeIO);
        }
    }
    if (!committed)
        discardTarget();
    if (!isClosed())
        closeAndShutDown();
    release();
}

bool DownloadURLStream::finalizeDownloadFile()
{
    if (!m_writer || m_written == 0 || !m_saveTarget || !m_files)
        return false;
    closeWriter();
    SecurityContext* context = m_fileReference ? m_fileReference->securityContext : nullptr;
    const bool committed =
        m_saveTarget->commitDownload(m_files, m_downloadUrl.url() ? m_downloadUrl.url() : "",
                                     context && context->urlText() ? context->urlText() : "");
    if (committed)
        m_saveTarget.reset();
    return committed;
}

bool DownloadURLStream::checkFinalURL(const char* urlText)
{
    if (isClosed())
        return true;
    const FinalUrlTexts texts = deriveFinalUrlTexts(urlText ? urlText : "", m_currentUrl.url());
    m_downloadUrl.clear();
    m_downloadUrl.set(texts.check.c_str(), nullptr, false);
    SecurityContext* context = m_fileReference ? m_fileReference->securityContext : nullptr;
    SecurityPlayerServices* security = m_player ? m_player->streamSecurity() : nullptr;
    if (!context || !security)
        return true;
    auto* request = new URLStreamSecurityRequest(security, context, &DownloadURLStream::securityDecision,
                                                 context->urlText() ? context->urlText() : "", texts.check.c_str(),
                                                 context->rootUrl().url() ? context->rootUrl().url() : "",
                                                 texts.show.c_str(), kFinalUrlDecisionKind, true, false);
    request->setQuiet(true);
    request->setStreamPlayer(m_player);
    request->setRequestId(clientId());
    m_finishDeferred = true;
    m_player->checkStreamURLSecurity(request);
    return !isClosed();
}

DownloadURLStream* DownloadURLStream::findClientForMessage(URLStreamPlayerServices* player, int32_t id)
{
    CorePlayerServices* messages = player ? player->urlStreamMessagePlayer() : nullptr;
    ASyncManager* manager = messages ? messages->asyncManager() : nullptr;
    if (!manager)
        return nullptr;
    NetworkASync* client = manager->findClient(id);
    if (!client)
        client = manager->findClosedClient(id);
    URLStream* stream = client ? client->asURLStream() : nullptr;
    return dynamic_cast<DownloadURLStream*>(stream);
}

void DownloadURLStream::securityDecision(SecurityCallbackData* data, int32_t decision)
{
    auto* request = dynamic_cast<URLStreamSecurityRequest*>(data);
    if (!request || !request->player())
        return;
    SecurityContextScope scope(*request->player());
    scope.enter(request->requestingContext());
    DownloadURLStream* stream = findClientForMessage(request->streamPlayer(), request->requestId());
    if (!stream)
        return;
    if (decision == SecurityCallbackData::kDecisionAllowed) {
        if (stream->m_finishDeferred) {
            stream->m_finishDeferred = false;
            if (stream->m_transferEnded && !stream->isClosed())
                stream->completeDownload();
        } else if (!stream->isClosed()) {
            stream->startTransfer();
        }
        return;
    }
    if (FileReference* ref = stream->m_fileReference) {
        ref->progressPending = 0;
        ref->endOperation();
        ref->notify(FileReference::kDownloadFailed, FileReference::kCodeSecurity);
        stream->m_fileReference = nullptr;
    }
    stream->failLoad();
}

void DownloadURLStream::abandon()
{
    discardTarget();
    releaseOwnerHold();
    m_fileReference = nullptr;
    failLoad();
}
