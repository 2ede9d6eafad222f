// The text-engine values against plain peers, in the same run:
//   - building a GroupElement of 10,000 TextElements and mutating it (500
//     rounds of split, merge, replace, group and ungroup at spread-out
//     places), beside the same operations as splices of a std::vector of
//     heap nodes (the floor: no element links, no checks, no script objects);
//   - ElementFormat.getFontMetrics on the engine's font set (its FontMetrics
//     and Rectangle made each call), beside HarfBuzz reading the same
//     built-in font's extents and its strikeout, underline, subscript and
//     superscript metrics (hb_font_get_h_extents, hb_ot_metrics_get_position).
#include "api.ids.h"
#include "api/text/engine/ElementFormatObject.h"
#include "api/text/engine/GroupElementObject.h"
#include "api/text/engine/TextElementObject.h"
#include "bench/PlayerBenchCore.h"
#include "text/services/fonts/tykFont.h"

#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <benchmark/benchmark.h>

#if ZINTH_BENCH_HAVE_HARFBUZZ
#include <hb-ot.h>
#include <hb.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace tolvane;

constexpr int32_t kElements = 10000;
constexpr int32_t kRounds = 500;
constexpr int32_t kContentElementId = 196;
constexpr int32_t kElementFormatId = 198;
constexpr int32_t kFontDescriptionId = 201;
constexpr int32_t kGroupElementId = 330;
constexpr int32_t kTextElementId = 331;

struct Held {
    PlayerToplevel* toplevel = nullptr;
    ElementFormatObject* format = nullptr;
};

struct Runtime : benchcore::PlayerBenchCore<Held> {
    ObjectVectorObject* newList()
    {
        return VectorClass::of(held.toplevel)->newVector(held.toplevel->resolveClassById(kContentElementId), 0);
    }
};

Runtime& runtime()
{
    static Runtime* r = new Runtime();
    return *r;
}

// Where round k works: spread over the list, away from its end.
int32_t placeOf(int32_t k, int32_t count)
{
    return static_cast<int32_t>((int64_t{k} * 7919) % (count - 4));
}

void BM_GroupElementBuildAndMutate(benchmark::State& state)
{
    Runtime& r = runtime();
    const Atom ab = r.core->newStringFromUtf8CString("ab")->toAtom();
    for (auto _ : state) {
        ObjectVectorObject* list = r.newList();
        for (int32_t i = 0; i < kElements; ++i) {
            const Atom e = r.construct(kTextElementId, {ab});
            list->push(&e, 1);
        }
        auto* group = static_cast<GroupElementObject*>(atomToObject(r.construct(kGroupElementId, {list->toAtom()})));
        for (int32_t k = 0; k < kRounds; ++k) {
            const int32_t at = placeOf(k, group->get_elementCount());
            group->splitTextElement(at, 1);
            group->mergeTextElements(at, at + 2);
            ObjectVectorObject* fresh = r.newList();
            const Atom e = r.construct(kTextElementId, {ab});
            fresh->push(&e, 1);
            group->replaceElements(at, at + 1, fresh);
            group->groupElements(at, at + 3);
            group->ungroupElements(at);
        }
        benchmark::DoNotOptimize(group->get_elementCount());
    }
    state.counters["elements"] = kElements;
    state.counters["rounds"] = kRounds;
}
BENCHMARK(BM_GroupElementBuildAndMutate)->Unit(benchmark::kMillisecond);

// The peer: heap nodes in a std::vector, the same operations as splices.
struct Node {
    std::string text;
    std::vector<Node*> children;
};

void freeNodes(std::vector<Node*>& nodes)
{
    for (Node* n : nodes)
        delete n;
    nodes.clear();
}

void BM_VectorSplicePeer(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Node*> nodes;
        for (int32_t i = 0; i < kElements; ++i)
            nodes.push_back(new Node{"ab", {}});
        for (int32_t k = 0; k < kRounds; ++k) {
            const int32_t at = placeOf(k, static_cast<int32_t>(nodes.size()));
            // split
            Node* front = new Node{nodes[at]->text.substr(0, 1), {}};
            nodes[at]->text.erase(0, 1);
            nodes.insert(nodes.begin() + at, front);
            // merge
            nodes[at]->text += nodes[at + 1]->text;
            delete nodes[at + 1];
            nodes.erase(nodes.begin() + at + 1);
            // replace
            delete nodes[at];
            nodes[at] = new Node{"ab", {}};
            // group
            Node* grouped = new Node{"", {nodes.begin() + at, nodes.begin() + at + 3}};
            nodes.erase(nodes.begin() + at, nodes.begin() + at + 3);
            nodes.insert(nodes.begin() + at, grouped);
            // ungroup
            nodes.erase(nodes.begin() + at);
            nodes.insert(nodes.begin() + at, grouped->children.begin(), grouped->children.end());
            grouped->children.clear();
            delete grouped;
        }
        benchmark::DoNotOptimize(nodes.size());
        freeNodes(nodes);
    }
}
BENCHMARK(BM_VectorSplicePeer)->Unit(benchmark::kMillisecond);

ElementFormatObject* metricsFormat()
{
    Runtime& r = runtime();
    if (!r.held.format) {
        // An embedded lookup without a movie resolves to the engine's font
        // set, the same built-in font the peer reads.
        const auto s = [&](const char* t) { return r.core->newStringFromUtf8CString(t)->toAtom(); };
        const Atom description =
            r.construct(kFontDescriptionId, {s("_serif"), s("normal"), s("normal"), s("embeddedCFF")});
        r.held.format = static_cast<ElementFormatObject*>(
            atomToObject(r.construct(kElementFormatId, {description, r.core->doubleToAtom(24)})));
    }
    return r.held.format;
}

void BM_GetFontMetrics(benchmark::State& state)
{
    ElementFormatObject* format = metricsFormat();
    for (auto _ : state)
        benchmark::DoNotOptimize(format->getFontMetrics());
}
BENCHMARK(BM_GetFontMetrics);

#if ZINTH_BENCH_HAVE_HARFBUZZ
void BM_HarfBuzzFontMetricsPeer(benchmark::State& state)
{
    uint32_t length = 0;
    const uint8_t* bytes = tyk::tykBuiltinFontBytes(&length);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes), length, HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_font_set_scale(font, 24 * 64, 24 * 64);
    const hb_ot_metrics_tag_t tags[] = {HB_OT_METRICS_TAG_STRIKEOUT_OFFSET,   HB_OT_METRICS_TAG_STRIKEOUT_SIZE,
                                        HB_OT_METRICS_TAG_UNDERLINE_OFFSET,   HB_OT_METRICS_TAG_UNDERLINE_SIZE,
                                        HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_SIZE, HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_OFFSET,
                                        HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_SIZE,
                                        HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_OFFSET};
    for (auto _ : state) {
        hb_font_extents_t extents;
        hb_font_get_h_extents(font, &extents);
        benchmark::DoNotOptimize(extents);
        for (hb_ot_metrics_tag_t tag : tags) {
            hb_position_t position = 0;
            hb_ot_metrics_get_position(font, tag, &position);
            benchmark::DoNotOptimize(position);
        }
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
BENCHMARK(BM_HarfBuzzFontMetricsPeer);
#endif

}  // namespace

BENCHMARK_MAIN();
