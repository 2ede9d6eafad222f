// The fixture of the string and collection tests: the collector fixture with
// the small test core, torn down after each test, and helpers that make
// strings.
#pragma once

#include "CollectorTest.h"
#include "TestCore.h"
#include "TestStrings.h"

#include "vm/values/String.h"

#include <string_view>

namespace tolvane {

class CoreTest : public CollectorTest {
protected:
    explicit CoreTest(int mode = Krgc::GC::kModeNonIncremental) : CollectorTest(mode) {}

    void SetUp() override;
    void TearDown() override;

    // A copied 8-bit string, a 16-bit string of the units, a static 8-bit
    // string over constant text.
    String* latin1(std::string_view text) { return latin1String(core, text); }
    String* utf16(std::u16string_view text) { return utf16String(core, text); }
    String* constant(const char* text) { return constantString(core, text); }

    TestCore* core = nullptr;
};

}  // namespace tolvane
