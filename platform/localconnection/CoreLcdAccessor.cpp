/*
 * Keeps a registry of listener names and a single message slot inside one shared block, editing
 * both in place. The registry is a packed run of NUL-terminated strings ended by an empty one:
 * registering writes over that end, unregistering closes the gap. Posting looks the message's
 * target up in the same registry, and expiry removes the target's registrations together with the
 * message. Nothing here takes the lock, so a caller must hold it across a call and for as long as
 * it uses pointers into the block.
 */
#include "platform/localconnection/CoreLcdAccessor.h"

#include "platform/localconnection/LocalConnectionBlock.h"
#include "player/security/SandboxType.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kSize = lcd::kRegistrySize;

char lowerAscii(uint8_t c)
{
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

bool equalIgnoringCase(const uint8_t* bytes, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (lowerAscii(bytes[i]) != lowerAscii(static_cast<uint8_t>(text[i])))
            return false;
    }
    return true;
}

// Whether a caller of the type passes over a registration made with the
// sandbox digit: local-with-file callers never see remote or
// local-with-network names, remote and local-with-network callers never see
// local-with-file names; the trusted kinds see everything.
bool passesOver(int32_t callerType, uint8_t digit)
{
    if (callerType == kSandboxLocalWithFile)
        return digit == '1' || digit == '3';
    if (callerType == kSandboxRemote || callerType == kSandboxLocalWithNetwork)
        return digit == '2';
    return false;
}

}  // namespace

uint8_t* CoreLcdAccessor::registry() const
{
    return m_block + lcd::kRegistryOffset;
}

// Only the first registry byte is cleared, since an empty first string already makes the registry
// empty; likewise a zero length empties the slot whatever its bytes hold.
void CoreLcdAccessor::setUpBlock(uint8_t* block)
{
    lcd::writeWord(block, lcd::kMarkerOffset, 1);
    lcd::writeWord(block, lcd::kSecondMarkerOffset, 1);
    lcd::writeWord(block, lcd::kTimeStampOffset, 0);
    lcd::writeWord(block, lcd::kLengthOffset, 0);
    block[lcd::kRegistryOffset] = 0;
}

// For a string without a NUL the result reaches exactly to the registry's end, so position +
// length == kSize is how callers recognise a cut-off string.
uint32_t CoreLcdAccessor::stringLength(uint32_t position) const
{
    const uint8_t* r = registry();
    uint32_t end = position;
    while (end < kSize && r[end] != 0)
        ++end;
    return end - position;
}

uint32_t CoreLcdAccessor::registryEnd() const
{
    const uint8_t* r = registry();
    uint32_t p = 0;
    while (p < kSize && r[p] != 0)
        p += stringLength(p) + 1;
    // Stepping over a cut-off last string leaves p at kSize + 1, which is brought back to kSize
    // here.
    return std::min(p, kSize);
}

// Not found is either kSize or the position of the terminating empty string, so callers test p >=
// kSize before they read r[p].
uint32_t CoreLcdAccessor::findRegistration(const char* name, int32_t callerType) const
{
    const uint8_t* r = registry();
    const size_t nameLength = std::strlen(name);
    uint32_t p = 0;
    while (p < kSize && r[p] != 0) {
        const uint32_t length = stringLength(p);
        if (length == nameLength && p + length < kSize && equalIgnoringCase(r + p, name, nameLength)) {
            // The shape "::x\0::y" after the name's NUL carries the sandbox
            // digit y; anything else is a bare name, seen by every caller.
            const uint32_t after = p + length + 1;
            // With "ab" at 0 the bytes run ab, NUL, ::3, NUL, ::1, NUL: after is 3, the colons
            // stand at 3, 4, 7 and 8, and the sandbox digit is at after + 6 = 9.
            const bool shaped = after + 6 < kSize && r[after] == ':' && r[after + 1] == ':' && r[after + 4] == ':'
                                && r[after + 5] == ':';
            if (!shaped || !passesOver(callerType, r[after + 6]))
                return p;
        }
        // A registration hidden from the caller does not end the walk, because the same name may
        // follow again with a digit the caller sees.
        p += length + 1;
    }
    return std::min(p, kSize);
}

int32_t CoreLcdAccessor::findVersion(const char* name, int32_t callerType)
{
    if (!m_block || !name)
        return 0;
    const uint8_t* r = registry();
    const uint32_t p = findRegistration(name, callerType);
    if (p >= kSize || r[p] == 0)
        return 0;
    const uint32_t after = p + stringLength(p) + 1;
    if (after + 2 < kSize && r[after] == ':' && r[after + 1] == ':')
        return static_cast<int32_t>(r[after + 2]) - '0';
    return 1;
}

int32_t CoreLcdAccessor::listNames(const char* prefix, const char* suffix, std::unique_ptr<const char*[]>* names)
{
    if (names)
        names->reset();
    if (!m_block)
        return 0;
    const uint8_t* r = registry();
    const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    const size_t suffixLength = suffix ? std::strlen(suffix) : 0;
    // The walk also meets the "::v" and "::d" strings that follow a name; the colon tests on the
    // first two characters keep them out of the answer.
    auto matches = [&](uint32_t p, uint32_t length) {
        // A string the registry's end cuts off is no name: it has no NUL.
        if (p + length >= kSize || r[p] == ':' || (length >= 2 && r[p + 1] == ':'))
            return false;
        if (prefix && (length < prefixLength || !equalIgnoringCase(r + p, prefix, prefixLength)))
            return false;
        if (suffix && (length < suffixLength || !equalIgnoringCase(r + p + length - suffixLength, suffix, suffixLength)))
            return false;
        return true;
    };
    // The first pass counts so that the array has the exact size, and the second fills it with the
    // same test. Both need an unchanged registry, and the pointers handed out go stale with the
    // next registration or removal.
    int32_t count = 0;
    for (uint32_t p = 0; p < kSize && r[p] != 0;) {
        const uint32_t length = stringLength(p);
        count += matches(p, length) ? 1 : 0;
        p += length + 1;
    }
    if (!names || count == 0)
        return count;
    *names = std::make_unique<const char*[]>(static_cast<size_t>(count));
    int32_t filled = 0;
    for (uint32_t p = 0; p < kSize && r[p] != 0;) {
        const uint32_t length = stringLength(p);
        if (matches(p, length))
            (*names)[filled++] = reinterpret_cast<const char*>(r + p);
        p += length + 1;
    }
    return count;
}

// Removes one registration per call, the first one visible to the caller type, so a name listed
// twice needs two calls.
int32_t CoreLcdAccessor::unregisterName(const char* name, int32_t callerType)
{
    if (!m_block || !name)
        return 0;
    uint8_t* r = registry();
    const uint32_t p = findRegistration(name, callerType);
    if (p >= kSize || r[p] == 0)
        return 0;
    const uint32_t end = registryEnd();
    // Removing "ab" at 0, stored with both strings, moves next from 3 to 7 to 11, so 11 bytes are
    // closed up. A bare name has no such strings and moves next only past its own NUL.
    uint32_t next = p + stringLength(p) + 1;
    // The version and sandbox strings, four bytes each when present.
    for (int part = 0; part < 2; ++part) {
        if (next + 1 < end && r[next] == ':' && r[next + 1] == ':')
            next += 4;
    }
    // Cut-off strings could carry next beyond the end; without this bound the unsigned tail - next
    // would wrap into a huge move.
    next = std::min(next, end);
    const uint32_t tail = end < kSize ? end + 1 : kSize;
    std::memmove(r + p, r + next, tail - next);
    // The move normally brings the terminating NUL along, but a registry full to its last byte has
    // none to bring, so it is written here.
    const uint32_t newEnd = end - (next - p);
    if (newEnd < kSize)
        r[newEnd] = 0;
    return 1;
}

// A duplicate is judged by what the caller type can see, so one name can be registered twice under
// digits hidden from each other's callers.
int32_t CoreLcdAccessor::registerName(const char* name, int32_t callerType, int32_t registrantType, char versionChar)
{
    if (!m_block || !name || !*name)
        return 0;
    uint8_t* r = registry();
    const uint32_t found = findRegistration(name, callerType);
    if (found < kSize && r[found] != 0)
        return 0;
    const size_t n = std::strlen(name);
    // The new entry starts on the old terminating NUL. It takes n + 10 bytes, 12 for "ab", and a
    // name that does not fit leaves the registry untouched.
    const uint32_t p = registryEnd();
    // The name and its NUL, "::v\0", "::d\0" and the new terminating NUL.
    if (p >= kSize || n + 10 > kSize - p)
        return 0;
    uint8_t* at = r + p;
    std::memcpy(at, name, n + 1);
    at += n + 1;
    // The sandbox digit is the type plus one, so type 0 is stored as '1', the form passesOver
    // compares against. The last zero is the registry's new end.
    const uint8_t strings[] = {':', ':', static_cast<uint8_t>(versionChar), 0,
                               ':', ':', static_cast<uint8_t>('1' + registrantType), 0, 0};
    std::memcpy(at, strings, sizeof strings);
    return 1;
}

// The block must not be null here. As a broken length clears the slot, even the reading operations
// can write to the block.
uint32_t CoreLcdAccessor::checkedMessageLength()
{
    const uint32_t length = lcd::readWord(m_block, lcd::kLengthOffset);
    if (length <= lcd::kMaxMessageLength)
        return length;
    clearMessage();
    return 0;
}

int32_t CoreLcdAccessor::readTargetName(char* buffer, size_t size)
{
    if (!m_block || !buffer)
        return 0;
    const uint32_t length = checkedMessageLength();
    if (length <= 1)
        return 0;
    const uint8_t* m = m_block + lcd::kMessageOffset;
    uint64_t header = 0;
    uint64_t nameLength = 0;
    // The name is an AMF0 string, with a two-byte big-endian length after marker 0x02 or a
    // four-byte one after 0x0C. The bytes 02 00 03 f o o give header 3 and nameLength 3, so the
    // message must hold at least 6 bytes.
    if (m[0] == 0x02) {
        header = 3;
        if (length < header)
            return 0;
        nameLength = (uint64_t(m[1]) << 8) | m[2];
    } else if (m[0] == 0x0C) {
        header = 5;
        if (length < header)
            return 0;
        nameLength = (uint64_t(m[1]) << 24) | (uint64_t(m[2]) << 16) | (uint64_t(m[3]) << 8) | m[4];
    } else {
        return 0;
    }
    // The 64-bit sums cannot wrap even for the largest four-byte length. The extra one is room for
    // the NUL, so a 1024-byte buffer takes names up to 1023 bytes.
    if (header + nameLength > length || nameLength + 1 > size)
        return 0;
    std::memcpy(buffer, m + header, static_cast<size_t>(nameLength));
    buffer[nameLength] = 0;
    return 1;
}

int32_t CoreLcdAccessor::postMessage(const uint8_t* bytes, uint32_t length, int32_t senderVersion, int32_t builtFor,
                                     int32_t senderType)
{
    if (!m_block)
        return kSlotBusy;
    if (checkedMessageLength() != 0)
        return kSlotBusy;
    // The slot holds at most its own size; a longer message is refused
    // before anything is written.
    if (length > lcd::kMaxMessageLength || (length && !bytes))
        return kPostRefused;
    // The message goes into the slot before its target is checked, because readTargetName reads
    // from the slot. A message whose target does not read counts as accepted and stays until it is
    // taken or expires.
    lcd::writeWord(m_block, lcd::kTimeStampOffset, lockTime());
    lcd::writeWord(m_block, lcd::kLengthOffset, length);
    if (length)
        std::memcpy(m_block + lcd::kMessageOffset, bytes, length);
    char target[lcd::kTargetNameBufferSize];
    if (!readTargetName(target, sizeof target))
        return kPostAccepted;
    const int32_t version = findVersion(target, senderType);
    if (version == 0) {
        clearMessage();
        return kPostRefused;
    }
    // Senders up to version 8 are not held to the version the message was built for.
    if (senderVersion <= 8 || version == builtFor)
        return kPostAccepted;
    // The receiver's version changed since the message was built.
    if (senderVersion > 10)
        clearMessage();
    return kPostRefused;
}

void CoreLcdAccessor::clearMessage()
{
    if (!m_block)
        return;
    lcd::writeWord(m_block, lcd::kTimeStampOffset, 0);
    lcd::writeWord(m_block, lcd::kLengthOffset, 0);
}

int32_t CoreLcdAccessor::expireMessage()
{
    if (!m_block || lcd::readWord(m_block, lcd::kLengthOffset) == 0)
        return 0;
    const uint32_t stamp = lcd::readWord(m_block, lcd::kTimeStampOffset);
    // The unsigned subtraction survives a wrap of the clock: stamp 0xFFFFFF00 and lock time 0x64
    // give 356, stale against a limit of 300. A stamp ahead of the lock time gives a negative age
    // and counts as fresh.
    const int32_t age = static_cast<int32_t>(lockTime() - stamp);
    if (age <= staleMilliseconds())
        return 0;
    char target[lcd::kTargetNameBufferSize];
    if (readTargetName(target, sizeof target)) {
        // The trusted type passes over no digit, so the loop removes each registration of the
        // name; it ends because every success shortens the registry.
        while (unregisterName(target, kSandboxLocalTrusted)) {
        }
    }
    clearMessage();
    return 1;
}

// The bytes stay in the block and the slot stays full; a caller that needs them after unlocking
// has to copy them first.
int32_t CoreLcdAccessor::peekMessage(const uint8_t** bytes, uint32_t* length)
{
    const uint32_t held = m_block ? checkedMessageLength() : 0;
    *bytes = held ? m_block + lcd::kMessageOffset : nullptr;
    *length = held;
    return held ? 1 : 0;
}
