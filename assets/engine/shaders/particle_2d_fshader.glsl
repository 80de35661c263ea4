// UI particles: one colour.
uniform lowp vec4 colour;

void main()
{
    gl_FragColor = colour;
}
