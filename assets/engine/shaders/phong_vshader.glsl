// Debug: vertex colours lit by one directional light.
uniform mat4 PROJECTION_MATRIX;
uniform mat4 VIEW_MATRIX;
uniform mat4 WORLD_MATRIX;
attribute vec3 vertex_position;
attribute vec3 vertex_normal;
attribute vec4 vertex_colour;
varying vec3 v_normal;
varying vec4 v_colour;

void main()
{
    v_normal = mat3(WORLD_MATRIX) * vertex_normal;
    v_colour = vertex_colour;
    gl_Position = PROJECTION_MATRIX * VIEW_MATRIX * WORLD_MATRIX * vec4(vertex_position, 1.0);
}
