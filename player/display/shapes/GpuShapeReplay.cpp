#include "player/display/shapes/GpuShapeReplay.h"

#include "player/display/shapes/DrawingGpuList.h"
#include "player/display/shapes/DrawingPathStore.h"
#include "player/display/shapes/DrawingTriangles.h"
#include "player/foundation/geometry/PathCommands.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"

#include <algorithm>
#include <cstring>

namespace drawing {

namespace {

bool isSegment(int32_t command)
{
    return command == kPathCommandLineTo || command == kPathCommandCurveTo || command == kPathCommandWideLineTo;
}

SPOINT rounded(const float* xy)
{
    return SPOINT{saturatingRoundToInt32(xy[0]), saturatingRoundToInt32(xy[1])};
}

// The [first, end) range of a record field pair, kept inside the array.
struct Range {
    size_t first;
    size_t end;
};
Range rangeOf(const Word* record, size_t firstField, size_t endField, size_t length)
{
    const size_t end = std::min<size_t>(readField<uint32_t>(record, endField), length);
    const size_t first = std::min<size_t>(readField<uint32_t>(record, firstField), end);
    return Range{first, end};
}

}  // namespace

GpuStyleList::~GpuStyleList()
{
    for (size_t i = 0; i < m_size; ++i)
        delete m_styles[i];
    delete[] m_styles;
}

void GpuStyleList::append(GPUBitmapFillStyle* style)
{
    if (m_size == m_capacity) {
        const size_t capacity = nextStyleCapacity(m_capacity);
        auto** grown = new GPUBitmapFillStyle*[capacity];
        if (m_size)
            std::memcpy(grown, m_styles, m_size * sizeof(GPUBitmapFillStyle*));
        delete[] m_styles;
        m_styles = grown;
        m_capacity = capacity;
    }
    m_styles[m_size++] = style;
}

void GpuStyleList::takeAll(GPUBitmapFillStyle*** styles, size_t* count)
{
    *styles = m_styles;
    *count = m_size;
    m_styles = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void GpuShapeReplay::convertPath(const DrawingPathStore& store, IGPUShapeBuilder* builder, const Word* record,
                                 int32_t fillStyle, int32_t fillFlag, int32_t lineStyle, SPOINT* current)
{
    const Range commands = rangeOf(record, field::kPathFirstCommand, field::kPathEndCommand, store.commands.length());
    const Range coords =
        rangeOf(record, field::kPathFirstCoordinate, field::kPathEndCoordinate, store.coordinates.length());
    const int32_t* command = store.commands.data();
    const float* at = store.coordinates.data() + coords.first;
    const float* end = store.coordinates.data() + coords.end;
    const float zero[4] = {0, 0, 0, 0};

    bool builderFill = fillStyle != 0;
    bool filling = false;
    bool started = false;
    SPOINT fillStart = *current;
    SPOINT point = *current;
    for (size_t i = commands.first; i < commands.end; ++i) {
        const int32_t c = command[i];
        if (c < 0 || c > kLastPathCommand)
            break;
        // A command short of data is taken with the point (0, 0) and ends
        // the walk.
        const bool enough = pathCommandFits(at, end, c);
        const float* data = enough ? at : zero;
        if (enough)
            at += 2 * kPathCommandPairs[c];
        if (c == kPathCommandWideMoveTo || c == kPathCommandWideLineTo)
            data = enough ? data + 2 : zero;

        if (c == kPathCommandMoveTo || c == kPathCommandWideMoveTo) {
            if (filling && point != fillStart) {
                // The closing line of a fill is not stroked.
                if (lineStyle)
                    builder->setLineStyle(0);
                builder->lineTo(fillStart.x, fillStart.y);
                if (lineStyle)
                    builder->setLineStyle(lineStyle);
            }
            point = rounded(data);
            builder->moveTo(point.x, point.y);
            fillStart = point;
            filling = false;
            started = false;
        } else if (isSegment(c)) {
            if (!started) {
                started = true;
                fillStart = point;
                filling = fillStyle != 0 && i + 1 < commands.end && isSegment(command[i + 1]);
                if (filling && !builderFill) {
                    builder->setFillStyle0(fillStyle, fillFlag);
                    builderFill = true;
                } else if (!filling && builderFill) {
                    builder->setFillStyle0(0, 1);
                    builderFill = false;
                }
            }
            if (c == kPathCommandCurveTo) {
                const SPOINT control = rounded(data);
                const SPOINT anchor = rounded(data + 2);
                if (filling || lineStyle)
                    builder->curveTo(control.x, control.y, anchor.x, anchor.y);
                point = anchor;
            } else {
                const SPOINT to = rounded(data);
                if (filling || lineStyle)
                    builder->lineTo(to.x, to.y);
                point = to;
            }
        }
        if (!enough)
            break;
    }
    if (builderFill)
        builder->setFillStyle0(0, 1);
    *current = point;
}

void GpuShapeReplay::convertTrianglesAsPaths(const DrawingPathStore& store, IGPUShapeBuilder* builder,
                                             const Word* record, bool textured, const GPUBitmapFillStyle* bitmapStyle,
                                             GpuStyleList* styles, int32_t fillFlag)
{
    const Range coords =
        rangeOf(record, field::kTrianglesFirstVertex, field::kTrianglesEndVertex, store.coordinates.length());
    const Range indices =
        rangeOf(record, field::kTrianglesFirstIndex, field::kTrianglesEndIndex, store.commands.length());
    const Range uvts = rangeOf(record, field::kTrianglesFirstUvt, field::kTrianglesEndUvt, store.uvt.length());
    const float* vertices = store.coordinates.data() + coords.first;
    const size_t vertexCount = (coords.end - coords.first) / 2;
    const int32_t* index = store.commands.data() + indices.first;
    const size_t indexCount = indices.end - indices.first;
    const float* uvt = store.uvt.data() + uvts.first;
    const size_t uvtCount = uvts.end - uvts.first;
    const int32_t culling = readField<int32_t>(record, field::kTrianglesCulling);

    size_t stride = 0;
    if (textured && bitmapStyle && styles && vertexCount) {
        if (uvtCount == 3 * vertexCount)
            stride = 3;
        else if (uvtCount == 2 * vertexCount)
            stride = 2;
    }
    const size_t triangles = triangleCount(indexCount, vertexCount);
    for (size_t t = 0; t < triangles; ++t) {
        size_t corner[3];
        if (!triangleCorners(index, indexCount, vertexCount, t, corner))
            return;
        float xy[6];
        for (int k = 0; k < 3; ++k) {
            xy[2 * k] = vertices[2 * corner[k]];
            xy[2 * k + 1] = vertices[2 * corner[k] + 1];
        }
        if (!cullingKeeps(culling, xy[0], xy[1], xy[2], xy[3], xy[4], xy[5]))
            continue;
        if (stride) {
            float values[9];
            for (int k = 0; k < 3; ++k) {
                const float* u = uvt + stride * corner[k];
                const float w = stride == 3 ? u[2] : 1.0f;
                values[3 * k] = u[0] * w;
                values[3 * k + 1] = u[1] * w;
                values[3 * k + 2] = w;
            }
            styles->append(perTriangleBitmapStyle(*bitmapStyle, xy, values));
            builder->setFillStyle0(static_cast<int32_t>(styles->size()), fillFlag);
        }
        const SPOINT p0 = rounded(xy);
        const SPOINT p1 = rounded(xy + 2);
        const SPOINT p2 = rounded(xy + 4);
        builder->moveTo(p0.x, p0.y);
        builder->lineTo(p1.x, p1.y);
        builder->lineTo(p2.x, p2.y);
        builder->lineTo(p0.x, p0.y);
    }
}

IGPUShape* GpuShapeReplay::rawTriangles(const DrawingPathStore& store, IGPUShapeBuilder* builder,
                                                const Word* record, GPUBitmapFillStyle* fillStyle)
{
    const Range coords =
        rangeOf(record, field::kTrianglesFirstVertex, field::kTrianglesEndVertex, store.coordinates.length());
    const Range indices =
        rangeOf(record, field::kTrianglesFirstIndex, field::kTrianglesEndIndex, store.commands.length());
    const Range uvts = rangeOf(record, field::kTrianglesFirstUvt, field::kTrianglesEndUvt, store.uvt.length());
    TriangleListData data;
    const size_t vertexCount = (coords.end - coords.first) / 2;
    data.vertices = store.coordinates.data() + coords.first;
    data.vertexCount = static_cast<int32_t>(vertexCount);
    if (indices.end > indices.first) {
        data.indices = store.commands.data() + indices.first;
        data.indexCount = static_cast<int32_t>(indices.end - indices.first);
    }
    // Texture coordinates only when there are two or three for every
    // vertex.
    const size_t uvtCount = uvts.end - uvts.first;
    if (vertexCount && (uvtCount == 3 * vertexCount || uvtCount == 2 * vertexCount)) {
        data.uvtData = store.uvt.data() + uvts.first;
        data.uvtHasT = uvtCount == 3 * vertexCount ? 1 : 0;
    }
    data.culling = readField<int32_t>(record, field::kTrianglesCulling);
    data.bitmapFill = fillStyle;
    return builder ? builder->buildRawTriangles(data) : nullptr;
}

GPUBitmapFillStyle* GpuShapeReplay::perTriangleBitmapStyle(const GPUBitmapFillStyle& style, const float corners[6],
                                                           const float uvt[9])
{
    auto* out = new GPUBitmapFillStyle();
    out->bitmap = style.bitmap;
    out->smooth = style.smooth;
    out->repeat = style.repeat;
    const double a = corners[0], b = corners[1], c = corners[2], d = corners[3], e = corners[4], f = corners[5];
    const double t = (c - a) * (f - b) - (d - b) * (e - a);
    for (int row = 0; row < 3; ++row) {
        const double l = uvt[row], m = uvt[3 + row], o = uvt[6 + row];
        float* r = out->mapping[row];
        if (t == 0) {
            // A triangle without area: the first corner's value throughout.
            r[0] = 0, r[1] = 0, r[2] = 0, r[3] = static_cast<float>(l);
            continue;
        }
        const double u = (d - b) * (o - l) - (f - b) * (m - l);
        const double n = (e - a) * (m - l) - (c - a) * (o - l);
        r[0] = static_cast<float>(-u / t);
        r[1] = static_cast<float>(-n / t);
        r[2] = 0;
        r[3] = static_cast<float>((a * u + b * n + t * l) / t);
    }
    out->mapping[3][0] = 0, out->mapping[3][1] = 0, out->mapping[3][2] = 0, out->mapping[3][3] = 1;
    // The rows are the texture matrix itself: without the flag the renderer
    // would make one from the (identity) 2D matrix and lose the mapping.
    out->matrix4x4 = 1;
    out->textureMatrixCached = 0;
    out->translucent = style.translucent;
    return out;
}

}  // namespace drawing
