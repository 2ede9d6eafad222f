/*
 * Answers the display list's questions about a text line and manages the lifetime of its node's
 * temporary bitmap. Bounds and glyph queries all go through line(), so a node that has lost its
 * line reports empty rectangles and no glyphs. The bitmap is shared with a cache item: a purge
 * calls back into the node, and the node then deletes the item along with the bitmap.
 */
#include "api/text/engine/TextSObject.h"

#include "api/text/engine/TextLineObject.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/draw/DisplayRenderState.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/SBitmapCore.h"
#include "player/display/node/TextLineNodeAnswers.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/SRECT.h"

namespace tolvane {

namespace {

DeviceFontCache* fontCacheOf(DisplayPlayer* player)
{
    // The unchecked cast requires the player to be a CorePlayer.
    return player ? &static_cast<CorePlayer*>(player)->deviceFontCache() : nullptr;
}

SObject* newLineNode(DisplayPlayer* player)
{
    if (!player)
        return nullptr;
    // The node starts without a line, so its bounds stay empty until setLine() is called.
    return new (player->gc()) TextSObject(player, nullptr);
}

const TextLineNodeAnswers kLineNodeAnswers{&newLineNode};

}  // namespace

void installTextLineNodeAnswers()
{
    TextLineNodeAnswers::installed() = &kLineNodeAnswers;
}

TextSObject::TextSObject(DisplayPlayer* player, TextLineObject* line) : m_device(fontCacheOf(player)), m_line(line)
{
    // No character depth; an identity matrix, shown, unscaled, with the
    // focus rectangle left to the player. Placement names the node.
    depth = -1;
    matrixSet(&matrix, 1, 0, 0, 1, 0, 0);
    flags |= Visible;
    xScalePercent = 100.0;
    yScalePercent = 100.0;
    setFocusRect(-1);
}

TextSObject::~TextSObject()
{
    // Must run while m_tempTexture is still held, because it detaches the texture from the bitmap
    // before deleting the bitmap.
    releaseTempBitmap();
    if (m_tempTexture)
        m_tempTexture->releaseUser();
    m_tempTexture = nullptr;
}

TextSObject* TextSObject::of(SObject* node)
{
    return node && node->kind == SCharacter::kTextLine ? dynamic_cast<TextSObject*>(node) : nullptr;
}

TextLineObject* TextSObject::line() const
{
    // The line owns the node; once the node lost its object (the line was
    // collected first) there is no line to read.
    return m_line && getScriptObject() == m_line ? m_line : nullptr;
}

void TextSObject::calcCharacterBounds(bool, SRECT* out)
{
    rectSetEmpty(out);
    if (const TextLineObject* owner = line())
        *out = owner->inkBounds();
}

void TextSObject::calcTextBounds(SRECT* out)
{
    calcCharacterBounds(true, out);
}

void TextSObject::getLogicalBounds(SRECT* out) const
{
    rectSetEmpty(out);
    if (const TextLineObject* owner = line())
        *out = owner->bounds();
}

void TextSObject::calcTransformedBounds(const MATRIX& m, SRECT* out)
{
    SRECT ink;
    calcCharacterBounds(true, &ink);
    // Empty ink skips the matrix, so an empty line stays empty whatever m holds.
    if (rectIsEmpty(&ink)) {
        rectSetEmpty(out);
        return;
    }
    matrixTransformRect(&m, &ink, out);
}

bool TextSObject::hasDeviceGlyphs() const
{
    const TextLineObject* owner = line();
    return owner && !owner->scalingMode3() && owner->deviceClusters() > 0;
}

bool TextSObject::hasOutlineGlyphs() const
{
    const TextLineObject* owner = line();
    if (!owner)
        return false;
    // Device clusters move here under scaling mode 3, so no cluster is claimed by both queries:
    // with 5 outline and 3 device clusters this is 8 in mode 3, otherwise 5. The sum is widened
    // first so that it cannot wrap.
    const uint64_t clusters =
        uint64_t{owner->outlineClusters()} + (owner->scalingMode3() ? owner->deviceClusters() : 0u);
    return clusters > 0;
}

uint64_t TextSObject::memoryUsage() const
{
    uint64_t bytes = kBaseMemoryUsage;
    // Four bytes a pixel: a 100 by 20 bitmap adds 8000. The cache item counts rowBytes() instead,
    // so padded rows make the two figures differ.
    if (m_tempBitmap)
        bytes += uint64_t{static_cast<uint32_t>(m_tempBitmap->width())} *
                 static_cast<uint32_t>(m_tempBitmap->height()) * 4;
    if (m_tempTexture)
        bytes += kTempTextureBytes;
    if (m_tempColorMade)
        bytes += kTempColorBytes;
    if (m_tempEdgesMade)
        bytes += kTempEdgesBytes;
    return bytes;
}

void TextSObject::releaseTempBitmap()
{
    if (!m_tempBitmap)
        return;
    // The colour and rectangle that show the bitmap go with it.
    freeRenderLists();
    // Only the source is dropped; the texture object is kept for the next bitmap.
    if (m_tempTexture)
        m_tempTexture->attachSource(nullptr, 0, 0);
    if (m_tempBitmapLocked)
        m_tempBitmap->unlock(true);
    m_tempBitmapLocked = false;
    // The item goes first: it counts the bitmap's bytes.
    delete m_tempCacheItem;
    m_tempCacheItem = nullptr;
    delete m_tempBitmap;
    m_tempBitmap = nullptr;
    m_tempContext = nullptr;
}

TextSObjectTempBitmapCacheItem::TextSObjectTempBitmapCacheItem(BitmapCache* cache, Canvas* bitmap, TextSObject* node)
    : BitmapCacheItem(cache, kKind), bitmap(bitmap), node(node)
{
}

TextSObjectTempBitmapCacheItem::~TextSObjectTempBitmapCacheItem()
{
    // Runs here, while byteSize() still resolves to this class.
    removeFromCache();
}

uint64_t TextSObjectTempBitmapCacheItem::byteSize()
{
    return bitmap ? static_cast<uint64_t>(bitmap->rowBytes()) * static_cast<uint64_t>(bitmap->height()) : 0;
}

bool TextSObjectTempBitmapCacheItem::canPurge()
{
    const DisplayRenderState* state = node ? node->getSurfaceRenderState() : nullptr;
    return !(state && state->renderDepth > 0);
}

void TextSObjectTempBitmapCacheItem::purge()
{
    // This deletes the item itself, so no member may be touched after the call.
    if (node)
        node->releaseTempBitmap();
}

}  // namespace tolvane
