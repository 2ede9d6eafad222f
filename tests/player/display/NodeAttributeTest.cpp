// The rendering attributes script sets on a node: cacheAsBitmap, filters and
// blend modes by setter sequences (what each one creates, marks and
// detaches), script masks paired, moved, swapped and cleared (and what the
// next render shows), the cached-surface matrix and the blend shader.
#include "tests/player/display/RenderTest.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObjectExtension.h"

#include <algorithm>
#include <string>
#include <vector>

namespace node_attribute_test {

constexpr int kSpriteClassIndex = 431;
// Bits of the mode word in the surface's requested.flags. This one and the filter bit, 0x2 | 0x10,
// make the 0x12 that the copy test compares with m_surfacesInUse.
constexpr uint32_t kModeCacheAsBitmap = 0x2;
constexpr uint32_t kModeFilters = 0x10;
constexpr uint32_t kMode3DChanged = 0x20;

// One setter call of a sequence.
enum class Op { CacheOn, CacheOff, CacheNoValue, Filters, NoFilters, FiltersNoValue };

// One row of the setter table: the ops run in order on one node and the other fields hold the
// state expected afterwards. With surfaceMade false, modeBits is not checked, because there is no
// surface to read it from.
struct SequenceCase {
    const char* what;
    int version;
    std::vector<Op> ops;
    bool surfaceMade;
    uint32_t modeBits;           // of cacheAsBitmap and filters, after the sequence
    bool getter;                 // the classic cacheAsBitmap getter
    // Changed is cleared just before the last op, so marks from earlier ops do not count. Two
    // CacheOn calls give false here although the first one did mark the node.
    bool lastOpDirties;          // the last call marked the node changed
    // Not cleared between ops, unlike Changed, so a detachment by any op of the sequence shows.
    bool detached;               // TimelineDetached after the sequence
};

}  // namespace node_attribute_test

// Fixture shared by the tests below: it turns an Op into the matching setter call and supplies
// nodes whose change flags start cleared, so that a flag seen later comes from the call under
// test.
class NodeAttributeTest : public RenderTest {
protected:
    // Reads through cachedSurface without a null check, so call it only once the node is known to
    // have a surface.
    uint32_t modeOf(SObject* node) { return node->ext().cachedSurface->requested.flags; }
    void apply(SObject* node, node_attribute_test::Op op)
    {
        using node_attribute_test::Op;
        // The setter takes a pointer to bool, so true and false need addressable variables and
        // null is left to mean that no value was given.
        const bool on = true;
        const bool off = false;
        switch (op) {
        case Op::CacheOn:
            node->setCacheAsBitmapProperty(&on);
            break;
        case Op::CacheOff:
            node->setCacheAsBitmapProperty(&off);
            break;
        case Op::CacheNoValue:
            // Null differs from false: in the table below false still makes a surface, while null
            // makes none.
            node->setCacheAsBitmapProperty(nullptr);
            break;
        case Op::Filters:
            // The node gets the address of filterCount in place of a real list. The copy test
            // later expects a filter count of 1, which is the value stored there.
            node->setFiltersProperty(true, reinterpret_cast<SurfaceFilterList*>(&filterCount));
            break;
        case Op::NoFilters:
            // The first argument says whether a value was given. True with a null list clears the
            // filters; false, as in the next case, leaves the node as it was.
            node->setFiltersProperty(true, nullptr);
            break;
        case Op::FiltersNoValue:
            node->setFiltersProperty(false, nullptr);
            break;
        }
    }
    // A node of a movie of the version, unmarked.
    SObject* freshNode(int version)
    {
        SObject* parent = parentIn(version);
        SObject* node = sprite(parent, 1);
        // Cleared here so that flags left by building the node cannot pass for the effect of a
        // setter.
        node->flags &= ~(SObject::Changed | SObject::TimelineDetached);
        return node;
    }
    // The fake filter list: a count of one filter.
    int filterCount = 1;
};

TEST_F(NodeAttributeTest, CacheAndFilterSetterSequences)
{
    using node_attribute_test::Op;
    using node_attribute_test::kModeCacheAsBitmap;
    using node_attribute_test::kModeFilters;
    // Caching and filters are separate bits, but the getter reports either. For Filters then
    // CacheOff, the 0x2 bit was never set, so the last call marks nothing, modeBits stays 0x10 and
    // the getter still returns true.
    const node_attribute_test::SequenceCase cases[] = {
        {"no value makes nothing", 10, {Op::CacheNoValue, Op::FiltersNoValue}, false, 0, false, false, false},
        {"false still makes a surface", 10, {Op::CacheOff}, true, 0, false, false, true},
        {"true sets the bit", 10, {Op::CacheOn}, true, kModeCacheAsBitmap, true, true, true},
        {"true twice marks once", 10, {Op::CacheOn, Op::CacheOn}, true, kModeCacheAsBitmap, true, false, true},
        {"true then false", 10, {Op::CacheOn, Op::CacheOff}, true, 0, false, true, true},
        {"filters imply caching", 10, {Op::Filters, Op::CacheOff}, true, kModeFilters, true, false, true},
        {"filters set", 10, {Op::Filters}, true, kModeFilters, true, true, true},
        {"filters cleared always mark", 10, {Op::CacheOn, Op::NoFilters}, true, kModeCacheAsBitmap, true, true, true},
        {"filters removed", 10, {Op::Filters, Op::NoFilters}, true, 0, false, true, true},
        {"SWF 8 stays on its timeline", 8, {Op::CacheOn, Op::Filters}, true, kModeCacheAsBitmap | kModeFilters, true,
         true, false},
        {"SWF 9 detaches", 9, {Op::CacheOff}, true, 0, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SObject* node = freshNode(c.version);
        // The player outlives each row, so without this reset a row that put surfaces in use would
        // make the check at the end of the next one meaningless.
        player->m_surfacesInUse = 0;
        for (size_t i = 0; i < c.ops.size(); ++i) {
            if (i + 1 == c.ops.size())
                node->flags &= ~SObject::Changed;
            apply(node, c.ops[i]);
        }
        // An assertion rather than an expectation, because the checks further down dereference the
        // surface whenever the row says there is one.
        ASSERT_EQ(node->ext().cachedSurface != nullptr, c.surfaceMade);
        EXPECT_EQ(node->getCacheAsBitmapProperty(), c.getter);
        EXPECT_EQ((node->flags & SObject::Changed) != 0, c.lastOpDirties);
        EXPECT_EQ((node->flags & SObject::TimelineDetached) != 0, c.detached);
        if (!c.surfaceMade)
            continue;
        // Masked to the two bits under test, so other bits in the mode word cannot fail the row.
        EXPECT_EQ(modeOf(node) & (kModeCacheAsBitmap | kModeFilters), c.modeBits);
        // Clearing the filters counts as touching them; FiltersNoValue does not.
        const bool filtersTouched = std::find(c.ops.begin(), c.ops.end(), Op::Filters) != c.ops.end() ||
                                    std::find(c.ops.begin(), c.ops.end(), Op::NoFilters) != c.ops.end();
        EXPECT_EQ((node->ext().cachedSurface->state & coreplayer::Surface::kRefilter) != 0, filtersTouched)
            << "a filter call asks for refiltering";
        // A true value or any filter call puts surfaces in use; false alone does not.
        const bool inUse = filtersTouched || std::find(c.ops.begin(), c.ops.end(), Op::CacheOn) != c.ops.end();
        // Turning caching off again does not take this back: CacheOn then CacheOff ends with mode
        // bits 0 and still expects surfaces in use.
        EXPECT_EQ(player->m_surfacesInUse != 0, inUse);
    }
}

TEST_F(NodeAttributeTest, ACachingChangeAsksTheSurfaceForAnUpdate)
{
    SObject* node = freshNode(10);
    const bool off = false;
    const bool on = true;
    node->setCacheAsBitmapProperty(&off);
    coreplayer::Surface* surface = node->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);
    // Zeroed by hand so that the next check sees the repeated false alone and not the creation of
    // the surface.
    surface->needsUpdate = 0;
    node->setCacheAsBitmapProperty(&off);
    EXPECT_EQ(surface->needsUpdate, 0) << "nothing changed";
    node->setCacheAsBitmapProperty(&on);
    EXPECT_EQ(surface->needsUpdate, 1);
    EXPECT_EQ(node->ext().cachedSurface, surface) << "the surface is kept, not replaced";
    // The player's call log shows one creation across all three setter calls.
    EXPECT_EQ(player->callsStartingWith("new surface ").size(), 1u);
}

TEST_F(NodeAttributeTest, BlendModesByNameAndCode)
{
    // Every name maps back to its code; the shader code and unknown names have none.
    for (int code = 0; code < SObject::kBlendModeShader; ++code) {
        ASSERT_NE(SObject::blendModeName(code), nullptr) << code;
        EXPECT_EQ(SObject::blendModeCode(SObject::blendModeName(code)), code);
    }
    // The name lookup gives null for the shader code, whereas the property getter in the table
    // below gives an empty string for it.
    EXPECT_EQ(SObject::blendModeName(SObject::kBlendModeShader), nullptr);
    EXPECT_EQ(SObject::blendModeCode("Multiply"), -1) << "names are exact";
    EXPECT_EQ(SObject::blendModeCode(""), -1);

    struct BlendCase {
        const char* what;
        int version;
        const char* name;   // converted by name when set
        // Read only when name is null, so the 0 in the named rows is a filler and not blend mode
        // 0.
        int code;           // else this code (-2: the conversion failed)
        bool transform3D;
        uint8_t stored;
        bool dirties;
        bool moved;
        bool detached;
        const char* getter;  // null: nothing written
    };
    // A fresh node holds code 1, "normal". Setting it again marks nothing but still detaches the
    // node. Code 16 passes the caller's sign test, so the setter itself has to refuse it. Code 0
    // is stored, yet the getter returns null.
    const BlendCase cases[] = {
        {"a name", 10, "multiply", 0, false, 3, true, false, true, "multiply"},
        {"the same code again", 10, "normal", 0, false, 1, false, false, true, "normal"},
        {"an unknown name", 10, "burn", 0, false, 1, false, false, false, "normal"},
        {"a number", 10, nullptr, 14, false, 14, true, false, true, "hardlight"},
        {"a shader has no name", 10, nullptr, 15, false, 15, true, false, true, ""},
        {"opaque is not reported", 10, nullptr, 0, false, 0, true, false, true, nullptr},
        {"above the table", 10, nullptr, 16, false, 1, false, false, false, "normal"},
        {"a 3D node is moved by script", 10, "screen", 0, true, 4, true, true, true, "screen"},
        {"SWF 8 stays on its timeline", 8, "add", 0, false, 8, true, false, false, "add"},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.what);
        SObject* node = freshNode(c.version);
        if (c.transform3D)
            player->transformed3D.insert(node);
        int code = c.name ? SObject::blendModeCode(c.name) : c.code;
        // A negative code becomes a null pointer: "burn" converts to -1, the setter receives null
        // and the stored mode stays 1.
        node->setBlendModeProperty(code >= 0 ? &code : nullptr);
        EXPECT_EQ(node->ext().blendMode, c.stored);
        EXPECT_EQ((node->flags & SObject::Changed) != 0, c.dirties);
        EXPECT_EQ((node->flags & SObject::MovedByScript) != 0, c.moved);
        EXPECT_EQ((node->flags & SObject::TimelineDetached) != 0, c.detached);
        const char* name = node->getBlendModeProperty();
        if (c.getter) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.getter);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
}

// The steps build on each other: each starts from the pairing the previous one left, so reordering
// them changes what the later checks mean.
TEST_F(NodeAttributeTest, MasksArePairedMovedSwappedAndCleared)
{
    SObject* parent = parentIn(10);
    SObject* a = sprite(parent, 1);
    SObject* b = sprite(parent, 2);
    SObject* m1 = sprite(parent, 3);
    SObject* m2 = sprite(parent, 4);
    // Clears the change marks but leaves IsMask and the pairing alone, since the following step
    // needs them.
    auto unmark = [&] {
        for (SObject* n : {a, b, m1, m2})
            n->flags &= ~(SObject::Changed | SObject::MaskChanged);
    };
    auto marked = [](SObject* n) { return (n->flags & SObject::MaskChanged) && (n->flags & SObject::Changed); };

    // Self-masking changes nothing.
    a->setClipDepth(5);
    unmark();
    // The refused call must return before it touches anything, so the clip depth of 5 survives.
    // The successful pairing below resets it to 0.
    EXPECT_FALSE(a->setMask(a));
    EXPECT_EQ(a->ext().maskPartner.value(), nullptr);
    EXPECT_EQ(a->ext().clipDepth, 5);
    EXPECT_FALSE(a->flags & SObject::Changed);

    // Pairing: both sides point at each other, clip depths cleared.
    m1->setClipDepth(7);
    EXPECT_TRUE(a->setMask(m1));
    EXPECT_EQ(a->ext().maskPartner.value(), m1);
    EXPECT_EQ(m1->ext().maskPartner.value(), a);
    EXPECT_TRUE(m1->flags & SObject::IsMask);
    EXPECT_FALSE(a->flags & SObject::IsMask);
    EXPECT_EQ(a->ext().clipDepth, 0);
    EXPECT_EQ(m1->ext().clipDepth, 0);
    EXPECT_TRUE(marked(a) && marked(m1));

    // Moving the mask to b unpairs a.
    unmark();
    // A mask serves one node at a time. Taking m1 for b has to clear a's link as well, or a would
    // go on pointing at a mask that now belongs to b.
    EXPECT_TRUE(b->setMask(m1));
    EXPECT_EQ(a->ext().maskPartner.value(), nullptr);
    EXPECT_TRUE(marked(a)) << "the node that lost its mask redraws";
    EXPECT_EQ(b->ext().maskPartner.value(), m1);
    EXPECT_EQ(m1->ext().maskPartner.value(), b);

    // Swapping b's mask: the old mask is a mask no more.
    unmark();
    EXPECT_TRUE(b->setMask(m2));
    EXPECT_EQ(m1->ext().maskPartner.value(), nullptr);
    EXPECT_FALSE(m1->flags & SObject::IsMask);
    EXPECT_TRUE(marked(m1));
    EXPECT_TRUE(m2->flags & SObject::IsMask);
    EXPECT_EQ(m2->ext().maskPartner.value(), b);

    // A mask node given a mask of its own stops being a mask.
    unmark();
    // m1 is free after the swap above, so this call breaks just one pair, b with m2, and m2
    // changes from mask to masked node.
    EXPECT_TRUE(m2->setMask(m1));
    EXPECT_EQ(b->ext().maskPartner.value(), nullptr);
    EXPECT_FALSE(m2->flags & SObject::IsMask);
    EXPECT_EQ(m1->ext().maskPartner.value(), m2);

    // Clearing.
    unmark();
    // Clearing is called on the masked node, but both ends must lose their link and both must be
    // marked.
    EXPECT_TRUE(m2->setMask(nullptr));
    EXPECT_EQ(m2->ext().maskPartner.value(), nullptr);
    EXPECT_EQ(m1->ext().maskPartner.value(), nullptr);
    EXPECT_FALSE(m1->flags & SObject::IsMask);
    EXPECT_TRUE(marked(m1) && marked(m2));
}

TEST_F(NodeAttributeTest, ANodeMaskedByItsAncestorOrDescendantStaysPairedAndMarkingEnds)
{
    SObject* parent = parentIn(10);
    SObject* outer = sprite(parent, 1);
    SObject* inner = sprite(outer, 1);
    struct AncestorCase {
        const char* what;
        SObject* node;
        SObject* mask;
    };
    const AncestorCase cases[] = {{"masked by its ancestor", inner, outer}, {"masking its ancestor", outer, inner}};
    for (const AncestorCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.node->setMask(c.mask));
        EXPECT_EQ(c.mask->ext().maskPartner.value(), c.node);
        EXPECT_TRUE(c.mask->flags & SObject::IsMask);
        // Marking walks parents and (for 3D nodes) mask partners; the cycle
        // through the pair ends.
        player->transformed3D.insert(c.node);
        player->transformed3D.insert(c.mask);
        // Pairing marks nodes too, so the flags are cleared to leave setDirty as their only
        // source.
        for (SObject* n : {parent, outer, inner})
            n->flags &= ~(SObject::ChildChanged | SObject::Changed);
        // In the first row outer is marked, its partner inner follows, and inner's parent is outer
        // again. The walk has to stop there for this call to return at all.
        c.mask->setDirty(SObject::Changed);
        EXPECT_TRUE(c.node->flags & SObject::Changed) << "the masked 3D node is marked through its mask";
        EXPECT_TRUE(parent->flags & SObject::ChildChanged);
        // Unpairing also lets the next row pair the same two nodes with their roles exchanged.
        EXPECT_TRUE(c.node->setMask(nullptr));
        EXPECT_FALSE(c.mask->flags & SObject::IsMask);
    }
}

TEST_F(NodeAttributeTest, AMaskSetByScriptShowsInTheNextRenderAndClearingItRestores)
{
    attach(10, 4);
    SObject* parent = parentIn(10);
    SObject* masked = rectangle(parent, 1, 0, 0, 10, 4, kRed);
    // Four pixels wide from x = 3, so it covers columns 3 to 6. Unpaired, it is drawn as an
    // ordinary green rectangle over the red one.
    SObject* mask = rectangle(parent, 2, 3, 0, 4, 4, kGreen);
    list->updateScreen();
    const std::vector<std::pair<uint32_t, char>> legend{{kRed, 'r'}, {kGreen, 'g'}, {kWhite, '.'}};
    const std::string unmasked = "rrrggggrrr\n"
                                 "rrrggggrrr\n"
                                 "rrrggggrrr\n"
                                 "rrrggggrrr\n";
    EXPECT_EQ(legendPicture(target(), legend), unmasked);
    ASSERT_TRUE(masked->setMask(mask));
    // No invalidateAll here: the new picture depends on setMask having marked both nodes. Columns
    // 3 to 6 turn red because the mask now clips and is no longer painted, and the rest falls back
    // to white.
    list->updateScreen();
    EXPECT_EQ(legendPicture(target(), legend),
              "...rrrr...\n"
              "...rrrr...\n"
              "...rrrr...\n"
              "...rrrr...\n");
    ASSERT_TRUE(masked->setMask(nullptr));
    list->updateScreen();
    EXPECT_EQ(legendPicture(target(), legend), unmasked);
}

TEST_F(NodeAttributeTest, CachedSurfaceMatrixChangesAndRegistration)
{
    SObject* parent = parentIn(10, true);
    SObject* node = sprite(parent, 1);
    FakeDisplayObject* object = player->newDisplayObject(node_attribute_test::kSpriteClassIndex);
    keep(object);
    // The link is made in both directions, node to script object here and object to node on the
    // next line.
    node->setScriptObject(object->opaque());
    object->node = node;

    // Null without a record: nothing.
    node->setCachedSurfaceMatrix(nullptr);
    EXPECT_EQ(node->ext().cachedSurfaceMatrix, nullptr);

    MATRIX scaled{};
    matrixSet(&scaled, 2.0, 0.0, 0.0, 2.0, 100, 200);
    node->setCachedSurfaceMatrix(&scaled);
    CachedSurfaceMatrix* record = node->ext().cachedSurfaceMatrix;
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(matrixIsFloat(&record->matrix)) << "kept in float form";
    EXPECT_EQ(record->matrix._fp.a, 2.0f);
    EXPECT_EQ(record->flag, CachedSurfaceMatrix::kPending) << "registered to wait for its bitmap";
    EXPECT_EQ(list->pendingMatrixCaches.count(), 1u);

    const bool on = true;
    node->setCacheAsBitmapProperty(&on);
    // The surface is made after the first matrix was set, so the rows below can watch needsUpdate
    // on it.
    coreplayer::Surface* surface = node->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);

    struct MatrixCase {
        const char* what;
        double a, d;
        int32_t tx, ty;
        bool dirties;
    };
    // Each row is compared with the matrix the previous one left. The first changes only the
    // translation, from 100, 200 to 500, -40, and marks nothing; the second changes a from 2 to 3
    // and does.
    const MatrixCase cases[] = {
        {"translation only", 2.0, 2.0, 500, -40, false},
        {"a new scale", 3.0, 2.0, 500, -40, true},
        {"the same again", 3.0, 2.0, 500, -40, false},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.what);
        node->flags &= ~SObject::Changed;
        surface->needsUpdate = 0;
        MATRIX m{};
        matrixSet(&m, c.a, 0.0, 0.0, c.d, c.tx, c.ty);
        node->setCachedSurfaceMatrix(&m);
        EXPECT_EQ((node->flags & SObject::Changed) != 0, c.dirties);
        EXPECT_EQ(surface->needsUpdate != 0, c.dirties);
        EXPECT_EQ(node->ext().cachedSurfaceMatrix->matrix.tx, c.tx) << "the matrix is always copied";
        EXPECT_EQ(list->pendingMatrixCaches.count(), 1u) << "registered once";
    }

    // Removing takes the object out of its array and frees the record.
    node->setCachedSurfaceMatrix(nullptr);
    EXPECT_EQ(node->ext().cachedSurfaceMatrix, nullptr);
    EXPECT_EQ(list->pendingMatrixCaches.count(), 0u);
}

TEST_F(NodeAttributeTest, ReleasingTheBlendShaderDestroysItOnce)
{
    SObject* node = freshNode(10);
    node->releaseBlendShader();
    EXPECT_TRUE(player->callsStartingWith("destroy shader").empty()) << "no shader, nothing to destroy";
    int shader = 0;
    // Gives the address a label in the player's log, which is how the destruction can be
    // recognised below as "destroy shader blend".
    player->name(&shader, "blend");
    node->setBlendShader(&shader);
    // Released twice on purpose: the second call must find the pointer already cleared, or the log
    // would hold two entries.
    node->releaseBlendShader();
    node->releaseBlendShader();
    EXPECT_EQ(player->callsStartingWith("destroy shader"), (std::vector<std::string>{"destroy shader blend"}));
    EXPECT_EQ(node->ext().blendShader, nullptr);
}

// A copied clip gets a cached surface of its own with its source's mode word
// and filters, through the player's hand-over; a source without a cached
// surface, or the node itself, gives nothing.
TEST_F(NodeAttributeTest, CopiedCachedSettingsAreTheTargetsOwn)
{
    using node_attribute_test::Op;
    const struct {
        const char* what;
        std::vector<Op> sourceOps;
        int filters;  // the target's filter count afterwards (-1: none)
        bool targetSurface;
    } cases[] = {
        {"cached as a bitmap", {Op::CacheOn}, -1, true},
        {"cached with filters", {Op::CacheOn, Op::Filters}, 1, true},
        {"a surface with caching off", {Op::CacheOff}, -1, true},
        {"no cached surface", {}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SObject* parent = parentIn(10);
        SObject* source = sprite(parent, 1);
        SObject* target = sprite(parent, 2);
        for (Op op : c.sourceOps)
            apply(source, op);
        target->flags &= ~SObject::Changed;
        player->m_surfacesInUse = 0;
        player->copyNodeCachedSettings(source, target);
        coreplayer::Surface* copied = target->ext().cachedSurface;
        ASSERT_EQ(copied != nullptr, c.targetSurface);
        EXPECT_EQ((target->flags & SObject::Changed) != 0, c.targetSurface);
        if (!copied)
            continue;
        EXPECT_NE(copied, source->ext().cachedSurface);
        EXPECT_EQ(modeOf(target), modeOf(source));
        EXPECT_EQ(player->surfaces[copied].filters, c.filters);
        EXPECT_EQ(copied->needsUpdate, 1);
        // 0x12 is the caching bit and the filter bit together. A source with caching off has
        // neither, so copying it puts no surfaces in use.
        EXPECT_EQ(player->m_surfacesInUse != 0, (modeOf(source) & 0x12) != 0);
        // The target's settings change alone.
        apply(target, Op::CacheOff);
        // The target was just switched off, so a source that began with CacheOn must still have
        // its bit. Calling front() needs a non-empty list, and the row without ops has already
        // left the loop body.
        EXPECT_EQ(modeOf(source) & node_attribute_test::kModeCacheAsBitmap,
                  c.sourceOps.front() == Op::CacheOn ? node_attribute_test::kModeCacheAsBitmap : 0u);
    }
    SObject* node = freshNode(10);
    apply(node, Op::CacheOn);
    const uint32_t mode = modeOf(node);
    // Copying a node onto itself must leave its mode word as it was.
    player->copyNodeCachedSettings(node, node);
    EXPECT_EQ(modeOf(node), mode);
}
