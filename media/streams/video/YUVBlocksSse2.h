// The whole-frame conversion of planar 4:2:0 frames with the table of colour
// type 0 in video range (the table every codec kit makes), sixteen pixels a
// step with SSE2 or thirty-two with AVX2 (where the processor has it). The
// integer terms equal the table's rounded ones for every luma and chroma
// value, so the pixels are those of the table.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts the pairs of columns [first, result) of two rows that share their
// chroma (the first alone when luma1 is null), 8 pairs a step (16 with
// AVX2); the caller converts the rest.
int32_t convertBlockRowsSse2(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* u, const uint8_t* v,
                             int32_t first, int32_t pairs, uint32_t* out0, uint32_t* out1);
int32_t convertBlockRowsAvx2(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* u, const uint8_t* v,
                             int32_t first, int32_t pairs, uint32_t* out0, uint32_t* out1);
