// Shadow pass without depth textures: the depth is written as a colour.
uniform mat4 PROJECTION_MATRIX;
uniform mat4 VIEW_MATRIX;
uniform mat4 WORLD_MATRIX;
attribute vec3 vertex_position;
varying float v_depth;

void main()
{
    gl_Position = PROJECTION_MATRIX * VIEW_MATRIX * WORLD_MATRIX * vec4(vertex_position, 1.0);
    v_depth = gl_Position.z / gl_Position.w * 0.5 + 0.5;
}
