/*
 * Builds the tags that place, change and remove display objects, along with those that describe
 * the file as a whole. Each helper writes its fields in tag order and hands the body to makeTag().
 * For the later place tags, the flags and the body come from the same optional members but are
 * worked out separately: presentFlags() computes the announcement, and the writers test the
 * members again. An explicit flag value therefore changes what is announced and leaves the rest of
 * the body alone.
 */
#include "tests/support/swf/SwfControlTags.h"

#include "tests/support/swf/SwfTagCodes.h"

namespace swftest {

namespace {

constexpr uint8_t kFirstLongClipEventVersion = 6;

// Depth has no flag because it is written in every case. The flags set here all lie in the low
// byte, which lets the PlaceObject2 overload narrow the result without loss.
uint16_t fieldFlags(const PlaceFields& p)
{
    uint16_t flags = 0;
    if (p.move)
        flags |= kPlaceMove;
    if (p.characterId)
        flags |= kPlaceHasCharacter;
    if (p.matrix)
        flags |= kPlaceHasMatrix;
    if (p.colorTransform)
        flags |= kPlaceHasColorTransform;
    if (p.ratio)
        flags |= kPlaceHasRatio;
    if (p.name)
        flags |= kPlaceHasName;
    if (p.clipDepth)
        flags |= kPlaceHasClipDepth;
    if (p.clipActions)
        flags |= kPlaceHasClipActions;
    return flags;
}

// From the character id to the clip depth, in tag order.
void writeMiddleFields(SwfBitWriter& w, const PlaceFields& p)
{
    // Presence of the member decides, not the flag word. These fields carry no tags of their own,
    // so a reader can only find them by flags and order.
    if (p.characterId)
        w.u16(*p.characterId);
    if (p.matrix)
        writeMatrix(w, *p.matrix);
    // The last argument selects the form with alpha, unlike the plain form that placeObject()
    // writes.
    if (p.colorTransform)
        writeColorTransform(w, *p.colorTransform, true);
    if (p.ratio)
        w.u16(*p.ratio);
    if (p.name)
        w.string(*p.name);
    if (p.clipDepth)
        w.u16(*p.clipDepth);
}

void writeEventFlags(SwfBitWriter& w, uint32_t events, uint8_t swfVersion)
{
    if (swfVersion >= kFirstLongClipEventVersion)
        w.u32(events);
    else
        w.u16(static_cast<uint16_t>(events));
}

}  // namespace

SwfTag showFrame()
{
    return makeTag(kShowFrame);
}

SwfTag end()
{
    return makeTag(kEnd);
}

SwfTag placeObject(uint16_t characterId, uint16_t depth, const Matrix& matrix,
                   const std::optional<ColorTransform>& colorTransform)
{
    SwfBitWriter w;
    w.u16(characterId);
    w.u16(depth);
    writeMatrix(w, matrix);
    // No flag announces this field; a reader can tell that it is there only because the body has
    // bytes left after the matrix.
    if (colorTransform)
        writeColorTransform(w, *colorTransform, false);
    return makeTag(kPlaceObject, w.take());
}

uint8_t presentFlags(const PlaceObject2& p)
{
    return static_cast<uint8_t>(fieldFlags(p));
}

uint16_t presentFlags(const PlaceObject3& p)
{
    uint16_t flags = fieldFlags(p);
    if (p.filters)
        flags |= kPlaceHasFilterList;
    if (p.blendMode)
        flags |= kPlaceHasBlendMode;
    if (p.cacheAsBitmap)
        flags |= kPlaceHasCacheAsBitmap;
    if (p.className)
        flags |= kPlaceHasClassName;
    // This flag has no field of its own in the body, so setting it adds no bytes.
    if (p.hasImage)
        flags |= kPlaceHasImage;
    if (p.visible)
        flags |= kPlaceHasVisible;
    if (p.opaqueBackground)
        flags |= kPlaceHasOpaqueBackground;
    return flags;
}

SwfTag placeObject2(const PlaceObject2& p)
{
    SwfBitWriter w;
    // Overriding the flags with 0 while a matrix is set still writes the matrix, only unannounced.
    w.u8(p.flags.value_or(presentFlags(p)));
    w.u16(p.depth);
    writeMiddleFields(w, p);
    if (p.clipActions)
        w.bytes(*p.clipActions);
    return makeTag(kPlaceObject2, w.take());
}

SwfTag placeObject3(const PlaceObject3& p)
{
    const uint16_t flags = p.flags.value_or(presentFlags(p));
    SwfBitWriter w;
    // The low byte goes first and has the PlaceObject2 layout; the second byte holds the flags
    // from kPlaceHasFilterList up.
    w.u8(static_cast<uint8_t>(flags));
    w.u8(static_cast<uint8_t>(flags >> 8));
    w.u16(p.depth);
    // The class name comes between the depth and the character id, so it cannot be part of
    // writeMiddleFields().
    if (p.className)
        w.string(*p.className);
    writeMiddleFields(w, p);
    if (p.filters)
        w.bytes(*p.filters);
    if (p.blendMode)
        w.u8(*p.blendMode);
    if (p.cacheAsBitmap)
        w.u8(*p.cacheAsBitmap);
    if (p.visible)
        w.u8(*p.visible);
    if (p.opaqueBackground)
        writeRgba(w, *p.opaqueBackground);
    // Clip actions close the body, after the fields that only PlaceObject3 has.
    if (p.clipActions)
        w.bytes(*p.clipActions);
    return makeTag(kPlaceObject3, w.take());
}

std::vector<uint8_t> clipActions(std::span<const ClipActionRecord> records, uint8_t swfVersion)
{
    SwfBitWriter w;
    w.u16(0);  // reserved
    // The header announces the union of the events of all records: records with 0x01 and 0x04 give
    // 0x05. It must be known before the first record is written.
    uint32_t all = 0;
    for (const auto& r : records)
        all |= r.events;
    writeEventFlags(w, all, swfVersion);
    for (const auto& r : records) {
        writeEventFlags(w, r.events, swfVersion);
        // The key code counts towards the record size: a key code with the default single action
        // byte gives 2. If it were left out, a reader skipping by size would land one byte early.
        const size_t keyBytes = r.keyCode ? 1 : 0;
        w.u32(static_cast<uint32_t>(keyBytes + r.actions.size()));  // ActionRecordSize
        if (r.keyCode)
            w.u8(*r.keyCode);
        w.bytes(r.actions);
    }
    // The end marker has the same width as the event flags, 2 or 4 bytes. A record whose written
    // events are 0 looks just like it.
    writeEventFlags(w, 0, swfVersion);  // ClipActionEndFlag
    return w.take();
}

SwfTag removeObject(uint16_t characterId, uint16_t depth)
{
    SwfBitWriter w;
    w.u16(characterId);
    w.u16(depth);
    return makeTag(kRemoveObject, w.take());
}

SwfTag removeObject2(uint16_t depth)
{
    SwfBitWriter w;
    w.u16(depth);
    return makeTag(kRemoveObject2, w.take());
}

SwfTag freeCharacter(uint16_t characterId)
{
    SwfBitWriter w;
    w.u16(characterId);
    return makeTag(kFreeCharacter, w.take());
}

SwfTag setBackgroundColor(Rgb color)
{
    SwfBitWriter w;
    writeRgb(w, color);
    return makeTag(kSetBackgroundColor, w.take());
}

SwfTag frameLabel(std::string_view name, bool namedAnchor)
{
    SwfBitWriter w;
    w.string(name);
    // A named anchor is marked by an extra byte after the terminating zero; for a plain label the
    // byte is absent, not 0.
    if (namedAnchor)
        w.u8(1);
    return makeTag(kFrameLabel, w.take());
}

SwfTag setTabIndex(uint16_t depth, uint16_t tabIndex)
{
    SwfBitWriter w;
    w.u16(depth);
    w.u16(tabIndex);
    return makeTag(kSetTabIndex, w.take());
}

SwfTag placeBitmap(uint16_t bitmapId, uint16_t depth, const Rect& bounds)
{
    SwfBitWriter w;
    w.u16(bitmapId);
    w.u16(depth);
    writeRect(w, bounds);
    // The rectangle is packed in bits; take() fills up a last partial byte with zeros.
    return makeTag(kPlaceBitmap, w.take());
}

SwfTag fileAttributes(uint32_t flags)
{
    SwfBitWriter w;
    w.u32(flags);
    return makeTag(kFileAttributes, w.take());
}

SwfTag scriptLimits(uint16_t maxRecursionDepth, uint16_t timeoutSeconds)
{
    SwfBitWriter w;
    w.u16(maxRecursionDepth);
    w.u16(timeoutSeconds);
    return makeTag(kScriptLimits, w.take());
}

SwfTag debugId(const std::array<uint8_t, 16>& uuid)
{
    return makeTag(kDebugId, {uuid.begin(), uuid.end()});
}

SwfTag enableDebugger2(std::string_view passwordDigest, uint16_t reserved)
{
    SwfBitWriter w;
    w.u16(reserved);
    w.string(passwordDigest);
    return makeTag(kEnableDebugger2, w.take());
}

SwfTag protect(const std::optional<std::string>& passwordDigest)
{
    SwfBitWriter w;
    // An absent digest gives an empty body, while a present but empty one still writes three
    // bytes: the reserved word and the terminating zero.
    if (passwordDigest) {
        w.u16(0);
        w.string(*passwordDigest);
    }
    return makeTag(kProtect, w.take());
}

SwfTag metadata(std::string_view xml)
{
    SwfBitWriter w;
    w.string(xml);
    return makeTag(kMetadata, w.take());
}

}  // namespace swftest
