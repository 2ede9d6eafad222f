// The node's text anti-aliasing settings (read from its character's
// CSMTextSettings, made once and again after a later tag, freed with a node
// the collector takes), its own 3D viewport over its movie's stage
// and that viewport's refresh before a bounds pass, and the render traversal giving back the buffer of a drawing cleared of
// all its commands.
#include "tests/player/display/RenderTest.h"

#include "player/display/list/DisplayList.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "render/software/GlyphImageHelpers.h"
#include "render/software/SBitmapCore.h"
#include "render/software/Viewport3D.h"
#include "render/surfaces/shaders/SSMIRShaderState.h"
#include "text/glyphs/CSMSettings.h"

#include <cstring>
#include <vector>

namespace node_text_viewport_test {

// A CSMTextSettings record after its text id: the flags byte (renderer
// type in bits 7-6, grid fit in bits 5-3), thickness and sharpness as
// little-endian floats, a reserved byte.
std::vector<uint8_t> csmRecord(uint8_t renderer, uint8_t gridFit, float thickness, float sharpness)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>((renderer << 6) | (gridFit << 3))};
    for (float value : {thickness, sharpness}) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    bytes.push_back(0);
    return bytes;
}

struct CsmCase {
    const char* what;
    uint32_t characterType;
    bool textLineNode;
    std::vector<uint8_t> record;  // empty: the character has none
    size_t keptBytes;             // of the record, as the tag held it
    int32_t useAdvanced, gridFit;
    float thickness, sharpness;
};

// A settings record that counts its deletions.
class CountedSettings : public pellior::CSMSettings {
public:
    CountedSettings(SObject* node, int* deleted) : CSMSettings(node, 0), m_deleted(deleted) {}
    ~CountedSettings() override { ++*m_deleted; }

private:
    int* m_deleted;
};

// A node's own bitmap that counts its deletions.
class CountedBitmap : public SBitmapCore {
public:
    explicit CountedBitmap(int* deleted) : m_deleted(deleted) {}
    ~CountedBitmap() noexcept override { ++*m_deleted; }

private:
    int* m_deleted;
};

// A blend shader's state over a program of a header and an end of batch
// (2 records, register bound 3), with its interpreter set.
inline shaders::SSMIRShaderState* blendShaderState()
{
    static const std::vector<uint8_t> program = [] {
        std::vector<uint8_t> bytes(2 * shaders::kRecordSize, 0);
        bytes[0] = shaders::kHeader;
        bytes[shaders::kHeaderCount] = 2;
        bytes[shaders::kHeaderHighestRegister] = 3;
        bytes[shaders::kRecordSize] = shaders::kEndBatch;
        return bytes;
    }();
    return shaders::SSMIRShaderState::create({program.data(), program.size()}, {}, true);
}

}  // namespace node_text_viewport_test

class NodeTextAndViewportTest : public RenderTest {};

TEST_F(NodeTextAndViewportTest, TextSettingsComeFromTheCharactersRecordOnce)
{
    using node_text_viewport_test::csmRecord;
    const std::vector<uint8_t> full = csmRecord(1, 2, 1.5f, -2.25f);
    const node_text_viewport_test::CsmCase cases[] = {
        {"static text with a record", SCharacter::kText, false, full, full.size(), 1, 2, 1.5f, -2.25f},
        {"edit text with a record", SCharacter::kEditText, false, csmRecord(2, 1, 0.5f, 3.0f), 10, 2, 1, 0.5f, 3.0f},
        {"a record cut after its flags", SCharacter::kText, false, full, 1, 1, 2, 0.0f, 0.0f},
        {"a record cut inside the sharpness", SCharacter::kText, false, full, 7, 1, 2, 1.5f, 0.0f},
        // Without a record: not advanced, the renderer's grid fitting.
        {"text without a record", SCharacter::kText, false, {}, 0, 0, 7, 0.0f, 0.0f},
        {"a shape's node", SCharacter::kShape, false, {}, 0, 0, 7, 0.0f, 0.0f},
        {"a text-engine line", SCharacter::kSprite, true, full, full.size(), 3, 7, 0.0f, 0.0f},
    };
    SObject* parent = parentIn(10);
    uint16_t id = 40;
    int32_t depth = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SCharacter* character = this->character(parent, c.characterType, id++);
        // The record is kept past its end by a sentinel byte the reader must
        // not take into the fields.
        std::vector<uint8_t> stored = c.record;
        stored.resize(c.keptBytes);
        stored.push_back(0xFF);
        if (c.characterType == SCharacter::kText || c.characterType == SCharacter::kEditText) {
            character->u.text = SCharacter::TextData{};
            character->u.text.csmSettings = c.record.empty() ? nullptr : stored.data();
            character->u.text.csmSettingsLength = static_cast<int32_t>(c.keptBytes);
            character->u.text.csmSettingsVersion = 3;
        }
        SObject* node = place(parent, character, depth++);
        ASSERT_NE(node, nullptr);
        if (c.textLineNode)
            node->kind = SCharacter::kTextLine;
        pellior::CSMSettings* settings = node->getCSMSettings();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->useAdvanced, c.useAdvanced);
        EXPECT_EQ(settings->gridFit, c.gridFit);
        EXPECT_EQ(settings->thickness, c.thickness);
        EXPECT_EQ(settings->sharpness, c.sharpness);
        EXPECT_EQ(settings->node, node);
        const bool textCharacter = c.characterType == SCharacter::kText || c.characterType == SCharacter::kEditText;
        EXPECT_EQ(settings->settingsVersion, textCharacter && !c.textLineNode ? 3 : 0);
        EXPECT_FALSE(settings->fixedOffsets);
        EXPECT_EQ(node->ext().csmSettings, settings) << "stored on the node";
        // A second request answers the stored record, even after the
        // character's record changed.
        stored[0] = 0;
        EXPECT_EQ(node->getCSMSettings(), settings);
        EXPECT_EQ(settings->useAdvanced, c.useAdvanced);
        node->setCSMSettings(nullptr);
        delete settings;
    }
}

TEST_F(NodeTextAndViewportTest, TextSettingsAreMadeAgainOnlyAfterTheCharactersRecordChanged)
{
    using node_text_viewport_test::csmRecord;
    SObject* parent = parentIn(10);
    SCharacter* character = this->character(parent, SCharacter::kEditText, 60);
    std::vector<uint8_t> first = csmRecord(0, 2, 0.0f, 0.0f);
    character->u.text = SCharacter::TextData{};
    character->u.text.csmSettings = first.data();
    character->u.text.csmSettingsLength = static_cast<int32_t>(first.size());
    character->u.text.csmSettingsVersion = 1;
    SObject* node = place(parent, character, 1);
    ASSERT_NE(node, nullptr);
    pellior::CSMSettings* made = node->getCSMSettings();
    node->refreshCSMSettings();
    EXPECT_EQ(node->getCSMSettings(), made) << "the same version keeps the record";
    EXPECT_EQ(made->gridFit, 2);

    // A later CSMTextSettings tag: the record is made again from it.
    std::vector<uint8_t> second = csmRecord(1, 1, 2.0f, 0.0f);
    character->u.text.csmSettings = second.data();
    character->u.text.csmSettingsVersion = 2;
    made->thickness = 99.0f;
    player->calls.clear();
    node->refreshCSMSettings();
    pellior::CSMSettings* again = node->getCSMSettings();
    EXPECT_NE(again, made);
    // The old record went back through the player (which the test's only
    // records).
    EXPECT_EQ(player->callsStartingWith("destroy csm").size(), 1u);
    delete made;
    EXPECT_EQ(again->settingsVersion, 2);
    EXPECT_EQ(again->useAdvanced, 1);
    EXPECT_EQ(again->gridFit, 1);
    EXPECT_EQ(again->thickness, 2.0f);
    EXPECT_TRUE(node->usesAdvancedAntiAlias());

    // The grid fitting the field's drawing sets, and the drawing's mark.
    node->setTextGridFitType(2);
    EXPECT_EQ(node->resolveGridFitType(), 2);
    node->setTextGridFitType(7);
    EXPECT_EQ(node->resolveGridFitType(), 1) << "no renderer: pixel fitting";
    again->useAdvanced = 0;
    EXPECT_FALSE(node->usesAdvancedAntiAlias());
    node->setGpuTextWithoutRenderer(true);
    EXPECT_EQ(node->resolveGridFitType(), 0);
    EXPECT_TRUE(node->usesAdvancedAntiAlias()) << "the mark answers when the settings do not";
    node->setGpuTextWithoutRenderer(false);
    EXPECT_EQ(node->ext().displayFlags & SObjectExtension::kGpuTextWithoutRenderer, 0u);
    // Without settings, refreshing makes them.
    pellior::CSMSettings* current = node->getCSMSettings();
    node->setCSMSettings(nullptr);
    delete current;
    node->refreshCSMSettings();
    ASSERT_NE(node->ext().csmSettings, nullptr);
    EXPECT_EQ(node->ext().csmSettings->settingsVersion, 2);
    current = node->getCSMSettings();
    node->setCSMSettings(nullptr);
    delete current;
}

// A node the collector takes without its player freeing it (a field never
// placed, or one dropped from the list and forgotten) is swept together
// with its extension record: the node cannot reach the record then, and the
// record's own finalisation frees the settings, once.
TEST_F(NodeTextAndViewportTest, TextSettingsOfANodeTheCollectorTakesAreFreedOnce)
{
    using node_text_viewport_test::CountedSettings;
    int sweptDeleted = 0;
    int destroyedDeleted = 0;
    {
        auto* swept = new (gc) SObject();
        swept->setCSMSettings(new CountedSettings(swept, &sweptDeleted));
        ASSERT_TRUE(swept->hasPrivateExtension());
        swept = nullptr;
    }
    // A node destroyed while its record is alive hands the settings to the
    // player (which the test's only records); the record then holds none.
    auto* destroyed = new (gc) SObject();
    auto* handed = new CountedSettings(destroyed, &destroyedDeleted);
    destroyed->setCSMSettings(handed);
    player->calls.clear();
    delete destroyed;
    EXPECT_EQ(player->callsStartingWith("destroy csm").size(), 1u);
    EXPECT_EQ(destroyedDeleted, 0) << "given to the player, not freed by the node";
    delete handed;

    collectIgnoringStack();
    EXPECT_EQ(sweptDeleted, 1) << "freed with the swept node's record";
    EXPECT_EQ(destroyedDeleted, 1) << "the record freed nothing it had handed over";
}

// The owned bitmap and the blend shader likewise: the swept node's record
// frees each once; a node destroyed with its record alive hands each to the
// player once and leaves the record nothing to free.
TEST_F(NodeTextAndViewportTest, TheBitmapAndBlendShaderOfANodeTheCollectorTakesAreFreedOnce)
{
    using node_text_viewport_test::blendShaderState;
    using node_text_viewport_test::CountedBitmap;
    const int statesBefore = shaders::SSMIRShaderState::liveStates();
    int sweptDeleted = 0;
    int destroyedDeleted = 0;
    {
        auto* swept = new (gc) SObject();
        swept->setOwnedBitmap(new CountedBitmap(&sweptDeleted));
        swept->setBlendShader(blendShaderState());
        ASSERT_NE(swept->ext().blendShader, nullptr);
        swept = nullptr;
    }
    auto* destroyed = new (gc) SObject();
    auto* bitmap = new CountedBitmap(&destroyedDeleted);
    shaders::SSMIRShaderState* shader = blendShaderState();
    ASSERT_NE(shader, nullptr);
    destroyed->setOwnedBitmap(bitmap);
    destroyed->setBlendShader(shader);
    EXPECT_EQ(shaders::SSMIRShaderState::liveStates(), statesBefore + 2);
    player->calls.clear();
    delete destroyed;
    EXPECT_EQ(player->callsStartingWith("destroy bitmap").size(), 1u);
    EXPECT_EQ(player->callsStartingWith("destroy shader").size(), 1u);
    EXPECT_EQ(destroyedDeleted, 0) << "given to the player, not freed by the node";
    EXPECT_EQ(shaders::SSMIRShaderState::liveStates(), statesBefore + 2);
    delete bitmap;
    shaders::destroyShaderState(shader);

    collectIgnoringStack();
    EXPECT_EQ(sweptDeleted, 1) << "freed with the swept node's record";
    EXPECT_EQ(destroyedDeleted, 1) << "the record freed nothing it had handed over";
    EXPECT_EQ(shaders::SSMIRShaderState::liveStates(), statesBefore) << "each shader state destroyed once";
}

TEST_F(NodeTextAndViewportTest, ANodesViewportLooksAtItsMoviesStageInItsRenderUnits)
{
    SObject* parent = parentIn(10);
    auto* movie = static_cast<ScriptPlayer*>(parent->thread.value()->m_movie.value());
    movie->m_frameRect = SRECT{0, 8000, 0, 4000};
    SObject* node = sprite(parent, 1);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->thread.value(), nullptr);
    MATRIX shifted = node->matrix;
    shifted.tx += 600;
    node->setMatrix(shifted);

    // Without a render record the node assumes 4 units a pixel; with one, the
    // record's oversampling.
    SubDisp* record = node->getOrCreateSurface();
    ASSERT_NE(record, nullptr);
    const struct {
        const char* what;
        bool withRecord;
        int32_t oversampling;
        int32_t units;
    } cases[] = {
        {"no render record", false, 0, 4},
        {"a record at 1 unit a pixel", true, 1, 1},
        {"a record at 2 units a pixel", true, 2, 2},
    };
    record->addRef();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withRecord) {
            record->oversampling = c.oversampling;
            node->setRenderRecord(record);
        } else {
            node->setRenderRecord(nullptr);
        }
        node->createViewport3D();
        const Viewport3D* made = node->ext().viewport3D;
        ASSERT_NE(made, nullptr);
        MATRIX render;
        node->getUnitRenderMatrix(&render);
        Viewport3D* expected = SObject::buildViewport3D(55.0, render, c.units, movie->m_frameRect);
        EXPECT_EQ(made->scale, static_cast<float>(c.units));
        EXPECT_FLOAT_EQ(made->scaledCenterX, expected->scaledCenterX);
        EXPECT_FLOAT_EQ(made->scaledCenterY, expected->scaledCenterY);
        EXPECT_FLOAT_EQ(made->focalLength, expected->focalLength);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(made->projectionToStage.m[i], expected->projectionToStage.m[i]) << i;
        delete expected;
    }
    // A wider stage moves the centre: the movie's rectangle is the one used.
    const float narrowCentre = node->ext().viewport3D->scaledCenterX;
    movie->m_frameRect = SRECT{0, 16000, 0, 4000};
    node->createViewport3D();
    EXPECT_GT(node->ext().viewport3D->scaledCenterX, narrowCentre);
    node->setRenderRecord(record);
    record->release();

    // A node without a timeline gets none and keeps what it had.
    const Viewport3D* kept = node->ext().viewport3D;
    ScriptThread* timeline = node->thread.value();
    node->setThread(nullptr);
    node->createViewport3D();
    EXPECT_EQ(node->ext().viewport3D, kept);
    node->setThread(timeline);
}

TEST_F(NodeTextAndViewportTest, TheTraversalGivesBackTheBufferOfAClearedDrawingOnly)
{
    attach(8, 8);
    SObject* parent = parentIn(10);
    const struct {
        const char* what;
        bool cleared;
        bool visible;
        bool bufferKept;
    } cases[] = {
        {"a cleared drawing", true, true, false},
        {"a cleared drawing of a hidden node", true, false, false},
        {"a drawing with commands", false, true, true},
    };
    std::vector<std::pair<SObject*, ShapeDrawer*>> drawn;
    int32_t depth = 1;
    for (const auto& c : cases) {
        SObject* node = place(parent, character(parent, SCharacter::kShape, static_cast<uint16_t>(60 + depth)), depth);
        ++depth;
        ASSERT_NE(node, nullptr);
        auto* drawer = new ShapeDrawer(node);
        node->setDynamicShape(drawer);
        drawer->beginFill(0xFF0000, 100, false);
        drawer->lineTo(80, 0);
        drawer->lineTo(80, 80);
        drawer->endFill();
        if (c.cleared)
            drawer->clear(false);
        if (!c.visible)
            node->flags &= ~SObject::Visible;
        ASSERT_GT(drawer->bufferWords(), 0u);
        drawn.emplace_back(node, drawer);
    }
    list->invalidateAll();
    list->updateScreen();
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(drawn[i].second->bufferWords() > 0, cases[i].bufferKept);
        drawn[i].first->setDynamicShape(nullptr);
        delete drawn[i].second;
    }
}

// Before a bounds pass descends into a node that owns a viewport, the
// viewport takes its list's oversampling as its scale and its centre
// through the pass matrix and the inverse unit render matrix (less the scroll
// offsets) as its scaled centre; the top node maps the centre by scale / 20.
TEST_F(NodeTextAndViewportTest, ABoundsPassRefreshesTheViewportsScaleAndScaledCentre)
{
    SObject* parent = parentIn(10);
    SObject* node = sprite(parent, 1);
    ASSERT_NE(node, nullptr);
    DisplayList* list = node->getSurfaceDisplayList();
    ASSERT_NE(list, nullptr);
    const double units = list->oversampling();
    MATRIX render;
    node->getUnitRenderMatrix(&render);
    ASSERT_EQ(matrixGetB(&render), 0.0);
    ASSERT_EQ(matrixGetC(&render), 0.0);
    const double ra = matrixGetA(&render);
    const double rd = matrixGetD(&render);
    ASSERT_NE(ra, 0.0);
    ASSERT_NE(rd, 0.0);

    struct Row {
        const char* what;
        bool topNode;
        int32_t passX, passY;  // the pass matrix: a translation (twips)
        bool scrolled;
        SPOINT scroll;
        float centreX, centreY;  // pixels
    };
    const Row rows[] = {
        {"top node", true, 0, 0, false, {0, 0}, 250.0f, 100.0f},
        {"top node, fractional centre", true, 0, 0, false, {0, 0}, 12.25f, 7.5f},
        {"a sprite, no move", false, 0, 0, false, {0, 0}, 250.0f, 100.0f},
        {"a sprite moved by the pass", false, 600, -400, false, {0, 0}, 250.0f, 100.0f},
        {"a sprite moved and scrolled", false, 600, -400, true, {20, 40}, 30.5f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Viewport3D viewport;
        viewport.setDefault();
        viewport.centerX = row.centreX;
        viewport.centerY = row.centreY;
        viewport.scale = 99.0f;
        viewport.computed = true;
        MATRIX pass;
        matrixSetIdentity(&pass, player.get());
        pass.tx = row.passX;
        pass.ty = row.passY;
        const int32_t savedKind = node->kind;
        if (row.topNode)
            node->kind = SCharacter::kTimelineRoot;
        SObject::refreshViewport3D(&viewport, node, pass, row.scrolled ? &row.scroll : nullptr);
        node->kind = savedKind;
        double x = 0;
        double y = 0;
        if (row.topNode) {
            x = units * row.centreX;
            y = units * row.centreY;
        } else {
            // The pass's translation, then the render matrix undone.
            x = (row.centreX * 20.0 + row.passX - render.tx) / ra;
            y = (row.centreY * 20.0 + row.passY - render.ty) / rd;
            if (row.scrolled) {
                x -= row.scroll.x;
                y -= row.scroll.y;
            }
        }
        EXPECT_FLOAT_EQ(viewport.scale, static_cast<float>(units));
        EXPECT_NEAR(viewport.scaledCenterX, x, 0.01);
        EXPECT_NEAR(viewport.scaledCenterY, y, 0.01);
        EXPECT_FALSE(viewport.computed);
    }
    // No viewport, or no node: nothing happens.
    MATRIX identity;
    matrixSetIdentity(&identity, player.get());
    SObject::refreshViewport3D(nullptr, node, identity, nullptr);
    Viewport3D untouched;
    untouched.setDefault();
    untouched.computed = true;
    SObject::refreshViewport3D(&untouched, nullptr, identity, nullptr);
    EXPECT_TRUE(untouched.computed);
}
