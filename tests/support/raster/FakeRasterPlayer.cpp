#include "tests/support/raster/FakeRasterPlayer.h"

#include <algorithm>

namespace raster_test {

namespace {

// The cache's key: the interpolation mode, the stops in use and their colours.
std::vector<uint32_t> rampKey(const GradientDefinition& definition, uint8_t mode) {
    const int32_t count = std::min<int32_t>(definition.count, kGradientMaxStops);
    std::vector<uint32_t> key{static_cast<uint32_t>(mode & kGradientInterpolationMask), static_cast<uint32_t>(count)};
    for (int32_t i = 0; i < count; ++i) {
        key.push_back(definition.ratios[i]);
        key.push_back(definition.colors[i]);
    }
    return key;
}

}  // namespace

const GradientRamp* FakeRasterPlayer::acquireGradientRamp(const GradientDefinition& definition, uint8_t mode)
{
    ++rampRequests;
    if (refuseRamps)
        return nullptr;
    RampEntry& entry = m_ramps[rampKey(definition, mode)];
    if (!entry.ramp) {
        entry.ramp = std::make_unique<GradientRamp>();
        gradientBuildRamp(entry.ramp.get(), &definition, mode);
        ++rampBuilds;
    }
    ++entry.references;
    return entry.ramp.get();
}

void FakeRasterPlayer::releaseGradientRamp(const GradientRamp* ramp)
{
    ++rampReleases;
    for (auto it = m_ramps.begin(); it != m_ramps.end(); ++it) {
        if (it->second.ramp.get() != ramp)
            continue;
        if (--it->second.references == 0)
            m_ramps.erase(it);
        return;
    }
}

int32_t FakeRasterPlayer::rampReferences() const
{
    int32_t references = 0;
    for (const auto& [key, entry] : m_ramps)
        references += entry.references;
    return references;
}

}  // namespace raster_test
