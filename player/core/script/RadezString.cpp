/*
 * Keeps the text and the pointer array in memory from Krgc::systemAlloc, and leaves an object
 * usable when its allocation fails.
 */
#include "player/core/script/RadezString.h"

#include "vm/gc/SystemAlloc.h"

#include <cstring>

radez_string::radez_string(const char* text, int32_t length)
{
    if (!text || length < 0)
        return;
    m_text = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(length) + 1, 0));
    // The object stays empty here, with null text and length 0, because m_length is set last.
    if (!m_text)
        return;
    std::memcpy(m_text, text, static_cast<size_t>(length));
    m_text[length] = '\0';
    m_length = length;
}

radez_string::~radez_string()
{
    Krgc::systemFree(m_text);
    m_text = nullptr;
    m_length = 0;
}

radez_string_list::~radez_string_list()
{
    for (int32_t i = 0; i < m_count; ++i)
        delete m_items[i];
    Krgc::systemFree(m_items);
    m_items = nullptr;
    m_count = 0;
}

bool radez_string_list::append(radez_string* item)
{
    if (m_count == m_capacity) {
        // Capacity runs 0, 4, 8, 16. The old array is released only after the copy, so a failed
        // allocation leaves the list unchanged.
        const int32_t capacity = m_capacity ? m_capacity * 2 : 4;
        auto* grown = static_cast<radez_string**>(Krgc::systemAlloc(sizeof(radez_string*) * capacity, 0));
        if (!grown)
            return false;
        if (m_count)
            std::memcpy(grown, m_items, sizeof(radez_string*) * m_count);
        Krgc::systemFree(m_items);
        m_items = grown;
        m_capacity = capacity;
    }
    m_items[m_count++] = item;
    return true;
}
