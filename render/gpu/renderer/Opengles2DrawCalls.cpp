// Vertex data and the renderer's draw calls: geometry from client memory or
// from buffer objects, issued at once through the attribute cache.
#include "host/gl/GLFunctions.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"

#include <algorithm>

// Vertex data ------------------------------------------------------------------

Opengles2VertexData::Opengles2VertexData(Opengles2RenderInterface* renderer)
    : m_renderer(renderer), m_buffer(renderer->takeBufferName()) {
    // Every object enters the renderer's list of live vertex data as it is made and leaves it in
    // the destructor.
    renderer->adoptVertexData(this);
}

Opengles2VertexData::~Opengles2VertexData() {
    // The buffer name goes back to the renderer's pool rather than to GL. With no renderer there
    // is neither list nor pool to tell, and the other methods likewise do nothing.
    if (m_renderer) {
        m_renderer->forgetVertexData(this);
        m_renderer->returnBufferName(m_buffer);
    }
}

void Opengles2VertexData::setVertices(int32_t components, int32_t count, const float* vertices) {
    if (!m_renderer) {
        return;
    }
    host::GLFunctions& gl = m_renderer->gl();
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    // The cast comes first, so the whole product is computed in GLsizeiptr. 100 vertices of 2
    // components take 800 bytes. The call replaces whatever storage a pooled name still had from
    // its former owner.
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(components) * count * 4, vertices, GL_STATIC_DRAW);
    // Leaves no array buffer bound: with one bound, the client pointers of the other draw calls
    // would be read as offsets into it.
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_count = count;
    m_components = components;
    m_isIndexBuffer = false;
}

void Opengles2VertexData::setIndices(int32_t count, const uint16_t* indices) {
    if (!m_renderer) {
        return;
    }
    host::GLFunctions& gl = m_renderer->gl();
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 2, indices, GL_STATIC_DRAW);
    // glDrawElements treats its index argument as an offset while an element buffer is bound, so
    // the client-memory draws need this unbinding.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_count = count;
    m_components = 1;
    m_isIndexBuffer = true;
}

void Opengles2VertexData::bindBuffer() {
    if (m_renderer) {
        // The target follows the last fill: setIndices selects the element buffer, setVertices the
        // array buffer.
        m_renderer->gl().glBindBuffer(m_isIndexBuffer ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, m_buffer);
    }
}

void Opengles2VertexData::unbindBuffer() {
    if (m_renderer) {
        m_renderer->gl().glBindBuffer(m_isIndexBuffer ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, 0);
    }
}

IGPUVertexData* Opengles2RenderInterface::createVertexData() { return new Opengles2VertexData(this); }

// Reuses the name returned last and asks GL for a new one only when the pool is empty. A reused
// name keeps its old contents until it is filled again.
uint32_t Opengles2RenderInterface::takeBufferName() {
    if (!m_bufferPool.empty()) {
        const uint32_t name = m_bufferPool.back();
        m_bufferPool.pop_back();
        return name;
    }
    GLuint name = 0;
    m_gl->glGenBuffers(1, &name);
    return name;
}

void Opengles2RenderInterface::returnBufferName(uint32_t name) {
    // Grows the pool by doubling, with a floor of 16: from empty, the capacity goes to at least
    // 16, then 32, then 64.
    if (m_bufferPool.size() == m_bufferPool.capacity()) {
        m_bufferPool.reserve(std::max({size_t{16}, m_bufferPool.size() + 1, 2 * m_bufferPool.capacity()}));
    }
    m_bufferPool.push_back(name);
}

// Links the object in at the head of a doubly linked list threaded through the objects themselves,
// so adding and removing need no search or allocation.
void Opengles2RenderInterface::adoptVertexData(Opengles2VertexData* data) {
    data->m_previousLive = nullptr;
    data->m_nextLive = m_liveVertexData;
    if (m_liveVertexData) {
        m_liveVertexData->m_previousLive = data;
    }
    m_liveVertexData = data;
    ++m_liveVertexDataCount;
}

// Call this once per adoption. An object without a previous link is taken for the head, so one
// that is not in the list would overwrite m_liveVertexData with its own null link.
void Opengles2RenderInterface::forgetVertexData(Opengles2VertexData* data) {
    if (data->m_previousLive) {
        data->m_previousLive->m_nextLive = data->m_nextLive;
    } else {
        m_liveVertexData = data->m_nextLive;
    }
    if (data->m_nextLive) {
        data->m_nextLive->m_previousLive = data->m_previousLive;
    }
    data->m_previousLive = nullptr;
    data->m_nextLive = nullptr;
    --m_liveVertexDataCount;
}

// Attribute cache ---------------------------------------------------------------

void Opengles2RenderInterface::clearAttributeCache() {
    for (AttributeState& state : m_attributes) {
        state = AttributeState{};
    }
}

// Tells GL about an array only when its description differs from the record. Comparing addresses
// is enough for client memory, because GL reads the contents at draw time: new values at the same
// address need no new call. The index is not checked against the array.
void Opengles2RenderInterface::setAttribute(uint32_t index, const void* pointer, int32_t components, int32_t stride,
                                            uint32_t type, bool normalized) {
    AttributeState& state = m_attributes[index];
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    if (state.enabled && state.pointer == address && state.components == components && state.stride == stride &&
        state.type == static_cast<int32_t>(type) && state.normalized == normalized) {
        return;
    }
    m_gl->glVertexAttribPointer(index, components, type, normalized ? GL_TRUE : GL_FALSE, stride, pointer);
    if (!state.enabled) {
        m_gl->glEnableVertexAttribArray(index);
    }
    state = AttributeState{address, components, stride, static_cast<int32_t>(type), normalized, true};
}

void Opengles2RenderInterface::disableAttribute(uint32_t index) {
    if (m_attributes[index].enabled) {
        m_gl->glDisableVertexAttribArray(index);
        m_attributes[index].enabled = false;
    }
}

// Draw calls --------------------------------------------------------------------

bool Opengles2RenderInterface::drawUnitQuad() {
    static const float kUnitSquare[] = {0, 0, 1, 0, 1, 1, 0, 1};
    static const uint16_t kUnitSquareIndices[] = {0, 1, 2, 2, 3, 0};
    return drawIndexedTriangles(kUnitSquare, nullptr, kUnitSquareIndices, 6);
}

bool Opengles2RenderInterface::drawIndexedTriangles(const float* positions, const float* normals,
                                                    const uint16_t* indices, int32_t indexCount) {
    setAttribute(kPositionAttribute, positions, 2, 0, GL_FLOAT, false);
    if (normals) {
        setAttribute(kNormalAttribute, normals, 2, 0, GL_FLOAT, false);
    }
    m_gl->glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
    // An array left enabled would be read by the next draw through a pointer that may be gone by
    // then. The call does nothing when no normals were given.
    disableAttribute(kNormalAttribute);
    return true;
}

bool Opengles2RenderInterface::drawVertexBuffers(IGPUVertexData* positions, IGPUVertexData* normals,
                                                 IGPUVertexData* indices) {
    positions->bindBuffer();
    // glVertexAttribPointer records the buffer bound at that moment, so each bind must come just
    // before its setAttribute, and the unbinding further down does not disturb the arrays. The
    // null pointer means offset 0.
    setAttribute(kPositionAttribute, nullptr, positions->components(), 0, GL_FLOAT, false);
    if (normals) {
        normals->bindBuffer();
        setAttribute(kNormalAttribute, nullptr, normals->components(), 0, GL_FLOAT, false);
    }
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    indices->bindBuffer();
    m_gl->glDrawElements(GL_TRIANGLES, indices->count(), GL_UNSIGNED_SHORT, nullptr);
    indices->unbindBuffer();
    // Has to come before the cache is cleared, as disableAttribute relies on the record to know
    // that the array is on.
    disableAttribute(kNormalAttribute);
    // Offsets into buffers are not client pointers: the next client-array
    // draw specifies its arrays again.
    clearAttributeCache();
    return true;
}

bool Opengles2RenderInterface::drawTexturedTriangles(const float* positions, const float* textureCoordinates,
                                                     const uint32_t* colours, const uint16_t* indices,
                                                     int32_t indexCount) {
    setAttribute(kPositionAttribute, positions, 2, 0, GL_FLOAT, false);
    setAttribute(kTextureAttribute, textureCoordinates, 2, 0, GL_FLOAT, false);
    if (colours) {
        // Each colour word is read as four bytes scaled to 0..1, so 255 becomes 1.0. Without
        // colours the array stays off.
        setAttribute(kColorAttribute, colours, 4, 0, GL_UNSIGNED_BYTE, true);
    }
    m_gl->glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
    disableAttribute(kTextureAttribute);
    disableAttribute(kColorAttribute);
    return true;
}

bool Opengles2RenderInterface::fillRect(float x0, float y0, float x1, float y1) {
    // Strip order is row by row, not around the edge: the second triangle reuses the last two
    // vertices of the first. The local array is enough, since GL has read it when glDrawArrays
    // returns.
    const float vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    setAttribute(kPositionAttribute, vertices, 2, 0, GL_FLOAT, false);
    m_gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return true;
}

bool Opengles2RenderInterface::drawRectOutline(float x0, float y0, float x1, float y1, bool lines) {
    if (lines) {
        const float corners[] = {x0, y0, x1, y0, x1, y1, x0, y1};
        setAttribute(kPositionAttribute, corners, 2, 0, GL_FLOAT, false);
        m_gl->glDrawArrays(GL_LINE_LOOP, 0, 4);
        return true;
    }
    // Nine points, each twice with the normal and its opposite, walking the
    // frame; the stroke program widens every vertex along its normal.
    const float points[9][4] = {
        {x0, y0, 0, 1},  {x1, y0, 0, 1},  {x1, y0, -1, 0}, {x1, y1, -1, 0}, {x1, y1, 0, -1},
        {x0, y1, 0, -1}, {x0, y1, 1, 0},  {x0, y0, 1, 0},  {x0, y0, 0, 1},
    };
    // Nine points, two copies and two floats make 36. Point 1, copy 1 lands at (2 * 1 + 1) * 2 =
    // 6. Each corner appears under the normals of both its sides, so the strip also covers the
    // joins, and the ninth point repeats the first to close the frame.
    float positions[36];
    float normals[36];
    for (int i = 0; i < 9; ++i) {
        for (int copy = 0; copy < 2; ++copy) {
            const int at = (2 * i + copy) * 2;
            const float sign = copy == 0 ? 1.0f : -1.0f;
            positions[at] = points[i][0];
            positions[at + 1] = points[i][1];
            normals[at] = sign * points[i][2];
            normals[at + 1] = sign * points[i][3];
        }
    }
    setAttribute(kPositionAttribute, positions, 2, 0, GL_FLOAT, false);
    setAttribute(kNormalAttribute, normals, 2, 0, GL_FLOAT, false);
    m_gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 18);
    disableAttribute(kNormalAttribute);
    return true;
}

bool Opengles2RenderInterface::drawLine(const float* p0, const float* p1, bool lines) {
    if (lines) {
        const float ends[] = {p0[0], p0[1], p1[0], p1[1]};
        setAttribute(kPositionAttribute, ends, 2, 0, GL_FLOAT, false);
        m_gl->glDrawArrays(GL_LINES, 0, 2);
        return true;
    }
    // The normal is the direction turned by a right angle and keeps the line's length: from (0, 0)
    // to (3, 4) it is (4, -3), of length 5. Coinciding ends give a zero normal.
    const float nx = p1[1] - p0[1];
    const float ny = -(p1[0] - p0[0]);
    const float positions[] = {p0[0], p0[1], p0[0], p0[1], p1[0], p1[1], p1[0], p1[1]};
    const float normals[] = {nx, ny, -nx, -ny, nx, ny, -nx, -ny};
    setAttribute(kPositionAttribute, positions, 2, 0, GL_FLOAT, false);
    setAttribute(kNormalAttribute, normals, 2, 0, GL_FLOAT, false);
    m_gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    disableAttribute(kNormalAttribute);
    return true;
}

// The count is of indices, two for each separate segment.
bool Opengles2RenderInterface::drawIndexedLines(const float* positions, const uint16_t* indices,
                                                int32_t indexCount) {
    setAttribute(kPositionAttribute, positions, 2, 0, GL_FLOAT, false);
    m_gl->glDrawElements(GL_LINES, indexCount, GL_UNSIGNED_SHORT, indices);
    return true;
}

bool Opengles2RenderInterface::drawUVTTriangles(const float* vertices, int32_t count, const uint16_t* indices,
                                                int32_t indexCount, int32_t culling) {
    // A vertex is x, y, u, v, t, so the records are 20 bytes apart and the three texture values
    // start two floats in.
    constexpr int32_t kStride = 5 * sizeof(float);
    setAttribute(kPositionAttribute, vertices, 2, kStride, GL_FLOAT, false);
    setAttribute(kTextureAttribute, vertices + 2, 3, kStride, GL_FLOAT, false);
    // A positive value drops back faces, a negative one front faces, and 0 draws both. Culling is
    // switched off again afterwards so that later draws are not affected.
    if (culling != 0) {
        m_gl->glEnable(GL_CULL_FACE);
        m_gl->glCullFace(culling > 0 ? GL_BACK : GL_FRONT);
    }
    // With indices, indexCount sets the length of the draw and count is ignored; without them it
    // is the other way round.
    if (indices) {
        m_gl->glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
    } else {
        m_gl->glDrawArrays(GL_TRIANGLES, 0, count);
    }
    if (culling != 0) {
        m_gl->glDisable(GL_CULL_FACE);
    }
    disableAttribute(kTextureAttribute);
    return true;
}
