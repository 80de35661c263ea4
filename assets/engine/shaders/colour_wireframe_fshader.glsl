// Debug: lines in their vertex colours, tinted by a colour with alpha.
uniform vec4 ALPHA_COLOUR;
varying vec4 v_colour;

void main()
{
    gl_FragColor = v_colour * ALPHA_COLOUR;
}
