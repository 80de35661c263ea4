// UI: 2-D geometry in its vertex colours.
uniform mat4 projection;
uniform mat4 model;
attribute vec2 position;
attribute vec4 colour;
varying lowp vec4 v_colour;

void main()
{
    v_colour = colour;
    gl_Position = projection * model * vec4(position, 0.0, 1.0);
}
