// The native side of GroupSpecifier: the SHA-256 digest of a byte array and
// a text of cryptographically random bytes, both as lower-case hexadecimal,
// over OpenSSL's digest and random source. Everything else of the class is
// compiled; an instance is a plain object with the class's string slots.
// Included by the API block's ids header, which sees the generated slot
// structures.
#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

class ByteArrayObject;
class String;
class Toplevel;

class GroupspecObject final : public ScriptObject {
public:
    GroupspecObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // The compiled class's variables, embedded as the last member.
    aot::api::GroupspecObjectSlots slots;
};

class GroupspecClass final : public ClassClosure {
public:
    explicit GroupspecClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // ---- Natives
    // The 64 hexadecimal digits of the SHA-256 digest of the array's bytes,
    // from index 0 to its length (its position is neither used nor moved).
    // TypeError 2007 naming "bytes" for null.
    String* calcSHA256Digest(ByteArrayObject* bytes);
    // count random bytes (0 to 32) from the system's cryptographic source,
    // two hexadecimal digits each; null for a count above 32. A failure of
    // the source raises an Error rather than give predictable bytes.
    String* GetCryptoRandomString(uint32_t count);
};

// The natives' work, for the compiled bodies of the class: the digest's 64
// hexadecimal digits (TypeError 2007 naming "bytes" for null) and count
// random bytes in hexadecimal (null above 32).
String* sha256HexOf(Toplevel* toplevel, ByteArrayObject* bytes);
String* cryptoRandomHexOf(Toplevel* toplevel, uint32_t count);

}  // namespace tolvane
