// UI text: the atlas's coverage as alpha, in the text colour, times the
// element's colour filter.
uniform sampler2D texture;
uniform lowp vec4 colour;
uniform lowp vec4 colour_filter;
varying mediump vec2 v_texture_coord;

void main()
{
    vec4 glyph = texture2D(texture, v_texture_coord);
    gl_FragColor = vec4(colour.rgb * glyph.rgb, colour.a * glyph.a) * colour_filter;
}
