// The classic text field's model walks at growing sizes: an HTML import of
// many short paragraphs (each insertion finds its position in the lines),
// interning of many distinct character formats, typing one character at a
// time at the end and in the middle of a wrapped text, and finding random
// positions in a megabyte text. No outside library keeps this model; the
// figures compare a build of this engine against the previous build of the
// same program, and the growth from n to 2n shows the order (about 2 is
// linear).
#include "text/classic/EDevice.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

class BenchFieldServices final : public RichEditServices {
public:
    int contentVersion(const RichEdit&) const override { return 10; }
    bool playerIsVersion8OrLater() const override { return true; }
    int fontLanguageCode(const RichEdit&) const override { return 1; }
    bool isDoubleByteSystem() const override { return false; }
    bool isDbcsLeadByte(uint8_t) const override { return false; }
};

// Every character advances half the pixel size; metrics follow the size.
class BenchFixedDevice final : public EDevice {
public:
    double measureText(const EChar*, int count, int, int32_t*) override { return double(count) * (m_pixels / 2); }
    void getDeviceMetrics(int32_t* ascent, int32_t* descent, int32_t* middle) override {
        *ascent = m_pixels * 3 / 4;
        *descent = m_pixels / 4;
        *middle = m_pixels / 2;
    }
    void selectFormat(const ECharFormat& format, int swfVersion) override {
        EDevice::selectFormat(format, swfVersion);
        m_pixels = (format.size < 0 ? -format.size : format.size) / 20;
    }
    int32_t fontSize() override { return -m_pixels * 20; }

private:
    int m_pixels = 12;
};

Krgc::GC* benchCollector() {
    static Krgc::GC* collector = [] {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        return new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    }();
    return collector;
}

BenchFieldServices g_benchServices;

// A multiline word-wrapping field 400 pixels wide (12-pixel text: 66
// characters a line).
RichEdit* newBenchField(uint32_t extraFlags) {
    Krgc::GC* gc = benchCollector();
    ECharFormat format;
    format.set("_sans", -240, 0, 0xFF000000u, 10);
    auto* field = new (gc) RichEdit(&g_benchServices, new BenchFixedDevice(), &format,
                                    kEditMultiline | kEditWordWrap | extraFlags);
    field->setBounds(SRECT{0, 400 * 20 + 80, 0, 300 * 20 + 80});
    return field;
}

// Words of five letters, a paragraph end every 200 characters.
std::u16string wordsText(int count) {
    std::u16string text;
    text.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (i % 200 == 199) {
            text.push_back(u'\n');
        } else {
            text.push_back(i % 6 == 5 ? u' ' : static_cast<char16_t>(u'a' + i % 26));
        }
    }
    return text;
}

// Deletes a field outside the timed part of an iteration.
void deleteUntimed(benchmark::State& state, RichEdit* field) {
    state.PauseTiming();
    delete field;
    state.ResumeTiming();
}

void fill(RichEdit* field, const std::u16string& text) {
    field->setSelection(field->textLength, field->textLength, true, false, false, false);
    field->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), false, true);
}

// (a) parseHtml of n short paragraphs.
void BM_HtmlManyParagraphs(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string html;
    for (int i = 0; i < n; ++i) {
        html += "<p>p" + std::to_string(i % 1000) + "</p>";
    }
    for (auto _ : state) {
        RichEdit* field = newBenchField(kEditHtml);
        field->parseHtml(html.c_str(), true);
        benchmark::DoNotOptimize(field->textLength);
        deleteUntimed(state, field);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// (b) n distinct character formats interned, then each looked up again.
void BM_InternDistinctFormats(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<ECharFormat> formats(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        formats[static_cast<size_t>(i)].set("_sans", -240, 0, 0xFF000000u | static_cast<uint32_t>(i), 10);
    }
    for (auto _ : state) {
        RichEdit* field = newBenchField(0);
        int64_t sum = 0;
        for (const ECharFormat& format : formats) {
            sum += field->internCharFormat(&format);
        }
        for (const ECharFormat& format : formats) {
            sum += field->internCharFormat(&format);
        }
        benchmark::DoNotOptimize(sum);
        deleteUntimed(state, field);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// (c) n characters typed one by one: at the end of an empty field, or in
// the middle of a text of n characters.
void typeCharacters(benchmark::State& state, bool middle) {
    const int n = static_cast<int>(state.range(0));
    const std::u16string typed = wordsText(n);
    for (auto _ : state) {
        state.PauseTiming();
        RichEdit* field = newBenchField(0);
        if (middle) {
            fill(field, wordsText(n));
        }
        int caret = field->textLength / 2;
        field->setSelection(caret, caret, true, false, true, false);
        state.ResumeTiming();
        for (char16_t c : typed) {
            auto code = static_cast<uint16_t>(c);
            field->insertText(&code, 1, true, false);
        }
        benchmark::DoNotOptimize(field->textLength);
        deleteUntimed(state, field);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_TypeAtEnd(benchmark::State& state) {
    typeCharacters(state, false);
}

void BM_TypeInMiddle(benchmark::State& state) {
    typeCharacters(state, true);
}

// (d) 100,000 random positions located in a text of n characters.
void BM_LocateRandom(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RichEdit* field = newBenchField(0);
    fill(field, wordsText(n));
    std::mt19937 random(17);
    std::vector<int> positions(100000);
    for (int& p : positions) {
        p = static_cast<int>(random() % static_cast<uint32_t>(n + 1));
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int p : positions) {
            int line = 0;
            int offset = 0;
            field->locate(p, &line, &offset);
            sum += line + offset;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["lines"] = field->lineCount;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
    delete field;
}

}  // namespace

BENCHMARK(BM_HtmlManyParagraphs)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InternDistinctFormats)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TypeAtEnd)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TypeInMiddle)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LocateRandom)->Arg(1 << 19)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
