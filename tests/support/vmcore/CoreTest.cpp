/*
 * Sets the small core up on the collector fixture, with a ring of counted string references beside
 * it that protects strings a test holds in a std::vector.
 */
#include "CoreTest.h"

#include <algorithm>

namespace tolvane {

void CoreTest::SetUp()
{
    CollectorTest::SetUp();
    core = new TestCore(gc);
    m_kept = std::make_unique<KeptStrings>(gc);
}

void CoreTest::TearDown()
{
    // The string root and the core both use the collector, so they go before the base fixture
    // deletes it.
    m_kept.reset();
    delete core;
    core = nullptr;
    CollectorTest::TearDown();
}

std::vector<String*> CoreTest::everyForm(std::u16string_view text)
{
    const auto length = static_cast<int32_t>(text.size());
    const std::u16string padded = u"\u0100<" + std::u16string(text) + u">";
    // For "ab" the master is U+0100, <, a, b, >, and indices 2 to 4 cut "ab" out.
    std::vector<String*> forms = {keep(utf16(text)), keep(utf16(padded)->substringByIndex(2, 2 + length))};
    if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x100; })) {
        const std::string narrow(text.begin(), text.end());
        forms.push_back(keep(latin1(narrow)));
        forms.push_back(keep(latin1("<" + narrow + ">")->substringByIndex(1, 1 + length)));
    }
    return forms;
}

String* CoreTest::keep(String* string)
{
    m_kept->strings[m_nextKept] = string;
    m_nextKept = (m_nextKept + 1) % kKeptStrings;
    return string;
}

}  // namespace tolvane
