/*
 * Collects markup in one growing block and turns it into a string. Each write reserves room at the
 * current width, stores its units there and then advances the length, which reserving alone does
 * not do. Only writeRange can widen the block, at most once in a buffer's life, and it also keeps
 * the seven-bit flag that toString passes on for narrow text.
 */
#include "vm/xml/MarkupBuffer.h"

#include "vm/core/AvmCore.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCLayout.h"
#include "vm/values/strings/String.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

namespace {

// Counted in units: 4096 bytes while narrow, 8192 when wide.
constexpr size_t kInitialUnits = 4096;

// realloc, with the collector's heap asked to give pages back before a
// second try; out of memory aborts as the heap does.
void* reallocOrAbort(void* units, size_t bytes)
{
    // A failed realloc leaves the old block intact, so the same pointer can be tried again below.
    // A null pointer makes this a plain allocation, which widen relies on.
    if (void* grown = std::realloc(units, bytes))
        return grown;
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (heap->status() != Krgc::kMemoryAbort) {
        // The division rounds down; the extra page covers the remainder.
        heap->askCallbacksToFreePages(bytes / Krgc::kBlockSize + 1);
        if (void* grown = std::realloc(units, bytes))
            return grown;
    }
    heap->abortOutOfMemory();
}

template <class Unit>
bool allBelow(const Unit* units, int32_t count, uint32_t limit)
{
    for (int32_t i = 0; i < count; ++i) {
        if (units[i] >= limit)
            return false;
    }
    return true;
}

}  // namespace

MarkupBuffer::~MarkupBuffer()
{
    std::free(m_units);
}

void MarkupBuffer::grow(size_t count)
{
    size_t capacity = m_capacity ? m_capacity : kInitialUnits;
    // Doubling keeps repeated small writes from reallocating each time. With 4000 units held and
    // 5000 to add, 4096 grows to 8192 and then 16384.
    while (capacity < m_length + count)
        capacity *= 2;
    m_units = reallocOrAbort(m_units, capacity << (m_wide ? 1 : 0));
    m_capacity = capacity;
}

uint8_t* MarkupBuffer::reserve8(size_t count)
{
    if (m_length + count > m_capacity)
        grow(count);
    // The pointer holds only until the next growth, which may move the block.
    return static_cast<uint8_t*>(m_units) + m_length;
}

uint16_t* MarkupBuffer::reserve16(size_t count)
{
    if (m_length + count > m_capacity)
        grow(count);
    return static_cast<uint16_t*>(m_units) + m_length;
}

void MarkupBuffer::widen()
{
    const size_t capacity = m_capacity ? m_capacity : kInitialUnits;
    // Units change size, so they are copied to a second block and the old one is freed afterwards.
    // The capacity in units stays the same while its bytes double.
    auto* wide = static_cast<uint16_t*>(reallocOrAbort(nullptr, capacity * sizeof(uint16_t)));
    const auto* narrow = static_cast<const uint8_t*>(m_units);
    for (size_t i = 0; i < m_length; ++i)
        wide[i] = narrow[i];
    std::free(m_units);
    m_units = wide;
    m_capacity = capacity;
    m_wide = true;
}

// The seven-bit flag is not updated here, so the text must really be ASCII.
void MarkupBuffer::appendAscii(const char* text, size_t count)
{
    if (m_wide) {
        uint16_t* out = reserve16(count);
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(text[i]);
    } else {
        std::memcpy(reserve8(count), text, count);
    }
    m_length += count;
}

void MarkupBuffer::writeChar(char c)
{
    if (m_wide)
        *reserve16(1) = static_cast<uint8_t>(c);
    else
        *reserve8(1) = static_cast<uint8_t>(c);
    ++m_length;
}

void MarkupBuffer::writeAscii(const char* text)
{
    appendAscii(text, std::strlen(text));
}

void MarkupBuffer::writeSpaces(int64_t count)
{
    if (count <= 0)
        return;
    const auto n = static_cast<size_t>(count);
    if (m_wide) {
        uint16_t* out = reserve16(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = ' ';
    } else {
        std::memset(reserve8(n), ' ', n);
    }
    m_length += n;
}

void MarkupBuffer::writeRange(const String* text, int32_t start, int32_t end)
{
    const int32_t count = end - start;
    if (count <= 0)
        return;
    const auto n = static_cast<size_t>(count);
    if (text->is8Bit()) {
        const uint8_t* chars = text->chars8() + start;
        if (m_wide) {
            uint16_t* out = reserve16(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = chars[i];
        } else {
            // The scan runs only when it can change the answer: a cleared flag stays cleared, and
            // a seven-bit string cannot clear it.
            if (m_sevenBit && !text->isSevenBit())
                m_sevenBit = allBelow(chars, count, 0x80);
            std::memcpy(reserve8(n), chars, n);
        }
        m_length += n;
        return;
    }
    const uint16_t* chars = text->chars16() + start;
    if (!m_wide) {
        // The range decides, not the whole string: a wide character outside [start, end) does not
        // force the buffer to 16 bits.
        if (allBelow(chars, count, 0x100)) {
            // A 16-bit string whose characters here fit in 8 bits.
            if (m_sevenBit)
                m_sevenBit = allBelow(chars, count, 0x80);
            uint8_t* out = reserve8(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<uint8_t>(chars[i]);
            m_length += n;
            return;
        }
        // This has to precede reserve16, which would otherwise take a capacity of 8-bit units for
        // 16-bit ones and overrun the block.
        widen();
    }
    std::memcpy(reserve16(n), chars, n * sizeof(uint16_t));
    m_length += n;
}

void MarkupBuffer::writeString(const String* text)
{
    if (!text) {
        writeAscii("(null)");
        return;
    }
    writeRange(text, 0, text->length());
}

String* MarkupBuffer::toString() const
{
    if (m_length == 0)
        return m_core->kEmptyString;
    // The flag describes 8-bit units only, so it is passed as false for wide text.
    return String::createDynamic(m_core->gc, m_units, static_cast<int32_t>(m_length),
                                 m_wide ? String::kWidth16 : String::kWidth8, !m_wide && m_sevenBit, 0);
}

}  // namespace tolvane
