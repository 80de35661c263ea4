// The GPU side of geometry: the vertex and index buffer objects of one
// geometry (GLBuffers) and the geometry buffer that owns them and draws with
// the bound shader. GL work runs on the draw thread; uploads from other
// threads are staged and posted, and the posted work holds the GLBuffers
// alive, so it never touches a freed object.
#pragma once

#include "engine/graphics/Geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VQ {

class Shader;

// Hold by std::shared_ptr (GeometryBuffer does): posted work keeps a reference.
class GLBuffers : public std::enable_shared_from_this<GLBuffers> {
public:
    GLBuffers() = default;
    GLBuffers(const GLBuffers&) = delete;
    GLBuffers& operator=(const GLBuffers&) = delete;
    // Posts the deletion of both buffer objects (names by value). Any thread.
    ~GLBuffers();

    // On the draw thread uploads at once; elsewhere stages copies and posts
    // one upload (several uploads between two frames collapse into one, of
    // the latest data). Any thread; takes the buffers mutex.
    void upload(const void* vertexBytes, uint64_t vertexSize, const void* indexBytes, uint64_t indexSize,
        uint32_t indexCount, uint32_t indexType);
    // Marks the buffers not valid and empties them (posted off the draw thread).
    void clear();
    // Makes fresh buffer objects, deleting the previous ones (a new GL
    // context). Draw thread only.
    void create();
    // Makes the buffer objects unless they exist. Draw thread only.
    void createIfMissing();

    bool isValid() const { return valid.load(); }
    // Draw thread only (the names and counts change only there).
    uint32_t getVertexBuffer() const { return vertexBuffer; }
    uint32_t getIndexBuffer() const { return indexBuffer; }
    uint32_t getIndexCount() const { return indexCount; }
    uint32_t getIndexType() const { return indexType; }
    // How many GL uploads have been made (tests). Any thread.
    uint32_t getUploadCount() const { return uploadCount.load(); }

private:
    void uploadNowLocked(const void* vertexBytes, uint64_t vertexSize, const void* indexBytes, uint64_t indexSize,
        uint32_t count, uint32_t type);
    void clearNowLocked();
    void createIfMissingLocked();
    void postPendingLocked();
    void runPending();

    std::atomic<bool> valid {false};
    uint32_t vertexBuffer = 0; // guarded by mutex
    uint32_t indexBuffer = 0;  // guarded by mutex
    uint32_t indexCount = 0;   // guarded by mutex
    uint32_t indexType = GLTypeUnsignedShort;
    std::mutex mutex;
    // The latest change made off the draw thread and not yet applied; one
    // posted function at a time applies whichever is latest.
    enum class Pending { None, Upload, Clear };
    Pending pending = Pending::None;
    bool posted = false;
    std::vector<uint8_t> stagedVertices;
    std::vector<uint8_t> stagedIndices;
    uint32_t stagedIndexCount = 0;
    uint32_t stagedIndexType = GLTypeUnsignedShort;
    std::atomic<uint32_t> uploadCount {0};
};

class GeometryBuffer {
public:
    // Posts the creation of the two buffer objects. Any thread.
    GeometryBuffer();
    GeometryBuffer(const GeometryBuffer&) = delete;
    GeometryBuffer& operator=(const GeometryBuffer&) = delete;

    // Attaches the geometry and uploads it; a geometry of another vertex
    // layout than the attached one is fatal. Empty detaches. Any thread (one
    // at a time, as the holder arranges).
    void setGeometry(std::shared_ptr<GeometryBase> geometry);
    // Fresh buffer objects and a new upload (after GPU resources were lost).
    void reload();
    // Draws with the bound shader, pointing only the attributes it names.
    // Nothing before the data reached the GPU. Draw thread only.
    void draw(const std::shared_ptr<Shader>& shader);

    // Which layout entries the shader names, cached per shader in the geometry.
    static uint32_t attributeMask(GeometryBase& geometry, const Shader& shader);

    const std::shared_ptr<GLBuffers>& getBuffers() const { return buffers; }
    const std::shared_ptr<GeometryBase>& getGeometry() const { return geometry; }
    uint64_t getVertexSize() const { return vertexSize; }

    uint32_t primitiveMode = 4; // GL_TRIANGLES

private:
    std::shared_ptr<GLBuffers> buffers;
    std::shared_ptr<GeometryBase> geometry;
    uint64_t vertexSize = 0;
    const VertexLayout* layout = nullptr;
};

} // namespace VQ
