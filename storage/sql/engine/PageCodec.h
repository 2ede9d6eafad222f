// The codec of encrypted database pages. Every page of an encrypted database
// file, and every page image of its rollback journal, holds its usable bytes
// encrypted with AES-128 in counter mode under a fresh random IV, with a
// 16-byte CBC-MAC tag over the clear bytes; the tag (encrypted) and the IV
// (clear) take the first 32 of the bytes the engine reserves at the end of
// every page:
//
//   offset in the page   length   content
//   0                    U        the usable bytes, encrypted; on page 1
//                                 bytes 16 to 23 stay clear (the engine
//                                 reads them before any key is known)
//   U                    16       the tag, encrypted
//   U + 16               16       the IV, clear
//   U + 32               R - 32   whatever the engine's page holds there
//
// P is the page size, R the reserved bytes (32 or more), U = P - R the
// usable size (a multiple of 16). A key stream of (U + 16) / 16 blocks is
// AES of the counter blocks: block 0 is the IV, each next one adds one to
// the 16-bit little-endian counter in IV bytes 4 and 5 (wrapping at 65536,
// no carry beyond byte 5). The tag is T = AES(IV), then T = AES(T XOR B) for
// each 16-byte block B of the usable bytes.
//
// AES comes from OpenSSL (its key schedule stands for the round keys of a
// key slot); the counter blocks are made here because OpenSSL's counter mode
// counts differently. IVs come from OpenSSL's RAND_bytes. Tags are compared
// with CRYPTO_memcmp. Key bytes, the key stream and the work buffer are
// wiped with OPENSSL_cleanse when they are let go.
//
// A page whose tag does not match (wrong key, damaged page, changed IV or
// tag) decodes to P zero bytes, which the engine reports as a corrupt page,
// or on page 1 as a file that is not a database. A slot with a key never
// passes a page through in clear: without the room for the tag and the IV
// the call fails instead.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace tolvane {

// The bytes the codec asks the engine to reserve at the end of every page.
constexpr uint32_t kCodecReservedBytes = 32;
constexpr uint32_t kCodecBlockBytes = 16;
constexpr uint32_t kCodecKeyBytes = 16;

// The operation bits of codecTransform: bit 0 chooses the read key (else the
// write key), bit 1 asks for a new key stream, bit 2 encodes (else decodes).
enum CodecOperation : int {
    kCodecUseReadKey = 1,
    kCodecNewKeyStream = 2,
    kCodecEncode = 4,
    // A page read from a database or journal file.
    kCodecDecodePage = kCodecUseReadKey | kCodecNewKeyStream,
    // A page about to be written to the database file.
    kCodecEncodeForDatabase = kCodecEncode | kCodecNewKeyStream,
    // A page image about to be written to a journal.
    kCodecEncodeForJournal = kCodecEncode | kCodecNewKeyStream | kCodecUseReadKey,
};

// One key of a codec.
struct CodecKeySlot {
    // Key bytes in use, 1 to 16; 0 with no key.
    uint8_t keyLength = 0;
    // Made from a null or empty key: pages pass through unchanged.
    bool noKey = true;
    // The AES-128 key schedule of the raw key, kept by OpenSSL: a context
    // for single blocks and the key stream, one for the chained blocks of
    // the tag.
    EVP_CIPHER_CTX* blocks = nullptr;
    EVP_CIPHER_CTX* chain = nullptr;
    // The chaining value the chain context carries into its next block (its
    // last output block; zero when made).
    uint8_t chained[kCodecBlockBytes] = {};
    uint8_t rawKey[kCodecKeyBytes] = {};
};

// The codec of one database file.
struct PageCodec {
    // Encodes pages for the database file.
    CodecKeySlot writeKey;
    // Decodes pages, and encodes pages for the journal. Equal to the write
    // key except while the database is re-encrypted.
    CodecKeySlot readKey;
    // Allocating the work buffer failed: every later page call fails.
    bool allocationFailed = false;
    // The last decode found a tag that did not match (the page was zeroed).
    bool tagMismatch = false;
    // P and U (a page size of 65536 does not fit 16 bits).
    uint32_t pageSize = 0;
    uint32_t usableSize = 0;
    // The key stream at its start; the encoded output page begins 4 + P
    // bytes into it; scratch room for the counter blocks and the chained
    // blocks of the tag after that. Made on the first page call, made again
    // only when the page size grows.
    uint8_t* workBuffer = nullptr;
    size_t workBufferSize = 0;
    uint32_t workPageSize = 0;
};

// A zeroed codec with two empty slots; null when memory ran out.
PageCodec* newPageCodec();
// Wipes and frees the work buffer and both slots, then the codec.
void codecFree(PageCodec* codec);
// Records P and U = P - R.
void codecSizeChanged(PageCodec* codec, uint32_t pageSize, uint32_t reservedBytes);
// Whether the page layout has room for the tag and the IV.
bool codecHasRoom(const PageCodec* codec);

// A null key or a length of 0 or less gives the slot without a key.
// Otherwise L = min(length, 16), raw byte 0 = key byte 0 and raw byte i = key
// byte (i mod L), so a short key repeats and a long one is cut; then the key
// schedule. False when OpenSSL could not make its contexts.
bool deriveKey(CodecKeySlot* slot, const void* key, int length);
// A copy of a slot (its own key schedule); false when memory ran out.
bool copyKeySlot(CodecKeySlot* to, const CodecKeySlot& from);
// Wipes the slot's key bytes and frees its key schedule.
void clearKeySlot(CodecKeySlot* slot);

// AES-128 encryption of one 16-byte block.
void aesEncryptBlock(const CodecKeySlot& slot, const uint8_t* input, uint8_t* output);
// out = a XOR b over a length that is a multiple of 4.
void xorBytes(size_t length, const uint8_t* a, const uint8_t* b, uint8_t* out);
// T = AES(IV); T = AES(T XOR B) for each 16-byte block B of the data (a
// multiple of 16 long); out = T. The read key when readKey is set. False
// when the slot has no key or the work buffer cannot be made.
bool cbcMac(PageCodec* codec, bool readKey, const uint8_t* data, size_t length, const uint8_t* iv, uint8_t* out);

// The page data the engine is to use: a decoded page is decoded in place
// and returned; an encoded page is written to the output page of the work
// buffer, which is returned (the engine's own page is left as it was). A
// slot without a key returns the page unchanged. Null when the work buffer
// cannot be made, the IV cannot be drawn, or the slot has a key and the page
// has no room for the tag and the IV.
uint8_t* codecTransform(PageCodec* codec, uint8_t* page, uint32_t pageNumber, int operation);

}  // namespace tolvane
