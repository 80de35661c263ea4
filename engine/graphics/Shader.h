// One GLSL program built from a vertex and a fragment source file, with its
// declared uniforms (found by role or by location), samplers and attribute
// indices. Built lazily on the draw thread; the GL program is deleted on the
// draw thread whichever thread drops the last reference.
#pragma once

#include "engine/graphics/GraphicsObject.h"
#include "engine/core/Maths.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VQ {

// Which engine value a uniform receives; Other uniforms are found by name only.
enum class UniformRole : uint32_t { Projection = 0, View = 1, World = 2, Colour = 3, ColourFilter = 4, ShadowBias = 5, Other = 6 };

// GL type numbers of the uniforms (the values of GL_FLOAT and friends).
namespace UniformType {
constexpr uint32_t Int = 5124;
constexpr uint32_t Float = 5126;
constexpr uint32_t Vec2 = 35664;
constexpr uint32_t Vec3 = 35665;
constexpr uint32_t Vec4 = 35666;
constexpr uint32_t Mat4 = 35676;
} // namespace UniformType

struct UniformRecord {
    UniformRole role = UniformRole::Other;
    std::string name;
    int32_t location = -1;
    uint32_t type = UniformType::Float;
    bool hasValue = false;
    float value[16] = {};
    uint32_t texture = 0; // samplers: the GL texture name
};

struct AttributeRecord {
    std::string name; // empty: no attribute uses this index
    uint32_t slots = 1;
};

// A constant written in front of a stage's source.
struct ShaderConstant {
    enum Kind : uint32_t { Float = 0, Vector4 = 1 };
    std::string name;
    uint32_t kind = Float;
    float values[4] = {};
};

class Shader : public GraphicsObject {
public:
    Shader(std::string vertexPath, std::string fragmentPath);
    ~Shader() override;

    // GPU resources were lost: the program name is forgotten (not deleted)
    // and the next build makes a new one from the kept sources. Any thread.
    bool invalidate() override;
    // Posts the deletion of the program to the draw thread. Any thread.
    void release() override;

    // Declarations, made by the shader's maker before the first build.
    void addUniform(const std::string& name, uint32_t glType, UniformRole role);
    void addSampler(const std::string& name);
    void bindAttribute(const std::string& name, uint32_t index);
    void addVertexConstant(const ShaderConstant& constant) { vertexConstants.push_back(constant); }
    void addFragmentConstant(const ShaderConstant& constant) { fragmentConstants.push_back(constant); }

    int32_t getUniformLocation(const std::string& name) const;
    int32_t getSamplerLocation(const std::string& name) const;
    // The sampler's texture unit (its position in the sampler list), -1 when none.
    int32_t getSamplerUnit(const std::string& name) const;

    // Setters by location (-1 or an unknown location does nothing) and by
    // role (the first uniform of that role; none does nothing). A uniform of
    // another GL type is fatal. The value is kept and, when this shader is
    // the current program, uploaded at once. Draw thread for the upload.
    void setFloat(int32_t location, float value);
    void setFloat(UniformRole role, float value);
    void setVec2(int32_t location, Vec2 value);
    void setVec2(UniformRole role, Vec2 value);
    void setVec3(int32_t location, Vec3 value);
    void setVec3(UniformRole role, Vec3 value);
    void setColour(int32_t location, Colour value);
    void setColour(UniformRole role, Colour value);
    void setMat4(int32_t location, const Mat4& value);
    void setMat4(UniformRole role, const Mat4& value);
    // On the sampler at that location; binds at once when current.
    void setTexture(int32_t location, uint32_t texture);
    // On the sampler of that name (none: nothing). Used by scene nodes.
    void setTextureByName(const std::string& name, uint32_t texture);

    // Makes `next` the current program (empty: none). Binding the current
    // program again does nothing. Draw thread only.
    static void bind(const std::shared_ptr<Shader>& next);
    static const std::shared_ptr<Shader>& current();
    bool isCurrent() const;

    // Builds the program when invalid; nothing otherwise. Missing or short
    // source files and compile or link failures are fatal. Draw thread only.
    void build();

    uint32_t getProgram() const { return program; }
    const std::vector<UniformRecord>& getUniforms() const { return uniforms; }
    const std::vector<UniformRecord>& getSamplers() const { return samplers; }
    const std::vector<AttributeRecord>& getAttributes() const { return attributes; }
    const std::string& getVertexPath() const { return vertexPath; }
    const std::string& getFragmentPath() const { return fragmentPath; }

    // A stage's text: its constants, one per line, then the source. Pure.
    static std::string composeStage(const std::vector<ShaderConstant>& constants, const std::string& source);
    // A constant's value as the stage text writes it ("2.0", "0.5"). Pure.
    static std::string formatConstantValue(float value);

private:
    UniformRecord* findUniform(int32_t location);
    UniformRecord* findUniform(UniformRole role);
    void store(UniformRecord* record, uint32_t valueType, const float* values, int count);
    void postProgramDeletion();
    void loadSources();
    uint32_t compileStage(uint32_t type, const std::string& text, const std::string& path);
    void link();

    uint32_t program = 0;
    std::vector<ShaderConstant> vertexConstants;
    std::vector<ShaderConstant> fragmentConstants;
    std::string vertexPath;
    std::string fragmentPath;
    bool sourcesLoaded = false;
    std::string vertexSource;
    std::string fragmentSource;
    std::vector<UniformRecord> uniforms;
    std::vector<AttributeRecord> attributes;
    std::vector<UniformRecord> samplers;
};

// Uploads one uniform record to the current program. Draw thread only.
void uploadUniform(const UniformRecord& record);

// A GL info log as one log line: line ends become " / " and trailing line
// ends and blanks are dropped, so each message stays one line. Any thread.
std::string flattenInfoLog(const char* log);

} // namespace VQ
