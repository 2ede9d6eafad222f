// The fixture of the tests of the player's UTF-16 strings and of what a
// player keeps for its text (the empty string, interning, the character-set
// table): a collector and the fake core player on it, torn down after each
// test.
#pragma once

#include "OwnedText.h"
#include "player/foundation/text/StringRep16.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCAlloc.h"
#include "vm/gc/GCLargeAlloc.h"
#include "vm/gc/GCLayout.h"

#include <memory>
#include <string>
#include <string_view>

class PlayerTextTest : public tolvane::CollectorTest {
protected:
    explicit PlayerTextTest(int mode = Krgc::GC::kModeNonIncremental) : CollectorTest(mode) {}

    void SetUp() override {
        CollectorTest::SetUp();
        player = std::make_unique<FakeCorePlayerServices>(gc);
    }

    void TearDown() override {
        player.reset();
        CollectorTest::TearDown();
    }

    // A flat string of the units; codePage 1 below version 6.
    StringRep16* str(std::u16string_view text, int version = FakeCorePlayerServices::kDefaultVersion) {
        return StringRep16::createFromUtf16N(player.get(), reinterpret_cast<const uint16_t*>(text.data()),
                                             static_cast<int>(text.size()), version);
    }

    // The 8-bit texts of OwnedText.h, which this class's textOf would hide.
    static std::string textOf(const char* s) { return ::textOf(s); }

    static std::u16string textOf(StringRep16* s) {
        const uint16_t* units = s->chars();
        return units ? std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(s->length()))
                     : std::u16string(u"<null>");
    }

    // Objects the collector has handed out and not taken back; with
    // collection disabled, the difference of two readings counts the
    // allocations between them.
    size_t collectorObjectCount() const {
        size_t count = gc->largeAllocator()->numBlocks();
        for (int flags : {0, int{Krgc::GC::kContainsPointers}, int{Krgc::GC::kRCObject}}) {
            for (int sizeClass = 0; sizeClass < Krgc::kNumSizeClasses; ++sizeClass) {
                count += gc->allocator(flags, sizeClass)->itemsInUse();
            }
        }
        return count;
    }

    StringRep16* empty() const { return player->emptyStringRep16(); }

    std::unique_ptr<FakeCorePlayerServices> player;
};
