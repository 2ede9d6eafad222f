// The classic scale, rotation and size setter, the concatenated transforms
// of a node, and the per-frame transform pass.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/geometry/ColorTransformCombine.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/numeric/FixedTrig.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/swf/SCharacter.h"
#include "render/software/DrawTransform.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <vector>

namespace {

// The flags of the transform pass (the node flag word's bits).
constexpr uint32_t kPassNeeded = 0x8100003;         // Changed | ChildChanged | TextChangePending | BitmapChanged
constexpr uint32_t kPassRecompute = 0x8100001;      // Changed | TextChangePending | BitmapChanged
constexpr uint32_t kPassInherited = 0x28140001;     // handed down to the subtree
constexpr uint32_t kPassMasked = 0x4000000;         // inherited: under a mask or clip layer
constexpr uint32_t kPassOtherChanges = 0x100003;    // Changed | ChildChanged | TextChangePending
constexpr uint32_t kPassClearedOnRecompute = 0xD7EBFFFC;
constexpr uint32_t kPassClearedOtherwise = 0x40002;
// Changed nodes under a cached image recorded one by one; more draw it whole.
constexpr size_t kMaxPendingImageRects = 64;

int32_t width(const SRECT& r)
{
    return rectIsEmpty(&r) ? 0 : saturatingTruncateToInt32(static_cast<double>(r.xmax) - r.xmin);
}

int32_t height(const SRECT& r)
{
    return rectIsEmpty(&r) ? 0 : saturatingTruncateToInt32(static_cast<double>(r.ymax) - r.ymin);
}

// 16.16 from a double through the one saturating rule (NaN gives 0).
int32_t toFixedValue(double v)
{
    return saturatingTruncateToInt32(v * 65536);
}

// A ratio in percent whose zero divisor gives 0.
double percentOf(double numerator, double divisor)
{
    return divisor == 0 ? 0 : numerator / divisor * 100;
}

int32_t negate(int32_t v)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

// The display list a node's pixels go to: its target surface's (list),
// else the player's main list.
DisplayList* listOrMain(DisplayList* list, DisplayPlayer* p)
{
    if (list)
        return list;
    return p ? p->mainDisplayList() : nullptr;
}

}  // namespace

void SObject::rebuildMatrixFromProperties()
{
    DisplayPlayer* p = player();
    const int32_t sx = toFixedValue(xScalePercent / 100);
    const int32_t sy = toFixedValue(yScalePercent / 100);
    const int32_t r = toFixedValue(rotationDegrees);
    // The y axis turns by the rotation plus the skew between the axes
    // (angles wrap around the 32-bit circle of 16.16 degrees).
    const int32_t q = static_cast<int32_t>(static_cast<uint32_t>(r) + static_cast<uint32_t>(yAxisAngle) -
                                           static_cast<uint32_t>(xAxisAngle));
    const int32_t a = fixedMul(sx, fixedCosDeg(r, 16, 16));
    const int32_t b = fixedMul(sx, fixedSinDeg(r, 16, 16));
    const int32_t c = negate(fixedMul(sy, fixedSinDeg(q, 16, 16)));
    const int32_t d = fixedMul(sy, fixedCosDeg(q, 16, 16));
    if (p && p->isVersion8OrLater()) {
        constexpr float kUnit = 1.0f / 65536;
        matrix._fp = MatrixFloatCoefficients{a * kUnit, b * kUnit, c * kUnit, d * kUnit};
        matrix.form = kMatrixFormFloat;
    } else {
        matrix._fixed = MatrixFixedCoefficients{a, b, c, d};
        matrix.form = kMatrixFormFixed;
    }
}

void SObject::setScaleRotationOrSize(int index, double value)
{
    switch (index) {
    case kPropertyXScale:
        xScalePercent = value;
        rebuildMatrixFromProperties();
        return;
    case kPropertyYScale:
        yScalePercent = value;
        rebuildMatrixFromProperties();
        return;
    case kPropertyRotation:
        rotationDegrees = value;
        rebuildMatrixFromProperties();
        return;
    case kPropertyWidth:
    case kPropertyHeight:
        break;
    default:
        return;
    }
    // A text field's size moves its own edges (the text engine owns them).
    if (kind == SCharacter::kEditText && value >= 0)
        return;
    SRECT before;
    getBounds(&before, false, false);
    xScalePercent = 100;
    yScalePercent = 100;
    rebuildMatrixFromProperties();
    SRECT unscaled;
    getBounds(&unscaled, false, false);
    const double w0 = width(before) / 20.0;
    const double h0 = height(before) / 20.0;
    const double w1 = width(unscaled) / 20.0;
    const double h1 = height(unscaled) / 20.0;
    if (index == kPropertyWidth) {
        xScalePercent = percentOf(value, w1);
        yScalePercent = percentOf(h0, h1);
    } else {
        xScalePercent = percentOf(w0, w1);
        yScalePercent = percentOf(value, h1);
    }
    rebuildMatrixFromProperties();
    SRECT after;
    getBounds(&after, false, false);
    const bool changed = index == kPropertyWidth ? width(after) != width(before) : height(after) != height(before);
    if (changed)
        setDirty(Changed);
}

bool SObject::accumulateToRoot(DrawTransform* t, SPOINT* point)
{
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    // The chain from this node up to the node that ends the walk; the
    // matrices are then taken from the top down, each preceding the
    // accumulation.
    std::vector<SObject*> chain;
    SObject* n = this;
    for (;; n = n->parent) {
        if (!n)
            return false;
        if (ds && ds->hasTransform3D(n)) {
            // The 3D surface scales its pixels back to twips.
            DisplayList* list = n->getSurfaceDisplayList();
            const float k = list ? static_cast<float>(n->pixelScale()) / 20 : 0.2f;
            MATRIX scale;
            matrixSetScaleFloat(k, k, &scale);
            matrixConcat(&t->matrix, &scale, &t->matrix);
            if (point) {
                // The device point (render units) taken back through the
                // node's projection onto its plane, in render units of the
                // node's own space, solved exactly; a ray that meets the
                // plane nowhere in front of the eye lands off every plane.
                MATRIX onPlane;
                SPOINT mapped;
                Surface3D* s3 = coreplayer::Surface::surface3DOf(n);
                if (s3 && coreplayer::Surface::mapHitPoint(s3, n, &onPlane, &mapped, *point))
                    *point = mapped;
                else
                    *point = SPOINT{-0x3FFFFFFF, -0x3FFFFFFF};
            }
            break;
        }
        DisplayList* list = n->getSurfaceDisplayList();
        if (list && list->rootNode.value() == n) {
            matrixConcat(&t->matrix, &list->stageMatrix, &t->matrix);
            break;
        }
        chain.push_back(n);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        SObject* node = *it;
        matrixConcat(&node->matrix, &t->matrix, &t->matrix);
        t->colorTransform = colorTransformCombine(t->colorTransform, node->ext().colorTransform);
    }
    return true;
}

bool SObject::getConcatenatedParentTransform(DrawTransform* out, SPOINT* point)
{
    DisplayPlayer* p = player();
    matrixSetIdentity(&out->matrix, p);
    out->colorTransform = kIdentityColorTransform;
    out->blendStack.count = 0;
    if (!parent)
        return false;
    return parent->accumulateToRoot(out, point);
}

void SObject::getPixelBounds(SRECT* out)
{
    DrawTransform t{};
    getConcatenatedParentTransform(&t);
    matrixConcat(&matrix, &t.matrix, &t.matrix);
    // The drawing recorder keeps no stroke bounds yet: the children make the
    // bounds.
    SRECT b;
    rectSetEmpty(&b);
    for (SObject* c = firstChild; c; c = c->nextSibling) {
        SRECT child;
        c->getBounds(&child, false, false);
        rectUnion(&b, &child, &b);
    }
    if (rectIsEmpty(&b))
        b = SRECT{0, 0, 0, 0};
    SRECT mapped;
    matrixTransformRect(&t.matrix, &b, &mapped);
    const int64_t s = pixelScale();
    const int64_t x = mapped.xmin / s;
    const int64_t y = mapped.ymin / s;
    const int64_t w = (s + (static_cast<int64_t>(mapped.xmax) - mapped.xmin) - 1) / s;
    const int64_t h = (s + (static_cast<int64_t>(mapped.ymax) - mapped.ymin) - 1) / s;
    *out = SRECT{static_cast<int32_t>(x), saturatingTruncateToInt32(static_cast<double>(x + w)),
                 static_cast<int32_t>(y), saturatingTruncateToInt32(static_cast<double>(y + h))};
}

bool SObject::getConcatenatedMatrix(MATRIX* out, bool relativeToStage)
{
    DrawTransform t{};
    const bool reached = getConcatenatedParentTransform(&t);
    matrixConcat(&matrix, &t.matrix, &t.matrix);
    // The chain maps the node's twips to render units; ActionScript sees a
    // map from twips to twips: terms and translation are scaled by the twips
    // a render unit holds (20 divided by the render scale).
    const int32_t s = pixelScale();
    auto toTwips = [s](MATRIX* m) {
        if (matrixIsFloat(m)) {
            m->_fp.a *= s;
            m->_fp.b *= s;
            m->_fp.c *= s;
            m->_fp.d *= s;
        } else {
            auto scaled = [s](int32_t v) { return saturatingTruncateToInt32(static_cast<double>(int64_t{v} * s)); };
            m->_fixed.a = scaled(m->_fixed.a);
            m->_fixed.b = scaled(m->_fixed.b);
            m->_fixed.c = scaled(m->_fixed.c);
            m->_fixed.d = scaled(m->_fixed.d);
        }
        m->tx = saturatingTruncateToInt32(static_cast<double>(int64_t{m->tx} * s));
        m->ty = saturatingTruncateToInt32(static_cast<double>(int64_t{m->ty} * s));
    };
    *out = t.matrix;
    toTwips(out);
    if (relativeToStage) {
        // The stage's twips-to-render matrix (the last the chain took), in
        // the same units, is taken back out: the result maps into stage
        // twips.
        DisplayList* list = listOrMain(getSurfaceDisplayList(), player());
        if (list) {
            MATRIX device = list->stageMatrix;
            toTwips(&device);
            MATRIX inverse;
            if (matrixInvert(&device, &inverse, player()))
                matrixConcat(out, &inverse, out);
        }
    }
    return reached;
}

void SObject::getRenderMatrix(MATRIX* out) const
{
    DisplayList* list = listOrMain(getSurfaceDisplayList(), player());
    MATRIX device;
    if (list)
        device = list->getDeviceMatrix();
    else
        matrixSetIdentity(&device, player());
    MATRIX twips;
    matrixSetScaleFloat(20.0f, 20.0f, &twips);
    matrixConcat(&twips, &device, out);
    const double contentScale = list ? list->contentScale : 1.0;
    out->tx = saturatingTruncateToInt32(out->tx * contentScale);
    out->ty = saturatingTruncateToInt32(out->ty * contentScale);
}

void SObject::getUnitRenderMatrix(MATRIX* out) const
{
    DisplayList* list = listOrMain(getSurfaceDisplayList(), player());
    if (!list) {
        getRenderMatrix(out);
        return;
    }
    // The stage matrix (twips to render units) with its scale taken per
    // k units instead of per twip (times 20 / k), in floating point, and
    // its own translation: the flat drawing's matrix chain ends in the same
    // matrix, so a point of the stage lands where the flat drawing puts it.
    const MATRIX& stage = list->stageMatrix;
    const double perPixel = 20.0 / list->oversampling();
    matrixSetScaleFloat(1.0f, 1.0f, out);
    matrixSet(out, matrixGetA(&stage) * perPixel, matrixGetB(&stage) * perPixel, matrixGetC(&stage) * perPixel,
              matrixGetD(&stage) * perPixel, stage.tx, stage.ty);
}

void SObject::getConcatenatedColorTransform(ColorTransform* out)
{
    DrawTransform t{};
    getConcatenatedParentTransform(&t);
    *out = colorTransformCombine(t.colorTransform, ext().colorTransform);
}

void SObject::updateTransforms(const DrawTransform& parentTransform, uint32_t inheritedFlags)
{
    const bool gpu = corePlayerRenderInterfaceOf(this) != nullptr;
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    // A frame per node still to visit: the transform and flags its parent
    // hands down. Transforms are kept by the frames of the parents, which
    // outlive their children's visits.
    struct Pending {
        SObject* node;
        size_t parentIndex;  // into transforms
        uint32_t inherited;
        // The nearest ancestor drawn through its cached image, and its
        // parent's transform (into transforms); none at the top.
        SObject* imageRoot;
        size_t imageParentIndex;
        // A node below imageRoot (or this one) changed itself: what it
        // hands down changes the image, where a change of the image root
        // or above only moves it.
        bool changedInImage;
    };
    std::vector<DrawTransform> transforms{parentTransform};
    transforms[0].blendStack.count = 0;
    std::vector<Pending> stack{{this, 0, inheritedFlags, nullptr, 0, false}};
    // Image roots already marked by a change under them in this pass, with
    // their parents' transforms: they are measured once the pass is done,
    // when every node under them has its device bounds of this pass.
    std::vector<SObject*> markedImages;
    std::vector<MATRIX> markedParents;
    while (!stack.empty()) {
        const Pending visit = stack.back();
        stack.pop_back();
        SObject* n = visit.node;
        uint32_t inherited = visit.inherited;
        const bool changedInImage = visit.imageRoot && (visit.changedInImage || (n->flags & kPassRecompute));
        if (!inherited && !(n->flags & kPassNeeded))
            continue;
        DrawTransform t{};
        t.matrix = transforms[visit.parentIndex].matrix;
        t.colorTransform = transforms[visit.parentIndex].colorTransform;
        matrixConcat(&n->matrix, &t.matrix, &t.matrix);
        // What a scroll rectangle shows is placed scrolled (render's rule).
        const SubDisp* unitRecord = n->renderRecord ? n->renderRecord : (n->parent ? n->parent->renderRecord : nullptr);
        n->applyScrollOffset(&t.matrix, unitRecord ? unitRecord->oversampling : 1);
        if (gpu)
            t.colorTransform = colorTransformCombine(t.colorTransform, n->ext().colorTransform);
        // A bitmap whose pixels alone changed redraws the changed part.
        if (n->kind == SCharacter::kBitmapObject && !inherited && (n->flags & BitmapChanged) &&
            !(n->flags & kPassOtherChanges) && ds) {
            SRECT pixels;
            const bool hasStore = ds->takeBitmapChangedRect(n, &pixels);
            if (!rectIsEmpty(&pixels) && n->renderRecord) {
                rectScale(&pixels, 20);
                SRECT area;
                matrixTransformRect(&t.matrix, &pixels, &area);
                n->renderRecord->addDirtyRect(area, true);
            }
            if (hasStore) {
                n->flags &= ~BitmapChanged;
                n->calcTransformedBounds(t.matrix, &n->deviceBounds);
                continue;
            }
        }
        inherited |= n->flags & kPassInherited;
        if (inherited & kPassRecompute) {
            // The only cached image above the node draws its old and new
            // areas again.
            SObject* imageOwner = nullptr;
            coreplayer::Surface* image =
                changedInImage ? coreplayer::Surface::soleImageAbove(n, &imageOwner) : nullptr;
            if (image && imageOwner != visit.imageRoot)
                image = nullptr;
            if (image)
                image->markImageArea(n->deviceBounds);
            n->propagateInvalidation();
            if (n->flags & Drawn) {
                if (n->renderRecord)
                    n->renderRecord->addDirtyRect(n->deviceBounds, true);
                n->flags &= ~Drawn;
            }
            if (n->parent)
                n->setRenderRecord(n->parent->renderRecord);
            n->calcTransformedBounds(t.matrix, &n->deviceBounds);
            if (image) {
                // Many changed nodes: the image is drawn whole, and shown
                // whole again.
                if (image->pendingTargetRects.size() >= kMaxPendingImageRects) {
                    image->needsUpdate = 1;
                    if (imageOwner->renderRecord && !rectIsEmpty(&image->drawRect))
                        imageOwner->renderRecord->addDirtyRect(image->drawRect, true);
                }
                else
                    image->pendingTargetRects.push_back(n->deviceBounds);
            }
            if ((n->flags & IsMask) || n->ext().clipDepth)
                inherited |= kPassMasked;
            if (!(n->flags & Visible) && !(inherited & kPassMasked))
                inherited |= Orphaned;
            if (!(inherited & Orphaned) && n->renderRecord)
                n->renderRecord->addDirtyRect(n->deviceBounds, true);
            // An image drawn through a cached surface reaches beyond the
            // node's own bounds (its subtree, its filters).
            if (!(inherited & Orphaned) && n->ext().cachedSurface)
                n->invalidateSurfaceImage(transforms[visit.parentIndex].matrix);
            // A change under a cached image may grow it (and what its
            // filters add beyond it): the image's new area is marked too.
            if (!(inherited & Orphaned) && visit.imageRoot &&
                std::find(markedImages.begin(), markedImages.end(), visit.imageRoot) == markedImages.end()) {
                markedImages.push_back(visit.imageRoot);
                markedParents.push_back(transforms[visit.imageParentIndex].matrix);
            }
            n->flags &= kPassClearedOnRecompute;
        } else {
            n->flags &= ~kPassClearedOtherwise;
        }
        if (!n->firstChild)
            continue;
        const size_t index = transforms.size();
        transforms.push_back(t);
        std::vector<SObject*> children;
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        const coreplayer::Surface* own = n->ext().cachedSurface;
        const bool imageRoot = own && coreplayer::Surface::isSurfaceRoot(n);
        SObject* childImageRoot = imageRoot ? n : visit.imageRoot;
        const size_t childImageParent = imageRoot ? visit.parentIndex : visit.imageParentIndex;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, index, inherited, childImageRoot, childImageParent, !imageRoot && changedInImage});
    }
    for (size_t i = 0; i < markedImages.size(); ++i)
        markedImages[i]->invalidateSurfaceImageUnder(markedParents[i]);
}
