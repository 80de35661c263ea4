// Keyed caches of shader programs: the abstract library and the engine's 14
// built-in programs. get may be called from any thread (takes the library
// mutex); creating a shader issues no GL call.
#pragma once

#include "engine/graphics/Shader.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace VQ {

class GraphicsCapabilities;

class ShaderLibrary {
public:
    virtual ~ShaderLibrary() = default;
    // The cached shader for key; on a miss create(key), cached when not
    // empty. Empty for a key create does not know. Any thread; takes the
    // library mutex.
    virtual std::shared_ptr<Shader> get(const std::string& key);
    virtual std::shared_ptr<Shader> create(const std::string& key) = 0;

    // A copy of every cached shader, taken under the mutex, so restore and
    // invalidate never walk the map while another thread inserts. Any thread.
    std::vector<std::shared_ptr<Shader>> getAll() const;
    // Empties the cache (shutdown). Any thread; takes the library mutex.
    void clear();

private:
    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Shader>> shaders; // guarded by mutex
};

// Declaration of one built-in program.
struct BuiltInShader {
    struct Uniform {
        const char* name;
        uint32_t type;
        UniformRole role;
    };
    struct Attribute {
        uint32_t index;
        const char* name;
    };
    const char* key;
    const char* vertexFile;
    const char* fragmentFile;
    std::vector<Uniform> uniforms;
    std::vector<const char*> samplers;
    std::vector<Attribute> attributes;
};

// The 14 built-in programs in key order of the engine's table.
const std::vector<BuiltInShader>& builtInShaders();

class Shaders : public ShaderLibrary {
public:
    // "shadow" is answered with "shadow_dt" when the capabilities report
    // depth textures, else with "shadow_no_dt" (asked at every call).
    std::shared_ptr<Shader> get(const std::string& key) override;
    std::shared_ptr<Shader> create(const std::string& key) override;

    // The capability record consulted by the "shadow" alias; without one
    // (before GL is initialised) there are no depth textures. Caller keeps
    // ownership.
    void setCapabilities(const GraphicsCapabilities* capabilities) { caps = capabilities; }

private:
    const GraphicsCapabilities* caps = nullptr;
};

} // namespace VQ
