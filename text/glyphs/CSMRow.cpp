// Row search and the working row of a glyph run.
#include "text/glyphs/CSMRow.h"

#include <algorithm>
#include <limits>

#include "text/glyphs/CSMSettings.h"

namespace pellior {

namespace {

// Sharpness and thickness are given in ten-thousandths of the font size and
// move the cut-offs within these bounds.
constexpr float kSettingsScale = 10000.0f;
constexpr float kSharpnessLimit = 0.04f;
constexpr float kThicknessLimit = 0.02f;

}  // namespace

float csmFloat(double value)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (value > kLargest)
        return std::numeric_limits<float>::infinity();
    if (value < -kLargest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

void pelliorFindRows(const CSMRow* const* rows, size_t count, float size, uint32_t colorType, const CSMRow** lower,
                     const CSMRow** upper)
{
    for (size_t i = 0; i < count; ++i) {
        const CSMRow* row = rows[i];
        if (row->colorType != colorType)
            continue;
        if (row->fontSize <= size) {
            if (!*lower || row->fontSize >= (*lower)->fontSize)
                *lower = row;
        } else if (!*upper || row->fontSize < (*upper)->fontSize) {
            *upper = row;
        }
    }
}

void pelliorBlendCSMRows(const CSMSettings& settings, float size, CSMRow* out, const CSMRow* lower,
                         const CSMRow* upper)
{
    if (lower && upper) {
        *out = *lower;
        const float t = (size - lower->fontSize) / (upper->fontSize - lower->fontSize);
        out->insideCutoff = lower->insideCutoff + t * (upper->insideCutoff - lower->insideCutoff);
        out->outsideCutoff = lower->outsideCutoff + t * (upper->outsideCutoff - lower->outsideCutoff);
    } else if (lower || upper) {
        *out = lower ? *lower : *upper;
    }
    const float f = std::clamp(settings.sharpness / kSettingsScale, -kSharpnessLimit, kSharpnessLimit);
    const float g = std::clamp(settings.thickness / kSettingsScale, -kThicknessLimit, kThicknessLimit);
    const float outsideShift = size * (0.5f * f - g);
    const float insideShift = size * (-0.5f * f - g);
    if (settings.fixedOffsets) {
        out->adjustedOutside = outsideShift;
        out->adjustedInside = insideShift;
    } else {
        out->adjustedOutside = out->outsideCutoff + outsideShift;
        out->adjustedInside = out->insideCutoff + insideShift;
    }
}

}  // namespace pellior
