#pragma once
// Opens fonts written by SfntWriter over a counting memory record, and
// closes them (font, then source) at the end of the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/text/SfntWriter.h"
#include "tests/support/text/ShapedRun.h"
#include "tests/support/text/TestMemory.h"
#include "text/services/fonts/tykFont.h"

namespace tyk::test {

struct OpenFont {
    ByteVector bytes;
    tykFontSource* source = nullptr;
    tykFont* font = nullptr;
};

class FontFixture : public ::testing::Test {
protected:
    TestMemory memory;
    tykStatus status = 0;
    std::vector<std::unique_ptr<OpenFont>> open;

    void TearDown() override;
    // The font (nothing on failure, status set) made from bytes at key.
    tykFont* openFont(ByteVector bytes, std::uintptr_t key = 0, const tykFontRequest* request = nullptr);
    tykFont* openTables(std::vector<Table> tables, std::uint32_t version = 0x00010000)
    {
        return openFont(sfnt(std::move(tables), version));
    }
    void close(tykFont* font);
    // text in font at its em size (sizes equal design units), analysed at
    // baseLevel and shaped; the glyph buffer's status is expected to stay 0.
    // Rotation 1 sets the glyphs upright down the page (vertical metrics and
    // vert); the advances are then advance heights.
    ShapedRun shapeRun(tykFont* font, const std::u16string& text, std::uint32_t baseLevel,
                       std::uint32_t rotation = 0);
};

} // namespace tyk::test
