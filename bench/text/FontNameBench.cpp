// The device-font fallback's word test, fontNameContains, over the font
// names fontconfig lists on this machine (family, full and PostScript names
// and family-style pairs), beside glibc's strstr on the same names and words.
// When fontconfig lists fewer than 2,000 names the list is filled up to
// 2,000 with the listed families joined to a weight and a number, so the
// names stay the lengths and alphabets of real ones.
#include <benchmark/benchmark.h>

#include "text/classic/DeviceFontHelpers.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kNameCount = 2000;

// The words the fallback asks about, in Latin letters and Shift_JIS bytes,
// and two that real names contain.
const char* const kWords[] = {"Mincho", "\x96\xBE\x92\xA9", "Gothic", "Sans", "Bold"};

const std::vector<std::string>& fontNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        std::vector<std::string> families;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* value = nullptr;
            FcChar8* style = nullptr;
            FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style);
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &value) == FcResultMatch) {
                families.emplace_back(reinterpret_cast<const char*>(value));
                out.emplace_back(families.back());
                if (style)
                    out.push_back(families.back() + " " + reinterpret_cast<const char*>(style));
            }
            for (const char* key : {FC_FULLNAME, FC_POSTSCRIPT_NAME})
                if (FcPatternGetString(set->fonts[i], key, 0, &value) == FcResultMatch)
                    out.emplace_back(reinterpret_cast<const char*>(value));
        }
        if (set)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (families.empty())
            families.emplace_back("DejaVu Sans");
        const char* const weights[] = {"Light", "Regular", "Medium", "Semibold", "Bold", "Black"};
        for (size_t i = 0; out.size() < kNameCount; ++i)
            out.push_back(families[i % families.size()] + " " + weights[i % 6] + " " + std::to_string(i));
        out.resize(kNameCount);
        return out;
    }();
    return names;
}

void BM_FontNameContains(benchmark::State& state)
{
    const auto& names = fontNames();
    int hits = 0;
    for (auto _ : state) {
        for (const std::string& name : names)
            for (const char* word : kWords)
                hits += fontNameContains(word, name.c_str());
        benchmark::DoNotOptimize(hits);
    }
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_FontNameContains);

void BM_GlibcStrstr(benchmark::State& state)
{
    const auto& names = fontNames();
    int hits = 0;
    for (auto _ : state) {
        for (const std::string& name : names)
            for (const char* word : kWords)
                hits += std::strstr(name.c_str(), word) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_GlibcStrstr);

// Both searches answer alike on these names (none of the words is empty).
void BM_AnswersAgree(benchmark::State& state)
{
    const auto& names = fontNames();
    int differences = 0;
    for (auto _ : state) {
        for (const std::string& name : names)
            for (const char* word : kWords)
                differences += fontNameContains(word, name.c_str()) != (std::strstr(name.c_str(), word) != nullptr);
    }
    if (differences != 0)
        state.SkipWithError("fontNameContains and strstr disagree");
}
BENCHMARK(BM_AnswersAgree)->Iterations(1);

}  // namespace
