// The gradient ramp cache: one shared, counted ramp per distinct gradient,
// the edge allocator the rasteriser draws its shapes' edges from, and the
// bitmaps of bitmap characters with the links that show them on nodes.
#include "player/core/CorePlayer.h"
#include "player/core/render/GradRampHashTable.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"
#include "render/software/REdge.h"
#include "vm/gc/AllocFlags.h"
#include "vm/gc/FixedAlloc.h"

#include <algorithm>
#include <cstring>
#include <new>

uint32_t GradRampHashTable::hashOf(const GradRampKey& key)
{
    const int32_t n = std::min<int32_t>(key.definition.count, kGradientMaxStops);
    const uint32_t first = n ? key.definition.colors[0] : 0;
    const uint32_t last = n ? key.definition.colors[n - 1] : 0;
    return ((last ^ first) & 0x3FFFFFFFu) + (static_cast<uint32_t>(key.definition.count) << 26) +
           (static_cast<uint32_t>(key.mode) << 30);
}

bool GradRampHashTable::keysMatch(const GradRampKey& a, const GradRampKey& b)
{
    if ((a.mode & kGradientInterpolationMask) != (b.mode & kGradientInterpolationMask))
        return false;
    if (a.definition.count != b.definition.count)
        return false;
    const int32_t n = std::min<int32_t>(a.definition.count, kGradientMaxStops);
    for (int32_t i = 0; i < n; ++i) {
        if (a.definition.colors[i] != b.definition.colors[i] || a.definition.ratios[i] != b.definition.ratios[i])
            return false;
    }
    return true;
}

uint32_t GradRampHashTable::hashKey(uintptr_t key) const
{
    return hashOf(*reinterpret_cast<const GradRampKey*>(key));
}

bool GradRampHashTable::keysEqual(uintptr_t storedKey, uintptr_t key) const
{
    return keysMatch(*reinterpret_cast<const GradRampKey*>(storedKey), *reinterpret_cast<const GradRampKey*>(key));
}

void GradRampHashTable::releaseEntry(uintptr_t, uintptr_t value)
{
    delete reinterpret_cast<GradRampEntry*>(value);
}

uintptr_t GradRampHashTable::get(const GradRampKey& key) const
{
    uintptr_t value = 0;
    return lookup(reinterpret_cast<uintptr_t>(&key), &value) ? value : 0;
}

const GradientRamp* CoreRasterAnswers::acquireGradientRamp(const GradientDefinition& definition, uint8_t mode)
{
    // A description with more stops than a gradient holds gets no ramp.
    if (!m_gradRampTable || definition.count > kGradientMaxStops)
        return nullptr;
    GradRampKey key{};
    key.definition.count = definition.count;
    std::copy_n(definition.ratios, definition.count, key.definition.ratios);
    std::copy_n(definition.colors, definition.count, key.definition.colors);
    key.mode = mode;
    if (auto* found = reinterpret_cast<GradRampEntry*>(m_gradRampTable->get(key))) {
        ++found->references;
        return &found->ramp;
    }
    auto* entry = new (std::nothrow) GradRampEntry{};
    if (!entry)
        return nullptr;
    entry->key = key;
    entry->references = 1;
    gradientBuildRamp(&entry->ramp, &entry->key.definition, mode & kGradientInterpolationMask);
    if (!m_gradRampTable->insert(reinterpret_cast<uintptr_t>(&entry->key), reinterpret_cast<uintptr_t>(entry))) {
        delete entry;
        return nullptr;
    }
    return &entry->ramp;
}

void CoreRasterAnswers::releaseGradientRamp(const GradientRamp* ramp)
{
    if (!ramp || !m_gradRampTable)
        return;
    const auto* held = reinterpret_cast<const GradRampEntry*>(ramp);
    auto* entry = reinterpret_cast<GradRampEntry*>(m_gradRampTable->get(held->key));
    if (!entry || entry->references == 0)
        return;
    if (--entry->references == 0)
        m_gradRampTable->remove(reinterpret_cast<uintptr_t>(&entry->key));
}

int32_t CoreRenderPart::gradientRampCount() const
{
    return m_gradRampTable ? m_gradRampTable->numItems() : 0;
}

REdge* CoreRasterAnswers::allocateEdge()
{
    // A short heap answers no edge: the shape is drawn without it.
    if (!m_edgeAlloc)
        return nullptr;
    return static_cast<REdge*>(m_edgeAlloc->alloc(Krgc::kAllocCanFail));
}

void CoreRasterAnswers::freeEdge(REdge* edge)
{
    if (edge && m_edgeAlloc)
        m_edgeAlloc->free(edge);
}

size_t CoreRenderPart::liveEdgeCount() const
{
    return m_edgeAlloc ? m_edgeAlloc->itemsInUse() : 0;
}

// A bitmap character's bitmap: a view of the character's tag in the movie's
// data, decoded on demand. The header is read at once so that the bitmap
// knows its size before any pixels are decoded (a Bitmap and its BitmapData
// report it, and a loaded image's LoaderInfo reads it from them). The
// character holds one use, recorded here until it is given back; the
// BitmapData objects that show it hold their own.
SBitmapCore* CoreSwfAnswers::createCharacterBitmap(SCharacter* character)
{
    ScriptPlayer* movie = character ? character->m_player : nullptr;
    if (!movie || !character->m_data || character->m_dataLength <= 0)
        return nullptr;
    SharedDataRef* block = movie->script();
    const auto* tag = static_cast<const uint8_t*>(character->m_data);
    if (!block || !block->data || tag < block->data || tag - block->data > block->held - character->m_dataLength)
        return nullptr;
    const auto offset = static_cast<int32_t>(tag - block->data);
    auto* bitmap = new SBitmapCore(block, offset, character->m_dataLength, m_gc);
    bitmap->addUser();
    m_characterBitmaps.insert(bitmap);
    bitmap->decode(this, movie, true);
    return bitmap;
}

// The character's use goes back once: a bitmap whose use the player already
// gave back (or never made) is left to its other users.
void CoreSwfAnswers::releaseCharacterBitmap(SBitmapCore* bitmap)
{
    if (bitmap && m_characterBitmaps.erase(bitmap) != 0)
        bitmap->releaseUser();
}

void CoreRenderPart::releaseRemainingCharacterBitmaps()
{
    std::unordered_set<SBitmapCore*> remaining;
    remaining.swap(m_characterBitmaps);
    for (SBitmapCore* bitmap : remaining)
        bitmap->releaseUser();
}

// The link of a node that shows a bitmap character by itself. The node is
// made after its record, so the link names no user yet. The link holds a
// use of the character's bitmap: the node may outlive the character (a
// FreeCharacter tag, the movie's characters freed while its nodes are still
// listed) and must not be left showing a freed bitmap.
void* CoreSwfAnswers::createBitmapUserLink(SCharacter* bitmap, coreplayer::View*, SCharacter* source)
{
    SBitmapCore* shown = bitmap && bitmap->m_type == SCharacter::kBitmap ? bitmap->u.bitmap.bitmap : nullptr;
    return new BitmapUserLink(shown, nullptr, source, true);
}

// A node's bitmap link, made by the timeline or by a script's Bitmap: it is
// released (its bitmap forgotten, the use it holds given back) and freed
// with the node's record.
void CoreSwfAnswers::destroyBitmapUserLink(void* link)
{
    if (auto* userLink = static_cast<BitmapUserLink*>(link)) {
        userLink->release();
        delete userLink;
    }
}
