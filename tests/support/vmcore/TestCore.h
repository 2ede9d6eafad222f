// The core that string and collection tests run against: it builds the
// cached strings the way the real core does (the 128 one-character strings
// first, then the empty string and "null", all interned) and interns with a
// simple open-addressing table whose entries are counted and scanned as a
// root.
#pragma once

#include "vm/core/StringCoreBase.h"

#include <cstdint>
#include <string_view>

namespace tolvane {

class TestCore final : public StringCoreBase {
public:
    explicit TestCore(Krgc::GC* gc);
    ~TestCore() override;

    String* internString(String* string) override;
    // Interns a copy of 8-bit text.
    String* internLatin1(std::string_view text);

    uint32_t internedCount() const { return m_count; }

private:
    static constexpr uint32_t kInitialCapacity = 256;

    // The slot of the text, or of the empty slot where it would go.
    uint32_t findSlot(const String* string) const;
    void grow();

    String** m_table = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
};

}  // namespace tolvane
