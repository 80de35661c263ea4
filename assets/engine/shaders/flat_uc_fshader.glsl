// Debug: one uniform colour, shaded a little by the normal's tilt.
uniform vec4 COLOUR;
varying float v_shade;

void main()
{
    gl_FragColor = vec4(COLOUR.rgb * v_shade, COLOUR.a);
}
