// The filter lists of cached surfaces, answered by the filter classes: the
// filter records and their pixel kernels live above the display list, so a
// surface holds its list as an opaque pointer and the display code reaches
// it through this table, which the display classes install when they are
// linked in (null until then: surfaces then carry and run no filters).
#pragma once

#include "player/foundation/geometry/SRECT.h"

#include <cstdint>

class SurfaceFilterList;

struct SurfaceFilterAnswers {
    // Frees a list held by a surface.
    void (*release)(SurfaceFilterList* list);
    // A new list of clones of the given one's filters; null for none or an
    // empty list.
    SurfaceFilterList* (*copy)(const SurfaceFilterList* list);
    // Whether two lists hold the same filters with the same settings.
    bool (*equal)(const SurfaceFilterList* a, const SurfaceFilterList* b);
    // The area (whole pixels) the filtered image of content covers.
    SRECT (*grownBounds)(const SurfaceFilterList* list, const SRECT& content);
    // Filters the width x height premultiplied ARGB content (rows of width
    // pixels) into out, whose size is that of grownBounds of (0, 0, width,
    // height) moved to (0, 0). False when a filter could not run.
    bool (*apply)(const SurfaceFilterList* list, uint32_t* content, int32_t width, int32_t height, uint32_t* out,
                  int32_t outWidth, int32_t outHeight, int32_t contentVersion);

    static const SurfaceFilterAnswers*& installed()
    {
        static const SurfaceFilterAnswers* table = nullptr;
        return table;
    }
};
