// The two owned containers the player hands to the regular-expression
// library: a text with its length, and an array of owned objects. Each
// frees what it owns when destroyed.
#pragma once

#include <cstdint>

class radez_string {
public:
    radez_string() = default;
    // Takes a copy of length bytes of text (a terminating zero is added).
    radez_string(const char* text, int32_t length);
    // Frees the text and clears both fields.
    virtual ~radez_string();
    radez_string(const radez_string&) = delete;
    radez_string& operator=(const radez_string&) = delete;

    const char* text() const { return m_text; }
    int32_t length() const { return m_length; }

private:
    char* m_text = nullptr;
    int32_t m_length = 0;
};

class radez_string_list {
public:
    radez_string_list() = default;
    // Deletes every item that is not null, then frees the array.
    virtual ~radez_string_list();
    radez_string_list(const radez_string_list&) = delete;
    radez_string_list& operator=(const radez_string_list&) = delete;

    // Appends an item the list owns from then on (null is kept as a hole);
    // false when the array cannot grow (the item is then not taken).
    bool append(radez_string* item);
    int32_t count() const { return m_count; }
    radez_string* item(int32_t i) const { return i >= 0 && i < m_count ? m_items[i] : nullptr; }

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    radez_string** m_items = nullptr;
};
