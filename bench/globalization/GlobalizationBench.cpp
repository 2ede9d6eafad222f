// Collator.compare and StringTools.toUpperCase, called as their native
// entries run them, beside ICU called directly on the same text:
//  - one sort of 2,000 names (Spanish, German, Swedish, "file1".."file120")
//    with a German collator, against std::sort over ucol_strcoll with a
//    collator opened for the same locale;
//  - the upper case of a megabyte of mixed Latin text, against one
//    u_strToUpper into a buffer of the source's length.
#include "api/globalization/GlobalizationClasses.h"
#include "bench/PlayerBenchCore.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <benchmark/benchmark.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

// The pointers are raw and stay usable after bench() returns because it raises the count of each
// object it creates and never lowers it. toplevel is read there before anything here assigns it,
// so constructing the core must already have set it.
struct Held {
    PlayerToplevel* toplevel = nullptr;
    ObjectVectorObject* names = nullptr;
    CollatorObject* collator = nullptr;
    StringToolsObject* tools = nullptr;
    String* megabyte = nullptr;
};

// Both sort benchmarks take their input from this function, in the same order and with nothing
// random, so their times and compare counts can be set side by side.
std::vector<std::u16string> benchNames()
{
    const std::u16string initials = u"abcdefghijklmnopqrstuvwxyz\u00e5\u00e4\u00f6\u00fc\u00f1\u00e9";
    const char16_t* stems[] = {u"lberg", u"ndersson", u"rik", u"mma", u"tter", u"ster", u"lvira", u"nrique",
                               u"ngel", u"\u00f1o", u"berg", u"hlund", u"rn", u"stra", u"llen", u"ckerman",
                               u"ppel", u"ber", u"gge", u"\u00e4rn", u"sa", u"mil", u"ria", u"ndr\u00e9s",
                               u"uan", u"sabel", u"rsula", u"lof", u"scar", u"nja", u"las", u"rjan",
                               u"llinor", u"mund", u"lsa", u"nker", u"dith", u"rma", u"ugo", u"ctor",
                               u"lfa", u"mber", u"rne", u"ldis", u"nes", u"riks", u"rlo", u"gda",
                               u"z\u00e4", u"\u00f6rn", u"rvid", u"xel", u"lm", u"ssi", u"ko", u"ll"};
    std::vector<std::u16string> names;
    for (char16_t initial : initials) {
        for (const char16_t* stem : stems)
            names.push_back(std::u16string(1, initial) + stem);
    }
    for (int n = 1; n <= 120; ++n) {
        const std::string file = "file" + std::to_string(n);
        // The iterator pair widens each char to one UTF-16 unit, which is correct only while the
        // name is plain ASCII.
        names.emplace_back(file.begin(), file.end());
    }
    // The 32 initials by 56 stems give 1,792 names and the files 120 more, 1,912 in all; the
    // resize brings that to 2,000 with 88 empty strings, which compare equal to one another. With
    // longer tables it would cut names off the end instead.
    names.resize(2000);
    return names;
}

// The core and its objects are built on the first call and shared by every benchmark that calls
// this afterwards. The pointer is static and never deleted, so no teardown of the core runs at
// exit. Callers fetch it before their timing loop to keep the set-up out of the measurement.
benchcore::PlayerBenchCore<Held>& bench()
{
    static auto* made = [] {
        auto* b = new benchcore::PlayerBenchCore<Held>();
        PlayerAvmCore* core = b->core;
        PlayerToplevel* top = b->held.toplevel;
        const std::vector<std::u16string> names = benchNames();
        b->held.names = VectorClass::of(top)->newVector(top->stringClass, static_cast<uint32_t>(names.size()));
        for (uint32_t i = 0; i < names.size(); ++i)
            b->held.names->setElement(i, core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(names[i].data()),
                                                                  static_cast<int32_t>(names[i].size()))
                                             ->toAtom());
        ClassClosure* collatorClass = top->resolveClassById(228);
        // The cast is unchecked, so the class id resolved above must be the one whose instances
        // are CollatorObject. The constructor is then called by hand, because it is what passes in
        // the locale and the mode.
        b->held.collator = static_cast<CollatorObject*>(
            collatorClass->createInstance(collatorClass->ivtable(), collatorClass->prototypePtr()));
        b->held.collator->ctor(core->newStringFromUtf8CString("de-DE"), core->internConstantCString("sorting"));
        ClassClosure* toolsClass = top->resolveClassById(251);
        b->held.tools = static_cast<StringToolsObject*>(
            toolsClass->createInstance(toolsClass->ivtable(), toolsClass->prototypePtr()));
        b->held.tools->ctor(core->newStringFromUtf8CString("en-US"));
        std::u16string text;
        while (text.size() < (1u << 20))
            text += u"Stra\u00dfe und \u00c4rger, caf\u00e9 \u00e0 la mode; istanbul 123 ";
        // The phrase is 47 units long, so the loop overshoots and the cut leaves 22,310 whole
        // phrases and the six units of "Straße". Cutting at any unit is harmless here because the
        // text has no surrogate pairs.
        text.resize(1u << 20);
        b->held.megabyte = core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(text.data()),
                                                    static_cast<int32_t>(text.size()));
        // Counted objects are kept by their counts, not by the root alone.
        b->held.names->incrementRef();
        b->held.collator->incrementRef();
        b->held.tools->incrementRef();
        b->held.megabyte->incrementRef();
        return b;
    }();
    return *made;
}

void BM_CollatorCompareSort(benchmark::State& state)
{
    Held& held = bench().held;
    std::vector<String*> names;
    // The atoms are unwrapped to String pointers before timing starts, so the loop below measures
    // sorting and comparing, not vector access.
    for (uint32_t i = 0; i < held.names->get_length(); ++i)
        names.push_back(static_cast<String*>(atomPointer(held.names->getUintProperty(i))));
    int64_t compares = 0;
    for (auto _ : state) {
        // Each iteration sorts a fresh copy, since sorting the previous result again would time an
        // already ordered input. The copy is part of the measured time.
        std::vector<String*> order = names;
        // Equal names must yield false: std::sort needs a strict ordering, and "<= 0" would break
        // it.
        std::sort(order.begin(), order.end(), [&](String* a, String* b) {
            ++compares;
            return held.collator->compare(a, b) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
    // Items are names, not comparisons; the counter below gives the average number of comparisons
    // in one sort.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    state.counters["compares"] = static_cast<double>(compares) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CollatorCompareSort)->Unit(benchmark::kMillisecond);

void BM_IcuStrcollSort(benchmark::State& state)
{
    const std::vector<std::u16string> names = benchNames();
    UErrorCode error = U_ZERO_ERROR;
    UCollator* collator = ucol_open("de_DE", &error);
    // ICU calls return at once when handed a failed status, so one error variable can run through
    // both the open and this call.
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_TERTIARY, &error);
    int64_t compares = 0;
    for (auto _ : state) {
        // Sorting pointers keeps the swaps as cheap as those of the String pointers in
        // BM_CollatorCompareSort, so the difference lies in the comparisons.
        std::vector<const std::u16string*> order;
        for (const std::u16string& name : names)
            order.push_back(&name);
        std::sort(order.begin(), order.end(), [&](const std::u16string* a, const std::u16string* b) {
            ++compares;
            return ucol_strcoll(collator, a->data(), static_cast<int32_t>(a->size()), b->data(),
                                static_cast<int32_t>(b->size())) == UCOL_LESS;
        });
        benchmark::DoNotOptimize(order.data());
    }
    ucol_close(collator);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    state.counters["compares"] = static_cast<double>(compares) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IcuStrcollSort)->Unit(benchmark::kMillisecond);

void BM_StringToolsToUpperCase(benchmark::State& state)
{
    Held& held = bench().held;
    for (auto _ : state) {
        String* upper = held.tools->toUpperCase(held.megabyte);
        benchmark::DoNotOptimize(upper);
    }
    // The length counts UTF-16 units, hence the factor of 2: 1,048,576 units are reported as 2 MiB
    // for each iteration.
    state.SetBytesProcessed(state.iterations() * int64_t{2} * held.megabyte->length());
}
BENCHMARK(BM_StringToolsToUpperCase)->Unit(benchmark::kMillisecond);

// The floor under any conversion that returns a new megabyte string: one
// script string of the same length made by copying 8-bit characters (the
// collector's fresh pages for it included).
void BM_NewMegabyteString(benchmark::State& state)
{
    Held& held = bench().held;
    PlayerAvmCore* core = bench().core;
    const std::string text(static_cast<size_t>(held.megabyte->length()), 'A');
    for (auto _ : state) {
        String* made = core->newStringLatin1(text.data(), static_cast<int32_t>(text.size()));
        benchmark::DoNotOptimize(made);
    }
    // The rate is given in UTF-16 bytes although the source is 8-bit, so that it can be read
    // directly against BM_StringToolsToUpperCase.
    state.SetBytesProcessed(state.iterations() * int64_t{2} * held.megabyte->length());
}
BENCHMARK(BM_NewMegabyteString)->Unit(benchmark::kMillisecond);

void BM_IcuToUpper(benchmark::State& state)
{
    std::u16string text;
    // This must stay the same phrase and length as the megabyte in bench(), or the two upper-case
    // benchmarks would convert different texts.
    while (text.size() < (1u << 20))
        text += u"Stra\u00dfe und \u00c4rger, caf\u00e9 \u00e0 la mode; istanbul 123 ";
    text.resize(1u << 20);
    // Upper case is longer than the source because "ß" becomes "SS". The text holds 22,311 of
    // them, so the result needs 1,070,887 units; the spare eighth gives room for 1,179,648.
    std::vector<UChar> out(text.size() + text.size() / 8);
    for (auto _ : state) {
        // The status is reset for each iteration because a failure left in it would turn every
        // later call into an immediate return.
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length = u_strToUpper(out.data(), static_cast<int32_t>(out.size()), text.data(),
                                            static_cast<int32_t>(text.size()), "en_US", &error);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{2} * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IcuToUpper)->Unit(benchmark::kMillisecond);

}  // namespace
