// Path command validity tests and the texture gradients of a triangle.
#include "player/foundation/geometry/PathCommands.h"
#include "player/foundation/geometry/TriangleGradients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(PathCommands, CommandFits) {
    const float coords[6] = {0, 1, 2, 3, 4, 5};
    struct Case {
        int32_t command;
        int available;  // floats left
        bool fits;
    };
    const Case cases[] = {
        {0, 0, true},  // no operation needs nothing, even at the end
        {1, 2, true},  {1, 1, false}, {2, 2, true},  {2, 0, false},
        {3, 4, true},  {3, 3, false}, {4, 4, true},  {4, 2, false},
        {5, 4, true},  {5, 3, false}, {6, 6, false}, {-1, 6, false},
        {INT32_MIN, 6, false},        {INT32_MAX, 6, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathCommandFits(coords + 6 - c.available, coords + 6, c.command), c.fits)
            << "command " << c.command << " with " << c.available << " floats";
    }
}

TEST(PathCommands, StartsWithDrawCommands) {
    struct Case {
        std::vector<int32_t> commands;
        bool starts;
    };
    const Case cases[] = {
        {{}, false},      {{2}, false},      {{1, 2}, false},   {{2, 5}, true},  {{3, 3, 1}, true},
        {{5, 2}, true},   {{2, 1}, false},   {{2, 4}, false},   {{0, 2}, false}, {{2, 0, 2}, false},
    };
    for (const Case& c : cases) {
        const int32_t* first = c.commands.data();
        EXPECT_EQ(pathStartsWithDrawCommands(first, first + c.commands.size()), c.starts);
    }
}

TEST(TriangleGradients, Limits) {
    struct Case {
        int32_t size;
        bool normalised;
        int32_t limit;
        float scale;
    };
    const Case cases[] = {
        {1, true, 0, 65536.0f},       {2, true, 1, 65536.0f},        {8191, true, 8190, 65536.0f},
        {8192, true, 0, 65536.0f},    {1, false, 0, 1.0f},           {2, false, 65535, 65536.0f},
        {100, false, (100 << 16) - 65537, 99 * 65536.0f},            {32767, false, (32767 << 16) - 65537, 32766 * 65536.0f},
        {32768, false, 0, 1.0f},      {0, false, 0, 1.0f},           {-5, true, 0, 65536.0f},
    };
    // A right triangle where u grows by 1 along x and v by 1 along y: the
    // gradients show the scale directly.
    const float vertices[6] = {0, 0, 1, 0, 0, 1};
    const float uvt[9] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    for (const Case& c : cases) {
        TriangleGradients g;
        triangleTextureGradients(vertices, uvt, c.size, c.size, &g, c.normalised);
        EXPECT_EQ(g.uMax, c.limit) << c.size;
        EXPECT_EQ(g.vMax, c.limit) << c.size;
        EXPECT_EQ(g.u[0], c.scale) << c.size;
        EXPECT_EQ(g.v[1], c.scale) << c.size;
        EXPECT_EQ(g.reserved[0], 0);
        EXPECT_EQ(g.reserved[1], 0);
    }
}

TEST(TriangleGradients, ReproduceTheVertexValues) {
    uint32_t seed = 21;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) % 20001) / 10000.0f * range - range;
    };
    int checked = 0;
    for (int i = 0; i < 200; ++i) {
        const float vertices[6] = {next(500), next(500), next(500), next(500), next(500), next(500)};
        const long double area = (static_cast<long double>(vertices[2]) - vertices[0]) * (vertices[5] - vertices[1]) -
                                 (static_cast<long double>(vertices[3]) - vertices[1]) * (vertices[4] - vertices[0]);
        if (fabsl(area) < 1000.0L) {
            continue;
        }
        const float uvt[9] = {next(1), next(1), next(2), next(1), next(1), next(2), next(1), next(1), next(2)};
        for (bool normalised : {true, false}) {
            TriangleGradients g;
            triangleTextureGradients(vertices, uvt, 64, 32, &g, normalised);
            const long double su = normalised ? 65536.0L : 63.0L * 65536.0L;
            const long double sv = normalised ? 65536.0L : 31.0L * 65536.0L;
            for (int k = 0; k < 3; ++k) {
                const long double x = vertices[2 * k];
                const long double y = vertices[2 * k + 1];
                auto at = [x, y](const float row[4]) { return row[0] * x + row[1] * y + row[2]; };
                // Single-precision planes: relative error about 1e-4 of the
                // scale over this range.
                EXPECT_NEAR(at(g.u), uvt[3 * k] * su, su * 2e-4L) << i << " vertex " << k;
                EXPECT_NEAR(at(g.v), uvt[3 * k + 1] * sv, sv * 2e-4L) << i << " vertex " << k;
                EXPECT_NEAR(at(g.t), uvt[3 * k + 2], 4e-4L) << i << " vertex " << k;
                EXPECT_EQ(g.u[3], 0.0f);
                EXPECT_EQ(g.t[3], 0.0f);
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

TEST(TriangleGradients, HandWorkedTriangle) {
    // (0,0) (10,0) (0,20): u runs 0 -> 1 along x, v 0 -> 1 along y, t is 1.
    const float vertices[6] = {0, 0, 10, 0, 0, 20};
    const float uvt[9] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    TriangleGradients g;
    triangleTextureGradients(vertices, uvt, 11, 21, &g, true);
    EXPECT_EQ(g.uMax, 10);
    EXPECT_EQ(g.vMax, 20);
    // F = 1 / 200; du/dx = 20 F x 65536, dv/dy = 10 F x 65536.
    EXPECT_FLOAT_EQ(g.u[0], 6553.6f);
    EXPECT_EQ(g.u[1], 0.0f);
    EXPECT_EQ(g.u[2], 0.0f);
    EXPECT_EQ(g.v[0], 0.0f);
    EXPECT_FLOAT_EQ(g.v[1], 3276.8f);
    EXPECT_EQ(g.t[0], 0.0f);
    EXPECT_EQ(g.t[1], 0.0f);
    EXPECT_EQ(g.t[2], 1.0f);
}

}  // namespace
