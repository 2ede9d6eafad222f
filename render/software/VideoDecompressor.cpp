#include "render/software/VideoDecompressor.h"

#include "vm/gc/SystemAlloc.h"

VideoDecompressor::~VideoDecompressor()
{
    for (CachedRow& row : m_rows)
        Krgc::systemFreeIfSet(row.pixels);
}

void VideoDecompressor::forgetCachedRows()
{
    for (CachedRow& row : m_rows)
        row.count = 0;
}

const uint32_t* VideoDecompressor::fetchCachedRow(int32_t slot, int32_t u, int32_t v, int32_t count)
{
    if (slot < 0 || slot >= kRowSlots || count <= 0)
        return nullptr;
    CachedRow& row = m_rows[slot];
    const uint32_t position = static_cast<uint32_t>(u >> 16) << 16 | (static_cast<uint32_t>(v >> 16) & 0xFFFF);
    if (row.count >= count && row.position == position)
        return row.pixels;
    if (row.capacity < count) {
        Krgc::systemFreeIfSet(row.pixels);
        row.pixels = static_cast<uint32_t*>(Krgc::systemAlloc(static_cast<size_t>(count) * sizeof(uint32_t)));
        row.capacity = count;
    }
    row.count = 0;
    // Whole pixels from the row's first column.
    if (!fetchRow(u & ~0xFFFF, v, count, row.pixels))
        return nullptr;
    row.position = position;
    row.count = count;
    return row.pixels;
}
