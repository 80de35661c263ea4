// Hex overlays: the overlay's texture tinted by the vertex colour.
uniform sampler2D texture;
varying lowp vec4 v_colour;
varying mediump vec2 v_texture;

void main()
{
    gl_FragColor = texture2D(texture, v_texture) * v_colour;
}
