#include "CoreTest.h"

#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/values/StringCreation.h"

#include <algorithm>

namespace tolvane {

void CoreTest::SetUp()
{
    Krgc::GCHeapConfig config;
    // Limits come from the test, never from the environment.
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    ASSERT_TRUE(Krgc::GCHeap::initInstance(config));
    heap = Krgc::GCHeap::instance();
    gc = new Krgc::GC(heap, m_mode);
    core = new TestCore(gc);
    m_kept = std::make_unique<KeptStrings>(gc);
}

void CoreTest::TearDown()
{
    m_kept.reset();
    delete core;
    core = nullptr;
    delete gc;
    gc = nullptr;
    if (Krgc::GCHeap::instance())
        Krgc::GCHeap::destroyInstance();
    heap = nullptr;
}

String* CoreTest::latin1(std::string_view text)
{
    return newStringFromLatin1(core, text.data(), static_cast<int32_t>(text.size()), String::kWidth8, false);
}

String* CoreTest::utf16(std::u16string_view text)
{
    return newStringFromUtf16Ex(core, reinterpret_cast<const uint16_t*>(text.data()),
                                static_cast<int32_t>(text.size()), String::kWidth16, false, false);
}

String* CoreTest::constant(const char* text)
{
    return newStringFromLatin1(core, text, -1, String::kWidth8, true);
}

std::vector<String*> CoreTest::everyForm(std::u16string_view text)
{
    const auto length = static_cast<int32_t>(text.size());
    const std::u16string padded = u"\u0100<" + std::u16string(text) + u">";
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

std::u16string textOf(const String* string)
{
    std::u16string result;
    for (int32_t i = 0; i < string->length(); ++i)
        result.push_back(static_cast<char16_t>(string->charCodeAt(i)));
    return result;
}

CoreTest::AbortRun CoreTest::runInFrame(void (*body)(void*), void* context)
{
    heap->setDestructionGate(1);
    ::testing::internal::CaptureStdout();
    bool completed;
    {
        Krgc::HeapEntryFrame frame;
        completed = frame.run([&] { body(context); });
    }
    return {completed, ::testing::internal::GetCapturedStdout()};
}

}  // namespace tolvane
