#pragma once
// The random paragraphs the text fuzz tests run through the services, for
// every test that wants the same inputs.

#include <cstdint>
#include <random>
#include <string>

namespace tyk::test {

// Random UTF-16 with the characters that matter to the analysis.
inline std::u16string randomParagraphText(std::mt19937& random, std::size_t length)
{
    static const char16_t pool[] = {
        u'a', u'Z', u' ', u'1', u'-', u'+', u'$', u',', u'.', u'(', u')', u'\t', u'\r', u'\n', 0x0000, 0x0085,
        0x00A0, 0x00DF, 0x0130, 0x0131, 0x0300, 0x0345, 0x05D0, 0x05D1, 0x0627, 0x0644, 0x0660, 0x06F1, 0x0915,
        0x094D, 0x0937, 0x0BB7, 0x0E40, 0x0E01, 0x1100, 0x1161, 0x11A8, 0x1B44, 0x1B13, 0x1F80, 0x200B, 0x200D,
        0x2028, 0x2029, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x3042, 0x30A2, 0x4E00, 0xAC00, 0xAC01, 0xD800,
        0xDBFF, 0xDC00, 0xDFFF, 0xFB03, 0xFEFF, 0xFFFF, 0xFFFC};
    std::u16string text;
    while (text.size() < length) {
        std::uint32_t pick = random() % 16;
        if (pick == 0) {
            // Embeddings 70 deep, closed or not.
            static const char16_t openers[] = {0x202A, 0x202B, 0x202D, 0x202E};
            for (int depth = 0; depth < 70; depth++)
                text += openers[random() % 4];
            if (random() % 2)
                text += std::u16string(70, u'\u202C');
        } else if (pick == 1) {
            text += char16_t(random());
        } else {
            text += pool[random() % (sizeof pool / sizeof pool[0])];
        }
    }
    return text;
}

} // namespace tyk::test
