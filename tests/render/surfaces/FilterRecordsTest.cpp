// The filter records below the display list: equality of records and of
// lists (exact comparisons, the fields each class compares), the GPU
// counterpart made on first use, and the way back to script objects through
// an installed factory.
#include "render/surfaces/SurfaceHelpers.h"
#include "tests/support/raster/InertGpuFilter.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/support/raster/RecordingGpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace filter_records_test {

using Make = std::function<std::unique_ptr<SurfaceFilter>()>;
using Change = std::function<void(SurfaceFilter&)>;

// Captures the constructor arguments by value, so that each call of the returned maker builds a
// fresh, equally constructed record. The equality tests rely on this to get two records from one
// table row.
template <class Record, class... Args>
Make make(Args... args)
{
    return [=] { return std::unique_ptr<SurfaceFilter>(new Record(args...)); };
}

// Lets a table row edit a concrete class through the common Change type. The cast is unchecked, so
// a row must pair it with a maker of the same Record.
template <class Record>
Change change(std::function<void(Record&)> f)
{
    return [f](SurfaceFilter& r) { f(static_cast<Record&>(r)); };
}

std::unique_ptr<SurfaceFilter> convolution(int32_t columns, int32_t rows, std::vector<float> values)
{
    auto filter = std::make_unique<ConvolutionFilter>();
    // The size comes first because it provides the matrix the loop below writes to. The values
    // must not outnumber columns * rows, since the writes are not checked.
    filter->setMatrixSize(columns, rows);
    for (size_t i = 0; i < values.size(); ++i)
        filter->matrix[i] = values[i];
    return filter;
}

// Each row: a record, a change to a second record made the same way, and
// whether the two compare equal afterwards (both ways round).
struct EqualityCase {
    const char* what;
    // Called twice for each row, so it must build equal records each time.
    Make a;
    // Applied to the second record only; an empty change tests two untouched records.
    Change changeB;
    bool equal;
};

// Rows that expect true name fields a class leaves out of its comparison: derived ones, gradient
// entries past the count, the ramp and the shader extensions. Adding such a field to isEqual makes
// its row fail.
TEST(FilterRecordEquality, EachClassComparesItsOwnFields)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // These are bare addresses with no object behind them. The rows hold only while records store
    // and compare the pointers without following them.
    auto* shaderA = reinterpret_cast<tolvane::ScriptObject*>(0x1000);
    auto* shaderB = reinterpret_cast<tolvane::ScriptObject*>(0x2000);
    const std::vector<EqualityCase> cases = {
        {"untouched drop shadows", make<DropShadowFilter>(), [](SurfaceFilter&) {}, true},
        {"drop shadow distance", make<DropShadowFilter>(), change<DropShadowFilter>([](auto& f) { f.distance = 5; }),
         false},
        {"drop shadow knockout", make<DropShadowFilter>(), change<DropShadowFilter>([](auto& f) { f.knockout = true; }),
         false},
        {"glow strength", make<GlowFilter>(), change<GlowFilter>([](auto& f) { f.strength = 300; }), false},
        {"bevel shadow colour", make<BevelFilter>(),
         change<BevelFilter>([](auto& f) { f.shadowColor = 0xFF112233u; }), false},
        {"blur quality", make<BlurFilter>(), change<BlurFilter>([](auto& f) { f.quality = 3; }), false},
        {"blur with a NaN is unequal to itself", make<BlurFilter>(),
         change<BlurFilter>([nan](auto& f) { f.blurX = nan; }), false},
        {"colour matrix entry", make<ColorMatrixFilter>(),
         change<ColorMatrixFilter>([](auto& f) { f.matrix[7] = 0.5f; }), false},
        {"colour matrix derived fields only", make<ColorMatrixFilter>(),
         change<ColorMatrixFilter>([](auto& f) { f.alphaOnly = !f.alphaOnly; }), true},
        {"gradient entries beyond the count", make<GradientGlowAndBevelFilter>(false),
         change<GradientGlowAndBevelFilter>([](auto& f) { f.colors[3] = 0xFF00FF00u; }), true},
        {"gradient colour count", make<GradientGlowAndBevelFilter>(false),
         change<GradientGlowAndBevelFilter>([](auto& f) {
             // The default count is 0, so raising it to 1 both changes the count and brings the
             // first entry, with its ratio of 9, into use.
             f.colorCount = 1;
             f.ratios[0] = 9;
         }),
         false},
        {"gradient ramp is not compared", make<GradientGlowAndBevelFilter>(true),
         change<GradientGlowAndBevelFilter>([](auto& f) { f.gradientRamp[100] = 0x80808080u; }), true},
        {"displacement map differing in scaleY only", make<DisplacementMapFilter>(),
         change<DisplacementMapFilter>([](auto& f) { f.scaleY = 2.0f; }), false},
        {"displacement map premultiplied colour is derived", make<DisplacementMapFilter>(),
         change<DisplacementMapFilter>([](auto& f) { f.premultipliedColor = 0x80000000u; }), true},
        {"shader filters with one shader and other extensions",
         [shaderA] {
             // Both records come from this maker, so both have shaderA; the change then sets the
             // same shader again and alters only the extensions.
             auto f = std::make_unique<ShaderFilter>();
             f->shader = shaderA;
             return std::unique_ptr<SurfaceFilter>(std::move(f));
         },
         change<ShaderFilter>([shaderA](auto& f) {
             f.shader = shaderA;
             f.leftExtension = 1;
             f.bottomExtension = 4;
         }),
         true},
        {"shader filters with two shaders", make<ShaderFilter>(),
         change<ShaderFilter>([shaderB](auto& f) { f.shader = shaderB; }), false},
    };
    for (const EqualityCase& c : cases) {
        std::unique_ptr<SurfaceFilter> a = c.a();
        std::unique_ptr<SurfaceFilter> b = c.a();
        c.changeB(*b);
        EXPECT_EQ(a->isEqual(*b), c.equal) << c.what;
        // Equality has to be symmetric, so each pair is also asked from the other side.
        EXPECT_EQ(b->isEqual(*a), c.equal) << c.what << " (the other way round)";
    }
}

TEST(FilterRecordEquality, KindsAndConvolutionCapacities)
{
    // A gradient glow and a gradient bevel with the same fields differ by
    // their type codes and report their own class names.
    GradientGlowAndBevelFilter glow(false);
    // Built as a glow and switched below, so that the flag is the only difference. Passing true
    // here could bring in other fields set by the constructor.
    GradientGlowAndBevelFilter bevel(false);
    bevel.bevel = true;
    EXPECT_FALSE(glow.isEqual(bevel));
    EXPECT_STREQ(glow.className(), "zinth.filters.GradientGlowFilter");
    // The name follows the current flag and not the constructor argument, which was false for both
    // records.
    EXPECT_STREQ(bevel.className(), "zinth.filters.GradientBevelFilter");
    // A glow is a drop shadow underneath but another kind of filter.
    DropShadowFilter shadow;
    GlowFilter glowFilter;
    // This makes the shadow fields of the two agree, so that the kind is what remains to tell them
    // apart.
    shadow.copyShadowSettings(glowFilter);
    EXPECT_FALSE(shadow.isEqual(glowFilter));
    EXPECT_FALSE(glowFilter.isEqual(shadow));

    // Two 3 x 3 kernels with the same entries in use, one shrunk from 5 x 5:
    // the capacity (and the entries kept beyond the size) tell them apart.
    const std::vector<float> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto small = convolution(3, 3, nine);
    // The 5 x 5 start gives a capacity of 25, and shrinking to 3 x 3 leaves it there with 9
    // entries in use.
    auto shrunk = convolution(5, 5, {});
    static_cast<ConvolutionFilter&>(*shrunk).setMatrixSize(3, 3);
    for (size_t i = 0; i < nine.size(); ++i)
        static_cast<ConvolutionFilter&>(*shrunk).matrix[i] = nine[i];
    EXPECT_FALSE(small->isEqual(*shrunk));
    std::unique_ptr<SurfaceFilter> copy(shrunk->clone());
    EXPECT_TRUE(shrunk->isEqual(*copy)) << "a clone keeps the capacity and every entry";
    // Entry 20 lies past the 9 in use but within the capacity of 25, so the write stays inside the
    // matrix.
    static_cast<ConvolutionFilter&>(*copy).matrix[20] = 1.0f;
    EXPECT_FALSE(shrunk->isEqual(*copy)) << "an entry beyond the size in use is compared";
}

// Builds a list with one new filter per maker, in order. Each filter is released to the list,
// which destroys it along with itself.
std::unique_ptr<SurfaceFilterList> listOf(const std::vector<Make>& makers)
{
    auto list = std::make_unique<SurfaceFilterList>();
    for (const Make& m : makers)
        list->append(m().release());
    return list;
}

TEST(FilterListEquality, CountsOrderAndSelf)
{
    auto empty = listOf({});
    auto otherEmpty = listOf({});
    EXPECT_TRUE(filterListsEqual(empty.get(), otherEmpty.get()));
    // Callers may pass null for no filters. The last check of this group shows the other side:
    // null is not equal to a list with a filter in it.
    EXPECT_TRUE(filterListsEqual(empty.get(), nullptr)) << "no list is the empty list";

    auto blurGlow = listOf({make<BlurFilter>(), make<GlowFilter>()});
    auto sameBlurGlow = listOf({make<BlurFilter>(), make<GlowFilter>()});
    auto glowBlur = listOf({make<GlowFilter>(), make<BlurFilter>()});
    auto blurOnly = listOf({make<BlurFilter>()});
    EXPECT_TRUE(filterListsEqual(blurGlow.get(), sameBlurGlow.get()));
    // Lists are compared position by position, because the order in which filters are applied
    // changes the picture.
    EXPECT_FALSE(filterListsEqual(blurGlow.get(), glowBlur.get())) << "equal filters in another order";
    EXPECT_FALSE(filterListsEqual(blurGlow.get(), blurOnly.get()));
    EXPECT_FALSE(filterListsEqual(blurOnly.get(), nullptr));

    // A list is equal to itself without a filter being compared: a NaN that
    // makes its filter unequal to itself does not make the list so.
    static_cast<BlurFilter*>(blurOnly->first())->blurY = std::numeric_limits<double>::quiet_NaN();
    // Passing the same pointer twice has to be recognised before the filters are looked at, or the
    // NaN would make the result false.
    EXPECT_TRUE(filterListsEqual(blurOnly.get(), blurOnly.get()));
    auto clone = std::make_unique<SurfaceFilterList>();
    clone->copyFrom(*blurOnly);
    // The clone has the same NaN but is another list, so this time the filters are compared and
    // differ.
    EXPECT_FALSE(filterListsEqual(blurOnly.get(), clone.get()));
}

// A render interface whose GPU filters are counted, or refused.
class CountingGpuFilter final : public raster_test::InertGpuFilter {
public:
    // Counts itself in on construction and out on destruction. The counter belongs to the caller
    // and must outlive the object, so the tests declare the interface before any filter.
    explicit CountingGpuFilter(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CountingGpuFilter() override { --*m_alive; }

private:
    int* m_alive;
};

class FilterMakingInterface final : public raster_test::RecordingRenderInterface {
public:
    // The request is recorded before the refusal is decided, so asked also counts calls that got
    // null. A counterpart that is returned belongs to the filter that asked for it.
    IGPUFilterInterface* createGPUFilter(SurfaceFilter* filter) override
    {
        asked.push_back(filter);
        return refuse ? nullptr : new CountingGpuFilter(&alive);
    }
    // The filters that requested a counterpart, in order. A call answered from a kept counterpart
    // adds nothing here.
    std::vector<SurfaceFilter*> asked;
    bool refuse = false;
    // Counterparts currently alive. Their destructors write to this member, so the interface has
    // to be destroyed after the filters that hold them.
    int alive = 0;
};

TEST(FilterGpuCounterpart, MadeOnceKeptAndNeverCarriedByAClone)
{
    FilterMakingInterface gpu;
    {
        // The inner scope ends the blur's life before the interface's, which lets the test see the
        // counterpart go with it.
        BlurFilter blur;
        IGPUFilterInterface* first = blur.getGPUFilter(&gpu);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(blur.getGPUFilter(&gpu), first) << "later calls answer the kept counterpart";
        ASSERT_EQ(gpu.asked.size(), 1u);
        EXPECT_EQ(gpu.asked[0], &blur) << "the interface is asked for this filter";
        std::unique_ptr<SurfaceFilter> clone(blur.clone());
        EXPECT_EQ(clone->gpuFilter, nullptr);
        // Cloning created no second counterpart, so the one alive is still the blur's own.
        EXPECT_EQ(gpu.alive, 1);
    }
    EXPECT_EQ(gpu.alive, 0) << "the counterpart goes with its filter";

    // A refused counterpart is not kept: each call asks again, and the
    // caller draws in software meanwhile.
    gpu.asked.clear();
    gpu.refuse = true;
    GlowFilter glow;
    EXPECT_EQ(glow.getGPUFilter(&gpu), nullptr);
    EXPECT_EQ(glow.getGPUFilter(&gpu), nullptr);
    EXPECT_EQ(gpu.asked.size(), 2u);
    gpu.refuse = false;
    // The interface no longer refuses, so this third request succeeds. Had the earlier null been
    // remembered as an answer, it would fail.
    EXPECT_NE(glow.getGPUFilter(&gpu), nullptr);
    EXPECT_EQ(glow.getGPUFilter(nullptr), glow.gpuFilter.get()) << "a kept counterpart needs no interface";
    // The null interface in the call above was not needed: the kept counterpart answered, and the
    // count stays at 3.
    EXPECT_EQ(gpu.asked.size(), 3u);
}

TEST(FilterScriptObjectFactory, RecordsReachScriptObjectsOnlyThroughTheFactory)
{
    // The factory lambda below captures nothing, so whatever it uses from this test has to be
    // static.
    static std::vector<int32_t> madeFor;
    // An address that is only compared; no object lives there.
    static auto* const kMade = reinterpret_cast<tolvane::ScriptObject*>(0x40);
    BlurFilter blur;
    // The factory is shared by all filter records, so the test clears it first rather than rely on
    // what ran before.
    SurfaceFilter::setScriptObjectFactory(nullptr);
    EXPECT_EQ(blur.createScriptObject(nullptr), nullptr) << "without a factory there is no object";
    SurfaceFilter::setScriptObjectFactory([](const SurfaceFilter& record, tolvane::PlayerToplevel*) {
        madeFor.push_back(record.filterType());
        return kMade;
    });
    ConvolutionFilter convolution;
    EXPECT_EQ(blur.createScriptObject(nullptr), kMade);
    EXPECT_EQ(convolution.createScriptObject(nullptr), kMade);
    // The factory gets the record itself, and the type codes show that each call passed on its own
    // record, in order.
    EXPECT_EQ(madeFor, (std::vector<int32_t>{SurfaceFilter::kBlur, SurfaceFilter::kConvolution}));
    // Clearing it again keeps later tests from reaching this test's lambda.
    SurfaceFilter::setScriptObjectFactory(nullptr);
}

// One record of every class, each with a GPU counterpart that counts itself
// and the shader record with counted shader data.
class CountedShaderData final : public ShaderFilterProgram {
public:
    // Works like the GPU counter above: up on construction, down on destruction, so that a missed
    // or doubled release of shader data shows in the count.
    explicit CountedShaderData(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CountedShaderData() override { --*m_alive; }

private:
    int* m_alive;
};

// The ten records, one per type code.
std::vector<Make> everyClass()
{
    // The gradient class appears twice because its flag gives it two type codes. The shader filter
    // must stay last, since the clone test reads it through last() and expects the context 7.
    return {make<DropShadowFilter>(),
            make<GlowFilter>(),
            make<BevelFilter>(),
            make<GradientGlowAndBevelFilter>(false),
            make<GradientGlowAndBevelFilter>(true),
            make<BlurFilter>(),
            [] { return convolution(3, 2, {1, 2, 3, 4, 5, 6}); },
            make<ColorMatrixFilter>(),
            make<DisplacementMapFilter>(),
            make<ShaderFilter>(7u)};
}

TEST(FilterRecordClones, EveryClassClonesUnlinkedEqualAndWithoutCounterpart)
{
    FilterMakingInterface gpu;
    auto list = std::make_unique<SurfaceFilterList>();
    for (const Make& m : everyClass()) {
        // The list takes ownership at the append below. The counterpart is made before that, on a
        // record that is still unlinked.
        SurfaceFilter* record = m().release();
        record->getGPUFilter(&gpu);
        list->append(record);
    }
    ASSERT_EQ(gpu.alive, 10);
    // The records are cloned while linked in a list of ten, so a clone that copied the link
    // pointers along with the fields would show up in the null checks.
    for (SurfaceFilter* record = list->first(); record; record = record->next) {
        SCOPED_TRACE(record->className());
        std::unique_ptr<SurfaceFilter> clone(record->clone());
        EXPECT_EQ(clone->filterType(), record->filterType());
        EXPECT_STREQ(clone->className(), record->className());
        EXPECT_TRUE(clone->isEqual(*record));
        EXPECT_EQ(clone->next, nullptr);
        EXPECT_EQ(clone->prev, nullptr);
        EXPECT_EQ(clone->gpuFilter, nullptr);
    }
    // Checks the source first, so that a 7 found in the clone is known to have come from it.
    EXPECT_EQ(static_cast<ShaderFilter*>(list->last())->interpreterContext, 7u);
    std::unique_ptr<SurfaceFilter> shaderClone(list->last()->clone());
    EXPECT_EQ(static_cast<ShaderFilter&>(*shaderClone).interpreterContext, 7u)
        << "the clone takes the source's interpreter context";
    // The clones had no counterparts, so the ten counted ones depend on the list alone.
    list.reset();
    EXPECT_EQ(gpu.alive, 0) << "destroying the list destroyed every counterpart";
}

TEST(FilterRecordClones, ConvolutionMatricesAreTheClonesOwn)
{
    // Without a size there is nothing to copy; the clone must take over the null matrix and the
    // capacity of 0 together.
    ConvolutionFilter none;
    std::unique_ptr<SurfaceFilter> noneClone(none.clone());
    EXPECT_EQ(static_cast<ConvolutionFilter&>(*noneClone).matrix, nullptr) << "capacity 0 holds no matrix";
    EXPECT_EQ(static_cast<ConvolutionFilter&>(*noneClone).matrixCapacity, 0);

    auto source = convolution(2, 2, {1, 2, 3, 4});
    std::unique_ptr<SurfaceFilter> clone(source->clone());
    auto& a = static_cast<ConvolutionFilter&>(*source);
    auto& b = static_cast<ConvolutionFilter&>(*clone);
    EXPECT_EQ(b.matrixCapacity, a.matrixCapacity);
    // Asserted, not just expected, because the write below would otherwise change the source too
    // and make the last check meaningless.
    ASSERT_NE(b.matrix.get(), a.matrix.get());
    b.matrix[0] = 9;
    EXPECT_EQ(a.matrix[0], 1.0f) << "changing the clone's matrix leaves the source's";
    // An assignment that dropped its own matrix before copying would lose the entries here, since
    // source and target are the same record.
    a.assign(a);
    EXPECT_EQ(a.matrix[3], 4.0f) << "assigning a record to itself keeps it";
}

TEST(FilterLists, CopyFilterListReplacesTheOtherListsFilters)
{
    FilterMakingInterface gpu;
    SurfaceFilterList source;
    source.append(new BlurFilter);
    source.append(new GlowFilter);
    SurfaceFilterList target;
    for (int i = 0; i < 3; ++i) {
        auto* old = new ColorMatrixFilter;
        // The counterparts are there to make the destruction of the old filters visible through
        // the interface's count.
        old->getGPUFilter(&gpu);
        target.append(old);
    }
    ASSERT_EQ(gpu.alive, 3);

    SurfaceFilterList& answered = copyFilterList(target, source);
    // The target is answered by reference, so a call can be used where the list is wanted.
    EXPECT_EQ(&answered, &target);
    EXPECT_EQ(gpu.alive, 0) << "the target's own filters were destroyed first";
    // Three old filters gave way to two copies. A copy that only appended would leave five.
    ASSERT_EQ(target.count(), 2);
    EXPECT_TRUE(filterListsEqual(&target, &source));
    EXPECT_NE(target.first(), source.first()) << "lists never share a filter";
    // The links are checked in both directions, because the copies have to be joined to each other
    // and not to the source's filters.
    EXPECT_EQ(target.first()->prev, nullptr);
    EXPECT_EQ(target.first()->next, target.last());
    EXPECT_EQ(target.last()->prev, target.first());

    SurfaceFilter* head = source.first();
    // Emptying the target first, as the copy above does, would destroy the source here. The
    // unchanged head shows that the filters were not even replaced by clones.
    copyFilterList(source, source);
    EXPECT_EQ(source.first(), head) << "a list copied onto itself is left as it is";
    EXPECT_EQ(source.count(), 2);
}

TEST(FilterRecordLife, ShaderDataIsCountedAndLetGoWithItsRecord)
{
    int alive = 0;
    // Both start as bare pointers. The record takes a count on each when it is set, and the last
    // release deletes it, so the test itself deletes neither.
    auto* data = new CountedShaderData(&alive);
    auto* other = new CountedShaderData(&alive);
    auto* shaderObject = reinterpret_cast<tolvane::ScriptObject*>(0x80);
    {
        ShaderFilter filter;
        filter.setShader(shaderObject, data);
        // Setting the same data again must not add a count, or the record's single release would
        // leave it alive.
        filter.setShader(shaderObject, data);
        EXPECT_EQ(data->refCount(), 1) << "the same data is counted once";
        // Replacing the data releases the old one, which had its only count here. From this point
        // the pointer data must not be used.
        filter.setShader(nullptr, other);
        EXPECT_EQ(alive, 1) << "the replaced data fell to zero";
        // The null shader was stored although the data changed at the same time; the next call
        // changes the shader while the data stays the same.
        EXPECT_EQ(filter.shader, nullptr) << "the shader is stored in any case";
        filter.setShader(shaderObject, other);
        EXPECT_EQ(filter.shader, shaderObject);
    }
    EXPECT_EQ(alive, 0) << "destroying the record released its data";
}

using Place = std::function<SurfaceFilter*(void*)>;

// Like make, but constructs the record in storage the caller supplies. That storage must be large
// enough and aligned for Record, and the caller must run the destructor itself.
template <class Record, class... Args>
Place place(Args... args)
{
    return [=](void* at) -> SurfaceFilter* { return new (at) Record(args...); };
}

TEST(FilterRecordLife, DestroyedRecordsClearTheirCanary)
{
    const std::vector<Place> every = {place<DropShadowFilter>(), place<GlowFilter>(), place<BevelFilter>(),
                                      place<GradientGlowAndBevelFilter>(true), place<BlurFilter>(),
                                      place<ConvolutionFilter>(), place<ColorMatrixFilter>(),
                                      place<DisplacementMapFilter>(), place<ShaderFilter>(3u)};
    for (const Place& p : every) {
        // Storage the test keeps, so that its words can be read after the
        // record's destruction.
        alignas(std::max_align_t) unsigned char storage[sizeof(GradientGlowAndBevelFilter) + 64];
        SurfaceFilter* record = p(storage);
        // The name is copied while the record is alive, because the trace text outlasts the
        // destructor call below.
        const std::string name = record->className();
        SCOPED_TRACE(name);
        ASSERT_TRUE(record->isLive());
        // The offset is worked out before the destruction, so that the canary can later be read
        // from the bytes without going through the dead record.
        const ptrdiff_t canaryAt = reinterpret_cast<unsigned char*>(&record->canary) - storage;
        // The destructor is called directly because the bytes belong to the local array; a delete
        // would try to free them. Being virtual, it runs the concrete class's destructor too.
        record->~SurfaceFilter();
        // Starting at 1 keeps the check from passing on this variable's own initial value.
        uint32_t canary = 1;
        // Copying bytes out of the array avoids naming a member of an object whose life has ended.
        std::memcpy(&canary, storage + canaryAt, sizeof canary);
        EXPECT_EQ(canary, 0u) << "the canary is cleared";
    }
}

TEST(FilterRecordLife, TheDropShadowParameterConstructorFillsTheSharedFields)
{
    // The order is colour, blur, quality, angle, distance, strength, inner, knockout and
    // compositeSource. Angle and strength are taken as stored, in radians and 8.8, without the
    // conversions of the script constructors.
    const DropShadowFilter f(0x80FF00FFu, 6.5, 2, 1.25, 3.0, 512, true, false, true);
    EXPECT_EQ(f.color, 0x80FF00FFu);
    // There is no parameter for the shadow colour, so it has the initial opaque black.
    EXPECT_EQ(f.shadowColor, 0xFF000000u);
    EXPECT_EQ(f.blurX, 6.5);
    EXPECT_EQ(f.blurY, 6.5) << "one blur for both axes";
    EXPECT_EQ(f.quality, 2);
    EXPECT_EQ(f.angle, 1.25);
    EXPECT_EQ(f.distance, 3.0);
    EXPECT_EQ(f.strength, 512);
    EXPECT_TRUE(f.inner);
    EXPECT_FALSE(f.knockout);
    EXPECT_TRUE(f.compositeSource);
    EXPECT_FALSE(f.bevel);
    EXPECT_FALSE(f.onTop);
}

#ifndef NDEBUG
// Compiled only when NDEBUG is not defined, since the loud failure it waits for is a debug check.
TEST(FilterRecordLifeDeathTest, ARecordUsedAfterItsDestructionFailsLoudly)
{
    // This style starts the test program afresh for each death check, which avoids forking a
    // process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    alignas(BlurFilter) unsigned char storage[sizeof(BlurFilter)];
    // Local storage keeps the bytes of the record readable after its destructor; freed heap memory
    // could be reused or rejected first.
    auto* blur = new (storage) BlurFilter;
    blur->~BlurFilter();
    FilterMakingInterface gpu;
    // The canary check fails, or, under the undefined-behaviour sanitiser,
    // the call on a record whose dispatch word has gone is caught first.
    const char* const caught = "used after its destruction|invalid vptr";
    // The statement runs in a child process, and its error output must match one of the two
    // alternatives.
    EXPECT_DEATH(blur->getGPUFilter(&gpu), caught);
    SurfaceFilterList list;
    // The append happens only in the child. In this process the list stays empty, so its
    // destructor never meets the dead record.
    EXPECT_DEATH(list.append(blur), caught);
}
#endif

}  // namespace filter_records_test
