// The set of characters a user may type into a classic text field, built
// from its restrict pattern: ranges with "-", "^" to switch between adding
// and removing, "\" to take the next character literally.
#pragma once

#include <cstdint>
#include <memory>

class RestrictFilter {
public:
    // No pattern leaves the filter disabled: every character passes. An empty
    // pattern gives an enabled filter without a set: every character is refused.
    void init(const uint16_t* pattern, int length, bool enabled);
    bool allows(uint16_t code) const;
    bool enabled() const { return m_enabled; }

private:
    void setRange(uint16_t from, uint16_t to, bool include);

    bool m_enabled = false;
    std::unique_ptr<uint64_t[]> m_bits;
};
