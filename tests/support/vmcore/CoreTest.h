// The fixture of the string and collection tests: the collector fixture with
// the small test core, torn down after each test, and helpers that make
// strings and keep them alive.
#pragma once

#include "CollectorTest.h"
#include "TestCore.h"
#include "TestStrings.h"

#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/strings/String.h"

#include <memory>
#include <string_view>
#include <vector>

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
    // The text as every kind of string that can hold it: 8-bit (when every
    // unit is below 256) and 16-bit, each on its own and as a substring of a
    // longer master. The strings are kept (below).
    std::vector<String*> everyForm(std::u16string_view text);
    // Keeps a string alive through collections while a test holds it where
    // the collector does not look (in a std::vector); a string is let go
    // again kKeptStrings calls later.
    String* keep(String* string);
    static constexpr int kKeptStrings = 512;

    TestCore* core = nullptr;

private:
    // Counted references in a root: neither the reap of zero counts nor a
    // collection takes what they hold.
    struct KeptStrings {
        explicit KeptStrings(Krgc::GC* gc) : root(gc, strings, sizeof strings) {}
        // Declared before the root: the root leaves the collector first.
        RCPtr<String*> strings[kKeptStrings];
        Krgc::GCRoot root;
    };

    std::unique_ptr<KeptStrings> m_kept;
    int m_nextKept = 0;
};

}  // namespace tolvane
