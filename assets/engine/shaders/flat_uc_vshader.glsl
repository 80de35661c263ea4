// Debug: one uniform colour, shaded a little by the normal's tilt.
uniform mat4 PROJECTION_MATRIX;
uniform mat4 VIEW_MATRIX;
uniform mat4 WORLD_MATRIX;
attribute vec3 vertex_position;
attribute vec3 vertex_normal;
varying float v_shade;

void main()
{
    vec3 n = normalize(mat3(WORLD_MATRIX) * vertex_normal);
    v_shade = 0.6 + 0.4 * abs(n.z);
    gl_Position = PROJECTION_MATRIX * VIEW_MATRIX * WORLD_MATRIX * vec4(vertex_position, 1.0);
}
