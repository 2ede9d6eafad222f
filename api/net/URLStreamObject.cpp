/*
 * Carries a script's load from the request to its events and serves the received bytes to the
 * script's reads. The load is checked, given a transfer and a buffer, and left to a posted
 * message; the transfer then finishes from a cached copy or waits for a security decision before
 * the platform starts. Bytes and state changes pass from the transfer to the script object, which
 * queues them and dispatches events. The two sides point at each other until the transfer forgets
 * its owner. Listeners may close or reload at any event, so the closed state and the pointers are
 * tested again afterwards.
 */
#include "api/net/URLStreamObject.h"

#include "api/net/DataURLStream.h"

#include "api/net/ScriptStreamOpen.h"
#include "api/net/URLRequestObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "platform/url/URLStreamSecurityRequest.h"
#include "platform/url/UrlStreamChecks.h"
#include "platform/url/UrlStreamSecurity.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CrossDomainCache.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/security/SecurityContext.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "player/foundation/text/CStringCopy.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <string>
#include <vector>

namespace tolvane {

// ---- The buffer

void URLStreamBuffer::read(void* destination, uint32_t count)
{
    // The suspended test stands apart from the count: a read of zero bytes passes the count test
    // but still fails while the buffer is suspended.
    if (suspended || count > m_bytes.bytesAvailable())
        throwEOFError();
    m_bytes.readBytes(destination, count, false);
}

bool URLStreamBuffer::peekTwo(uint8_t out[2])
{
    if (suspended || m_bytes.bytesAvailable() < 2)
        return false;
    // The last argument true leaves the bytes in the queue, where read passes false to consume
    // them.
    m_bytes.readBytes(out, 2, true);
    return true;
}

// ---- The object

URLStreamObject::URLStreamObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    captureStackTrace();
    // Without a player core the weak pointer stays empty and counts as expired, so the handlers
    // that test coreAlive then dispatch nothing.
    if (PlayerAvmCore* player = PlayerAvmCore::of(core()))
        m_coreAlive = player->life();
}

URLStreamObject::~URLStreamObject()
{
    release();
}

// The gate in front of the reads: a missing buffer means the object is not open. The reference is
// good only until release deletes the buffer, so it must not be kept across a dispatched event.
URLStreamBuffer& URLStreamObject::open()
{
    if (!m_buffer)
        ErrorClass::throwError(toplevel()->ioErrorClass(), kErrorNotOpen);
    return *m_buffer;
}

String* URLStreamObject::newText(const char* text)
{
    return core()->newStringFromUtf8CString(text ? text : "");
}

void URLStreamObject::release()
{
    // Either part may be missing here: after a finished load the transfer can be gone while the
    // buffer still holds unread bytes.
    if (m_stream)
        m_stream->detach();
    m_stream = nullptr;
    m_buffer.reset();
}

void URLStreamObject::load(URLRequestObject* request)
{
    // The earlier load is dropped before the new request is looked at. A null or refused request
    // therefore leaves the object closed, and later reads raise 2029 instead of returning old
    // bytes.
    release();
    if (!request)
        toplevel()->throwTypeErrorWithName(kErrorNullArgument, "request");
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    SecurityContext* context = top->getActiveSecurityContext();
    UrlResolution url;
    request->resolveURL(url);
    const std::string urlText = url.url();
    const bool upload = request->isRestrictedUpload();
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    if (!player)
        ErrorClass::throwError(toplevel()->ioErrorClass(), kErrorNotOpen);
    // A refusal here is raised straight to the caller, before a transfer exists. The later
    // decision asked for by askSecurity reaches the script as an event instead.
    const int answer = player->checkUrlRequest(urlText.c_str(), context, CorePlayer::kUrlRequestData, upload);
    if (answer != CorePlayer::kUrlAllowed)
        top->throwSecurityViolation(answer, "URLStream.load", context ? context->urlText() : "", urlText.c_str());
    m_bytesLoaded = 0;
    m_bytesTotal = 0;
    // onComplete sets this flag and does not clear it. Left over from an earlier load, it would
    // make resume announce the end of this one too early.
    m_completePending = false;
    auto* stream = new DataURLStream(player, this);
    // A plain pointer that does not own the transfer; forgetOwner sets it to null. The counted
    // reference runs the other way, from the transfer to this object.
    m_stream = stream;
    // A request with a digest asks the asset cache for its copy first: the
    // transfer then reads the copy's file, and the URL as requested stays
    // the load's own.
    UrlResolution transferUrl = url;
    char* cached = nullptr;
    if (request->hasDigest()) {
        cached = lookupCachedAssetByDigest(player->crossDomainCache(), request->digestBytes().data(), urlText.c_str());
        if (cached)
            transferUrl.set((std::string("file://") + cached).c_str(), nullptr, false);
        // Called even without a copy, because finishLoad must know about the digest to discard the
        // network bytes. The path now belongs to the transfer, so an error raised by the next step
        // does not leave it without an owner.
        stream->useDigest(request->digestBytes(), cached);
    }
    // The request as the transfer takes it; its errors leave the stream
    // attached without a buffer, so it never starts.
    openStreamForRequest(*stream, *request, transferUrl, context, DataURLStream::kRequestKindStream,
                         cached ? urlText.c_str() : nullptr);
    std::string user;
    std::string password;
    // The request's own credentials win over the table. The table is searched with the requested
    // URL, not the transfer URL, which may name a cached file.
    if (!request->getCredentials(&user, &password))
        URLRequestDefaultsClass::lookupLoginCredentials(PlayerAvmCore::of(core()), url, &user, &password);
    // With an empty user name, a password alone is ignored and the transfer's credentials stay
    // untouched.
    if (!user.empty()) {
        stream->m_userName = user.c_str();
        stream->m_password = password.c_str();
    }
    // A listener for "httpResponseStatus" at this moment makes the transfer
    // deliver the body of any status and end such a load with "complete".
    stream->m_acceptAnyStatus = willTrigger(core()->internConstantCString("httpResponseStatus"));
    // Created only after the steps that can raise, since its existence is what makes the object
    // open. The byte order and encoding live on the object, so they carry over from one load to
    // the next.
    m_buffer = std::make_unique<URLStreamBuffer>(toplevel());
    m_buffer->setEndian(m_endian);
    m_buffer->setObjectEncoding(m_objectEncoding);
    stream->queueStart();
}

void URLStreamObject::close()
{
    // Called for its error alone: closing an object that is not open, or closing it twice, raises
    // 2029.
    open();
    release();
}

uint32_t URLStreamObject::get_bytesAvailable()
{
    return open().available();
}

void URLStreamObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    // The open test comes first, so a closed object raises 2029 even when bytes is null.
    URLStreamBuffer& buffer = open();
    if (!bytes)
        toplevel()->throwTypeErrorWithName(kErrorNullArgument, "bytes");
    buffer.readBytes(&bytes->byteArray(), offset, length);
}

bool URLStreamObject::readBoolean()
{
    return open().readBoolean();
}

int32_t URLStreamObject::readByte()
{
    // The cast restores the sign: the byte 0xFF reads as -1 here and as 255 in readUnsignedByte.
    return static_cast<int8_t>(open().readU8());
}

uint32_t URLStreamObject::readUnsignedByte()
{
    return open().readU8();
}

int32_t URLStreamObject::readShort()
{
    // The 16 bits are read as a signed value: 0xFFFE gives -2, while readUnsignedShort gives
    // 65534.
    return static_cast<int16_t>(open().readU16());
}

uint32_t URLStreamObject::readUnsignedShort()
{
    return open().readU16();
}

uint32_t URLStreamObject::readUnsignedInt()
{
    return open().readU32();
}

int32_t URLStreamObject::readInt()
{
    return open().readI32();
}

double URLStreamObject::readFloat()
{
    return open().readFloat();
}

double URLStreamObject::readDouble()
{
    return open().readDouble();
}

String* URLStreamObject::readMultiByte(uint32_t length, String* charSet)
{
    // Here the argument is tested before the object, so a null charSet raises 2007 even when the
    // object is closed.
    if (!charSet)
        toplevel()->throwTypeErrorWithName(kErrorNullArgument, "charSet");
    return open().readMultiByte(length, charSet);
}

String* URLStreamObject::readUTF()
{
    URLStreamBuffer& buffer = open();
    // The length and its text are taken together: a text not yet whole
    // leaves its length unread.
    uint8_t prefix[2];
    // With fewer than two bytes, or while suspended, there is no length to test and the outcome is
    // left to buffer.readUTF.
    if (buffer.peekTwo(prefix)) {
        // The bytes 00 05 mean 5 in big-endian order and 1280 in little-endian order. For 5, seven
        // bytes must be available; with six, 2030 is raised and the prefix stays in the queue. The
        // length is at most 65535, so adding 2 cannot overflow.
        const uint32_t length = m_endian == 1 ? prefix[0] | prefix[1] << 8u : prefix[0] << 8u | prefix[1];
        if (buffer.available() < 2 + length)
            toplevel()->throwEOFError(kErrorEndOfFile);
    }
    return buffer.readUTF();
}

String* URLStreamObject::readUTFBytes(uint32_t length)
{
    return open().readUTFBytes(length);
}

Atom URLStreamObject::readObject()
{
    return open().readObject();
}

void URLStreamObject::set_objectEncoding(uint32_t version)
{
    // Only 0 and 3 are accepted. The test precedes the store, so a rejected value leaves the old
    // encoding in force.
    if (version != 0 && version != 3)
        toplevel()->throwArgumentErrorWithName(kErrorInvalidValue, "objectEncoding");
    m_objectEncoding = version;
    if (m_stream && m_buffer)
        m_buffer->setObjectEncoding(version);
}

String* URLStreamObject::get_endian()
{
    return m_endian == 1 ? core()->klittleEndian : core()->kbigEndian;
}

void URLStreamObject::set_endian(String* type)
{
    if (!type)
        toplevel()->throwTypeErrorWithName(kErrorNullArgument, "String");
    // Interning gives equal texts the same pointer, which lets the names be compared by address.
    // The match is case-sensitive, and an unknown name leaves m_endian unchanged.
    String* name = core()->internString(type);
    if (name == core()->kbigEndian)
        m_endian = 0;
    else if (name == core()->klittleEndian)
        m_endian = 1;
    else
        toplevel()->throwArgumentErrorWithName(kErrorInvalidValue, "type");
    if (m_stream && m_buffer)
        m_buffer->setEndian(m_endian);
}

// ---- Events

void URLStreamObject::dispatchHttpStatus()
{
    // The status is read from the transfer, so nothing is sent once it is detached. A status of 0
    // is still reported here, whereas dispatchResponseStatus skips it.
    if (!m_stream)
        return;
    dispatchHTTPStatusEvent(core()->internConstantCString("httpStatus"), false, false,
                            static_cast<int32_t>(m_stream->m_httpStatus));
}

void URLStreamObject::dispatchProgress()
{
    dispatchProgressEvent(core()->internConstantCString("progress"), false, false, m_bytesLoaded, m_bytesTotal);
}

void URLStreamObject::onOpen()
{
    if (!coreAlive())
        return;
    dispatchBasicEvent(core()->internConstantCString("open"), false, false);
}

void URLStreamObject::onData(const uint8_t* bytes, int32_t count)
{
    if (count < 1 || !m_buffer || !coreAlive())
        return;
    // Bytes are counted only after they are queued. A failed append ends the load through
    // failLoad, which raises the error event.
    if (!m_buffer->append(bytes, static_cast<uint32_t>(count))) {
        // More than the queue can hold: the load fails.
        if (m_stream)
            m_stream->failLoad();
        return;
    }
    m_bytesLoaded += static_cast<uint32_t>(count);
    // Bytes that arrive during a pending decision are kept and counted in silence; resume reports
    // them together.
    if (!m_buffer->suspended)
        dispatchProgress();
}

void URLStreamObject::onContentLength(uint32_t length)
{
    if (m_buffer)
        m_buffer->setExpectedLength(length);
    m_bytesTotal = length;
    // Before the first byte the total is only stored, and the first progress event carries it. If
    // bytes came earlier, progress is sent again with the new total.
    if (m_bytesLoaded != 0)
        dispatchProgress();
}

void URLStreamObject::onComplete()
{
    if (!coreAlive())
        return;
    // Set before the suspended test because resume looks at this flag to decide whether to call
    // this method again.
    m_completePending = true;
    if (m_buffer && m_buffer->suspended)
        return;
    dispatchHttpStatus();
    dispatchBasicEvent(core()->internConstantCString("complete"), false, false);
}

void URLStreamObject::onIOError(const char* urlText)
{
    if (!coreAlive())
        return;
    dispatchHttpStatus();
    dispatchIOErrorEvent(core()->internConstantCString("ioError"), false, false, kErrorStream, newText(urlText));
}

void URLStreamObject::dispatchResponseStatus()
{
    // A response's status is a transfer event as well: none once the core's
    // life has ended.
    if (!m_stream || m_stream->m_httpStatus == 0 || !coreAlive())
        return;
    const char* url = m_stream->m_finalUrl ? m_stream->m_finalUrl : "";
    const char* headers = m_stream->m_responseHeaderText ? m_stream->m_responseHeaderText : "";
    dispatchHttpStatusEventThroughScript(static_cast<int32_t>(m_stream->m_httpStatus), newText(url),
                                         newText(headers));
}

void URLStreamObject::onSecurityResult(SecurityCallbackData* data, bool allowed)
{
    if (allowed) {
        // Two decisions end here. A suspended buffer means that the question was about the
        // answering URL of a running transfer; otherwise it was the question before the start, and
        // the transfer begins now.
        if (m_buffer && m_buffer->suspended)
            resume();
        else if (m_stream)
            m_stream->startPlatformTransfer();
        return;
    }
    dispatchHttpStatus();
    SecurityContext* requester = data->requestingContext();
    // A refusal is reported as 2170 when the record wants headers and as 2048 otherwise.
    const int32_t id = data->wantsHeaders() ? kErrorHeadersRefused : kErrorDataRefused;
    dispatchSecurityErrorEvent(id, newText(requester ? requester->rootUrl().url() : ""),
                               newText(data->targetUrl().buffer()), nullptr);
}

void URLStreamObject::onHeadersRefused(const char* rootUrl, const char* urlText)
{
    dispatchHttpStatus();
    dispatchSecurityErrorEvent(kErrorHeadersRefused, newText(rootUrl), newText(urlText), nullptr);
}

void URLStreamObject::suspendBuffer()
{
    if (m_buffer)
        m_buffer->suspended = true;
}

void URLStreamObject::resume()
{
    if (!m_buffer)
        return;
    // Must come before the next test, since available reports 0 while the buffer is suspended and
    // the waiting bytes would go unannounced.
    m_buffer->suspended = false;
    if (m_buffer->available() > 0)
        dispatchProgress();
    if (m_completePending)
        onComplete();
}

ScriptObject* URLStreamClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<URLStreamObject>(ivtable, prototype);
}

// ---- The transfer

DataURLStream::DataURLStream(URLStreamPlayerServices* player, URLStreamObject* owner)
    : PlatformURLStream(player), m_owner(owner)
{
    // Balanced by the single decrementRef in forgetOwner.
    m_owner->incrementRef();
}

DataURLStream::~DataURLStream() noexcept
{
    forgetCachedPath();
    forgetOwner();
}

// Takes ownership of cachedPath, which must come from the system allocator because
// forgetCachedPath frees it there. Null means a digest without a cached copy. The path already
// held must not be passed again, as it is freed first.
void DataURLStream::useDigest(const std::array<uint8_t, 32>& digest, char* cachedPath)
{
    forgetCachedPath();
    m_digest = digest;
    m_hasDigest = true;
    m_cachedPath = cachedPath;
}

void DataURLStream::forgetCachedPath()
{
    Krgc::systemFreeIfSet(m_cachedPath);
    // Cleared so that a repeated call, such as the one from the destructor, frees nothing twice.
    m_cachedPath = nullptr;
}

bool DataURLStream::startFromCache()
{
    CorePlayer* player = m_owner ? PlayerAvmCore::corePlayerOf(m_owner) : nullptr;
    CrossDomainCache* cache = player ? player->crossDomainCache() : nullptr;
    int32_t size = 0;
    // The read only shows that the copy can be read: its bytes are freed at once and never enter
    // the buffer, so the script sees the load end with nothing to read.
    uint8_t* bytes = cache ? cache->readCachedFile(m_cachedPath, &size) : nullptr;
    if (!bytes) {
        failLoad();
        forgetCachedPath();
        return false;
    }
    // The copy is known to be whole (the cache names it by its digest):
    // the load ends without a transfer.
    Krgc::systemFree(bytes);
    finishLoad();
    return true;
}

void DataURLStream::forgetOwner()
{
    if (!m_owner)
        return;
    // The owner's pointer is cleared only if it still names this transfer, so that a different one
    // attached to the owner is left alone.
    if (m_owner->m_stream == this)
        m_owner->m_stream = nullptr;
    URLStreamObject* owner = m_owner;
    // Cleared before the count drops: that may be the last reference, and the owner's destructor
    // must find no link back to this transfer.
    m_owner = nullptr;
    owner->decrementRef();
}

void DataURLStream::detach()
{
    // The owner is forgotten before the transfer closes, so closing cannot send it an event.
    forgetOwner();
    if (!isClosed())
        closeAndShutDown();
}

void DataURLStream::queueStart()
{
    postMessage(new StartMessage());
}

void DataURLStream::handleMessage(StartMessage*)
{
    // The script may have closed the object or begun another load between the posting and this
    // call; the message then does nothing.
    if (!isClosed() && m_owner)
        startTransfer();
}

bool DataURLStream::startTransfer()
{
    if (isClosed())
        return false;
    // A cached copy ends the load here, without a security question or a platform transfer.
    if (m_hasDigest && m_cachedPath)
        return startFromCache();
    askSecurity(m_currentUrl.url(), m_currentUrl.url(), false);
    return true;
}

void DataURLStream::askSecurity(const char* target, const char* shown, bool redirect)
{
    SecurityPlayerServices* security = m_player->streamSecurity();
    SecurityContext* requester = requesterContext();
    // Without a security service no decision can be made, so the load fails rather than going
    // ahead unchecked.
    if (!security) {
        failLoad();
        return;
    }
    const HttpHeaders extra(m_requestHeaders, HttpHeaders::kRequestBlock);
    // The record carries the player and the client id but no pointer to this transfer. Its answer
    // arrives in securityCallback, possibly after the transfer has closed.
    auto* record = new URLStreamSecurityRequest(security, requester, &DataURLStream::securityCallback,
                                                requester ? requester->urlText() : "", target,
                                                requester ? requester->rootUrl().url() : "", shown,
                                                kRequestKindStream, true, extra.hasText());
    record->setStreamPlayer(m_player);
    record->setRequestId(clientId());
    record->setRedirect(redirect);
    // The names of the extra request headers join the question, so the decision can take them into
    // account; their values are not copied.
    if (extra.hasText()) {
        HttpHeaderName* names = extra.parseToList();
        for (HttpHeaderName* name = names; name; name = name->m_next)
            record->headerNames().push_back(name->m_name);
        delete names;
    }
    m_player->checkStreamURLSecurity(record);
}

void DataURLStream::securityCallback(SecurityCallbackData* data, int32_t decision)
{
    auto* stream = dynamic_cast<DataURLStream*>(streamOfDecision(data));
    // The cast gives null when no transfer, or one of another kind, belongs to the decision.
    // Answers for closed or detached transfers are dropped.
    if (!stream || stream->isClosed() || !stream->m_owner)
        return;
    stream->m_owner->onSecurityResult(data, decision == SecurityCallbackData::kDecisionAllowed);
}

bool DataURLStream::onStart()
{
    if (isClosed() || !m_owner)
        return false;
    m_owner->onOpen();
    // An "open" listener may have closed the object, so the state is asked again; false reports
    // that the transfer is closed.
    return !isClosed();
}

void DataURLStream::onResponse(int32_t expectedLength)
{
    if (isClosed() || !m_owner)
        return;
    // An unknown length arrives as -1 and is passed on as 0, the buffer's value for unknown. A
    // plain cast would turn it into a limit and total of 4294967295.
    m_owner->onContentLength(expectedLength == -1 ? 0 : static_cast<uint32_t>(expectedLength));
}

void DataURLStream::onData(const uint8_t* bytes, int32_t length)
{
    if (isClosed() || !m_owner)
        return;
    m_owner->onData(bytes, length);
}

void DataURLStream::finishLoad()
{
    if (!isClosed()) {
        // A load with a digest keeps none of its bytes for the script: a
        // network answer's unread bytes are taken out before the end.
        if (m_hasDigest && !m_cachedPath && m_owner && m_owner->buffer()) {
            URLStreamBuffer* buffer = m_owner->buffer();
            // With 500 unread bytes, 500 are read and thrown away, leaving none available while
            // the loaded count keeps its value. A suspended buffer reports 0, which skips the read
            // that would raise an error.
            std::vector<uint8_t> discarded(buffer->available());
            if (!discarded.empty())
                buffer->read(discarded.data(), static_cast<uint32_t>(discarded.size()));
        }
        forgetCachedPath();
        // Sent while the transfer is still attached, because the status event before "complete"
        // reads its status from there. A listener may close the transfer, hence the second test
        // below.
        if (m_owner)
            m_owner->onComplete();
        if (!isClosed())
            closeAndShutDown();
    }
    release();
}

void DataURLStream::failLoad()
{
    if (!isClosed()) {
        CorePlayerServices* messages = m_player->urlStreamMessagePlayer();
        // While the player is quitting or shutting down the transfer is still closed, but no event
        // reaches the script.
        const bool goingDown = m_player->streamPlayerQuitting() || (messages && messages->isShuttingDown());
        if (m_owner && !goingDown)
            m_owner->onIOError(m_currentUrl.url());
        if (!isClosed())
            closeAndShutDown();
    }
    release();
}

SecurityContext* DataURLStream::requesterContext() const
{
    return m_security ? m_security->m_context : nullptr;
}

bool DataURLStream::onResponseURL(const char* urlText)
{
    if (isClosed())
        return true;
    // A later answering URL replaces the earlier one, whose copy is freed first.
    Krgc::systemFreeIfSet(m_finalUrl);
    m_finalUrl = urlText ? copyCString(urlText) : nullptr;
    const FinalUrlTexts texts = deriveFinalUrlTexts(urlText, m_originalUrl.url());
    if (urlTextPathClimbsAboveRoot(texts.check)) {
        failLoad();
        return false;
    }
    if (!m_security || !m_owner)
        return true;
    // Must precede the question. onSecurityResult tells this case from the start by the suspended
    // buffer, so an immediate approval would otherwise start the platform transfer again.
    m_owner->suspendBuffer();
    askSecurity(texts.check.c_str(), texts.show.c_str(), true);
    return !isClosed();
}

void DataURLStream::onResponseStatus()
{
    if (isClosed() || !m_owner)
        return;
    m_owner->dispatchResponseStatus();
}

void DataURLStream::reportSecurityRefusal(const char* urlText)
{
    if (isClosed() || !m_owner)
        return;
    SecurityContext* requester = requesterContext();
    // Reported before the owner is forgotten, since the status event it sends first needs the
    // transfer to be attached.
    m_owner->onHeadersRefused(requester ? requester->rootUrl().url() : "", urlText);
    // The object stays open with its received bytes; the transfer no longer
    // reports to it.
    forgetOwner();
}

}  // namespace tolvane
