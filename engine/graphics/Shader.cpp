// Shader programs: declarations, lazy build, binding and uniform uploads.
// GL calls happen on the draw thread only; the destructor and release post
// the program's deletion there with the name captured by value.
#include "engine/graphics/Shader.h"

#include "engine/core/Log.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GraphicsFiles.h"
#include "engine/graphics/DrawThreadWork.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace VQ {

namespace {

// Draw thread only.
std::shared_ptr<Shader>& currentProgram()
{
    // Holding a shared_ptr keeps the bound shader alive for as long as it stays current, even
    // after every other owner drops it.
    static std::shared_ptr<Shader> program;
    return program;
}

// The message is chosen by the type the setter tried to store, not the type the uniform was
// declared with. Any type other than Float, Vec2, Vec3 or Vec4 falls to the Mat4 message.
const char* typeMessage(uint32_t valueType)
{
    switch (valueType) {
    case UniformType::Float: return "Invalid type for float uniform.";
    case UniformType::Vec2: return "Invalid type for Vec2 uniform.";
    case UniformType::Vec3: return "Invalid type for Vec3 uniform.";
    case UniformType::Vec4: return "Invalid type for colour uniform.";
    default: return "Invalid type for Mat4 uniform.";
    }
}

} // namespace

// Collapses a run of line breaks into one " / ", and only once text follows. For example
// "a\n\nb\n" gives "a", then a pending break, then " / b"; the final break is never written, so
// the result is "a / b".
std::string flattenInfoLog(const char* log)
{
    std::string line;
    bool pendingBreak = false;
    for (const char* c = log; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r') {
            // The break only counts when text has already been written, so breaks before the first
            // character add nothing.
            pendingBreak = !line.empty();
            continue;
        }
        if (pendingBreak)
            line += " / ";
        pendingBreak = false;
        line += *c;
    }
    // Trailing breaks were never appended, so only spaces and tabs left at the end need trimming
    // here.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

Shader::Shader(std::string vertex, std::string fragment)
    : vertexPath(std::move(vertex)), fragmentPath(std::move(fragment))
{
}

Shader::~Shader()
{
    postProgramDeletion();
}

// The name is copied into the posted task because the destructor also calls this, and the Shader
// may be gone before the draw thread runs the task.
void Shader::postProgramDeletion()
{
    // Forget the name as soon as its deletion is posted, so it is never
    // deleted twice.
    const uint32_t name = program;
    program = 0;
    if (name != 0) {
        postToRenderThread([name] { gl::glDeleteProgram(name); });
    }
}

// Zeroing without deleting means a later release or destructor finds 0 and posts nothing for the
// lost name.
bool Shader::invalidate()
{
    program = 0;
    return GraphicsObject::invalidate();
}

void Shader::release()
{
    postProgramDeletion();
    GraphicsObject::release();
}

// The location stays -1 until build resolves it. Duplicate names are accepted, but every lookup
// returns the first match.
void Shader::addUniform(const std::string& name, uint32_t glType, UniformRole role)
{
    UniformRecord record;
    record.name = name;
    record.type = glType;
    record.role = role;
    uniforms.push_back(record);
}

// A sampler's position in this list becomes its texture unit, so the order of these calls fixes
// the units. For example, the second sampler added uses GL_TEXTURE0 + 1.
void Shader::addSampler(const std::string& name)
{
    UniformRecord record;
    record.name = name;
    record.type = UniformType::Int;
    record.role = UniformRole::Other;
    samplers.push_back(record);
}

// Grows the list so the index is a valid slot. Gaps keep empty names, which link and bind skip.
// For example, binding index 3 first gives four entries, with 0 to 2 empty.
void Shader::bindAttribute(const std::string& name, uint32_t index)
{
    if (attributes.size() < index + 1) {
        attributes.resize(index + 1);
    }
    attributes[index].name = name;
}

// Returns -1 both for an undeclared name and for a declared one before build has resolved it.
int32_t Shader::getUniformLocation(const std::string& name) const
{
    for (const UniformRecord& u : uniforms) {
        if (u.name == name) {
            return u.location;
        }
    }
    return -1;
}

int32_t Shader::getSamplerLocation(const std::string& name) const
{
    for (const UniformRecord& s : samplers) {
        if (s.name == name) {
            return s.location;
        }
    }
    return -1;
}

int32_t Shader::getSamplerUnit(const std::string& name) const
{
    for (size_t i = 0; i < samplers.size(); ++i) {
        if (samplers[i].name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Negative locations return early so that a -1 argument cannot match a declared uniform whose
// location is still unresolved at -1.
UniformRecord* Shader::findUniform(int32_t location)
{
    if (location < 0) {
        return nullptr;
    }
    for (UniformRecord& u : uniforms) {
        if (u.location == location) {
            return &u;
        }
    }
    return nullptr;
}

// When several uniforms share a role, only the first in declaration order is ever set.
UniformRecord* Shader::findUniform(UniformRole role)
{
    for (UniformRecord& u : uniforms) {
        if (u.role == role) {
            return &u;
        }
    }
    return nullptr;
}

bool Shader::isCurrent() const
{
    return currentProgram().get() == this;
}

// Keeping the value in the record lets bind upload it later when this shader becomes current. For
// example, setColour on a vec3 uniform copies r, g and b and drops alpha, while setFloat on a Vec2
// uniform is fatal.
void Shader::store(UniformRecord* record, uint32_t valueType, const float* values, int count)
{
    if (record == nullptr) {
        return;
    }
    if (valueType == UniformType::Vec4 && record->type == UniformType::Vec3) {
        count = 3; // a colour given to a vec3 keeps red, green and blue
    } else if (record->type != valueType) {
        fatalError("%s", typeMessage(valueType));
    }
    // The count is at most 16 (Mat4), which fits the record's 16-float buffer.
    std::memcpy(record->value, values, sizeof(float) * static_cast<size_t>(count));
    record->hasValue = true;
    if (isCurrent()) {
        uploadUniform(*record);
    }
}

void Shader::setFloat(int32_t location, float value) { store(findUniform(location), UniformType::Float, &value, 1); }
void Shader::setFloat(UniformRole role, float value) { store(findUniform(role), UniformType::Float, &value, 1); }
void Shader::setVec2(int32_t location, Vec2 v)
{
    const float f[2] = {v.x, v.y};
    store(findUniform(location), UniformType::Vec2, f, 2);
}
void Shader::setVec2(UniformRole role, Vec2 v)
{
    const float f[2] = {v.x, v.y};
    store(findUniform(role), UniformType::Vec2, f, 2);
}
void Shader::setVec3(int32_t location, Vec3 v)
{
    const float f[3] = {v.x, v.y, v.z};
    store(findUniform(location), UniformType::Vec3, f, 3);
}
void Shader::setVec3(UniformRole role, Vec3 v)
{
    const float f[3] = {v.x, v.y, v.z};
    store(findUniform(role), UniformType::Vec3, f, 3);
}
void Shader::setColour(int32_t location, Colour c)
{
    const float f[4] = {c.r, c.g, c.b, c.a};
    store(findUniform(location), UniformType::Vec4, f, 4);
}
void Shader::setColour(UniformRole role, Colour c)
{
    const float f[4] = {c.r, c.g, c.b, c.a};
    store(findUniform(role), UniformType::Vec4, f, 4);
}
void Shader::setMat4(int32_t location, const Mat4& m) { store(findUniform(location), UniformType::Mat4, m.m, 16); }
void Shader::setMat4(UniformRole role, const Mat4& m) { store(findUniform(role), UniformType::Mat4, m.m, 16); }

// The unit is the sampler's list index. As in findUniform, a negative location returns first so it
// cannot hit an unresolved sampler.
void Shader::setTexture(int32_t location, uint32_t texture)
{
    if (location < 0) {
        return;
    }
    for (size_t unit = 0; unit < samplers.size(); ++unit) {
        UniformRecord& s = samplers[unit];
        if (s.location != location) {
            continue;
        }
        s.texture = texture;
        s.hasValue = true;
        if (isCurrent()) {
            gl::glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, texture);
            gl::glUniform1i(location, static_cast<GLint>(unit));
        }
        return;
    }
}

// Unlike setTexture, this finds samplers that are not yet built. The texture is still bound on its
// unit when current, but the sampler uniform is only pointed at that unit once a location exists.
void Shader::setTextureByName(const std::string& name, uint32_t texture)
{
    for (size_t unit = 0; unit < samplers.size(); ++unit) {
        UniformRecord& s = samplers[unit];
        if (s.name != name) {
            continue;
        }
        s.texture = texture;
        s.hasValue = true;
        if (isCurrent()) {
            gl::glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, texture);
            if (s.location >= 0) {
                gl::glUniform1i(s.location, static_cast<GLint>(unit));
            }
        }
        return;
    }
}

// Records with no value, or whose name GL did not resolve, are skipped. Int values are read back
// as the bytes stored in the float buffer. Unknown types upload nothing.
void uploadUniform(const UniformRecord& r)
{
    if (!r.hasValue || r.location < 0) {
        return;
    }
    switch (r.type) {
    case UniformType::Int: {
        int32_t i;
        std::memcpy(&i, r.value, sizeof i);
        gl::glUniform1i(r.location, i);
        break;
    }
    case UniformType::Float: gl::glUniform1f(r.location, r.value[0]); break;
    case UniformType::Vec2: gl::glUniform2fv(r.location, 1, r.value); break;
    case UniformType::Vec3: gl::glUniform3fv(r.location, 1, r.value); break;
    case UniformType::Vec4: gl::glUniform4fv(r.location, 1, r.value); break;
    case UniformType::Mat4: gl::glUniformMatrix4fv(r.location, 1, GL_FALSE, r.value); break;
    default: break;
    }
}

const std::shared_ptr<Shader>& Shader::current()
{
    return currentProgram();
}

// Clean-up of the old program comes first: textures it bound are unbound from their units, and its
// attribute arrays are disabled. An attribute enables slots i through i+slots-1, so index 2 with 4
// slots covers arrays 2 to 5.
void Shader::bind(const std::shared_ptr<Shader>& next)
{
    std::shared_ptr<Shader>& cur = currentProgram();
    if (next == cur) {
        return;
    }
    if (cur) {
        for (size_t unit = 0; unit < cur->samplers.size(); ++unit) {
            if (cur->samplers[unit].hasValue) {
                gl::glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, 0);
            }
        }
        for (size_t i = 0; i < cur->attributes.size(); ++i) {
            if (!cur->attributes[i].name.empty()) {
                for (uint32_t s = 0; s < cur->attributes[i].slots; ++s) {
                    gl::glDisableVertexAttribArray(static_cast<GLuint>(i + s));
                }
            }
        }
    }
    // The static is updated before the build and uploads, so isCurrent already reports the new
    // shader.
    cur = next;
    if (!next) {
        gl::glUseProgram(0);
        return;
    }
    // The build runs before glUseProgram because the program name is 0 until the first link or
    // after invalidate.
    next->build();
    gl::glUseProgram(next->program);
    // Values set while this shader was not current were only stored, so all kept uniforms and
    // sampler units are sent now.
    for (const UniformRecord& u : next->uniforms) {
        uploadUniform(u);
    }
    for (size_t unit = 0; unit < next->samplers.size(); ++unit) {
        const UniformRecord& s = next->samplers[unit];
        if (s.hasValue) {
            gl::glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, s.texture);
            if (s.location >= 0) {
                gl::glUniform1i(s.location, static_cast<GLint>(unit));
            }
        }
    }
    for (size_t i = 0; i < next->attributes.size(); ++i) {
        if (!next->attributes[i].name.empty()) {
            for (uint32_t s = 0; s < next->attributes[i].slots; ++s) {
                gl::glEnableVertexAttribArray(static_cast<GLuint>(i + s));
            }
        }
    }
}

// Default stream output writes 2.0f as "2", which GLSL would read as an int, so whole values get
// ".0". Text with a dot, an exponent such as "1e+07", or non-finite words is left as it is.
std::string Shader::formatConstantValue(float value)
{
    std::ostringstream out;
    out << value;
    std::string text = out.str();
    if (value == std::floor(value) && text.find_first_of(".eEni") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// Any kind other than Float is written as a vec4 from all four values. Constants go before the
// source so the source can use them.
std::string Shader::composeStage(const std::vector<ShaderConstant>& constants, const std::string& source)
{
    std::string text;
    for (const ShaderConstant& c : constants) {
        if (c.kind == ShaderConstant::Float) {
            text += "const float " + c.name + " = " + formatConstantValue(c.values[0]) + ";\n";
        } else {
            text += "const vec4 " + c.name + " = vec4(" + formatConstantValue(c.values[0]) + ", " +
                    formatConstantValue(c.values[1]) + ", " + formatConstantValue(c.values[2]) + ", " +
                    formatConstantValue(c.values[3]) + ");\n";
        }
    }
    return text + source;
}

// Setting sourcesLoaded lets a rebuild after invalidate reuse the kept text without reading the
// files again.
void Shader::loadSources()
{
    std::vector<uint8_t> bytes;
    switch (readGraphicsFile(vertexPath, bytes)) {
    case GraphicsFileResult::NotOpened: fatalError("Invalid vertex shader path: %s", vertexPath.c_str());
    case GraphicsFileResult::Short: fatalError("Could not read vertex shader path: %s", vertexPath.c_str());
    case GraphicsFileResult::Read: break;
    }
    vertexSource.assign(bytes.begin(), bytes.end());
    switch (readGraphicsFile(fragmentPath, bytes)) {
    case GraphicsFileResult::NotOpened: fatalError("Invalid fragment shader path: %s", fragmentPath.c_str());
    case GraphicsFileResult::Short: fatalError("Could not read fragment shader path: %s", fragmentPath.c_str());
    case GraphicsFileResult::Read: break;
    }
    fragmentSource.assign(bytes.begin(), bytes.end());
    sourcesLoaded = true;
}

// The version line and empty defines are sent ahead of the text, so lowp, mediump and highp in a
// source vanish under GLSL 1.20. The log is read before the status check so warnings from a
// successful compile can still be reported.
uint32_t Shader::compileStage(uint32_t type, const std::string& text, const std::string& path)
{
    const GLuint shader = gl::glCreateShader(type);
    if (shader == 0) {
        fatalError("Failed to create shader.");
    }
    const char* parts[5] = {"#version 120\n", "#define lowp\n", "#define mediump\n", "#define highp\n", text.c_str()};
    gl::glShaderSource(shader, 5, parts, nullptr);
    gl::glCompileShader(shader);
    char log[1024] = {};
    GLsizei length = 0;
    gl::glGetShaderInfoLog(shader, sizeof log, &length, log);
    GLint status = GL_FALSE;
    gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        fatalError("Failed to create shader (%s), Log: %s", path.c_str(), flattenInfoLog(log).c_str());
    }
    // The 1024-byte buffer starts zeroed, so an empty or unwritten log is skipped here.
    if (length > 0 && log[0] != '\0') {
        logMessage(LogProblem, "Generate shader warnings: %s, Log: %s", path.c_str(), flattenInfoLog(log).c_str());
    }
    return shader;
}

// Attribute names are bound before glLinkProgram because GL applies such bindings only at link
// time. Empty slots are left for GL to place.
void Shader::link()
{
    const GLuint vertex = compileStage(GL_VERTEX_SHADER, composeStage(vertexConstants, vertexSource), vertexPath);
    const GLuint fragment =
        compileStage(GL_FRAGMENT_SHADER, composeStage(fragmentConstants, fragmentSource), fragmentPath);
    const GLuint made = gl::glCreateProgram();
    if (made == 0) {
        fatalError("Failed to create shader program from %s and %s.", vertexPath.c_str(), fragmentPath.c_str());
    }
    gl::glAttachShader(made, vertex);
    gl::glAttachShader(made, fragment);
    for (size_t i = 0; i < attributes.size(); ++i) {
        if (!attributes[i].name.empty()) {
            gl::glBindAttribLocation(made, static_cast<GLuint>(i), attributes[i].name.c_str());
        }
    }
    gl::glLinkProgram(made);
    char log[1024] = {};
    GLsizei length = 0;
    gl::glGetProgramInfoLog(made, sizeof log, &length, log);
    GLint status = GL_FALSE;
    gl::glGetProgramiv(made, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        gl::glDeleteProgram(made);
        fatalError("Failed to link shader progam. Log: %s", flattenInfoLog(log).c_str());
    }
    if (length > 0 && log[0] != '\0') {
        logMessage(LogProblem, "Compile shader warnings: %s, Log: %s", vertexPath.c_str(), flattenInfoLog(log).c_str());
    }
    // Shader objects are deleted after a successful link. While attached, GL keeps them until the
    // program itself is deleted.
    gl::glDeleteShader(vertex);
    gl::glDeleteShader(fragment);
    // The program member is set only after link success, so it never holds a failed program.
    program = made;
}

// Every location is queried again after each link. A name GL does not report keeps its earlier
// location, which is -1 on the first build. The invalid flag is cleared only after all of this.
void Shader::build()
{
    if (!isInvalid()) {
        return;
    }
    if (!sourcesLoaded) {
        loadSources();
    }
    link();
    for (UniformRecord& u : uniforms) {
        const GLint location = gl::glGetUniformLocation(program, u.name.c_str());
        if (location >= 0) {
            u.location = location;
        }
    }
    for (UniformRecord& s : samplers) {
        const GLint location = gl::glGetUniformLocation(program, s.name.c_str());
        if (location >= 0) {
            s.location = location;
        }
    }
    invalid.store(false);
}

} // namespace VQ
