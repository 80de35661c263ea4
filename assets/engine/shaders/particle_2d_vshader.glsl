// UI particles: one shape placed by an offset and a scale.
uniform mat4 projection;
uniform mat4 model;
uniform vec2 offset;
uniform float scale;
attribute vec2 position;

void main()
{
    gl_Position = projection * model * vec4(position * scale + offset, 0.0, 1.0);
}
