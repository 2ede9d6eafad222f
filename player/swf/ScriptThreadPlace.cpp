// The display-list control tags: placing, removing, tab indices and the
// background colour, each handed to the display list through the services.
#include "player/swf/CharacterDictionary.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"

#include "player/foundation/geometry/SRGB.h"
#include "player/swf/SCharacter.h"

#include <cstring>

namespace {

// The flags PlaceObject gives: character and matrix.
constexpr uint32_t kPlaceObjectFlags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
// The priority of a background colour from the movie's data.
constexpr int kTagBackgroundPriority = 1;

// The zero-terminated string at the reader, inside its tag: the reader
// moves past the zero. Without a zero before the tag end (or the bytes
// held) the result is null and m_outOfRange is set.
const char* tagString(SParser& reader)
{
    // The result points into the tag's own bytes and is not a copy, so there is nothing to free.
    const uint8_t* at = reader.cursor();
    const int32_t left = reader.bytesLeftInTag();
    const void* zero = at && left > 0 ? std::memchr(at, 0, static_cast<size_t>(left)) : nullptr;
    if (!zero) {
        reader.m_outOfRange = true;
        return nullptr;
    }
    // The distance to the zero is the string's length, and the 1 steps over the zero. With "box"
    // at position 100 the zero is 3 bytes on, so m_pos becomes 104.
    reader.m_pos += static_cast<int32_t>(static_cast<const uint8_t*>(zero) - at) + 1;
    return reinterpret_cast<const char*>(at);
}

// One byte checked against the bytes held only (not the tag end).
uint8_t byteInBlock(ScriptThread& reader)
{
    const int32_t tagEnd = reader.m_tagEnd;
    // Lifting the tag end for this one read leaves only the check against the bytes held. The real
    // end must go back straight after, because the later fields of placeObject2 measure against
    // it.
    reader.m_tagEnd = INT32_MAX;
    const auto value = static_cast<uint8_t>(reader.getCheckedField(1));
    reader.m_tagEnd = tagEnd;
    return value;
}

} // namespace

// Wraps a bitmap in a record of its own, so that it can be placed like any other character. The
// services must exist, which placeObject2 checks first. Null means the allocation failed;
// otherwise the caller holds the record until a display node takes it.
SCharacter* ScriptThread::newBitmapDisplayRecord(SCharacter* bitmap, SCharacter* source)
{
    SwfPlayerServices* svc = services();
    auto* record = new (std::nothrow)
        SCharacter(m_movie, SCharacter::kIdPlacedBitmap, SCharacter::kBitmapObject, SCharacter::kTagCodeScript);
    if (!record)
        return nullptr;
    record->u.bitmapObject.userLink = svc->createBitmapUserLink(bitmap, m_view, source);
    record->m_flags |= SCharacter::kFlagOwnedByNode;
    return record;
}

// Reads one byte when bytes is 1 and a word otherwise, and gives 0 if that read failed. The flag
// is cleared first so that an earlier failure isn't mistaken for this one, then both are merged: a
// failure seen before the call is still reported after it.
uint16_t ScriptThread::getCheckedField(int bytes)
{
    const bool before = m_outOfRange;
    m_outOfRange = false;
    const uint16_t value = bytes == 1 ? getByte() : getWord();
    const bool failed = m_outOfRange;
    m_outOfRange = before || failed;
    return failed ? 0 : value;
}

// Counterpart of newBitmapDisplayRecord for a record that no node took. Null is accepted, which
// lets placeObject2 call it on every way out.
void ScriptThread::freeBitmapDisplayRecord(SCharacter* record)
{
    if (!record)
        return;
    record->freeData();
    delete record;
}

void ScriptThread::placeObject2(bool isPlaceObject2)
{
    SwfPlayerServices* svc = services();
    ScriptPlayer* movie = m_movie;
    if (!svc || !movie || !m_player)
        return;
    // The flags are one byte in the PlaceObject2 form and two in the later one, where the second
    // byte fills bits 8 to 15: bytes 0x06 then 0x01 give 0x0106.
    uint32_t flags = getByte();
    if (!isPlaceObject2)
        flags |= uint32_t{getByte()} << 8;
    PlaceInfo info(m_player, m_player->emptyName());
    info.flags = flags;
    info.depth = getWord();

    // The character: by class name, as a bitmap shown by itself, by id, or
    // none (a move of what is at the depth).
    SCharacter* privateRecord = nullptr;
    const bool hasImage = (flags & PlaceInfo::kHasImage) != 0;
    if ((flags & PlaceInfo::kHasClassName) && movie->m_isAS3) {
        const char* className = tagString(*this);
        SCharacter* found = className ? svc->findCharacterForClass(movie, className) : nullptr;
        if (!found)
            return;
        if (hasImage) {
            // Only a bitmap can be wrapped for display, so an image flag on any other kind of
            // character ends the tag with nothing placed.
            if (found->m_type != SCharacter::kBitmap)
                return;
            privateRecord = newBitmapDisplayRecord(found, nullptr);
            if (!privateRecord)
                return;
            found = privateRecord;
        }
        info.character = found;
    } else if (hasImage && (flags & PlaceInfo::kHasCharacter)) {
        SCharacter* bitmap = CharacterDictionary::find(movie, getWord());
        if (!bitmap || bitmap->m_type != SCharacter::kBitmap)
            return;
        // A bitmap found by id is also passed as the link's source, whereas one found by class
        // name passes null.
        privateRecord = newBitmapDisplayRecord(bitmap, bitmap);
        if (!privateRecord)
            return;
        info.character = privateRecord;
    } else if (flags & PlaceInfo::kHasCharacter) {
        info.character = CharacterDictionary::find(movie, getCheckedField(2));
        if (!info.character)
            return;
    }
    // Everything past this point that ends the tag frees the private record.
    struct Abandon {
        // Held by reference, so the destructor sees the value privateRecord has on leaving:
        // setting it to null further down cancels the free.
        SCharacter*& record;
        ~Abandon() { freeBitmapDisplayRecord(record); }
    } abandon{privateRecord};

    // The optional fields from here on have no markers of their own. Each one starts where the
    // previous one stopped, so the order of these tests is the layout of the tag and can't be
    // changed.
    if (flags & PlaceInfo::kHasMatrix)
        getMatrixChecked(&info.matrix);
    if (flags & PlaceInfo::kHasColorTransform)
        getColorTransformChecked(&info.colorTransform, true);
    if (flags & PlaceInfo::kHasRatio)
        info.ratio = getCheckedField(2);
    if (flags & PlaceInfo::kHasName) {
        // The name is read inside the tag only: an unterminated name at the
        // end of the data places nothing.
        const char* name = tagString(*this);
        if (!name)
            return;
        info.name = m_player->internName(name);
    }
    if (flags & PlaceInfo::kHasClipDepth)
        info.clipDepth = getCheckedField(2);
    if (flags & PlaceInfo::kHasFilterList)
        info.filters = svc->readFilterList(*this);
    struct FreeFilters {
        // The list is released on every exit, a successful placement included. This guard copies
        // the pointer, so it has to be built after the list is read.
        SwfPlayerServices* svc;
        SurfaceFilterList* filters;
        ~FreeFilters()
        {
            if (filters)
                svc->freeFilterList(filters);
        }
    } freeFilters{svc, info.filters};
    if (flags & PlaceInfo::kHasBlendMode)
        info.blendMode = static_cast<uint8_t>(getCheckedField(1));
    if (flags & PlaceInfo::kHasCacheAsBitmap)
        info.cacheAsBitmap = byteInBlock(*this);
    if (flags & PlaceInfo::kHasVisible)
        info.visible = static_cast<uint8_t>(getCheckedField(1));
    if (flags & PlaceInfo::kHasOpaqueBackground) {
        // The colour takes four bytes, and the tag is given up if fewer remain before its end.
        if (m_tagEnd - m_pos < 4) {
            m_outOfRange = true;
            return;
        }
        info.opaqueBackground = getRGBA(true);
    }
    if ((flags & PlaceInfo::kHasClipActions) && !runsAS3()) {
        // The cache byte is read without regard to the tag end, so the reader may already be past
        // it. Stopping here keeps the length below from going negative.
        if (m_pos > m_tagEnd) {
            m_outOfRange = true;
            return;
        }
        // Clip actions are whatever is left of the tag. With m_pos at 250 and the tag end at 300
        // the length is 50. They are passed on unparsed, and only for classic content.
        info.clipActions = cursor();
        info.clipActionsLength = m_tagEnd - m_pos;
        info.clipActionsPosition = m_pos + m_baseOffset;
    }
    info.version = movie->getVersion();
    info.thread = this;
    info.firstFrameAfterTag = true;
    const bool move = (flags & PlaceInfo::kMove) != 0;
    if (!move && placementWouldNestItself(info.character))
        return;

    // The display list owns the private record once it shows it.
    SObject* node = move ? svc->moveObject(m_rootNode, info) : svc->placeObject(m_rootNode, info);
    // A null node means that nothing took the record, so it stays set and Abandon frees it.
    if (node)
        privateRecord = nullptr;
}

// The oldest placing tag has no flags: id, depth and matrix are always there. A tag too short for
// its id asks the player to quit, while an unknown id is just ignored.
void ScriptThread::placeObject()
{
    const uint16_t id = getWord();
    if (m_outOfRange) {
        if (m_player)
            m_player->setQuitRequested(true);
        return;
    }
    ScriptPlayer* movie = m_movie;
    SCharacter* character = movie ? CharacterDictionary::find(movie, id) : nullptr;
    const uint16_t depth = getWord();
    SwfPlayerServices* svc = services();
    if (!character || !svc || placementWouldNestItself(character))
        return;
    PlaceInfo info(m_player, ScriptAtom());
    info.flags = kPlaceObjectFlags;
    info.character = character;
    info.depth = depth;
    getMatrix(&info.matrix);
    // Bytes left after the matrix are the only sign of a colour transform, so its flag is added
    // here and not read from the tag.
    if (m_pos < m_tagEnd) {
        getColorTransform(&info.colorTransform, false);
        info.flags |= PlaceInfo::kHasColorTransform;
    }
    info.version = movie->getVersion();
    info.firstFrameAfterTag = true;
    svc->placeObject(m_rootNode, info);
}

void ScriptThread::removeObject()
{
    // The older removal tag carries a character id before the depth. It is read only to reach the
    // depth, which alone picks what is removed.
    if (m_tagCode == swftag::kRemoveObject)
        getWord();
    const uint16_t depth = getWord();
    if (SwfPlayerServices* svc = services())
        svc->removeObject(m_rootNode, depth);
}

void ScriptThread::setTabIndex()
{
    const uint16_t depth = getWord();
    const uint16_t index = getWord();
    SwfPlayerServices* svc = services();
    if (!svc || !m_rootNode)
        return;
    // Walks the root's children to the first one at this depth. If none is there the tag has no
    // effect, and the index isn't kept for a later placement.
    for (SObject* child = svc->nodeFirstChild(m_rootNode); child; child = svc->nodeNextSibling(child)) {
        if (svc->nodeDepth(child) == depth) {
            svc->setNodeTabIndex(child, index);
            return;
        }
    }
}

void ScriptThread::setBackgroundColor()
{
    // Without a view or services the colour is left unread and nothing changes.
    SwfPlayerServices* svc = services();
    if (!m_view || !svc)
        return;
    const SRGB color = getRGBA(false);
    svc->setBackgroundColor(m_view, color, kTagBackgroundPriority);
}
