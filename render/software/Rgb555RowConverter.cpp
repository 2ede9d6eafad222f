/*
 * Narrows each pixel on its own through rgb555Of; a count of zero or less writes nothing.
 */
#include "render/software/Rgb555RowConverter.h"

void convertRowTo16(int32_t /*row*/, int32_t /*firstX*/, int32_t count, const uint32_t* source, uint16_t* destination)
{
    for (int32_t i = 0; i < count; ++i)
        destination[i] = rgb555Of(source[i]);
}
