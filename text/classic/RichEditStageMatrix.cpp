// A node's field follows the node's transform to device pixels: the
// field's matrix, its inverse and its layout box, and the layout that a new
// scale or box asks for. Without a distance-field renderer the renderer
// choice is always "none", so the grid-fit relayout of a renderer never
// applies.
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditServices.h"

#include <cmath>

namespace {

// The four scale and skew elements are equal: in float form when both
// matrices may be float, else in 16.16 fixed form with each element rounded.
bool stageLinearPartEqual(const MATRIX& m1, const MATRIX& m2, bool inFloat) {
    if (inFloat) {
        return static_cast<float>(matrixGetA(&m1)) == static_cast<float>(matrixGetA(&m2)) &&
               static_cast<float>(matrixGetB(&m1)) == static_cast<float>(matrixGetB(&m2)) &&
               static_cast<float>(matrixGetC(&m1)) == static_cast<float>(matrixGetC(&m2)) &&
               static_cast<float>(matrixGetD(&m1)) == static_cast<float>(matrixGetD(&m2));
    }
    auto fixed = [](double v) { return std::lround(v * 65536.0); };
    return fixed(matrixGetA(&m1)) == fixed(matrixGetA(&m2)) && fixed(matrixGetB(&m1)) == fixed(matrixGetB(&m2)) &&
           fixed(matrixGetC(&m1)) == fixed(matrixGetC(&m2)) && fixed(matrixGetD(&m1)) == fixed(matrixGetD(&m2));
}

}  // namespace

void RichEdit::computeStageMatrix() {
    MATRIX m{};
    if (!node || !services || !services->nodeDeviceMatrix(*this, &m)) {
        return;
    }
    const bool inFloat = swfVersion() >= 8 && services->playerIsVersion8OrLater();
    const bool translationChanged = m.tx != matrix.tx || m.ty != matrix.ty;
    const bool scaleChanged = needsRelayout || !stageLinearPartEqual(m, matrix, inFloat);
    if (!translationChanged && !scaleChanged) {
        return;
    }
    needsRelayout = false;
    if (scaleChanged) {
        invalidateMetrics();
    }
    matrix = m;
    inverseValid = matrixInvert(&m, &inverseMatrix, nullptr);
    SRECT box = bounds;
    rectInset(kLayoutGutterTwips, &box);
    if (!usesEmbeddedFonts()) {
        SRECT mapped;
        matrixTransformRect(&m, &box, &mapped);
        box = mapped;
    }
    setLayoutBox(&box);
}
