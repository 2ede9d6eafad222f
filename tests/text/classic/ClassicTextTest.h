// Shared fixture of the classic text field tests: a collector for the field
// objects, services with a chosen content version, and a device whose
// metrics are fixed functions of the format's size, so that every expected
// position follows from the size alone.
#pragma once

#include "tests/support/vmcore/CollectorTest.h"
#include "text/classic/EDevice.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace classic_text_test {

class FakeFieldServices final : public RichEditServices {
public:
    int contentVersion(const RichEdit&) const override { return version; }
    bool playerIsVersion8OrLater() const override { return version >= 8; }
    int fontLanguageCode(const RichEdit&) const override { return languageCode; }
    bool isDoubleByteSystem() const override { return doubleByte; }
    // Shift-JIS lead bytes on a double-byte system.
    bool isDbcsLeadByte(uint8_t byte) const override {
        return doubleByte && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
    }

    int version = 10;
    int languageCode = 1;
    bool doubleByte = false;
};

// Pixel size of a format: |size| twips at the measuring field's 1/20 scale.
inline int pixelsOf(int32_t size) {
    return std::abs(size) / 20;
}

// Advances: half the pixel size for codes below U+2E80, the whole size for
// wide (CJK) codes, nothing for U+200B. Ascent is three quarters of the size,
// descent a quarter, the middle metric a half.
class FixedMetricsDevice final : public EDevice {
public:
    static int advanceOf(uint16_t code, int pixels) {
        if (code == 0x200B) {
            return 0;
        }
        return code >= 0x2E80 ? pixels : pixels / 2;
    }

    double measureText(const EChar* items, int count, int, int32_t*) override {
        ++measureCalls;
        int width = 0;
        for (int i = 0; i < count; ++i) {
            width += advanceOf(items[i].code, m_pixels);
        }
        return width;
    }
    void getDeviceMetrics(int32_t* ascent, int32_t* descent, int32_t* middle) override {
        *ascent = m_pixels * 3 / 4;
        *descent = m_pixels / 4;
        *middle = m_pixels / 2;
    }
    void selectFormat(const ECharFormat& format, int swfVersion) override {
        EDevice::selectFormat(format, swfVersion);
        m_pixels = pixelsOf(format.size);
    }
    int32_t fontSize() override { return -m_pixels * 20; }
    void beginDevice(const EDrawingRequest*) override { ++beginDeviceCalls; }
    bool endDrawing() override {
        bool outermost = EDevice::endDrawing();
        closings += outermost ? 1 : 0;
        return outermost;
    }

    int measureCalls = 0;
    int beginDeviceCalls = 0;
    int closings = 0;

private:
    int m_pixels = 0;
};

// 240 twips: 12 pixels, advance 6, ascent 9, descent 3.
constexpr int32_t kSmallSize = -240;
// 480 twips: 24 pixels, advance 12, ascent 18, descent 6.
constexpr int32_t kLargeSize = -480;

// Bounds whose layout box is `pixels` wide and `linesHigh` lines of the small
// format high (the gutter is 40 twips on each side).
inline SRECT boundsForBox(int widthPixels, int heightPixels) {
    return SRECT{0, widthPixels * 20 + 2 * kLayoutGutterTwips, 0, heightPixels * 20 + 2 * kLayoutGutterTwips};
}

inline std::u16string u16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class ClassicTextTest : public tolvane::CollectorTest {
protected:
    void TearDown() override {
        for (RichEdit* field : m_fields) {
            delete field;
        }
        m_fields.clear();
        tolvane::CollectorTest::TearDown();
    }

    // A measuring field of the given version with the small format, its
    // layout box set from bounds.
    RichEdit* makeField(int version, uint32_t flags, const SRECT& bounds, int32_t size = kSmallSize) {
        services.version = version;
        auto* device = new FixedMetricsDevice();
        ECharFormat format;
        format.set("_sans", size, 0, 0xFF000000u, version);
        auto* field = new (gc) RichEdit(&services, device, &format, flags);
        m_fields.push_back(field);
        field->setBounds(bounds);
        return field;
    }

    static FixedMetricsDevice* deviceOf(RichEdit* field) { return static_cast<FixedMetricsDevice*>(field->device); }

    // Appends text at the end, as a script's replaceText does.
    static void append(RichEdit* field, const std::u16string& text) {
        field->setSelection(field->textLength, field->textLength, true, false, false, false);
        field->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), false, true);
    }

    static std::string lineText(RichEdit* field, int line) {
        std::string out;
        const ELine* l = field->lines[line];
        for (int i = 0; i < l->length; ++i) {
            uint16_t c = l->chars[i].code;
            out += c == 10 ? '|' : (c < 128 ? static_cast<char>(c) : '?');
        }
        return out;
    }

    static std::vector<std::string> linesOf(RichEdit* field) {
        std::vector<std::string> out;
        for (int i = 0; i < field->lineCount; ++i) {
            out.push_back(lineText(field, i));
        }
        return out;
    }

    // The model's invariants: textLength is the sum of the line lengths, a
    // paragraph end stands only last in a line, format indices are in range.
    static void expectInvariants(RichEdit* field) {
        ASSERT_GE(field->lineCount, 1);
        int total = 0;
        int misplacedEnd = -1;
        int badFormat = -1;
        for (int i = 0; i < field->lineCount; ++i) {
            const ELine* l = field->lines[i];
            total += l->length;
            for (int k = 0; k < l->length; ++k) {
                const EChar& cell = l->chars[k];
                if (k + 1 < l->length && isParagraphEnd(cell.code) && misplacedEnd < 0) {
                    misplacedEnd = i;
                }
                if ((cell.charFormat >= field->charFormatCount || cell.paraFormat >= field->paraFormatCount) &&
                    badFormat < 0) {
                    badFormat = i;
                }
            }
        }
        EXPECT_EQ(misplacedEnd, -1) << "a paragraph end inside this line";
        EXPECT_EQ(badFormat, -1) << "a format index out of range in this line";
        EXPECT_EQ(total, field->textLength);
    }

    FakeFieldServices services;

private:
    std::vector<RichEdit*> m_fields;
};

}  // namespace classic_text_test
