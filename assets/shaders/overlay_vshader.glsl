// Hex overlays: textured, vertex-coloured quads lying on the world's cells.
uniform mat4 PROJECTION_MATRIX;
uniform mat4 VIEW_MATRIX;
uniform mat4 WORLD_MATRIX;
attribute vec3 vertex_position;
attribute vec4 vertex_colour;
attribute vec2 vertex_texture;
varying lowp vec4 v_colour;
varying mediump vec2 v_texture;

void main()
{
    v_colour = vertex_colour;
    v_texture = vertex_texture;
    gl_Position = PROJECTION_MATRIX * VIEW_MATRIX * WORLD_MATRIX * vec4(vertex_position, 1.0);
}
