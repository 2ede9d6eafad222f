// FreeType as the peer of the font benchmarks: a library and one face opened
// over font bytes the benchmark keeps, both closed when the holder goes. A
// benchmark that cannot open them says so and skips.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace benchtext {

class FreetypeFace {
public:
    FreetypeFace(benchmark::State& state, const std::vector<std::uint8_t>& bytes)
    {
        if (FT_Init_FreeType(&library) != 0 ||
            FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) != 0) {
            state.SkipWithError("FreeType did not open the generated font");
            face = nullptr;
        }
    }
    ~FreetypeFace()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    FreetypeFace(const FreetypeFace&) = delete;
    FreetypeFace& operator=(const FreetypeFace&) = delete;

    explicit operator bool() const { return face != nullptr; }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

}  // namespace benchtext
