// UI: textured quads.
uniform mat4 projection;
uniform mat4 model;
attribute vec2 position;
attribute vec2 a_texture_coord;
varying mediump vec2 v_texture_coord;

void main()
{
    v_texture_coord = a_texture_coord;
    gl_Position = projection * model * vec4(position, 0.0, 1.0);
}
