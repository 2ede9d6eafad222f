#include "storage/sql/engine/PageCodec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <pthread.h>

namespace tolvane {

namespace {

// Bytes 16 to 23 of page 1 stay clear.
constexpr uint32_t kClearHeaderStart = 16;
constexpr uint32_t kClearHeaderBytes = 8;

// IVs are drawn from OpenSSL's generator 256 at a time: a call costs about
// as much as the rest of a page's encoding, whatever its length. A forked
// child never uses what its parent drew (the same IV under the same key
// would give the same key stream).
constexpr size_t kIvPoolBytes = 256 * kCodecBlockBytes;
std::atomic<uint32_t> g_forkGeneration{0};
std::once_flag g_forkWatch;

struct IvPool {
    uint8_t bytes[kIvPoolBytes];
    size_t used = kIvPoolBytes;
    uint32_t generation = 0;
};
thread_local IvPool t_ivPool;

bool drawIv(uint8_t* iv)
{
    std::call_once(g_forkWatch, [] {
        pthread_atfork(nullptr, nullptr, [] { g_forkGeneration.fetch_add(1); });
    });
    IvPool& pool = t_ivPool;
    const uint32_t generation = g_forkGeneration.load();
    if (pool.used >= kIvPoolBytes || pool.generation != generation) {
        if (RAND_bytes(pool.bytes, int(kIvPoolBytes)) != 1)
            return false;
        pool.used = 0;
        pool.generation = generation;
    }
    std::memcpy(iv, pool.bytes + pool.used, kCodecBlockBytes);
    OPENSSL_cleanse(pool.bytes + pool.used, kCodecBlockBytes);
    pool.used += kCodecBlockBytes;
    return true;
}

EVP_CIPHER_CTX* newCipher(const EVP_CIPHER* cipher, const uint8_t* key)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return nullptr;
    static const uint8_t kZeroIv[kCodecBlockBytes] = {};
    if (EVP_EncryptInit_ex(context, cipher, nullptr, key, kZeroIv) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
        EVP_CIPHER_CTX_free(context);
        return nullptr;
    }
    return context;
}

void freeWorkBuffer(PageCodec* codec)
{
    if (!codec->workBuffer)
        return;
    OPENSSL_cleanse(codec->workBuffer, codec->workBufferSize);
    std::free(codec->workBuffer);
    codec->workBuffer = nullptr;
    codec->workBufferSize = 0;
    codec->workPageSize = 0;
}

// Key stream [0, P), 4 spare bytes, output page [4 + P, 4 + 2P), 4 spare
// bytes, scratch [8 + 2P, 8 + 4P) for the counter blocks and the chained
// blocks of the tag.
uint8_t* keyStream(PageCodec* codec)
{
    return codec->workBuffer;
}
uint8_t* outputPage(PageCodec* codec)
{
    return codec->workBuffer + 4 + codec->workPageSize;
}
uint8_t* scratch(PageCodec* codec)
{
    return codec->workBuffer + 8 + 2 * size_t(codec->workPageSize);
}

// A buffer for pages of at least the size (the codec's page size, or room
// for a tag over the given length).
bool ensureWorkBuffer(PageCodec* codec, uint32_t pageSize)
{
    if (codec->workBuffer && codec->workPageSize >= pageSize)
        return true;
    freeWorkBuffer(codec);
    const size_t size = 4 * size_t(pageSize) + 8;
    auto* made = static_cast<uint8_t*>(std::calloc(1, size));
    if (!made) {
        codec->allocationFailed = true;
        return false;
    }
    codec->workBuffer = made;
    codec->workBufferSize = size;
    codec->workPageSize = pageSize;
    return true;
}

// (U + 16) / 16 blocks of key stream at the start of the work buffer.
void makeKeyStream(PageCodec* codec, const CodecKeySlot& slot, const uint8_t* iv)
{
    const uint32_t blocks = (codec->usableSize + kCodecBlockBytes) / kCodecBlockBytes;
    uint8_t* counters = scratch(codec);
    const uint32_t start = uint32_t(iv[4]) | (uint32_t(iv[5]) << 8);
    // Each counter block is the IV with the 16-bit little-endian counter
    // (start + j, wrapping) as its 16-bit word at bytes 4 and 5.
    const __m128i base = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
    for (uint32_t j = 0; j < blocks; ++j) {
        const int counter = int((start + j) & 0xffff);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(counters + size_t(j) * kCodecBlockBytes),
                         _mm_insert_epi16(base, counter, 2));
    }
    // One call over every counter block: each is AES of that block alone.
    int written = 0;
    EVP_EncryptUpdate(slot.blocks, keyStream(codec), &written, counters, int(blocks * kCodecBlockBytes));
}

}  // namespace

PageCodec* newPageCodec()
{
    return new (std::nothrow) PageCodec();
}

void codecFree(PageCodec* codec)
{
    if (!codec)
        return;
    freeWorkBuffer(codec);
    clearKeySlot(&codec->writeKey);
    clearKeySlot(&codec->readKey);
    delete codec;
}

void codecSizeChanged(PageCodec* codec, uint32_t pageSize, uint32_t reservedBytes)
{
    codec->pageSize = pageSize;
    codec->usableSize = reservedBytes <= pageSize ? pageSize - reservedBytes : 0;
}

bool codecHasRoom(const PageCodec* codec)
{
    return codec->pageSize > 0 && codec->pageSize - codec->usableSize >= kCodecReservedBytes &&
           codec->usableSize % kCodecBlockBytes == 0;
}

bool deriveKey(CodecKeySlot* slot, const void* key, int length)
{
    clearKeySlot(slot);
    if (!key || length <= 0)
        return true;
    const auto* bytes = static_cast<const uint8_t*>(key);
    const int used = length < int(kCodecKeyBytes) ? length : int(kCodecKeyBytes);
    slot->rawKey[0] = bytes[0];
    for (int i = 1; i < int(kCodecKeyBytes); ++i)
        slot->rawKey[i] = bytes[i % used];
    slot->keyLength = uint8_t(used);
    slot->blocks = newCipher(EVP_aes_128_ecb(), slot->rawKey);
    slot->chain = newCipher(EVP_aes_128_cbc(), slot->rawKey);
    if (!slot->blocks || !slot->chain) {
        clearKeySlot(slot);
        return false;
    }
    slot->noKey = false;
    return true;
}

bool copyKeySlot(CodecKeySlot* to, const CodecKeySlot& from)
{
    if (to == &from)
        return true;
    if (from.noKey) {
        clearKeySlot(to);
        return true;
    }
    // The raw key derives to itself: its first L bytes are the key's.
    return deriveKey(to, from.rawKey, from.keyLength);
}

void clearKeySlot(CodecKeySlot* slot)
{
    EVP_CIPHER_CTX_free(slot->blocks);
    EVP_CIPHER_CTX_free(slot->chain);
    slot->blocks = nullptr;
    slot->chain = nullptr;
    OPENSSL_cleanse(slot->chained, sizeof slot->chained);
    OPENSSL_cleanse(slot->rawKey, sizeof slot->rawKey);
    slot->keyLength = 0;
    slot->noKey = true;
}

void aesEncryptBlock(const CodecKeySlot& slot, const uint8_t* input, uint8_t* output)
{
    int written = 0;
    EVP_EncryptUpdate(slot.blocks, output, &written, input, int(kCodecBlockBytes));
}

void xorBytes(size_t length, const uint8_t* a, const uint8_t* b, uint8_t* out)
{
    // Sixteen bytes a step, then the last eight and four on their own (out
    // may be a, as when a page is decoded in place).
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(x, y));
    }
    if (i + 8 <= length) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
        i += 8;
    }
    if (i < length) {
        uint32_t x;
        uint32_t y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        x ^= y;
        std::memcpy(out + i, &x, 4);
    }
}

bool cbcMac(PageCodec* codec, bool readKey, const uint8_t* data, size_t length, const uint8_t* iv, uint8_t* out)
{
    CodecKeySlot& slot = readKey ? codec->readKey : codec->writeKey;
    const size_t needed = std::max<size_t>(codec->pageSize, length + kCodecBlockBytes);
    if (slot.noKey || needed > 65536 + kCodecBlockBytes || !ensureWorkBuffer(codec, uint32_t(needed)))
        return false;
    // Chained encryption of the IV block and then the data: each output block
    // is AES(previous output XOR block), the last one is the tag. The chain
    // context goes on from its last output C, so the IV block fed is IV XOR
    // C, whose output is AES(IV) (setting the context's IV anew for every
    // page costs as much as the tag's blocks).
    uint8_t first[kCodecBlockBytes];
    xorBytes(kCodecBlockBytes, iv, slot.chained, first);
    uint8_t* chained = scratch(codec) + codec->workPageSize;
    int written = 0;
    EVP_EncryptUpdate(slot.chain, chained, &written, first, int(kCodecBlockBytes));
    if (length)
        EVP_EncryptUpdate(slot.chain, chained + kCodecBlockBytes, &written, data, int(length));
    std::memcpy(out, chained + length, kCodecBlockBytes);
    std::memcpy(slot.chained, out, kCodecBlockBytes);
    return true;
}

uint8_t* codecTransform(PageCodec* codec, uint8_t* page, uint32_t pageNumber, int operation)
{
    codec->tagMismatch = false;
    if (codec->allocationFailed)
        return nullptr;
    const CodecKeySlot& slot = (operation & kCodecUseReadKey) ? codec->readKey : codec->writeKey;
    if (slot.noKey)
        return page;
    // A key and no room for the tag and the IV: never written or read in
    // clear.
    if (!codecHasRoom(codec) || !ensureWorkBuffer(codec, codec->pageSize))
        return nullptr;
    const uint32_t size = codec->pageSize;
    const uint32_t usable = codec->usableSize;
    const bool readKey = (operation & kCodecUseReadKey) != 0;
    uint8_t iv[kCodecBlockBytes];
    uint8_t tag[kCodecBlockBytes];
    if (operation & kCodecEncode) {
        if (!drawIv(iv))
            return nullptr;
        if (operation & kCodecNewKeyStream)
            makeKeyStream(codec, slot, iv);
        const uint8_t* stream = keyStream(codec);
        uint8_t* out = outputPage(codec);
        if (!cbcMac(codec, readKey, page, usable, iv, tag))
            return nullptr;
        xorBytes(usable, page, stream, out);
        xorBytes(kCodecBlockBytes, tag, stream + usable, out + usable);
        std::memcpy(out + usable + kCodecBlockBytes, iv, kCodecBlockBytes);
        const uint32_t rest = usable + 2 * kCodecBlockBytes;
        std::memcpy(out + rest, page + rest, size - rest);
        if (pageNumber == 1)
            std::memcpy(out + kClearHeaderStart, page + kClearHeaderStart, kClearHeaderBytes);
        OPENSSL_cleanse(tag, sizeof tag);
        return out;
    }
    std::memcpy(iv, page + usable + kCodecBlockBytes, kCodecBlockBytes);
    if (operation & kCodecNewKeyStream)
        makeKeyStream(codec, slot, iv);
    const uint8_t* stream = keyStream(codec);
    xorBytes(usable + kCodecBlockBytes, page, stream, page);
    if (pageNumber == 1) {
        // Stored clear: undo the XOR just applied.
        xorBytes(kClearHeaderBytes, page + kClearHeaderStart, stream + kClearHeaderStart, page + kClearHeaderStart);
    }
    if (!cbcMac(codec, readKey, page, usable, iv, tag))
        return nullptr;
    if (CRYPTO_memcmp(tag, page + usable, kCodecBlockBytes) != 0) {
        std::memset(page, 0, size);
        codec->tagMismatch = true;
    }
    OPENSSL_cleanse(tag, sizeof tag);
    return page;
}

}  // namespace tolvane
