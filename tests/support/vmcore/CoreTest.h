// The fixture of the string and collection tests: a page heap, one collector
// in a chosen mode and a test core, torn down after each test. Helpers make
// strings, run collections that scan the stack, and run code that is
// expected to end in the collector's abort.
#pragma once

#include "TestCore.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// The text of a string as UTF-16, for comparisons.
std::u16string textOf(const String* string);

class CoreTest : public ::testing::Test {
protected:
    explicit CoreTest(int mode = Krgc::GC::kModeNonIncremental) : m_mode(mode) {}

    void SetUp() override;
    void TearDown() override;

    // A copied 8-bit string, a 16-bit string of the units, a static 8-bit
    // string over constant text.
    String* latin1(std::string_view text);
    String* utf16(std::u16string_view text);
    String* constant(const char* text);
    // The text as every kind of string that can hold it: 8-bit (when every
    // unit is below 256) and 16-bit, each on its own and as a substring of a
    // longer master. The strings are kept (below).
    std::vector<String*> everyForm(std::u16string_view text);
    // Keeps a string alive through collections while a test holds it where
    // the collector does not look (in a std::vector); a string is let go
    // again kKeptStrings calls later.
    String* keep(String* string);
    static constexpr int kKeptStrings = 512;

    // A full collection that keeps what the stack refers to.
    void collect() { gc->collect(true); }
    // A full collection that keeps only what roots and heap objects refer to.
    void collectIgnoringStack() { gc->collect(false); }

    // Runs body in an entry frame that an abort unwinds to; answers whether
    // body returned and what the heap printed. The heap outlives an abort so
    // that the fixture can tear it down; the test should end afterwards.
    struct AbortRun {
        bool completed;
        std::string output;
    };
    template <class Body>
    AbortRun runExpectingAbort(Body&& body);

    Krgc::GCHeap* heap = nullptr;
    Krgc::GC* gc = nullptr;
    TestCore* core = nullptr;

private:
    AbortRun runInFrame(void (*body)(void*), void* context);

    // Counted references in a root: neither the reap of zero counts nor a
    // collection takes what they hold.
    struct KeptStrings {
        explicit KeptStrings(Krgc::GC* gc) : root(gc, strings, sizeof strings) {}
        // Declared before the root: the root leaves the collector first.
        RCPtr<String*> strings[kKeptStrings];
        Krgc::GCRoot root;
    };

    int m_mode;
    std::unique_ptr<KeptStrings> m_kept;
    int m_nextKept = 0;
};

template <class Body>
CoreTest::AbortRun CoreTest::runExpectingAbort(Body&& body)
{
    return runInFrame([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

}  // namespace tolvane
