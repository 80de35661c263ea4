// Vertex and index buffer objects, staged uploads and drawing.
#include "engine/graphics/GeometryBuffer.h"

#include "engine/core/Log.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Shader.h"

namespace VQ {

// An index count of zero means the geometry has no vertices; the buffers are then cleared rather
// than uploaded, which also marks them not valid so draw skips them.
void GeometryBase::upload(GLBuffers& target)
{
    const GeometryUpload u = prepareUpload();
    if (u.indexCount == 0) {
        target.clear();
        return;
    }
    target.upload(u.vertexBytes, u.vertexSize, u.indexBytes, u.indexSize, u.indexCount, u.indexType);
}

// The buffer names are copied into the posted function because this object is gone by the time it
// runs; nothing is posted when neither buffer was ever made.
GLBuffers::~GLBuffers()
{
    valid.store(false);
    const uint32_t vbo = vertexBuffer;
    const uint32_t ibo = indexBuffer;
    vertexBuffer = indexBuffer = 0;
    indexCount = 0;
    if (vbo != 0 || ibo != 0) {
        postToRenderThread([vbo, ibo] {
            const GLuint names[2] = {vbo, ibo};
            gl::glDeleteBuffers(2, names);
        });
    }
}

// The posted flag keeps at most one runPending queued; later staging only replaces the staged
// data, which that single run then applies. A strong reference is captured when one exists, so the
// object outlives the queued work.
void GLBuffers::postPendingLocked()
{
    if (posted) {
        return;
    }
    posted = true;
    std::shared_ptr<GLBuffers> self = weak_from_this().lock();
    if (self) {
        postToRenderThread([self] { self->runPending(); });
    } else {
        // Not shared-owned: the owner guarantees it outlives the posted work.
        postToRenderThread([this] { runPending(); });
    }
}

void GLBuffers::runPending()
{
    // Clearing posted under the lock lets the next off-thread change post again; the staged copies
    // are dropped once applied.
    std::lock_guard<std::mutex> lock(mutex);
    posted = false;
    if (pending == Pending::Upload) {
        uploadNowLocked(stagedVertices.data(), stagedVertices.size(), stagedIndices.data(), stagedIndices.size(),
            stagedIndexCount, stagedIndexType);
    } else if (pending == Pending::Clear) {
        clearNowLocked();
    }
    pending = Pending::None;
    stagedVertices.clear();
    stagedIndices.clear();
}

// The old names belong to the previous context, so they are deleted first; the buffers stay not
// valid until the next upload fills the new ones.
void GLBuffers::create()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (vertexBuffer != 0 || indexBuffer != 0) {
        const GLuint old[2] = {vertexBuffer, indexBuffer};
        gl::glDeleteBuffers(2, old);
    }
    GLuint names[2] = {0, 0};
    gl::glGenBuffers(2, names);
    vertexBuffer = names[0];
    indexBuffer = names[1];
    valid.store(false);
}

void GLBuffers::createIfMissing()
{
    std::lock_guard<std::mutex> lock(mutex);
    createIfMissingLocked();
}

void GLBuffers::createIfMissingLocked()
{
    // Both names are made together, so a single missing one replaces both.
    if (vertexBuffer != 0 && indexBuffer != 0) {
        return;
    }
    GLuint names[2] = {0, 0};
    gl::glGenBuffers(2, names);
    vertexBuffer = names[0];
    indexBuffer = names[1];
}

void GLBuffers::uploadNowLocked(const void* vertexBytes, uint64_t vertexSize, const void* indexBytes,
    uint64_t indexSize, uint32_t count, uint32_t type)
{
    // Without names, for example while their creation is still posted, the upload is dropped.
    if (vertexBuffer == 0 || indexBuffer == 0) {
        return;
    }
    gl::glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    gl::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexSize), vertexBytes, GL_STATIC_DRAW);
    gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    gl::glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexSize), indexBytes, GL_STATIC_DRAW);
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    indexCount = count;
    indexType = type;
    uploadCount.fetch_add(1);
    // A null vertex pointer leaves the buffers not valid even though the sizes were sent.
    valid.store(vertexBytes != nullptr);
}

void GLBuffers::upload(const void* vertexBytes, uint64_t vertexSize, const void* indexBytes, uint64_t indexSize,
    uint32_t count, uint32_t type)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (onRenderThread()) {
        pending = Pending::None; // older staged work must not land after this
        // Buffers made on another thread may still wait for their posted
        // creation: make them now, so this upload is not lost.
        createIfMissingLocked();
        uploadNowLocked(vertexBytes, vertexSize, indexBytes, indexSize, count, type);
        return;
    }
    // Off the draw thread the caller's pointers last only until its geometry next changes, so the
    // bytes are copied; two uploads before a frame leave only the second copy, applied once.
    const auto* v = static_cast<const uint8_t*>(vertexBytes);
    const auto* i = static_cast<const uint8_t*>(indexBytes);
    stagedVertices.assign(v, v + vertexSize);
    stagedIndices.assign(i, i + indexSize);
    stagedIndexCount = count;
    stagedIndexType = type;
    pending = Pending::Upload;
    postPendingLocked();
}

void GLBuffers::clearNowLocked()
{
    if (vertexBuffer != 0 && indexBuffer != 0) {
        gl::glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        gl::glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        gl::glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    indexCount = 0;
    // With the index count at zero, draw skips glDrawElements.
    indexType = 0;
}

void GLBuffers::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    // valid drops at once, before any posted GL clear runs, so draw stops using the old data
    // immediately; the pending Clear replaces any staged upload.
    valid.store(false);
    stagedVertices.clear();
    stagedIndices.clear();
    if (onRenderThread()) {
        pending = Pending::None;
        clearNowLocked();
        return;
    }
    pending = Pending::Clear;
    postPendingLocked();
}

GeometryBuffer::GeometryBuffer() : buffers(std::make_shared<GLBuffers>())
{
    // Only if missing: the draw thread may have made them (and filled them)
    // before this posted work runs, when a reload or an upload came first.
    std::shared_ptr<GLBuffers> b = buffers;
    postToRenderThread([b] { b->createIfMissing(); });
}

// Passing null only detaches: the buffer objects keep their data, but draw returns early without a
// geometry.
void GeometryBuffer::setGeometry(std::shared_ptr<GeometryBase> next)
{
    if (!next) {
        geometry.reset();
        layout = nullptr;
        vertexSize = 0;
        return;
    }
    // The first geometry may have any layout; every later one must compare equal to the attached
    // one's layout.
    if (geometry && next->getVertexLayout() != geometry->getVertexLayout()) {
        fatalError("GeometryBuffer: Switching geometry layout is not allowed.");
    }
    geometry = std::move(next);
    vertexSize = geometry->getVertexSize();
    layout = &geometry->getVertexLayout();
    geometry->upload(*buffers);
}

void GeometryBuffer::reload()
{
    std::shared_ptr<GLBuffers> b = buffers;
    postToRenderThread([b] { b->create(); });
    // The cached attribute masks are dropped, so the next draw rebuilds them against the current
    // shaders.
    if (geometry) {
        geometry->attributeMasks.clear();
        geometry->upload(*buffers);
    }
}

// Bit i stands for layout entry i and is set when the shader names an attribute at that entry's
// index. For entries with indices 0, 1 and 2 and a shader naming only 0 and 2, the mask is 0b101 =
// 5. The first result for each shader address is kept in the geometry and reused.
uint32_t GeometryBuffer::attributeMask(GeometryBase& g, const Shader& shader)
{
    for (const GeometryBase::AttributeMask& m : g.attributeMasks) {
        if (m.shader == &shader) {
            return m.bits;
        }
    }
    uint32_t bits = 0;
    const VertexLayout& entries = g.getVertexLayout();
    const auto& attributes = shader.getAttributes();
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t index = entries[i].index;
        if (attributes.size() > index && !attributes[index].name.empty()) {
            bits |= 1u << i;
        }
    }
    g.attributeMasks.push_back({&shader, bits});
    return bits;
}

void GeometryBuffer::draw(const std::shared_ptr<Shader>& shader)
{
    // Nothing is drawn until an upload has made the buffers valid, nor without a geometry or a
    // shader.
    if (!buffers->isValid() || !geometry || !shader) {
        return;
    }
    const uint32_t mask = attributeMask(*geometry, *shader);
    gl::glBindBuffer(GL_ARRAY_BUFFER, buffers->getVertexBuffer());
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers->getIndexBuffer());
    const VertexLayout& entries = *layout;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (mask & (1u << i)) {
            const VertexAttribute& a = entries[i];
            // The stride is the whole vertex size, and the pointer argument is the entry's byte
            // offset into the bound vertex buffer.
            gl::glVertexAttribPointer(a.index, static_cast<GLint>(a.componentCount), a.type, GL_FALSE,
                static_cast<GLsizei>(vertexSize), reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset)));
        }
    }
    if (buffers->getIndexCount() != 0) {
        // glDrawElements is an OpenGL 1.1 function, so it is called directly rather than through
        // the gl table.
        glDrawElements(primitiveMode, static_cast<GLsizei>(buffers->getIndexCount()), buffers->getIndexType(),
            nullptr);
    }
    gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace VQ
