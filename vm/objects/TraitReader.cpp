/*
 * Walks a list of ABC traits stored as variable-length integers, one record per call. A record's
 * length is known only once it has been decoded, so a single cursor moves forward through the
 * count, the records and their metadata and cannot jump ahead. skipInstanceHeader moves a cursor
 * past the leading fields of an instance record, which Traits::traitListPos needs before a reader
 * can be opened.
 */
#include "vm/objects/TraitReader.h"

#include "vm/objects/AbcVarint.h"

namespace tolvane {

namespace {

constexpr uint8_t kTraitKindMask = 0x0F;
constexpr uint8_t kClassProtectedNs = 0x08;

}  // namespace

TraitReader::TraitReader(const uint8_t* listPos) : m_pos(listPos)
{
    if (m_pos)
        m_count = readVarintTrusted(m_pos);
}

bool TraitReader::next(TraitEntry& entry)
{
    if (m_index >= m_count)
        return false;
    ++m_index;
    entry = TraitEntry{};
    entry.name = readVarintTrusted(m_pos);
    entry.tag = *m_pos++;
    entry.kind = entry.tag & kTraitKindMask;
    switch (entry.kind) {
    case kTraitSlot:
    case kTraitConst:
        entry.id = readVarintTrusted(m_pos);
        entry.info = readVarintTrusted(m_pos);
        entry.valueIndex = readVarintTrusted(m_pos);
        // The kind byte is present only with a non-zero value index; reading it regardless would
        // shift every later trait by one byte.
        if (entry.valueIndex)
            entry.valueKind = *m_pos++;
        break;
    case kTraitClass:
        entry.id = readVarintTrusted(m_pos);
        entry.info = readVarintTrusted(m_pos);
        break;
    default:
        // Methods, getters, setters (and the functions the loader refuses):
        // the dispatch id is skipped.
        readVarintTrusted(m_pos);
        entry.id = readVarintTrusted(m_pos);
        break;
    }
    // The metadata is stepped over too, so that the cursor ends on the next trait's name.
    entry.metadataPos = m_pos;
    if (entry.hasMetadata()) {
        const uint32_t items = readVarintTrusted(m_pos);
        for (uint32_t i = 0; i < items; ++i)
            readVarintTrusted(m_pos);
    }
    return true;
}

const uint8_t* skipInstanceHeader(const uint8_t* pos)
{
    readVarintTrusted(pos);  // name
    readVarintTrusted(pos);  // super name
    const uint8_t flags = *pos++;
    if (flags & kClassProtectedNs)
        readVarintTrusted(pos);
    const uint32_t interfaces = readVarintTrusted(pos);
    for (uint32_t i = 0; i < interfaces; ++i)
        readVarintTrusted(pos);
    return pos;
}

}  // namespace tolvane
