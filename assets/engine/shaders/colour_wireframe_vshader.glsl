// Debug: lines in their vertex colours.
uniform mat4 PROJECTION_MATRIX;
uniform mat4 VIEW_MATRIX;
uniform mat4 WORLD_MATRIX;
attribute vec3 position;
attribute vec4 colour;
varying vec4 v_colour;

void main()
{
    v_colour = colour;
    gl_Position = PROJECTION_MATRIX * VIEW_MATRIX * WORLD_MATRIX * vec4(position, 1.0);
}
