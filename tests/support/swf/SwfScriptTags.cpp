/*
 * Each helper writes its fields in file order into a byte buffer, or takes the bytes as they are,
 * and passes them to makeTag with the tag's code. The asset tags share one routine for the counted
 * list of ids and names, and differ only in what precedes it.
 */
#include "tests/support/swf/SwfScriptTags.h"

#include "tests/support/swf/SwfBitWriter.h"
#include "tests/support/swf/SwfTagCodes.h"

#include <stdexcept>

namespace swftest {

namespace {

void writeEntries(SwfBitWriter& w, std::span<const AssetEntry> entries)
{
    // The count field has 16 bits. Unchecked, 65536 entries would be announced as 0 while all
    // their bytes still followed.
    if (entries.size() > 0xFFFF)
        throw std::out_of_range("more than 65535 entries");
    w.u16(static_cast<uint16_t>(entries.size()));
    for (const auto& e : entries) {
        w.u16(e.id);
        w.string(e.name);
    }
}

SwfTag entriesTag(uint16_t code, std::span<const AssetEntry> entries)
{
    SwfBitWriter w;
    writeEntries(w, entries);
    return makeTag(code, w.take());
}

}  // namespace

SwfTag defineSceneAndFrameLabelData(std::span<const Scene> scenes, std::span<const FrameLabel> labels)
{
    SwfBitWriter w;
    // Each list starts with its own count, so an empty list still writes a 0 and the labels can be
    // found after the scenes.
    w.encodedU32(static_cast<uint32_t>(scenes.size()));
    for (const auto& s : scenes) {
        w.encodedU32(s.frameOffset);
        w.string(s.name);
    }
    w.encodedU32(static_cast<uint32_t>(labels.size()));
    for (const auto& l : labels) {
        w.encodedU32(l.frame);
        w.string(l.name);
    }
    return makeTag(kDefineSceneAndFrameLabelData, w.take());
}

SwfTag exportAssets(std::span<const AssetEntry> entries)
{
    return entriesTag(kExportAssets, entries);
}

SwfTag importAssets(std::string_view url, std::span<const AssetEntry> entries)
{
    SwfBitWriter w;
    w.string(url);
    writeEntries(w, entries);
    return makeTag(kImportAssets, w.take());
}

SwfTag importAssets2(std::string_view url, std::span<const AssetEntry> entries, uint8_t reserved1,
                     uint8_t reserved2)
{
    SwfBitWriter w;
    w.string(url);
    // These two bytes between the URL and the count are the whole layout difference from
    // importAssets, and are written as given.
    w.u8(reserved1);
    w.u8(reserved2);
    writeEntries(w, entries);
    return makeTag(kImportAssets2, w.take());
}

SwfTag symbolClass(std::span<const AssetEntry> entries)
{
    return entriesTag(kSymbolClass, entries);
}

SwfTag doAction(std::span<const uint8_t> actions)
{
    // Nothing is appended here, so the caller's bytes must already include the end flag if the
    // test wants one.
    return makeTag(kDoAction, {actions.begin(), actions.end()});
}

SwfTag doInitAction(uint16_t spriteId, std::span<const uint8_t> actions)
{
    SwfBitWriter w;
    w.u16(spriteId);
    w.bytes(actions);
    return makeTag(kDoInitAction, w.take());
}

SwfTag doAbc(std::span<const uint8_t> abc)
{
    return makeTag(kDoAbc, {abc.begin(), abc.end()});
}

SwfTag doAbc2(uint32_t flags, std::string_view name, std::span<const uint8_t> abc)
{
    SwfBitWriter w;
    // The block has no length field of its own: it starts after the name's terminating zero and
    // runs to the end of the tag.
    w.u32(flags);
    w.string(name);
    w.bytes(abc);
    return makeTag(kDoAbc2, w.take());
}

}  // namespace swftest
