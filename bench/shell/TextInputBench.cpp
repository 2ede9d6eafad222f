// 10,000 characters typed into a classic field through the shell's native
// text input (host::TextInput with the write-back the text-edit controller
// makes for each edit: the edited range selected and the text inserted as
// typed input), against the same characters given to the field engine
// directly (RichEdit::insertText as typed input, one at a time). The target
// is at most 1.3 times the direct time.
#include "host/ui/TextInput.h"
#include "shell/ios/text/FieldWriteBack.h"
#include "text/classic/EDevice.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Times two ways of filling an empty field with the same generated text, one character per call,
// and reports both as characters per second. In the first row each character enters the text
// input, whose delegate notes the proposed edit and then applies it to the field; in the second
// the field takes it with no layer between. Field set-up and deletion are kept out of the measured
// time. Both rows share one collector and one stateless services object, and text is measured by
// fixed arithmetic, so font lookup plays no part in the result.
constexpr int kCharacters = 10000;

class BenchFieldServices final : public RichEditServices {
public:
    int contentVersion(const RichEdit&) const override { return 10; }
    bool playerIsVersion8OrLater() const override { return true; }
    int fontLanguageCode(const RichEdit&) const override { return 1; }
    bool isDoubleByteSystem() const override { return false; }
    bool isDbcsLeadByte(uint8_t) const override { return false; }
};

class BenchFixedDevice final : public EDevice {
public:
    double measureText(const EChar*, int count, int, int32_t*) override { return double(count) * 6; }
    void getDeviceMetrics(int32_t* ascent, int32_t* descent, int32_t* middle) override
    {
        *ascent = 9;
        *descent = 3;
        *middle = 6;
    }
    int32_t fontSize() override { return -240; }
};

BenchFieldServices g_services;

// Built on first use and kept for the life of the process. The heap must be initialised first,
// because the collector is constructed on its instance.
Krgc::GC* collector()
{
    static Krgc::GC* gc = [] {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        return new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    }();
    return gc;
}

RichEdit* newField()
{
    ECharFormat format;
    format.set("_sans", -240, 0, 0xFF000000u, 10);
    auto* field = new (collector()) RichEdit(&g_services, new BenchFixedDevice(), &format, kEditMultiline | kEditWordWrap);
    field->setBounds(SRECT{0, 400 * 20 + 80, 0, 300 * 20 + 80});
    return field;
}

// Five letters then a space, giving word wrap places to break: i = 0 to 4 yields "abcde", 5 a
// space, and 6 yields 'g', since the space uses up the turn of 'f'.
char16_t typed(int i)
{
    return i % 6 == 5 ? u' ' : static_cast<char16_t>(u'a' + i % 26);
}

// The controller's road for each edit, without the player around it.
class WriteBack final : public host::TextInputDelegate {
public:
    explicit WriteBack(RichEdit* field) : m_field(field) {}
    bool textInputShouldChange(host::TextInput&, host::TextRange range, std::u16string_view replacement) override
    {
        // Kept for textInputDidChange, which is not told what changed. The text is copied because
        // a view does not own its characters.
        m_range = range;
        m_replacement.assign(replacement);
        return true;
    }
    void textInputDidChange(host::TextInput&) override
    {
        benchmark::DoNotOptimize(applyTextInputEdit(*m_field, m_range.location, m_range.length, m_replacement));
    }

private:
    RichEdit* m_field;
    host::TextRange m_range;
    std::u16string m_replacement;
};

void BM_TypedThroughTheTextInput(benchmark::State& state)
{
    for (auto _ : state) {
        // A new field for each iteration, so that no pass starts with the text left by the last.
        state.PauseTiming();
        RichEdit* field = newField();
        WriteBack delegate(field);
        host::TextInput input(true);
        input.setDelegate(&delegate);
        state.ResumeTiming();
        for (int i = 0; i < kCharacters; ++i) {
            // Lossless: typed() returns only ASCII, so one char is a whole character.
            const char c = static_cast<char>(typed(i));
            input.insertText(std::string(1, c));
        }
        benchmark::DoNotOptimize(field->textLength);
        state.PauseTiming();
        delete field;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

void BM_TypedIntoTheFieldDirectly(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        RichEdit* field = newField();
        state.ResumeTiming();
        for (int i = 0; i < kCharacters; ++i) {
            // A uint16_t copy, as a char16_t pointer does not convert implicitly.
            const uint16_t unit = typed(i);
            field->insertText(&unit, 1, true, true);
        }
        benchmark::DoNotOptimize(field->textLength);
        state.PauseTiming();
        delete field;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

BENCHMARK(BM_TypedThroughTheTextInput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedIntoTheFieldDirectly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
