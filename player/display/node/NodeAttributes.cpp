// The rendering attributes script sets on a node: bitmap caching, filters,
// the blend mode, a script mask and the cached-surface matrix. Each change
// marks what the next render must redo (the node's drawn area, its cached
// surface) and, for content above SWF 8, detaches the node from its timeline
// so that later frames no longer reset what the script set.
#include "player/classic/natives/ClassicHelpers.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/GlyphImageHelpers.h"
#include "text/glyphs/CSMSettings.h"
#include "render/software/Viewport3D.h"

#include <cstring>

namespace {

// The cached surface's mode word.
constexpr uint32_t kSurfaceCacheAsBitmap = 0x2;
constexpr uint32_t kSurfaceFilters = 0x10;

// What a node pairing or unpairing a mask is marked with.
constexpr uint32_t kMaskPairingDirty = SObject::MaskChanged | SObject::Changed;

// The first version whose script setters detach a node from its timeline.
constexpr int kDetachingVersion = 9;

// The named blend modes: the classic helpers' table up to its null end.
constexpr int kNamedBlendModes = kBlendModeNameCount - 1;

void detachFromTimeline(SObject* node) {
    if (node->getVersion() >= kDetachingVersion)
        node->flags |= SObject::TimelineDetached;
}

// A node carrying a plain 3D transform redraws its cached surface with its
// 3D state.
void mark3DChanged(DisplayPlayer* player, SObject* node) {
    DisplayPlayerServices* ds = player->displayServices();
    if (!ds->hasTransform3D(node))
        return;
    if (coreplayer::Surface* surface = node->ext().cachedSurface) {
        surface->needsUpdate = 1;
        surface->settingsChanged = 1;
    }
}

}  // namespace

coreplayer::Surface* SObject::ensureCachedSurface() {
    if (coreplayer::Surface* surface = ext().cachedSurface)
        return surface;
    DisplayPlayer* p = player();
    coreplayer::Surface* surface = p ? p->displayServices()->newSurface(this) : nullptr;
    if (!surface)
        return nullptr;
    setCachedRenderSettings(surface);
    // newSurface handed over one count; the node holds its own now.
    surface->release();
    return ext().cachedSurface;
}

const char* SObject::blendModeName(int code) {
    return code >= 0 && code < kNamedBlendModes ? blendModeNames[code] : nullptr;
}

int SObject::blendModeCode(const char* name) {
    if (!name)
        return -1;
    for (int code = 0; code < kNamedBlendModes; ++code) {
        if (std::strcmp(blendModeNames[code], name) == 0)
            return code;
    }
    return -1;
}

void SObject::setCacheAsBitmapProperty(const bool* value) {
    DisplayPlayer* p = player();
    if (!value || !p)
        return;
    coreplayer::Surface* surface = ensureCachedSurface();
    if (!surface)
        return;
    DisplayPlayerServices* ds = p->displayServices();
    const uint32_t mode = ds->surfaceMode(surface);
    const uint32_t next = *value ? mode | kSurfaceCacheAsBitmap : mode & ~kSurfaceCacheAsBitmap;
    ds->setSurfaceMode(surface, next);
    if (*value)
        p->m_surfacesInUse = 1;
    if (next != mode) {
        setDirty(Changed);
        surface->needsUpdate = 1;
    }
    detachFromTimeline(this);
}

void SObject::setFiltersProperty(bool hasValue, SurfaceFilterList* filters) {
    DisplayPlayer* p = player();
    if (!hasValue || !p)
        return;
    coreplayer::Surface* surface = ensureCachedSurface();
    if (!surface)
        return;
    p->m_surfacesInUse = 1;
    DisplayPlayerServices* ds = p->displayServices();
    ds->copySurfaceFilters(surface, filters);
    uint32_t mode = ds->surfaceMode(surface);
    mode = ds->surfaceHasFilters(surface) ? mode | kSurfaceFilters : mode & ~kSurfaceFilters;
    ds->setSurfaceMode(surface, mode);
    surface->settingsChanged = 1;
    surface->state |= coreplayer::Surface::kRefilter;
    setDirty(Changed);
    detachFromTimeline(this);
}

void SObject::setBlendModeProperty(const int* code) {
    DisplayPlayer* p = player();
    if (!code || *code < 0 || *code > kBlendModeShader || !p)
        return;
    const auto mode = static_cast<uint8_t>(*code);
    if (mode != ext().blendMode) {
        setBlendMode(mode);
        setDirty(Changed);
        if (p->displayServices()->hasTransform3D(this))
            flags |= MovedByScript;
    }
    detachFromTimeline(this);
}

bool SObject::getCacheAsBitmapProperty() const {
    coreplayer::Surface* surface = ext().cachedSurface;
    DisplayPlayer* p = surface ? player() : nullptr;
    if (!p)
        return false;
    return (p->displayServices()->surfaceMode(surface) & (kSurfaceCacheAsBitmap | kSurfaceFilters)) != 0;
}

const char* SObject::getBlendModeProperty() const {
    const uint8_t code = ext().blendMode;
    if (code == kBlendModeShader)
        return "";
    return code >= 1 ? blendModeName(code) : nullptr;
}

bool SObject::setMask(SObject* mask) {
    if (mask == this)
        return false;
    DisplayPlayer* p = player();
    if (p)
        mark3DChanged(p, this);
    // Unpairs a node from its partner; the partner forgets it too.
    auto unpair = [p](SObject* node) {
        SObject* previous = node->ext().maskPartner.value();
        if (!previous)
            return;
        previous->setMaskPartner(nullptr);
        previous->flags &= ~IsMask;
        previous->setDirty(kMaskPairingDirty);
        if (p)
            mark3DChanged(p, previous);
        node->setMaskPartner(nullptr);
    };
    unpair(this);
    flags &= ~IsMask;
    setClipDepth(0);
    if (mask) {
        unpair(mask);
        mask->setMaskPartner(this);
        mask->flags |= IsMask;
        mask->setClipDepth(0);
        mask->setDirty(kMaskPairingDirty);
    }
    setMaskPartner(mask);
    flags &= ~IsMask;
    setClipDepth(0);
    setDirty(kMaskPairingDirty);
    return true;
}

void SObject::setCachedSurfaceMatrix(const MATRIX* m) {
    CachedSurfaceMatrix* record = ext().cachedSurfaceMatrix;
    if (!record && !m)
        return;
    DisplayPlayer* p = player();
    DisplayList* list = getSurfaceDisplayList();
    if (!list && p)
        list = p->mainDisplayList();
    tolvane::ScriptObject* object = getScriptObject();
    if (!m) {
        if (object && list)
            list->removeWeakNode(object);
        writableExtension()->cachedSurfaceMatrix = nullptr;
        delete record;
        return;
    }
    MATRIX converted = *m;
    matrixToFloat(&converted);
    if (!record) {
        record = new CachedSurfaceMatrix{converted, CachedSurfaceMatrix::kUnregistered};
        writableExtension()->cachedSurfaceMatrix = record;
    } else {
        const MatrixFloatCoefficients& was = record->matrix._fp;
        const MatrixFloatCoefficients& now = converted._fp;
        const bool sameLinearPart = was.a == now.a && was.b == now.b && was.c == now.c && was.d == now.d;
        record->matrix = converted;
        if (sameLinearPart)
            return;
    }
    if (coreplayer::Surface* surface = ext().cachedSurface) {
        setDirty(Changed);
        surface->needsUpdate = 1;
    }
    if (record->flag == CachedSurfaceMatrix::kUnregistered && object && getSurfaceDisplayList())
        getSurfaceDisplayList()->addWeakNode(object);
}

void SObject::releaseBlendShader() {
    void* shader = ext().blendShader;
    if (!shader)
        return;
    if (DisplayPlayer* p = player())
        p->displayServices()->destroyBlendShader(shader);
    else
        SObjectExtension::freeBlendShader(shader);
    setBlendShader(nullptr);
}

// A copied clip keeps what its source cached: the target gets a cached
// surface of its own with the source's mode word and the filter list the
// caller copied for it (null: none).
void SObject::copyCachedSettings(const SObject* from, SurfaceFilterList* filters) {
    DisplayPlayer* p = player();
    coreplayer::Surface* source = from && from != this ? from->ext().cachedSurface : nullptr;
    if (!p || !source)
        return;
    coreplayer::Surface* surface = ensureCachedSurface();
    if (!surface)
        return;
    DisplayPlayerServices* ds = p->displayServices();
    const uint32_t mode = ds->surfaceMode(source);
    ds->setSurfaceMode(surface, mode);
    // The scroll rectangle and the opaque colour go with the mode word.
    surface->copySettings(*source);
    ds->copySurfaceFilters(surface, filters);
    if (mode & (kSurfaceCacheAsBitmap | kSurfaceFilters))
        p->m_surfacesInUse = 1;
    setDirty(Changed);
    surface->needsUpdate = 1;
}

namespace {

constexpr double kNodeViewportDegrees = 55.0;
// The render units per pixel assumed for a node without a render record.
constexpr int32_t kNodeViewportUnitSize = 4;

}  // namespace

Viewport3D* SObject::buildViewport3D(double fieldOfViewDegrees, const MATRIX& render, int32_t unitSize,
                                     const SRECT& stage)
{
    auto* viewport = new Viewport3D();
    viewport->init(fieldOfViewDegrees, render, unitSize, stage);
    viewport->update(stage.xmax - stage.xmin, stage.ymax - stage.ymin, unitSize, render);
    return viewport;
}

void SObject::refreshViewport3D(Viewport3D* viewport, SObject* node, const MATRIX& pass,
                                const SPOINT* scrollOffsets)
{
    if (!viewport || !node)
        return;
    // The render units per pixel of the list the node draws into.
    if (DisplayList* list = node->getSurfaceDisplayList())
        viewport->scale = static_cast<float>(list->oversampling());
    // The map from the node's own twips to render units of the
    // projection space.
    double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;
    if (node->kind == SCharacter::kTimelineRoot) {
        a = d = viewport->scale / 20.0f;
    } else {
        MATRIX render;
        node->getUnitRenderMatrix(&render);
        MATRIX inverse;
        if (!matrixInvert(&render, &inverse, node->player()))
            matrixSetIdentity(&inverse, node->player());
        MATRIX t;
        matrixConcat(&pass, &inverse, &t);
        a = matrixGetA(&t);
        b = matrixGetB(&t);
        c = matrixGetC(&t);
        d = matrixGetD(&t);
        tx = t.tx;
        ty = t.ty;
        if (scrollOffsets) {
            tx -= scrollOffsets->x;
            ty -= scrollOffsets->y;
        }
    }
    // The centre (pixels) through that map, in floating point: the
    // scaled centre keeps its fraction.
    const double x = static_cast<double>(viewport->centerX) * 20.0;
    const double y = static_cast<double>(viewport->centerY) * 20.0;
    viewport->scaledCenterX = static_cast<float>(a * x + c * y + tx);
    viewport->scaledCenterY = static_cast<float>(b * x + d * y + ty);
    // The projection is computed again on its next use.
    viewport->computed = false;
}

void SObject::createViewport3D()
{
    ScriptThread* timeline = thread.value();
    if (!timeline)
        return;
    auto* movie = static_cast<ScriptPlayer*>(timeline->m_movie.value());
    const SRECT stage = movie ? movie->m_frameRect : SRECT{0, 0, 0, 0};
    MATRIX render;
    getUnitRenderMatrix(&render);
    const int32_t unitSize = renderRecord ? renderRecord->oversampling : kNodeViewportUnitSize;
    setViewport3D(buildViewport3D(kNodeViewportDegrees, render, unitSize, stage));
}

// ---- Text anti-aliasing settings

namespace {

// The CSMTextSettings record a node's settings are made from: the body of a
// text character's last CSMTextSettings tag (none for other characters),
// its length and how often a tag set it.
struct CSMSettingsSource {
    const uint8_t* body = nullptr;
    int32_t length = 0;
    int32_t version = 0;
};

CSMSettingsSource csmSettingsSource(const SCharacter* character)
{
    if (!character || (character->m_type != SCharacter::kText && character->m_type != SCharacter::kEditText))
        return {};
    const SCharacter::TextData& text = character->u.text;
    return {text.csmSettings, text.csmSettings ? text.csmSettingsLength : 0, text.csmSettingsVersion};
}

}  // namespace

pellior::CSMSettings* SObject::getCSMSettings()
{
    if (pellior::CSMSettings* settings = ext().csmSettings)
        return settings;
    pellior::CSMSettings* settings = nullptr;
    if (kind == SCharacter::kTextLine) {
        settings = new pellior::CSMSettings(this, 0);
    } else {
        const CSMSettingsSource source = csmSettingsSource(character);
        settings = pellior::createCSMSettings(source.body, source.length, this, source.version);
    }
    setCSMSettings(settings);
    return settings;
}

void SObject::refreshCSMSettings()
{
    pellior::CSMSettings* settings = ext().csmSettings;
    if (settings && (kind == SCharacter::kTextLine || settings->settingsVersion == csmSettingsSource(character).version))
        return;
    if (settings) {
        setCSMSettings(nullptr);
        DisplayPlayer* p = player();
        if (DisplayPlayerServices* ds = p ? p->displayServices() : nullptr)
            ds->destroyCSMSettings(settings);
        else
            delete settings;
    }
    getCSMSettings();
}

void SObject::setTextGridFitType(int32_t type)
{
    getCSMSettings()->gridFit = type;
}

namespace {

GlyphPlayerServices* glyphServicesOf(DisplayPlayer* p)
{
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    return ds ? ds->glyphServices() : nullptr;
}

}  // namespace

int32_t SObject::resolveGridFitType()
{
    if (ext().displayFlags & SObjectExtension::kGpuTextWithoutRenderer)
        return pellior::CSMSettings::kGridFitNone;
    return pellior::resolveTextAntiAliasMode(glyphServicesOf(player()), getCSMSettings());
}

void SObject::setGpuTextWithoutRenderer(bool on)
{
    const uint32_t flags = ext().displayFlags;
    const uint32_t wanted = on ? flags | SObjectExtension::kGpuTextWithoutRenderer
                               : flags & ~SObjectExtension::kGpuTextWithoutRenderer;
    if (wanted != flags)
        writableExtension()->displayFlags = wanted;
}

bool SObject::usesAdvancedAntiAlias()
{
    refreshCSMSettings();
    if (pellior::resolveAdvancedAntiAliasing(glyphServicesOf(player()), getCSMSettings()) == 1)
        return true;
    return (ext().displayFlags & SObjectExtension::kGpuTextWithoutRenderer) != 0;
}
