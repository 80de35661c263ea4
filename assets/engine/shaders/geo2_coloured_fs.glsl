// UI: 2-D geometry in its vertex colours, times the element's colour filter.
uniform lowp vec4 colour_filter;
varying lowp vec4 v_colour;

void main()
{
    gl_FragColor = v_colour * colour_filter;
}
