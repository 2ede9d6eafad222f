// The fixture of the core's tests: the collector fixture with a real core,
// torn down after each test.
#pragma once

#include "CollectorTest.h"
#include "TestAvmCore.h"
#include "TestStrings.h"

#include "vm/values/strings/String.h"

#include <string_view>

namespace tolvane {

class AvmCoreTest : public CollectorTest {
protected:
    explicit AvmCoreTest(int mode = Krgc::GC::kModeNonIncremental) : CollectorTest(mode) {}

    void SetUp() override;
    void TearDown() override;

    // A copied 8-bit string that is not interned.
    String* latin1(std::string_view text) { return latin1String(core, text); }
    String* utf16(std::u16string_view text) { return utf16String(core, text); }
    String* intern(std::string_view text) { return core->internLatin1(text); }

    TestAvmCore* core = nullptr;
};

}  // namespace tolvane
