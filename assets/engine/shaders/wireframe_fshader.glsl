// Debug: lines in one colour.
uniform vec4 colour;

void main()
{
    gl_FragColor = colour;
}
