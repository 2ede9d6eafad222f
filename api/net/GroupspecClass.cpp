/*
 * Turns raw bytes into hexadecimal text for the two natives, which only forward to free functions
 * that need no class instance, just a toplevel. Each free function checks its argument, has
 * OpenSSL fill a fixed stack buffer and passes that to one shared formatter. No state is kept
 * between calls.
 */
#include "api/net/GroupspecClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/strings/String.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>

namespace tolvane {

namespace groupspec_natives {

constexpr uint32_t kMostRandomBytes = 32;
constexpr char kHexDigits[] = "0123456789abcdef";

// Writes the high half of each byte first, so 0x3a becomes "3a". count must not exceed 32, which
// both callers keep to; no terminator is written, so the length 2 * count goes along with the
// text.
String* hexText(AvmCore* core, const uint8_t* bytes, uint32_t count)
{
    char text[2 * SHA256_DIGEST_LENGTH > 2 * kMostRandomBytes ? 2 * SHA256_DIGEST_LENGTH : 2 * kMostRandomBytes];
    for (uint32_t i = 0; i < count; ++i) {
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
    return core->newStringLatin1(text, static_cast<int32_t>(2 * count));
}

}  // namespace groupspec_natives

ScriptObject* GroupspecClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<GroupspecObject>(ivtable, prototype);
}

String* GroupspecClass::calcSHA256Digest(ByteArrayObject* bytes)
{
    return sha256HexOf(toplevel(), bytes);
}

String* GroupspecClass::GetCryptoRandomString(uint32_t count)
{
    return cryptoRandomHexOf(toplevel(), count);
}

String* sha256HexOf(Toplevel* toplevel, ByteArrayObject* bytes)
{
    if (!bytes)
        toplevel->throwNullParameterError("bytes");
    const ByteArray& array = bytes->byteArray();
    uint8_t digest[SHA256_DIGEST_LENGTH];
    static const uint8_t kNothing = 0;
    // An empty array is hashed as zero bytes from a valid address, so it gives the ordinary digest
    // of empty input whatever its buffer pointer holds.
    SHA256(array.length() ? array.buffer() : &kNothing, array.length(), digest);
    return groupspec_natives::hexText(toplevel->core(), digest, SHA256_DIGEST_LENGTH);
}

String* cryptoRandomHexOf(Toplevel* toplevel, uint32_t count)
{
    // This bound keeps the stack array below from overflowing. A count of 0 passes it, skips the
    // random source and gives an empty text.
    if (count > groupspec_natives::kMostRandomBytes)
        return nullptr;
    uint8_t bytes[groupspec_natives::kMostRandomBytes];
    if (count && RAND_bytes(bytes, static_cast<int>(count)) != 1) {
        // Never hand out bytes the source did not vouch for.
        ClassClosure* errors = toplevel->errorClass();
        AvmCore* core = toplevel->core();
        Atom argv[] = {errors->toAtom(), core->newStringFromUtf8CString("The random-byte source failed.")->toAtom()};
        core->throwAtom(errors->construct(1, argv));
    }
    return groupspec_natives::hexText(toplevel->core(), bytes, count);
}

}  // namespace tolvane
