// The filter answers of cached surfaces: how the display list frees, copies,
// compares, measures and runs a node's filter list without seeing the
// filter records.
#pragma once

class SurfaceFilter;
struct SurfaceFilterAnswers;

// Whether two records are of one kind with equal settings. Records whose
// settings hold outside data (a displacement map, a shader) are never equal.
bool sameFilterSettings(const SurfaceFilter& a, const SurfaceFilter& b);

// The table the display classes install for the display list.
const SurfaceFilterAnswers* surfaceFilterKernels();
