// The device's embedded-font services applied to the format it applied last.
#include "text/classic/CTEDevice.h"

const void* CTEDevice::findEmbeddedFont(int32_t* codeTableOffset)
{
    return findEmbeddedFontFor(current, codeTableOffset);
}

uint16_t* CTEDevice::getGlyphIndices(const EChar* items, int count)
{
    return getGlyphIndicesFor(current, items, count);
}

const void* CTEDevice::getKerningTable()
{
    return getKerningTableFor(current);
}
