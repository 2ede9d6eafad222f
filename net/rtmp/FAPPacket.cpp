/*
 * Collects remote calls and headers into one binary request, hands it to a request queue and turns
 * the answer back into script calls. addCall and addHeader store entries already encoded; flush
 * joins them, sends them and prepares a following packet with the same headers. Response bytes
 * gather through feedRemotingPacket until finishRemotingPacket has the headers and bodies parsed,
 * and their values reach script objects through deliver. A closed packet is deleted once
 * requestsInFlight is back at zero, so that count, the connection's registration and the link to
 * the request object must stay in step.
 */
#include "net/rtmp/FAPPacket.h"

#include "net/rtmp/NetConnection.h"
#include "net/rtmp/ResponseObject.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/text/CStringMatch.h"
#include "vm/gc/SystemAlloc.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Writes the low 16 bits, high byte first; higher bits are dropped, so callers check their lengths
// and counts beforehand.
void putBE16(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

void putBE32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

char* copyName(const char* text)
{
    const size_t length = strlen(text);
    auto* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

// Makes a deep copy, so both entries can be deleted independently. The next link is not copied;
// copyHeadersFrom sets the links of its own list.
FAPPacketEntry* copyEntry(const FAPPacketEntry& entry)
{
    auto* copy = new FAPPacketEntry;
    copy->name = entry.name ? copyName(entry.name) : nullptr;
    copy->bytes = new uint8_t[entry.length ? entry.length : 1];
    if (entry.length)
        memcpy(copy->bytes, entry.bytes, entry.length);
    copy->length = entry.length;
    copy->encodedSize = entry.encodedSize;
    return copy;
}

}  // namespace

FAPPacketEntry::~FAPPacketEntry()
{
    delete[] name;
    delete[] bytes;
}

// Needs strlen + 2 bytes at the destination and a length that fits 16 bits. A null string is
// written as an empty one. "abc" becomes 00 03 61 62 63 and returns 5, the distance the caller
// advances its cursor.
uint32_t writeShortString(uint8_t* destination, const char* string)
{
    const uint32_t length = string ? static_cast<uint32_t>(strlen(string)) : 0;
    putBE16(destination, length);
    if (length)
        memcpy(destination + 2, string, length);
    return length + 2;
}

std::unique_ptr<WKScriptVariableParser> RtmpPlayerServices::newRemotingWriter(tolvane::ScriptObject* owner)
{
    if (owner)
        return newRtmpCommandWriter(owner);
    return std::make_unique<WKScriptVariableParser>(&rtmpClassicPlayer(), true);
}

// Asks the packet's connection for another packet to the same URL and script object. Without a
// connection the result is null, and flush then stops.
FAPPacket* FAPRequestQueue::createFollowingPacket(FAPPacket& packet)
{
    NetConnection* owner = packet.connection;
    if (!owner)
        return nullptr;
    UrlResolution same;
    same.set(packet.url() ? packet.url() : "", nullptr, false);
    return owner->createRemotingPacket(same, packet.scriptObject());
}

FAPPacket::FAPPacket(const char* url, RtmpPlayerServices* player, NetConnection* owner)
{
    setUrl(url);
    services = player;
    connection = owner;
    if (player) {
        classicPlayer = &player->rtmpClassicPlayer();
        requestQueue = player->rtmpRemotingRequests();
    }
    if (owner) {
        version = static_cast<uint16_t>(owner->encodingForPackets());
        // This points into the connection itself, so it is good only as long as the connection
        // exists.
        pendingCalls = &owner->pendingCalls;
    }
}

ScriptObject* FAPPacket::scriptObject() const
{
    return connection ? connection->scriptObject : nullptr;
}

// Gives the next request a script object that stands for it and carries this packet as native
// data. The old object is let go first, so that its later destruction cannot release the packet.
// Without services, or when no object can be made, m_requestObject stays null.
void FAPPacket::makeRequestObject()
{
    forgetRequestObject();
    if (!services)
        return;
    ClassicPlayer& classic = services->rtmpClassicPlayer();
    ScriptObject* owner = scriptObject();
    services->inContentScope(owner ? owner->getPlayerSecurityContext() : nullptr, [&] {
        ScriptObject* made = classic.newScriptObject(0);
        if (!made)
            return;
        // The request is checked and loaded as the connection's content.
        if (owner)
            made->setSecurityContext(owner->getPlayerSecurityContext());
        made->setKind(kRequestObjectKind);
        made->setNativeData(reinterpret_cast<uintptr_t>(this));
        // If the object is destroyed while still linked, this callback is what frees the packet.
        made->setNativeDataDestructor(&FAPPacket::releaseFromRequest);
        m_requestObject = made;
    });
}

// Cuts the link from both sides. Without it, an object that outlives the packet would call
// releaseFromRequest with a pointer to freed memory.
void FAPPacket::forgetRequestObject()
{
    ScriptObject* object = m_requestObject;
    if (!object)
        return;
    m_requestObject = nullptr;
    object->setNativeDataDestructor(nullptr);
    object->setNativeData(0);
}

void FAPPacket::releaseFromRequest(ScriptObject* requestObject, uintptr_t data)
{
    auto* packet = reinterpret_cast<FAPPacket*>(data);
    // The object has to be the packet's current one; an object already replaced by a newer request
    // must not release the packet.
    if (!packet || packet->m_requestObject != requestObject)
        return;
    // The object is going: nothing of it is touched again.
    packet->m_requestObject = nullptr;
    NetConnection* owner = packet->connection;
    // A packet that its connection no longer lists is left alone here; deletion goes with
    // registration.
    if (!owner || !isObjectStillRegistered(owner, packet))
        return;
    unregisterPacket(owner, packet);
    delete packet;
}

FAPPacket::~FAPPacket()
{
    // This comes first, so that the request object no longer refers to the packet while its lists
    // and buffers are being freed.
    forgetRequestObject();
    while (FAPPacketEntry* entry = m_headers) {
        m_headers = entry->next;
        delete entry;
    }
    freeCalls();
    clearResponse();
    delete[] m_url;
}

void FAPPacket::setUrl(const char* url)
{
    delete[] m_url;
    m_url = url ? copyName(url) : nullptr;
}

// Sends the collected calls as one request; with no calls or no queue nothing happens.
// takeRequestBody empties the call list, so calls in a refused request are not kept for another
// try. After an accepted request the following packet gets copies of the headers and is registered
// with the connection.
void FAPPacket::flush()
{
    if (m_callCount == 0 || !requestQueue)
        return;
    makeRequestObject();
    uint32_t length = 0;
    // The buffer belongs to this scope and is freed when flush returns, so the pointer passed to
    // the queue is not valid after that.
    std::unique_ptr<uint8_t[]> body(takeRequestBody(&length));
    // Counted before the queue is called, so the refused branch below has something to take back.
    ++requestsInFlight;
    if (!requestQueue->queueRemotingRequest(*this, m_url ? m_url : "", kRequestFlags, body.get(), length)) {
        // Refused: no answer comes, and the object stands for nothing.
        --requestsInFlight;
        forgetRequestObject();
        return;
    }
    // A packet that is closing makes no packet after it: the connection
    // takes no calls once it closed.
    if (m_closing)
        return;
    FAPPacket* following = requestQueue->createFollowingPacket(*this);
    if (!following)
        return;
    following->copyHeadersFrom(*this);
    if (connection)
        registerPacket(connection, following);
}

void FAPPacket::close()
{
    // Set before flush, so that the last request goes out without a following packet. The closed
    // flag is set only after the status was delivered; from then on addCall and addHeader ignore
    // their input, and the packet can be deleted when its last answer is in.
    m_closing = true;
    flush();
    notifyStatus("status", "", "", "");
    closed = true;
}

void FAPPacket::freeCalls()
{
    while (FAPPacketEntry* entry = m_calls) {
        m_calls = entry->next;
        delete entry;
    }
    // The tail, the byte sum and the count are reset with the list: addCall would otherwise link
    // the next call to a deleted entry.
    m_callsTail = nullptr;
    m_callBytes = 0;
    m_callCount = 0;
}

// Encodes one call and appends it, keeping the order of the calls. Calls that do not fit are
// dropped silently: a count already at 0xFFFF, which is the most its 16-bit field can hold, a name
// that is too long, or a total beyond 32 bits. A null response name counts as empty, and a null
// body as zero bytes.
void FAPPacket::addCall(const char* target, const char* response, const uint8_t* body, uint32_t length)
{
    if (!target || closed || m_callCount == 0xFFFF)
        return;
    if (!response)
        response = "";
    const size_t targetLength = strlen(target);
    const size_t responseLength = strlen(response);
    if (!body)
        length = 0;
    if (targetLength > kLongestShortString || responseLength > kLongestShortString)
        return;
    // Two length-prefixed names, a 4-byte body length and the body. Target "a.b", response "/1"
    // and a 10-byte body give 2 + 3 + 2 + 2 + 4 + 10 = 23. The sum is 64 bits wide, so it cannot
    // wrap before the check below.
    const uint64_t size = 2 + targetLength + 2 + responseLength + 4 + uint64_t{length};
    // The 6 stands for the version, the header count and the call count that takeRequestBody adds.
    if (size + m_callBytes > UINT32_MAX - 6)
        return;
    auto* entry = new FAPPacketEntry;
    entry->length = static_cast<uint32_t>(size);
    entry->bytes = new uint8_t[entry->length];
    uint8_t* p = entry->bytes;
    p += writeShortString(p, target);
    p += writeShortString(p, response);
    putBE32(p, length);
    p += 4;
    if (length)
        memcpy(p, body, length);
    entry->encodedSize = entry->length;
    if (m_callsTail)
        m_callsTail->next = entry;
    else
        m_calls = entry;
    m_callsTail = entry;
    ++m_callCount;
    m_callBytes += entry->encodedSize;
}

// Sets, replaces or removes a header. Names are compared without regard to case, so a header is
// held once per name; a null value removes the header, and a new value takes the place of the old
// one in the list.
void FAPPacket::addHeader(const char* name, bool mustUnderstand, const uint8_t* value, uint32_t length)
{
    if (!name || closed)
        return;
    const size_t nameLength = strlen(name);
    if (nameLength > kLongestShortString || uint64_t{length} + 5 + nameLength + 2 > UINT32_MAX / 2)
        return;
    FAPPacketEntry* made = nullptr;
    if (value) {
        made = new FAPPacketEntry;
        made->name = copyName(name);
        made->length = 5 + length;
        made->bytes = new uint8_t[made->length];
        made->bytes[0] = mustUnderstand ? 1 : 0;
        putBE32(made->bytes + 1, length);
        if (length)
            memcpy(made->bytes + 5, value, length);
        // The name is kept apart from the bytes and written by takeRequestBody, so its size is
        // added here. An 11-character name with a 20-byte value has length 25 and encodedSize 25 +
        // 11 + 2 = 38.
        made->encodedSize = made->length + static_cast<uint32_t>(nameLength) + 2;
    }
    // The link is the address of the pointer that leads to the entry, so the first header and
    // later ones are replaced or removed by the same code.
    FAPPacketEntry** link = &m_headers;
    while (*link && compareNoCase((*link)->name, name) != 0)
        link = &(*link)->next;
    if (*link) {
        FAPPacketEntry* old = *link;
        if (made) {
            made->next = old->next;
            *link = made;
        } else {
            *link = old->next;
        }
        delete old;
    } else if (made) {
        *link = made;
    }
}

int FAPPacket::headerCount() const
{
    int n = 0;
    for (const FAPPacketEntry* entry = m_headers; entry; entry = entry->next)
        ++n;
    return n;
}

// Appends deep copies in the same order. Names are not matched against those already here, unlike
// in addHeader.
void FAPPacket::copyHeadersFrom(const FAPPacket& other)
{
    FAPPacketEntry** link = &m_headers;
    while (*link)
        link = &(*link)->next;
    for (const FAPPacketEntry* entry = other.m_headers; entry; entry = entry->next) {
        *link = copyEntry(*entry);
        link = &(*link)->next;
    }
}

// Returns a new buffer that the caller frees with delete[]. The calls are used up, while the
// headers stay for flush to copy into the following packet.
uint8_t* FAPPacket::takeRequestBody(uint32_t* lengthOut)
{
    // With one header of encodedSize 38 and one call of 23 bytes this comes to 6 + 38 + 23 = 67.
    uint64_t size = 6 + uint64_t{m_callBytes};
    uint32_t headerCount = 0;
    for (const FAPPacketEntry* entry = m_headers; entry; entry = entry->next) {
        size += entry->encodedSize;
        ++headerCount;
    }
    // Headers past the count's 16 bits do not go.
    if (headerCount > 0xFFFF)
        headerCount = 0xFFFF;
    auto* body = new uint8_t[size];
    uint8_t* p = body;
    putBE16(p, version);
    p += 2;
    putBE16(p, headerCount);
    p += 2;
    uint32_t written = 0;
    for (const FAPPacketEntry* entry = m_headers; entry && written < headerCount; entry = entry->next, ++written) {
        p += writeShortString(p, entry->name);
        memcpy(p, entry->bytes, entry->length);
        p += entry->length;
    }
    putBE16(p, m_callCount);
    p += 2;
    for (const FAPPacketEntry* entry = m_calls; entry; entry = entry->next) {
        memcpy(p, entry->bytes, entry->length);
        p += entry->length;
    }
    freeCalls();
    // The length is what was really written, which is less than the buffer's size when headers
    // beyond the count were left out.
    if (lengthOut)
        *lengthOut = static_cast<uint32_t>(p - body);
    return body;
}

// Adds one piece of the response to a buffer that doubles from 4096 bytes. With 3000 bytes held
// and 2000 more arriving, 5000 is above 4096, so the buffer grows to 8192. Empty pieces, and
// pieces that would push the total past 32 bits, are ignored.
void FAPPacket::appendResponse(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || !length || length > UINT32_MAX - m_responseLength)
        return;
    const uint32_t needed = m_responseLength + length;
    if (needed > m_responseCapacity) {
        // Doubling in 64 bits cannot wrap, and the cap below still covers the needed size, which
        // itself fits 32 bits.
        uint64_t capacity = m_responseCapacity ? m_responseCapacity : 4096;
        while (capacity < needed)
            capacity *= 2;
        if (capacity > UINT32_MAX)
            capacity = UINT32_MAX;
        auto* grown = new uint8_t[capacity];
        if (m_responseLength)
            memcpy(grown, m_response, m_responseLength);
        delete[] m_response;
        m_response = grown;
        m_responseCapacity = static_cast<uint32_t>(capacity);
    }
    memcpy(m_response + m_responseLength, bytes, length);
    m_responseLength = needed;
}

void FAPPacket::clearResponse()
{
    delete[] m_response;
    m_response = nullptr;
    m_responseLength = 0;
    m_responseCapacity = 0;
}

// Splits at the last slash: "/1/onResult" gives path "/1" and method "onResult", "/onStatus" gives
// path "/", and "onStatus" has no path. An empty name returns false and leaves the outputs
// untouched.
bool splitDeliveryName(const std::string& name, std::string* path, bool* hasPath, std::string* method)
{
    if (name.empty())
        return false;
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        path->clear();
        *hasPath = false;
        *method = name;
        return true;
    }
    *path = slash == 0 ? std::string("/") : name.substr(0, slash);
    *hasPath = true;
    *method = name.substr(slash + 1);
    return true;
}

// Reads the digits after the last slash as a call id: "/12" gives 12. Zero means no id, and is the
// result for "/", for "/4a" and for 2147483648, which is above INT32_MAX.
int32_t callIdOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (start >= path.size())
        return 0;
    int64_t id = 0;
    for (size_t i = start; i < path.size(); ++i) {
        const char c = path[i];
        if (c < '0' || c > '9')
            return 0;
        id = id * 10 + (c - '0');
        // Checked after each digit, so a long run of digits cannot overflow the 64-bit value.
        if (id > INT32_MAX)
            return 0;
    }
    return static_cast<int32_t>(id);
}

// An onStatus whose level is an error counts as kError, which gives it the onStatus fallbacks in
// deliverClassic. Names other than these three are plain calls.
FAPDeliveryKind deliveryKindOf(const std::string& method, bool levelIsError)
{
    if (method == "onResult")
        return FAPDeliveryKind::kResult;
    if (method == "onError")
        return FAPDeliveryKind::kError;
    if (method == "onStatus")
        return levelIsError ? FAPDeliveryKind::kError : FAPDeliveryKind::kStatus;
    return FAPDeliveryKind::kCall;
}

// Spreads an array-like value onto the argument stack and returns how many arguments were pushed,
// which the caller must use as the argument count. A value that is no object, an empty one or a
// failed reserve pushes nothing and returns 0.
int32_t pushCallArguments(ClassicPlayer* player, ScriptAtom value)
{
    ScriptObject* object = player ? player->atomToObject(value) : nullptr;
    if (!object)
        return 0;
    int64_t count = object->getLength();
    if (count <= 0)
        return 0;
    // The records hold the elements and the "length" itself.
    const int64_t held = int64_t{object->recordCount()} - (object->findVariableByCString("length") ? 1 : 0);
    // The length is a claim of the value, not a measure of its contents. An object with length
    // 1000000 but four records, one of them the length, yields at most three arguments.
    if (count > held)
        count = held;
    if (count <= 0)
        return 0;
    ActionScriptStack& stack = player->argumentStack();
    if (!stack.reserve(count))
        return 0;
    // Pushed from the last to the first, so element 0 ends on top of the stack.
    for (int64_t index = count - 1; index >= 0; --index) {
        ScriptAtom element = ScriptAtom::undefined();
        object->getElement(static_cast<int32_t>(index), &element);
        stack.push(element);
    }
    return static_cast<int32_t>(count);
}

namespace {

// A name with a 2-byte length; false when the bytes run out.
bool readShortString(WKDataParser& parser, std::string* out)
{
    if (parser.remaining() < 2)
        return false;
    // The length is checked against the bytes left before the string is resized, so a large claim
    // over a short buffer allocates nothing.
    const uint16_t length = parser.readU16();
    if (parser.remaining() < length)
        return false;
    out->resize(length);
    return length == 0 || parser.readBytes(out->data(), length);
}

// Calls the method with the arguments already pushed; true when it ran.
// The call leaves its result on the stack.
bool callPushed(ClassicPlayer& classic, ScriptObject* target, const char* method, int argc)
{
    // Looked up before the call, as the method may change what the target holds. A method that was
    // present counts as handled even if the call could not be queued.
    const bool present = hasCallableMethod(target, method);
    const bool queued = classic.callMethodByName(target, method, argc);
    if (queued)
        classic.doActions(1);
    return present || queued;
}

// The "System" object of the classic global object, or null.
ScriptObject* globalSystemObject(ClassicPlayer& classic)
{
    ScriptObject* global = classic.getGlobalObject(false);
    ScriptVariable* record = global ? global->findVariableByCString("System") : nullptr;
    if (!record || !record->m_value.atom().isObject())
        return nullptr;
    return record->m_value.atom().objectValue();
}

// Whether a status value's "level" is the text "error" (exactly).
bool levelIsError(ClassicPlayer& classic, ScriptAtom value)
{
    ScriptObject* status = classic.atomToObject(value);
    ScriptVariable* record = status ? status->findVariableByCString("level") : nullptr;
    if (!record || !record->m_value.atom().isStringType())
        return false;
    char* text = classic.atomToNewCString(record->m_value.atom());
    const bool error = text && strcmp(text, "error") == 0;
    Krgc::systemFreeIfSet(text);
    return error;
}

}  // namespace

// Runs the body under the security context of the connection's script object, or directly when the
// packet has no services.
template <class Body>
void FAPPacket::inOwnerScope(Body&& body)
{
    ScriptObject* owner = scriptObject();
    if (services)
        services->inContentScope(owner ? owner->getPlayerSecurityContext() : nullptr, [&] { body(); });
    else
        body();
}

// Builds an object with four text properties, null becoming empty text, and delivers it to
// onStatus on the connection's script object. An "error" level that goes unhandled there is tried
// on the global System object too. Without a script object on the connection nobody is told.
void FAPPacket::notifyStatus(const char* level, const char* code, const char* description, const char* details)
{
    if (!classicPlayer)
        return;
    ClassicPlayer* player = classicPlayer;
    inOwnerScope([&] {
        RCScriptAtom status;
        status.setNewObject(player);
        ScriptObject* object = player->atomToObject(status.atom());
        if (!object)
            return;
        const int textVersion = player->currentVersion();
        const char* const names[4] = {"level", "code", "description", "details"};
        const char* const values[4] = {level, code, description, details};
        for (int i = 0; i < 4; ++i) {
            RCScriptAtom text;
            text.setCString(player, values[i] ? values[i] : "", textVersion);
            object->setVariableByCString(names[i], text.atom(), 0);
        }
        deliver("onStatus", status.atom(), true, false);
    });
}

bool FAPPacket::deliver(const char* name, ScriptAtom value, bool isBody, bool)
{
    if (!name || !*name || !services)
        return false;
    return deliverClassic(services->rtmpClassicPlayer(), name, value, isBody);
}

// Finds the target, calls the method and reports whether it was handled. A name without a path
// goes to the connection's object; a path is resolved from that object first and then tried as a
// pending call. So "/1/onResult", when the path resolves to nothing, calls onResult on pending
// call 1.
bool FAPPacket::deliverClassic(ClassicPlayer& classic, const char* name, ScriptAtom value, bool isBody)
{
    std::string path;
    std::string method;
    bool hasPath = false;
    if (!splitDeliveryName(name, &path, &hasPath, &method))
        return false;
    const FAPDeliveryKind kind = deliveryKindOf(method, method == "onStatus" && levelIsError(classic, value));
    ScriptObject* owner = scriptObject();
    ScriptObject* target = nullptr;
    if (!hasPath)
        target = owner;
    else if (owner)
        target = classic.resolvePath(owner, path.c_str(), 0, nullptr);
    if (!target && hasPath && pendingCalls) {
        if (const int32_t id = callIdOfPath(path))
            target = static_cast<ScriptObject*>(findPendingCallById(*pendingCalls, id));
    }
    if (!target)
        return false;
    // The value is the one argument, except for a plain call of a body,
    // whose value's elements are its arguments.
    int argc = 1;
    if (isBody && kind == FAPDeliveryKind::kCall)
        argc = pushCallArguments(&classic, value);
    else
        classic.pushArgument(value);
    bool handled = callPushed(classic, target, method.c_str(), argc);
    // An error nobody took is offered as onStatus to the connection's object and then to System,
    // stopping at the first that has it.
    if (!handled && kind == FAPDeliveryKind::kError) {
        for (ScriptObject* fallback : {owner, globalSystemObject(classic)}) {
            if (!fallback)
                continue;
            // Removes the result of the attempt before. The result of the last attempt is left for
            // the final popResult, so each call is matched by one pop.
            classic.popResult();
            classic.pushArgument(value);
            if (callPushed(classic, fallback, "onStatus", 1)) {
                handled = true;
                break;
            }
        }
    }
    classic.popResult();
    return handled;
}

// Makes a parser for one entry, preferring the one the services supply. Both kinds share m_names,
// so names can be reused between the entries of a response.
std::unique_ptr<WKScriptVariableParser> FAPPacket::newReader(const uint8_t* at, uint32_t remaining)
{
    if (services) {
        if (std::unique_ptr<WKScriptVariableParser> reader =
                services->newRtmpCommandReader(connection ? connection->scriptInstance() : nullptr, at, remaining)) {
            reader->shareNameCache(m_names);
            return reader;
        }
    }
    auto reader = std::make_unique<WKScriptVariableParser>(at, remaining, classicPlayer, false);
    reader->shareNameCache(m_names);
    return reader;
}

// Reads one header, delivers its value and returns the bytes used, or -1 to stop the whole
// response. A header marked as must-understand that no method handles is reported and also ends
// the reading, so no body after it is delivered.
int64_t FAPPacket::readHeader(const uint8_t* at, uint32_t remaining)
{
    std::unique_ptr<WKScriptVariableParser> reader = newReader(at, remaining);
    WKScriptVariableParser& parser = *reader;
    std::string name;
    if (!readShortString(parser, &name) || parser.remaining() < 5)
        return -1;
    const bool mustUnderstand = parser.readU8() == 1;
    // The length field is only stepped over; the header ends where the value's parser stops.
    parser.readU32();
    SerializedVariable value;
    parser.serializeAtom(&value, false);
    if (parser.error())
        return -1;
    if (!deliver(name.c_str(), value.value.atom(), false, mustUnderstand) && mustUnderstand) {
        notifyStatus("error", "Client.Header.MustUnderstand", name.c_str(), "");
        return -1;
    }
    return parser.position();
}

// Reads one message and returns the bytes used, or -1 after reporting an underflow. Whether a
// method handled the message does not matter for the return value.
int64_t FAPPacket::readBody(const uint8_t* at, uint32_t remaining)
{
    std::unique_ptr<WKScriptVariableParser> reader = newReader(at, remaining);
    WKScriptVariableParser& parser = *reader;
    std::string target;
    std::string response;
    SerializedVariable value;
    bool read = readShortString(parser, &target) && readShortString(parser, &response) && parser.remaining() >= 4;
    if (read) {
        parser.readU32();
        parser.serializeAtom(&value, false);
        read = !parser.error();
    }
    if (!read) {
        notifyStatus("error", "Client.Data.UnderFlow", "", "");
        return -1;
    }
    std::string path;
    std::string method;
    bool hasPath = false;
    if (splitDeliveryName(target, &path, &hasPath, &method) && hasPath) {
        // The id is only noted here. readEntries removes the pending call later, since deliver
        // still has to find it.
        if (const int32_t id = callIdOfPath(path))
            m_callIds.push_back(id);
    }
    deliver(target.c_str(), value.value.atom(), true, false);
    return parser.position();
}

// Handles a complete response and returns true when the packet is finished, which tells the caller
// to delete it.
bool FAPPacket::parseResponse(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < 7)
        return false;
    if (requestsInFlight > 0)
        --requestsInFlight;
    WKDataParser head(bytes, length);
    const uint16_t responseVersion = head.readU16();
    // A response may have a lower version than the request but not a higher one: version 3 in
    // answer to a version 0 packet is reported and its entries are not read.
    if (responseVersion > version) {
        notifyStatus("error", "NetConnection.Call.BadVersion", "", "");
        return closed && requestsInFlight == 0;
    }
    inOwnerScope([&] {
        ClassicNameCache names(classicPlayer);
        // The cache lives in this block, so the former pointer has to be put back before it is
        // gone.
        ClassicNameCache* const outer = m_names;
        m_names = classicPlayer ? &names : nullptr;
        readEntries(bytes, length, head.readU16());
        m_names = outer;
    });
    // Evaluated after the scripts ran, because one of them may have closed the packet.
    return closed && requestsInFlight == 0;
}

void FAPPacket::readEntries(const uint8_t* bytes, uint32_t length, uint32_t headerCount)
{
    // The version and the header count, two bytes each, were read by parseResponse.
    uint32_t offset = 4;
    // Each entry is read by a parser of its own, so the loops walk the
    // response entry by entry without nesting.
    for (uint32_t n = headerCount; n > 0 && offset < length; --n) {
        const int64_t used = readHeader(bytes + offset, length - offset);
        if (used < 0)
            return;
        offset += static_cast<uint32_t>(used);
    }
    if (length - offset < 2)
        return;
    const uint32_t messages = (uint32_t{bytes[offset]} << 8) | bytes[offset + 1];
    offset += 2;
    m_callIds.clear();
    m_callIds.reserve(messages);
    for (uint32_t n = messages; n > 0 && offset < length; --n) {
        const int64_t used = readBody(bytes + offset, length - offset);
        // Leaves the loop instead of returning, so that calls answered by earlier messages are
        // still removed below.
        if (used < 0)
            break;
        offset += static_cast<uint32_t>(used);
    }
    // Removal waits until the messages are read, since two of them may address the same call, such
    // as "/1/onStatus" followed by "/1/onResult".
    if (pendingCalls) {
        for (const int32_t id : m_callIds)
            removePendingCall(pendingCalls, id);
    }
    m_callIds.clear();
}

bool FAPPacket::processResponse()
{
    const bool finished = parseResponse(m_response, m_responseLength);
    // Emptied after parsing, which reads straight from this buffer, so that the next response
    // starts from nothing.
    clearResponse();
    return finished;
}

void flushRemotingPackets(NetConnection* connections)
{
    for (NetConnection* connection = connections; connection; connection = connection->next) {
        // Only the packet at the head of the connection's list is flushed. Flushing may register a
        // following packet, which does not disturb this walk over the connections.
        if (FAPPacket* newest = connection->remotingPackets)
            newest->flush();
    }
}

bool feedRemotingPacket(NetConnection* connection, FAPPacket* packet, const uint8_t* bytes, uint32_t length)
{
    // The packet may have been deleted along with its request object, so the pointer is checked
    // against the connection before it is used.
    if (!connection || !isObjectStillRegistered(connection, packet))
        return false;
    packet->appendResponse(bytes, length);
    return true;
}

// Returns true when the packet was deleted, after which the caller must not use the pointer. False
// means that it was unknown, is still open or waits for more answers.
bool finishRemotingPacket(NetConnection* connection, FAPPacket* packet)
{
    if (!connection || !isObjectStillRegistered(connection, packet))
        return false;
    if (!packet->processResponse())
        return false;
    unregisterPacket(connection, packet);
    delete packet;
    return true;
}

// Ends one request without a response and reports why. For a closed packet with two requests in
// flight, the first failure leaves one and returns false, and the second reaches zero, deletes the
// packet and returns true.
bool failRemotingPacket(NetConnection* connection, FAPPacket* packet, const char* code, const char* description,
                        const char* details)
{
    if (!connection || !isObjectStillRegistered(connection, packet))
        return false;
    if (packet->requestsInFlight > 0)
        --packet->requestsInFlight;
    packet->notifyStatus("error", code, description, details);
    // The status handler is script and may have caused the packet to be released, so the
    // registration is checked again before its fields are read.
    if (!isObjectStillRegistered(connection, packet) || !packet->closed || packet->requestsInFlight != 0)
        return false;
    // Unregistering is a separate step because the destructor does not do it; skipping it would
    // leave the connection with a pointer to freed memory.
    unregisterPacket(connection, packet);
    delete packet;
    return true;
}
