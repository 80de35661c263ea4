// Debug: vertex colours, no lighting.
varying lowp vec4 v_colour;

void main()
{
    gl_FragColor = v_colour;
}
