// The compiled GroupSpecifier: every piece of a group specifier kept already
// encoded, as lower-case hexadecimal option records, in one string slot; the
// specifier string joins them in a fixed order. The address readers walk
// the content's text once, left to right, without recursion, and compare
// every number they read with its limit before any integer conversion, so
// that an out-of-range octet, group or port is refused instead of wrapping
// into another address. The digest and the random text are the class's two
// natives (api/net/GroupspecClass).
#include "library/api/events/EventPattern.h"

#include "api/net/GroupspecClass.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace tolvane::aot::api {

namespace {

using Spec = ::tolvane::GroupspecObject;
using SpecClass = ::tolvane::GroupspecClass;
namespace slotOf = GroupSpecifier::slot;
namespace dispOf = GroupSpecifier::disp;

// Option numbers.
constexpr uint32_t kPublishPasswordHash = 5;
constexpr uint32_t kPostingPasswordHash = 7;
constexpr uint32_t kIPMulticastAddress = 10;
constexpr uint32_t kBootstrapPeer = 11;
constexpr uint32_t kGroupName = 14;
constexpr uint32_t kPublishAuthorization = 21;
constexpr uint32_t kPostingAuthorization = 23;
constexpr uint32_t kUniqueTagBytes = 32;
// The hexadecimal digits of a full IPv6 address.
constexpr size_t kIPv6Digits = 32;
// The head's digits before a dotted quad written without "::".
constexpr size_t kIPv6HeadBeforeQuad = 24;

constexpr char kHexDigits[] = "0123456789abcdef";

// Raises a new error of the class, made with the message text (or with no
// argument for none): the errors of this class carry no number.
[[noreturn]] void raiseWithText(MethodEnv* env, ClassClosure* errors, const char* message)
{
    const Atom error = message ? construct(env, errors->toAtom(), coreOf(env)->newStringFromUtf8CString(message))
                               : construct(env, errors->toAtom());
    coreOf(env)->throwAtom(error);
}
[[noreturn]] void raiseRange(MethodEnv* env)
{
    raiseWithText(env, env->toplevel()->rangeErrorClass(), nullptr);
}

String* asciiText(MethodEnv* env, const std::string& text)
{
    return coreOf(env)->newStringLatin1(text.data(), static_cast<int32_t>(text.size()));
}
String* emptyText(MethodEnv* env)
{
    return coreOf(env)->kEmptyString;
}
// a + b as the language's concatenation does it (null reads "null").
String* join(MethodEnv* env, String* a, String* b)
{
    return coreOf(env)->concatStringsOrNull(a, b);
}

// Whether a byte value (already a whole number) lies in 0 to 255.
bool isByte(double value)
{
    return value >= 0 && value <= 255;
}
void appendByte(std::string& out, uint32_t value)
{
    out += kHexDigits[(value >> 4) & 15];
    out += kHexDigits[value & 15];
}
std::string vluText(uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(value & 0x7f);
        value >>= 7;
    } while (value);
    std::string out;
    while (count-- > 0)
        appendByte(out, groups[count] | (count ? 0x80u : 0u));
    return out;
}
// The option record: the byte count of T through vlu, then T, where T is
// the option number through vlu followed by the value. The two numbers are
// written as one text in front of the value.
String* optionRecord(MethodEnv* env, uint32_t option, String* value)
{
    const std::string number = vluText(option);
    // The language's concatenation reads null as "null".
    const int32_t valueLength = value ? value->length() : 4;
    const auto count = static_cast<uint32_t>((static_cast<int64_t>(number.size()) + valueLength) / 2);
    return join(env, asciiText(env, vluText(count) + number), value);
}
String* optionRecord(MethodEnv* env, uint32_t option, const std::string& value)
{
    const std::string body = vluText(option) + value;
    return asciiText(env, vluText(static_cast<uint32_t>(body.size() / 2)) + body);
}

::tolvane::ByteArrayObject* utf8Bytes(MethodEnv* env, String* text)
{
    auto* bytes = static_cast<ByteArrayClass*>(env->toplevel()->byteArrayClass())->newByteArray();
    bytes->writeUTFBytes(text);
    return bytes;
}
String* hexOfBytes(MethodEnv* env, ::tolvane::ByteArrayObject* bytes)
{
    if (!bytes)
        throwNullReceiverError(env->toplevel());
    const ByteArray& array = bytes->byteArray();
    std::string out;
    out.reserve(2 * static_cast<size_t>(array.length()));
    for (uint32_t i = 0; i < array.length(); ++i)
        appendByte(out, array.buffer()[i]);
    return asciiText(env, out);
}

// The salt's hexadecimal bytes followed by the digest of the salt's bytes
// and the password's bytes; the bare digest of the password without salt.
String* saltedDigest(MethodEnv* env, String* salt, ::tolvane::ByteArrayObject* password)
{
    if (!salt || salt->isEmpty())
        return ::tolvane::sha256HexOf(env->toplevel(), password);
    ::tolvane::ByteArrayObject* salted = utf8Bytes(env, salt);
    String* saltHex = hexOfBytes(env, salted);
    salted->writeBytes(password, 0, 0);
    salted->set_position(0);
    return join(env, saltHex, ::tolvane::sha256HexOf(env->toplevel(), salted));
}

// ---- The address readers

// What a reading gives: the hexadecimal bytes, or why it failed.
struct Reading {
    enum Failure { kNone, kArgument, kRange, kInvalidAddress, kNullAddress } failure = kNone;
    std::string hex;
};
Reading failed(Reading::Failure why)
{
    Reading reading;
    reading.failure = why;
    return reading;
}
[[noreturn]] void raiseReading(MethodEnv* env, Reading::Failure why)
{
    switch (why) {
    case Reading::kArgument: raiseWithText(env, env->toplevel()->argumentErrorClass(), nullptr);
    case Reading::kInvalidAddress: raiseWithText(env, env->toplevel()->argumentErrorClass(), "Invalid address");
    case Reading::kNullAddress: throwNullReceiverError(env->toplevel());
    default: raiseRange(env);
    }
}

// The content's text, read by code unit.
struct AddressText {
    String* string;
    int32_t length;
    uint16_t at(int32_t i) const { return string->charCodeAt(i); }
    bool is(int32_t i, uint16_t unit) const { return i < length && at(i) == unit; }
    bool digit(int32_t i) const { return i < length && at(i) >= '0' && at(i) <= '9'; }
    bool hexDigit(int32_t i) const
    {
        if (i >= length)
            return false;
        const uint16_t c = at(i);
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    int32_t digitsEnd(int32_t i) const
    {
        while (digit(i))
            ++i;
        return i;
    }
    int32_t hexEnd(int32_t i) const
    {
        while (hexDigit(i))
            ++i;
        return i;
    }
    // The decimal number of a run of digits, as a Number (very long runs
    // grow to Infinity; only comparisons with small limits follow).
    double decimal(int32_t start, int32_t end) const
    {
        double value = 0;
        for (int32_t i = start; i < end; ++i)
            value = value * 10 + (at(i) - '0');
        return value;
    }
    double hexadecimal(int32_t start, int32_t end) const
    {
        double value = 0;
        for (int32_t i = start; i < end; ++i) {
            const uint16_t c = at(i);
            const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            value = value * 16 + d;
        }
        return value;
    }
};

// Four dotted runs of digits from start ("1.2.3.4"); the end of the last
// run, or -1. The runs go to runs[0..7] as start/end pairs.
int32_t dottedQuadAt(const AddressText& text, int32_t start, int32_t* runs)
{
    int32_t at = start;
    for (int k = 0; k < 4; ++k) {
        const int32_t end = text.digitsEnd(at);
        if (end == at)
            return -1;
        runs[2 * k] = at;
        runs[2 * k + 1] = end;
        at = end;
        if (k < 3) {
            if (!text.is(at, '.'))
                return -1;
            ++at;
        }
    }
    return at;
}

// The leftmost match of the IPv4 patterns: "[a.b.c.d]" (bracketed) or
// "a.b.c.d", followed by ":port" when withPort. runs gets the five captures.
// A failed attempt inside a run of digits fails the same from any later
// digit of the run, so the search moves on past the run: the scan is
// linear in the text.
bool findIPv4(const AddressText& text, bool bracketed, bool withPort, int32_t* runs)
{
    int32_t i = 0;
    while (i < text.length) {
        if (bracketed ? !text.is(i, '[') : !text.digit(i)) {
            ++i;
            continue;
        }
        int32_t at = dottedQuadAt(text, bracketed ? i + 1 : i, runs);
        bool matched = at >= 0;
        if (matched && bracketed)
            matched = text.is(at++, ']');
        if (matched && withPort) {
            matched = text.is(at++, ':');
            const int32_t end = matched ? text.digitsEnd(at) : at;
            matched = matched && end > at;
            runs[8] = at;
            runs[9] = end;
        }
        if (matched)
            return true;
        i = bracketed ? i + 1 : text.digitsEnd(i);
    }
    return false;
}

// The port's two bytes. The high byte is the port divided by 256 with the
// fraction dropped, checked as a byte before any conversion (a port that
// would wrap to a small one is refused); the low byte is the integer
// port's low eight bits. NaN counts as 0.
bool appendPort(std::string& out, double port)
{
    if (std::isnan(port))
        port = 0;
    const double high = std::trunc(port / 256);
    if (!isByte(high))
        return false;
    appendByte(out, static_cast<uint32_t>(high));
    appendByte(out, static_cast<uint32_t>(static_cast<int32_t>(std::trunc(port))) & 255);
    return true;
}

bool isNullish(Atom value)
{
    return value == kUndefinedAtom || atomIsNull(value);
}

Reading readIPv4(MethodEnv* env, String* address, Atom port)
{
    const bool portGiven = !isNullish(port);
    const double portNumber = portGiven ? numberOf(env, port) : 0;
    if (!address)
        address = nameOf(env, "null");
    const AddressText text{address, address->length()};
    int32_t runs[10];
    if (!findIPv4(text, true, !portGiven, runs) && !findIPv4(text, false, !portGiven, runs))
        return failed(Reading::kInvalidAddress);
    Reading reading;
    for (int k = 0; k < 4; ++k) {
        const double octet = text.decimal(runs[2 * k], runs[2 * k + 1]);
        if (!isByte(octet))
            return failed(Reading::kRange);
        appendByte(reading.hex, static_cast<uint32_t>(octet));
    }
    if (!appendPort(reading.hex, portGiven ? portNumber : text.decimal(runs[8], runs[9])))
        return failed(Reading::kRange);
    return reading;
}

// The IPv6 reading: the text is cut into the tokens "::", ":", "[", "]", a
// dotted quad and a run of hexadecimal digits (other characters are
// skipped), each handled as soon as it is cut.
Reading readIPv6(MethodEnv* env, String* address, Atom port)
{
    if (!address)
        return failed(Reading::kNullAddress);
    const AddressText text{address, address->length()};
    bool anyToken = false;
    bool portNext = false;
    bool doubleColonSeen = false;
    bool colonSeen = false;
    // A port token, once one is read, replaces the argument.
    int32_t portStart = -1;
    int32_t portEnd = -1;
    std::string head;
    std::string tail;
    size_t digits = 0;  // head and tail together, kept beyond the 32 stored
    size_t headDigits = 0;
    auto append = [&](bool toTail, uint32_t byte) {
        digits += 2;
        if (!toTail)
            headDigits += 2;
        if (digits <= kIPv6Digits)
            appendByte(toTail ? tail : head, byte);
    };
    int32_t quad[8];
    int32_t i = 0;
    while (i < text.length) {
        const uint16_t c = text.at(i);
        int32_t end;
        enum { kDoubleColon, kColon, kOpen, kClose, kQuad, kGroup } kind;
        if (c == ':' && text.is(i + 1, ':')) {
            kind = kDoubleColon;
            end = i + 2;
        } else if (c == ':' || c == '[' || c == ']') {
            kind = c == ':' ? kColon : c == '[' ? kOpen : kClose;
            end = i + 1;
        } else if ((end = text.digit(i) ? dottedQuadAt(text, i, quad) : -1) >= 0) {
            kind = kQuad;
        } else if (text.hexDigit(i)) {
            kind = kGroup;
            end = text.hexEnd(i);
        } else {
            ++i;
            continue;
        }
        anyToken = true;
        switch (kind) {
        case kClose: portNext = true; break;
        case kDoubleColon:
            if (doubleColonSeen)
                return failed(Reading::kRange);
            doubleColonSeen = colonSeen = true;
            break;
        case kColon: colonSeen = true; break;
        case kOpen: break;
        default:
            if (portNext) {
                if (portStart >= 0 || booleanOf(env, port))
                    return failed(Reading::kArgument);
                portStart = i;
                portEnd = end;
            } else if (kind == kQuad) {
                if (!colonSeen || (!doubleColonSeen && headDigits != kIPv6HeadBeforeQuad))
                    return failed(Reading::kArgument);
                for (int k = 0; k < 4; ++k) {
                    const double octet = text.decimal(quad[2 * k], quad[2 * k + 1]);
                    if (!isByte(octet))
                        return failed(Reading::kRange);
                    append(true, static_cast<uint32_t>(octet));
                }
                portNext = true;
            } else {
                // Compared before any conversion: "100000001" is no group.
                const double group = text.hexadecimal(i, end);
                if (group >= 65536)
                    return failed(Reading::kRange);
                const auto value = static_cast<uint32_t>(group);
                append(doubleColonSeen, value >> 8);
                append(doubleColonSeen, value & 255);
            }
            break;
        }
        i = end;
        pollInterrupt(env);
    }
    if (!anyToken || !colonSeen)
        return failed(Reading::kArgument);
    if (digits > kIPv6Digits)
        return failed(Reading::kRange);
    head.append(kIPv6Digits - digits, '0');
    double portNumber;
    if (portStart >= 0) {
        String* token = text.string->substringByIndex(portStart, portEnd);
        portNumber = token->toNumber();
    } else if (isNullish(port)) {
        return failed(Reading::kArgument);
    } else {
        portNumber = numberOf(env, port);
    }
    const double whole = std::isnan(portNumber) ? 0 : std::trunc(portNumber);
    if (whole < 0 || whole >= 65536)
        return failed(Reading::kRange);
    Reading reading;
    reading.hex = head + tail;
    appendPort(reading.hex, whole);
    return reading;
}

// The reading's bytes as text, or its failure raised.
String* readingText(MethodEnv* env, const Reading& reading)
{
    if (reading.failure != Reading::kNone)
        raiseReading(env, reading.failure);
    return asciiText(env, reading.hex);
}

// Option 10 for the group address (IPv6 first; any failure of that
// reading falls back to the IPv4 one, whose failure reaches the caller)
// and the source's address bytes in the group's family.
String* multicastAddressRecord(MethodEnv* env, String* address, Atom port, String* source)
{
    Reading group = readIPv6(env, address, port);
    const bool is6 = group.failure == Reading::kNone;
    if (!is6) {
        group = readIPv4(env, address, port);
        if (group.failure != Reading::kNone)
            raiseReading(env, group.failure);
    }
    if (source && !source->isEmpty()) {
        const Atom noPort = atomOf(env, int32_t{0});
        const Reading from = is6 ? readIPv6(env, source, noPort) : readIPv4(env, source, noPort);
        if (from.failure != Reading::kNone)
            raiseReading(env, from.failure);
        group.hex.append(from.hex, 0, from.hex.size() - 4);
    }
    return optionRecord(env, kIPMulticastAddress, group.hex);
}

// A String method of self's own table (an override is honoured).
String* ownText(Spec* self, uint32_t disp)
{
    MethodEnv* callee = self->vtable->methodEnv(disp - 1);
    uint64_t slots[1] = {pointerSlot(self)};
    return reinterpret_cast<String*>(reinterpret_cast<AotEntry>(callee->implEntry)(callee, 0, slots));
}

void setText(MethodEnv* env, Spec* self, uint32_t slotId, String* value)
{
    storeSlot(self, slotId, atomOf(env, value));
}

// A flag property: true while its slot is not the empty text.
bool flagOf(Spec* self, uint32_t slotId)
{
    String* value = stringSlot(self, slotId);
    return !value || !value->isEmpty();
}
void setFlag(MethodEnv* env, Spec* self, uint32_t slotId, bool on, const char* option)
{
    setText(env, self, slotId, on ? nameOf(env, option) : emptyText(env));
}

// setPublishPassword and setPostingPassword.
void setPassword(MethodEnv* env, Spec* self, String* password, String* salt, uint32_t hashSlot, uint32_t hashOption,
                 uint32_t authSlot, uint32_t authOption)
{
    if (!password || password->isEmpty()) {
        setText(env, self, hashSlot, emptyText(env));
        setText(env, self, authSlot, emptyText(env));
        return;
    }
    ::tolvane::ByteArrayObject* bytes = utf8Bytes(env, password);
    bytes->set_position(0);
    setText(env, self, authSlot, optionRecord(env, authOption, hexOfBytes(env, bytes)));
    setText(env, self, hashSlot, optionRecord(env, hashOption, saltedDigest(env, salt, bytes)));
}

}  // namespace

Atom GroupSpecifier::iinit(Spec* self, String* name, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    if (!name || name->isEmpty())
        raiseWithText(env, env->toplevel()->argumentErrorClass(), "Name can not be empty");
    setText(env, self, slotOf::m_tag, optionRecord(env, kGroupName, hexOfBytes(env, utf8Bytes(env, name))));
    setText(env, self, slotOf::m_unique, emptyText(env));
    callOwnMember(self, dispOf::set_routingEnabled, false);
    callOwnMember(self, dispOf::set_multicastEnabled, false);
    callOwnMember(self, dispOf::set_objectReplicationEnabled, false);
    callOwnMember(self, dispOf::set_postingEnabled, false);
    callOwnMember(self, dispOf::setPublishPassword, static_cast<String*>(nullptr), static_cast<String*>(nullptr));
    callOwnMember(self, dispOf::setPostingPassword, static_cast<String*>(nullptr), static_cast<String*>(nullptr));
    clearIPMulticastAddresses(self, apiDirectEnv(method::clearIPMulticastAddresses));
    clearBootstrapPeers(self, apiDirectEnv(method::clearBootstrapPeers));
    callOwnMember(self, dispOf::set_serverChannelEnabled, false);
    callOwnMember(self, dispOf::set_peerToPeerDisabled, false);
    callOwnMember(self, dispOf::set_ipMulticastMemberUpdatesEnabled, false);
    return kUndefinedAtom;
}

void GroupSpecifier::makeUnique(Spec* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    String* random = ::tolvane::cryptoRandomHexOf(env->toplevel(), kUniqueTagBytes);
    setText(env, self, slotOf::m_unique, optionRecord(env, kGroupName, random));
}

#define ZINTH_GROUPSPEC_FLAG(name, slotName, option)                              \
    bool GroupSpecifier::get_##name(Spec* self, MethodEnv* env)                   \
    {                                                                             \
        CompiledFrame frame(env);                                                 \
        requireReceiver(self, env);                                               \
        return flagOf(self, slotOf::slotName);                                    \
    }                                                                             \
    void GroupSpecifier::set_##name(Spec* self, bool on, MethodEnv* env)          \
    {                                                                             \
        CompiledFrame frame(env);                                                 \
        requireReceiver(self, env);                                               \
        setFlag(env, self, slotOf::slotName, on, option);                         \
    }

ZINTH_GROUPSPEC_FLAG(routingEnabled, m_routing, "0100")
ZINTH_GROUPSPEC_FLAG(multicastEnabled, m_multicast, "0101")
ZINTH_GROUPSPEC_FLAG(objectReplicationEnabled, m_objectReplication, "0102")
ZINTH_GROUPSPEC_FLAG(postingEnabled, m_posting, "0103")
ZINTH_GROUPSPEC_FLAG(serverChannelEnabled, m_openServerChannel, "010c")
ZINTH_GROUPSPEC_FLAG(peerToPeerDisabled, m_disablePeerToPeer, "010d")
ZINTH_GROUPSPEC_FLAG(ipMulticastMemberUpdatesEnabled, m_ipMulticastMemberUpdates, "011b")

#undef ZINTH_GROUPSPEC_FLAG

void GroupSpecifier::setPublishPassword(Spec* self, String* password, String* salt, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setPassword(env, self, password, salt, slotOf::m_publishAuthHash, kPublishPasswordHash, slotOf::m_publishAuth,
                kPublishAuthorization);
}

void GroupSpecifier::setPostingPassword(Spec* self, String* password, String* salt, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setPassword(env, self, password, salt, slotOf::m_postingAuthHash, kPostingPasswordHash, slotOf::m_postingAuth,
                kPostingAuthorization);
}

void GroupSpecifier::addBootstrapPeer(Spec* self, String* peerID, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setText(env, self, slotOf::m_bootstrapPeers,
            join(env, stringSlot(self, slotOf::m_bootstrapPeers), optionRecord(env, kBootstrapPeer, peerID)));
}

// The record is made first: a failing address leaves the list unchanged.
void GroupSpecifier::addIPMulticastAddress(Spec* self, String* address, Atom port, String* source, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    String* record = multicastAddressRecord(env, address, port, source);
    setText(env, self, slotOf::m_ipMulticastAddresses,
            join(env, stringSlot(self, slotOf::m_ipMulticastAddresses), record));
}

String* GroupSpecifier::toString(Spec* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return ownText(self, dispOf::groupspecWithAuthorizations);
}

String* GroupSpecifier::groupspecWithoutAuthorizations(Spec* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    String* text = nameOf(env, "G:");
    for (uint32_t slotId : {slotOf::m_routing, slotOf::m_multicast, slotOf::m_objectReplication, slotOf::m_posting,
                            slotOf::m_publishAuthHash, slotOf::m_postingAuthHash, slotOf::m_openServerChannel,
                            slotOf::m_disablePeerToPeer, slotOf::m_tag, slotOf::m_unique,
                            slotOf::m_ipMulticastMemberUpdates})
        text = join(env, text, stringSlot(self, slotId));
    // The empty option that closes the options naming the group.
    text = join(env, text, nameOf(env, "00"));
    return join(env, text, groupspecExtras(self, apiDirectEnv(method::groupspecExtras)));
}

String* GroupSpecifier::groupspecWithAuthorizations(Spec* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return join(env, ownText(self, dispOf::groupspecWithoutAuthorizations), ownText(self, dispOf::authorizations));
}

String* GroupSpecifier::authorizations(Spec* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return join(env, stringSlot(self, slotOf::m_publishAuth), stringSlot(self, slotOf::m_postingAuth));
}

void GroupSpecifier::clearIPMulticastAddresses(Spec* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setText(env, self, slotOf::m_ipMulticastAddresses, emptyText(env));
}

void GroupSpecifier::clearBootstrapPeers(Spec* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setText(env, self, slotOf::m_bootstrapPeers, emptyText(env));
}

String* GroupSpecifier::groupspecExtras(Spec* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return join(env, stringSlot(self, slotOf::m_ipMulticastAddresses), stringSlot(self, slotOf::m_bootstrapPeers));
}

String* GroupSpecifier::encodePublishAuthorization(SpecClass* self, String* password, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return optionRecord(env, kPublishAuthorization, hexOfBytes(env, utf8Bytes(env, password)));
}

String* GroupSpecifier::encodePostingAuthorization(SpecClass* self, String* password, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return optionRecord(env, kPostingAuthorization, hexOfBytes(env, utf8Bytes(env, password)));
}

String* GroupSpecifier::encodeIPMulticastAddressSpec(SpecClass* self, String* address, Atom port, String* source,
                                                     MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return multicastAddressRecord(env, address, port, source);
}

String* GroupSpecifier::encodeBootstrapPeerIDSpec(SpecClass* self, String* peerID, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return optionRecord(env, kBootstrapPeer, peerID);
}

String* GroupSpecifier::SaltedSHA256(SpecClass* self, String* salt, ::tolvane::ByteArrayObject* password, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return saltedDigest(env, salt, password);
}

String* GroupSpecifier::SHA256(SpecClass* self, ::tolvane::ByteArrayObject* bytes, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->calcSHA256Digest(bytes);
}

String* GroupSpecifier::encodeIPMulticastAddress(SpecClass* self, String* address, Atom port, String* source,
                                                 MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return multicastAddressRecord(env, address, port, source);
}

String* GroupSpecifier::inet_ptohex4(SpecClass* self, String* address, Atom port, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return readingText(env, readIPv4(env, address, port));
}

String* GroupSpecifier::inet_ptohex6(SpecClass* self, String* address, Atom port, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return readingText(env, readIPv6(env, address, port));
}

String* GroupSpecifier::hexByte(SpecClass* self, uint32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (value > 255)
        raiseRange(env);
    std::string out;
    appendByte(out, value);
    return asciiText(env, out);
}

String* GroupSpecifier::vlu(SpecClass* self, uint32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return asciiText(env, vluText(value));
}

String* GroupSpecifier::toOption(SpecClass* self, uint32_t option, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return optionRecord(env, option, value);
}

String* GroupSpecifier::byteArrayToHex(SpecClass* self, ::tolvane::ByteArrayObject* bytes, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return hexOfBytes(env, bytes);
}

::tolvane::ByteArrayObject* GroupSpecifier::stringToBytes(SpecClass* self, String* text, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return utf8Bytes(env, text);
}

}  // namespace tolvane::aot::api
