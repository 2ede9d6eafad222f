#include "platform/url/PlayerURLAdapter.h"

#include "host/net/CookieJar.h"
#include "platform/url/PlatformURLConnection.h"
#include "platform/url/PlatformURLStream.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "platform/url/URLStreamResults.h"
#include "platform/url/UrlStreamSecurity.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace {

// Whether the content of the stream's security record is privileged: its
// domain is the application sandbox or carries the privileged flag.
bool isPrivilegedContent(const PlatformURLStream& stream)
{
    SecurityContext* context = stream.m_security ? stream.m_security->m_context : nullptr;
    SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    return domain && (domain->isApplicationSandbox() || domain->privilegedFlag());
}

void signalPort(int port)
{
    if (port < 0)
        return;
    const uint64_t one = 1;
    // A full counter still wakes the reader: nothing to do on failure.
    [[maybe_unused]] const ssize_t written = ::write(port, &one, sizeof one);
}

}  // namespace

PlayerURLAdapter::PlayerURLAdapter(PlatformURLStream* stream, bool syncRequest, bool inBGThread)
    : mIsSyncRequest(syncRequest), mIsInBGThread(inBGThread),
      mRunLoopModes(syncRequest ? RunLoopMode::kPrivate : RunLoopMode::kDefault), mCppLoader(stream),
      mCppLoaderThread(pthread_self())
{
}

PlayerURLAdapter::~PlayerURLAdapter()
{
    // Nothing waits on an entry once the adapter goes: every hand-over ends
    // with the synchronous wait.
    notifications.clear();
    if (notificationPort >= 0)
        ::close(notificationPort);
}

void PlayerURLAdapter::_setupMainThread()
{
    // The host knows the process's main thread; its loop is made here once.
    host::RunLoop::main();
}

const std::shared_ptr<host::CookieJar>& PlayerURLAdapter::cookieJar()
{
    static const std::shared_ptr<host::CookieJar> jar = std::make_shared<host::CookieJar>();
    return jar;
}

bool PlayerURLAdapter::onCreatingThread() const
{
    return pthread_equal(pthread_self(), mCppLoaderThread) != 0;
}

void PlayerURLAdapter::clearAdapter()
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_attachLock);
        mCppLoader = nullptr;
    }
    setIsRunning(false);
}

bool PlayerURLAdapter::isAttached()
{
    std::lock_guard<std::recursive_mutex> hold(m_attachLock);
    return mCppLoader != nullptr;
}

void PlayerURLAdapter::setIsRunning(bool running)
{
    if (running) {
        // The hand-over opens before the connection's thread can send.
        {
            std::lock_guard<std::mutex> hold(notificationLock);
            m_handOverOpen = true;
        }
        mIsRunning.store(true, std::memory_order_release);
        return;
    }
    mIsRunning.store(false, std::memory_order_release);
    // A thread waiting for the transfer looks again.
    {
        std::lock_guard<std::mutex> hold(notificationLock);
    }
    notificationsChanged.notify_all();
    signalPort(notificationPort);
}

void PlayerURLAdapter::markStreamFinished()
{
    std::lock_guard<std::recursive_mutex> hold(m_attachLock);
    if (mCppLoader)
        mCppLoader->setCanDelete(true);
}

// ---- Hand-over of messages

void PlayerURLAdapter::setUpThreadingSupport()
{
    if (notificationPort >= 0)
        return;
    notificationPort = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (notificationPort < 0)
        return;
    notifyToThread = &host::RunLoop::current();
    const std::weak_ptr<PlayerURLAdapter> self = weak_from_this();
    m_portSource = notifyToThread->addSource(notificationPort, POLLIN, [self](int, short) {
        if (std::shared_ptr<PlayerURLAdapter> adapter = self.lock())
            adapter->handleMachMessage();
    });
}

void PlayerURLAdapter::sendAsyncMessage(NetworkASyncMessageImpl* message)
{
    PlatformURLStream* stream = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(m_attachLock);
        stream = mCppLoader;
    }
    if (!stream) {
        delete message;
        return;
    }
    // A synchronous request's messages wait for the owning thread (another
    // thread's run loop, or the main thread in the private mode), so they
    // arrive in order and before the transfer is over.
    if ((mIsInBGThread && !onCreatingThread()) || (mIsSyncRequest && !host::RunLoop::isMainThread())) {
        handOverAndWait(message);
        return;
    }
    if (mIsSyncRequest) {
        doDispatchAsyncMessage(message);
        return;
    }
    stream->postMessage(message);
}

void PlayerURLAdapter::handleMachMessage()
{
    if (notificationPort >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(notificationPort, &count, sizeof count);
    }
    drainNotifications();
}

void PlayerURLAdapter::drainNotifications()
{
    for (;;) {
        PendingMessage* pending = nullptr;
        {
            std::lock_guard<std::mutex> hold(notificationLock);
            if (notifications.empty())
                return;
            pending = notifications.front();
            notifications.pop_front();
        }
        // The lock is free while the message is delivered.
        doDispatchAsyncMessage(pending->message);
        {
            std::lock_guard<std::mutex> hold(notificationLock);
            pending->done = true;
        }
        notificationsChanged.notify_all();
    }
}

void PlayerURLAdapter::doDispatchAsyncMessage(NetworkASyncMessageImpl* message)
{
    PlatformURLStream* stream = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(m_attachLock);
        stream = mCppLoader;
    }
    if (stream && !stream->isClosed())
        message->deliver(stream);
    delete message;
}

void PlayerURLAdapter::handOverAndWait(NetworkASyncMessageImpl* message)
{
    PendingMessage pending{message};
    std::unique_lock<std::mutex> hold(notificationLock);
    if (!m_handOverOpen) {
        hold.unlock();
        delete message;
        return;
    }
    notifications.push_back(&pending);
    notificationsChanged.notify_all();
    signalPort(notificationPort);
    notificationsChanged.wait(hold, [&] { return pending.done; });
}

// ---- A synchronous transfer

void PlayerURLAdapter::bkgSynchronousThread(void* transfer)
{
    std::unique_ptr<SynchronousTransfer> owned(static_cast<SynchronousTransfer*>(transfer));
    const std::shared_ptr<PlayerURLAdapter> adapter = owned->adapter;
    {
        PlatformURLConnection connection(adapter, std::move(owned->request));
        try {
            connection.runBlocking([&] { return adapter->isRunning(); });
        } catch (...) {
            // An exception inside the loop ends it as the loop's end does.
        }
        connection.cancel();
    }
    // Whatever ended the loop, the requesting thread stops waiting.
    adapter->setIsRunning(false);
}

void PlayerURLAdapter::waitForSynchronousTransfer()
{
    if (!mIsInBGThread) {
        // The private mode: only this transfer's messages run here.
        while (isRunning()) {
            {
                std::unique_lock<std::mutex> hold(notificationLock);
                notificationsChanged.wait_for(hold, std::chrono::milliseconds(kWaitSliceMs),
                                              [&] { return !notifications.empty() || !isRunning(); });
            }
            drainNotifications();
        }
    } else {
        host::RunLoop& loop = host::RunLoop::current();
        while (isRunning())
            loop.runOneTurn(static_cast<host::Nanoseconds>(kWaitSliceMs) * host::kNanosecondsPerMillisecond);
        if (m_portSource && notifyToThread == &loop) {
            loop.removeSource(m_portSource);
            m_portSource = 0;
        }
    }
    // Messages sent after the end (a detached adapter's) go undelivered.
    std::deque<PendingMessage*> left;
    {
        std::lock_guard<std::mutex> hold(notificationLock);
        m_handOverOpen = false;
        left.swap(notifications);
        for (PendingMessage* pending : left) {
            delete pending->message;
            pending->done = true;
        }
    }
    notificationsChanged.notify_all();
}

// ---- Authentication

void PlayerURLAdapter::setCredentialsWithUser(const char* user, const char* password)
{
    mAuthUser = user ? user : "";
    mAuthPassword = password ? password : "";
}

bool PlayerURLAdapter::loginToOffer(std::string& user, std::string& password)
{
    std::lock_guard<std::recursive_mutex> hold(m_attachLock);
    if (!mCppLoader || !mCppLoader->m_authenticate || !mAuthUser || !mAuthPassword)
        return false;
    user = *mAuthUser;
    password = *mAuthPassword;
    return true;
}

std::optional<std::pair<std::string, std::string>> PlayerURLAdapter::handleAuthenticationChallenge(const URLResponse&)
{
    return std::nullopt;
}

void PlayerURLAdapter::connectionDidReceiveAuthenticationChallenge(PlatformURLConnection&, const URLResponse& challenge,
                                                                   int previousFailureCount)
{
    mLastAuthenticationResponse = challenge;
    bool answersChallenges = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_attachLock);
        answersChallenges = mCppLoader && mCppLoader->m_authenticate;
    }
    if (!answersChallenges)
        return;
    // The stored login answered the first challenge already (the transport
    // offered it); a later one, or one without a login, goes to the login
    // dialog's hook, which supplies nothing here: the challenge is cancelled.
    if (previousFailureCount == 0 || !mAuthUser) {
        if (!mIsInBGThread)
            handleAuthenticationChallenge(challenge);
    }
}

// ---- The connection's delegate

void PlayerURLAdapter::connectionDidReceiveResponse(PlatformURLConnection&, URLResponse response)
{
    sendAsyncMessage(new PlatformURLStream::NotifyReceiveResponseMessage(std::move(response)));
}

void PlayerURLAdapter::connectionDidReceiveData(PlatformURLConnection&, DataBlock data)
{
    if (!isAttached())
        return;
    // A block of the connection's thread: the main thread's own or that of
    // a synchronous request, so never counted.
    sendAsyncMessage(new PlatformURLStream::NotifyDataMessage(std::move(data), false));
}

void PlayerURLAdapter::connectionDidFinishLoading(PlatformURLConnection&)
{
    sendAsyncMessage(new PlatformURLStream::NotifyFinishedLoadingMessage);
    markStreamFinished();
    if (mIsSyncRequest)
        setIsRunning(false);
}

void PlayerURLAdapter::connectionDidFailWithError(PlatformURLConnection&, int32_t code)
{
    if (code == URLStreamResult::kAuthenticationCancelled && mLastAuthenticationResponse) {
        sendAsyncMessage(new PlatformURLStream::NotifyReceiveResponseMessage(std::move(*mLastAuthenticationResponse)));
        mLastAuthenticationResponse.reset();
    }
    sendAsyncMessage(new PlatformURLStream::NotifyErrorMessage(code));
    markStreamFinished();
    if (mIsSyncRequest)
        setIsRunning(false);
}

bool PlayerURLAdapter::connectionWillCacheResponse(PlatformURLConnection&)
{
    std::lock_guard<std::recursive_mutex> hold(m_attachLock);
    return mCppLoader && mCppLoader->m_cacheResponse;
}

std::unique_ptr<PlatformURLRequest> PlayerURLAdapter::connectionWillSendRequest(PlatformURLConnection& connection,
                                                                                const PlatformURLRequest& request,
                                                                                const URLResponse& redirectResponse)
{
    // The stream's pointer is read under the lock; the redirect's steps run
    // without it (a synchronous request's messages wait for the main
    // thread, which takes the lock to detach the adapter). The stream stays:
    // an asynchronous one runs on this thread, and a synchronous one's
    // owning thread waits for this transfer.
    PlatformURLStream* stream = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(m_attachLock);
        stream = mCppLoader;
    }
    if (!stream) {
        connection.cancel();
        return nullptr;
    }
    const char* urlText = request.http.url.c_str();
    if (!stream->followsRedirects(urlText)) {
        // The redirect's answer is the final one.
        connectionDidReceiveResponse(connection, redirectResponse);
        connectionDidFinishLoading(connection);
        connection.cancel();
        return std::make_unique<PlatformURLRequest>(request);
    }
    stream->m_httpStatus = static_cast<uint32_t>(redirectResponse.status);
    const HttpHeaders extra(stream->m_requestHeaders, HttpHeaders::kRequestBlock);
    if (extra.hasText() && !isPrivilegedContent(*stream)) {
        connection.cancel();
        stream->checkRedirectHeaders(urlText);
        return nullptr;
    }
    auto copy = std::make_unique<PlatformURLRequest>(request);
    if (copy->http.headers.size() != request.http.headers.size())
        stream->configureHeaders(*copy);
    stream->setRequest(std::move(copy));
    if (!stream->adjustMethodForRedirect(redirectResponse.status))
        return nullptr;
    stream->setMethod(stream->m_method);
    stream->setBody(stream->m_postData, stream->m_postDataLength);
    // A request that lost its body loses its content type with it, as
    // configureHeaders gives none to a request without a body.
    if (!stream->m_postData && !stream->m_forceContentType) {
        host::HttpHeaderList& fields = stream->request()->http.headers;
        std::erase_if(fields, [](const host::HttpHeaderField& field) {
            return host::headerNamesEqual(field.name, "Content-Type");
        });
    }
    return std::make_unique<PlatformURLRequest>(*stream->request());
}
