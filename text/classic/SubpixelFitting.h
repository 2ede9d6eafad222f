// Sub-pixel fitting for a while: a node whose text asks for pixel fitting
// has its settings' grid fitting set to sub-pixel until the scope ends,
// then given back (the stored value, which may be the renderer's default).
// The field draws and measures text whose pen positions are not whole
// pixels this way: centred or right-aligned text.
#pragma once

#include <cstdint>

#include "player/display/node/SObject.h"
#include "text/glyphs/CSMSettings.h"

class SubpixelFittingScope {
public:
    explicit SubpixelFittingScope(SObject* node)
    {
        if (!node || node->resolveGridFitType() != pellior::CSMSettings::kGridFitPixel)
            return;
        m_settings = node->getCSMSettings();
        m_kept = m_settings->gridFit;
        m_settings->gridFit = pellior::CSMSettings::kGridFitSubpixel;
    }
    ~SubpixelFittingScope()
    {
        if (m_settings)
            m_settings->gridFit = m_kept;
    }
    SubpixelFittingScope(const SubpixelFittingScope&) = delete;
    SubpixelFittingScope& operator=(const SubpixelFittingScope&) = delete;

private:
    pellior::CSMSettings* m_settings = nullptr;
    int32_t m_kept = 0;
};
