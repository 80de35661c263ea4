// Shadow pass with a depth texture: colour writes are masked off.
void main()
{
    gl_FragColor = vec4(1.0);
}
