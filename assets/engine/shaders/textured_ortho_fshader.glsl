// UI: textured quads times the element's colour filter.
uniform sampler2D texture;
uniform lowp vec4 colour_filter;
varying mediump vec2 v_texture_coord;

void main()
{
    gl_FragColor = texture2D(texture, v_texture_coord) * colour_filter;
}
