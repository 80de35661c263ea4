// Textured strips through the GL entry points.
#include "engine/graphics/TexturedStrip.h"

#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/Shader.h"

namespace VQ {

void drawTexturedStrip(const std::shared_ptr<Shader>& shader, const Mat4& projection, const Mat4& world,
    std::uint32_t texture, Colour filter, const TexturedStrip& strip)
{
    // A null shader or a count of zero or less returns before anything is bound, so the GL state
    // stays as the caller left it.
    if (!shader || strip.count <= 0)
        return;
    Shader::bind(shader);
    shader->setMat4(UniformRole::Projection, projection);
    shader->setMat4(UniformRole::World, world);
    if (!shader->getSamplers().empty())
        shader->setTextureByName(shader->getSamplers().front().name, texture);
    // Only the first uniform with the colour-filter role is set; its declared type picks the
    // three-component or full-colour setter.
    for (const UniformRecord& u : shader->getUniforms()) {
        if (u.role != UniformRole::ColourFilter)
            continue;
        if (u.type == UniformType::Vec3)
            shader->setVec3(UniformRole::ColourFilter, Vec3{filter.r, filter.g, filter.b});
        else
            shader->setColour(UniformRole::ColourFilter, filter);
        break;
    }
    // With no buffers bound, the attribute and index pointers below are read as client memory
    // rather than as offsets into a buffer.
    gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), strip.positions);
    gl::glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), strip.texCoords);
    // `count` is the number of indices; 16-bit indices reach at most 65536 distinct vertices.
    glDrawElements(GL_TRIANGLE_STRIP, strip.count, GL_UNSIGNED_SHORT, strip.indices);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace VQ
