// The definition tags of shapes, morph shapes, bitmaps, buttons, sprites,
// video streams and binary data, and the bitmap placement of movies made in
// memory. Each makes one character that records where its body lies in the
// movie's data; the body is read when the character is drawn or decoded.
#include "player/classic/model/SharedDataRef.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"

#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

// Twips per pixel.
constexpr int32_t kTwipsPerPixel = 20;
// The smoothing bit of VideoFlags (cleared in the record).
constexpr uint8_t kVideoSmoothing = 0x01;

} // namespace

// Turns a position counted from the start of the script block into an address. The result points
// into the block and owns nothing; without a block or its data it is null.
const uint8_t* ScriptThread::dataAt(int32_t position)
{
    SharedDataRef* block = script();
    return block && block->data ? block->data + position : nullptr;
}

// Starts a definition whose tag begins with a character id. The id is read before the movie is
// looked at, so the cursor stands after it even when null comes back. Callers then simply return,
// and finishTag moves on to the next tag.
SCharacter* ScriptThread::newDefinition(uint32_t type, bool keepTagCode)
{
    const uint16_t id = getWord();
    SCharacter* character = m_movie ? m_movie->createCharacter(id) : nullptr;
    if (!character)
        return nullptr;
    character->m_type = type;
    if (keepTagCode)
        character->m_tagCode = m_tagCode;
    return character;
}

// Takes everything from the cursor to the tag end as the body, so a caller must have read its
// header fields first. With m_pos at 112 and m_tagEnd at 150, the body is 38 bytes long.
void ScriptThread::setBody(SCharacter* character)
{
    character->m_data = dataAt(m_pos);
    character->m_dataLength = m_tagEnd - m_pos;
}

void ScriptThread::defineShape(int32_t code)
{
    SCharacter* shape = newDefinition(SCharacter::kShape, true);
    if (!shape)
        return;
    getRect(&shape->m_bounds);
    // The edge bounds start as a copy of the bounds, since the older shape tags carry one
    // rectangle. DefineShape4 has a second one, which overwrites the copy.
    shape->m_edgeBounds = shape->m_bounds;
    if (code == swftag::kDefineShape4) {
        getRect(&shape->m_edgeBounds);
        shape->u.shape.flags = getByte();
    }
    setBody(shape);
}

void ScriptThread::defineMorphShape(int32_t code)
{
    SCharacter* morph = newDefinition(SCharacter::kMorphShape, true);
    if (!morph)
        return;
    getRect(&morph->m_bounds);
    getRect(&morph->u.morph.endBounds);
    // Start and end shapes each get their own bounds as edge bounds, unless DefineMorphShape2
    // supplies separate ones. The rectangles are read in the order in which the tag stores them:
    // start, then end.
    morph->m_edgeBounds = morph->m_bounds;
    morph->u.morph.endEdgeBounds = morph->u.morph.endBounds;
    if (code == swftag::kDefineMorphShape2) {
        getRect(&morph->m_edgeBounds);
        getRect(&morph->u.morph.endEdgeBounds);
        morph->u.morph.flags = getByte();
    }
    // Rectangles that ran past the tag would give setBody a negative length. The flag makes
    // finishTag ask the player to quit once this handler has returned.
    if (m_pos > m_tagEnd)
        m_outOfRange = true;
    setBody(morph);
}

void ScriptThread::defineBits()
{
    SCharacter* bitmap = newDefinition(SCharacter::kBitmap, false);
    if (!bitmap)
        return;
    // The decoder reads the tag's own header at m_data: the tag start, for
    // a short header as for a long one (after a long header and the id it
    // is 8 bytes back; after a short one it would lie 4 bytes before the tag).
    bitmap->m_data = dataAt(m_tagPos);
    // The length is counted from the tag start too, so it covers the header and the id: a tag from
    // 100 to 150 gives 50 bytes.
    bitmap->m_dataLength = m_tagEnd - m_tagPos;
    if (SwfPlayerServices* svc = services())
        bitmap->u.bitmap.bitmap = svc->createCharacterBitmap(bitmap);
}

void ScriptThread::defineJPEGTables()
{
    ScriptPlayer* movie = m_movie;
    SwfPlayerServices* svc = services();
    // Once the movie holds tables, a later JPEGTables tag is ignored.
    if (!movie || !svc || movie->m_jpegTables)
        return;
    movie->m_jpegTables = svc->readJpegTables(*this);
}

void ScriptThread::defineButton()
{
    SCharacter* button = newDefinition(SCharacter::kButton, true);
    if (!button)
        return;
    // Both pointers must be null here, because defineButtonExtra takes a non-null one to mean that
    // the data has already been recorded.
    button->u.button.soundData = nullptr;
    button->u.button.cxformData = nullptr;
    // DefineButton has no flags byte. For DefineButton2 it must be read before setBody, or it
    // would become the first byte of the body.
    button->u.button.flags = m_tagCode == swftag::kDefineButton2 ? getByte() : 0;
    setBody(button);
    button->m_streamOffset = m_pos + m_baseOffset;
}

void ScriptThread::defineButtonExtra(bool colorTransform)
{
    SCharacter* button = m_movie ? CharacterDictionary::find(m_movie, getWord()) : nullptr;
    if (!button || button->m_type != SCharacter::kButton)
        return;
    // References to the chosen pair let one check and one store serve both the sound tag and the
    // colour transform tag. The first tag of each kind wins.
    const uint8_t*& data = colorTransform ? button->u.button.cxformData : button->u.button.soundData;
    int32_t& length = colorTransform ? button->u.button.cxformLength : button->u.button.soundLength;
    if (data)
        return;
    data = dataAt(m_pos);
    length = m_tagEnd - m_pos;
}

void ScriptThread::defineSprite()
{
    SCharacter* sprite = newDefinition(SCharacter::kSprite, false);
    if (!sprite)
        return;
    sprite->u.sprite.frameCount = getWord();
    // Measured after the frame count, so it equals the body length that setBody stores. The
    // sprite's own tags are not read here; finishTag steps over them.
    sprite->u.sprite.tagLength = m_tagEnd - m_pos;
    sprite->u.sprite.cleared = 0;
    sprite->u.sprite.frameLabels = nullptr;
    setBody(sprite);
    sprite->m_streamOffset = m_pos + m_baseOffset;
}

void ScriptThread::defineVideoStream()
{
    SCharacter* video = newDefinition(SCharacter::kVideo, false);
    if (!video)
        return;
    SCharacter::VideoData& v = video->u.video;
    v.frameCount = getWord();
    v.lastFrame = SCharacter::VideoData::kNoFrame;
    video->m_bounds.xmin = 0;
    // The tag gives the size in pixels while bounds are in twips: a width of 320 becomes 6400.
    video->m_bounds.xmax = int32_t{getWord()} * kTwipsPerPixel;
    video->m_bounds.ymin = 0;
    video->m_bounds.ymax = int32_t{getWord()} * kTwipsPerPixel;
    v.videoFlags = static_cast<uint8_t>(getByte() & ~kVideoSmoothing);
    v.codec = getByte();
    video->m_edgeBounds = video->m_bounds;
    v.frameData = nullptr;
    v.frameLengths = nullptr;
    // A stream without frames keeps null arrays. videoFrame tests for this before it divides by
    // the frame count.
    if (v.frameCount == 0)
        return;
    // One slot per frame in each array, zeroed so that a frame whose VideoFrame tag has not been
    // read shows a null pointer and a zero length.
    v.frameData = static_cast<const uint8_t**>(
        Krgc::systemAlloc(size_t{v.frameCount} * sizeof(const uint8_t*), Krgc::kSystemAllocZero));
    v.frameLengths = static_cast<int32_t*>(
        Krgc::systemAlloc(size_t{v.frameCount} * sizeof(int32_t), Krgc::kSystemAllocZero));
    // Both arrays are needed. If either is missing the character is released, and nothing may
    // touch it afterwards.
    if (!v.frameData || !v.frameLengths)
        m_movie->freeCharacter(video->m_id, true);
}

void ScriptThread::videoFrame()
{
    SCharacter* video = m_movie ? CharacterDictionary::find(m_movie, getWord()) : nullptr;
    if (!video || video->m_type != SCharacter::kVideo || video->u.video.frameCount == 0 || !video->u.video.frameData)
        return;
    // The remainder keeps the index inside the arrays: with 10 frames, frame number 12 lands in
    // slot 2. A number met again replaces the earlier entry.
    const int32_t index = getWord() % video->u.video.frameCount;
    video->u.video.frameData[index] = dataAt(m_pos);
    video->u.video.frameLengths[index] = m_tagEnd - m_pos;
}

void ScriptThread::defineBinaryData()
{
    const uint16_t id = getWord();
    // Four bytes lie between the id and the payload; they are stepped over so that setBody starts
    // at the payload.
    skip(4);
    SCharacter* binary = m_movie ? m_movie->createCharacter(id) : nullptr;
    if (!binary)
        return;
    binary->m_type = SCharacter::kBinaryData;
    setBody(binary);
}

void ScriptThread::defineScalingGrid()
{
    const uint16_t id = getCheckedField(2);
    SCharacter* character = m_movie ? CharacterDictionary::find(m_movie, id) : nullptr;
    if (!character)
        return;
    // The grid stays undecoded in the tag's data. It may belong to a character of any type, and a
    // later tag for the same id replaces it.
    character->m_scale9Grid = dataAt(m_pos);
    character->m_scale9GridLength = m_tagEnd - m_pos;
}

void ScriptThread::placeBitmap()
{
    SwfPlayerServices* svc = services();
    SCharacter* bitmap = m_movie ? CharacterDictionary::find(m_movie, getWord()) : nullptr;
    if (!svc || !m_player || !bitmap || bitmap->m_type != SCharacter::kBitmap)
        return;
    // The placement gets its own record, so the bounds read below go there and the dictionary's
    // bitmap keeps its own. The depth comes before the rectangle in the tag, which fixes the order
    // of the reads.
    SCharacter* record = newBitmapDisplayRecord(bitmap, nullptr);
    if (!record)
        return;
    PlaceInfo info(m_player, m_player->emptyName());
    info.depth = getWord();
    getRect(&record->m_bounds);
    record->m_edgeBounds = record->m_bounds;
    info.flags = PlaceInfo::kHasCharacter;
    info.character = record;
    info.thread = this;
    info.version = m_movie->getVersion();
    // The display list owns the record once it shows it.
    if (!svc->placeObject(m_rootNode, info))
        freeBitmapDisplayRecord(record);
}
