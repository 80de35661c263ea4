// Debug: vertex colours, no lighting.
uniform mat4 PROJECTION_MATRIX;
uniform mat4 VIEW_MATRIX;
uniform mat4 WORLD_MATRIX;
attribute vec3 vertex_position;
attribute vec4 vertex_colour;
varying lowp vec4 v_colour;

void main()
{
    v_colour = vertex_colour;
    gl_Position = PROJECTION_MATRIX * VIEW_MATRIX * WORLD_MATRIX * vec4(vertex_position, 1.0);
}
