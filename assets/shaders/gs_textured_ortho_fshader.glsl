// UI: a texture drawn in grey (by luminance), times the element's colour
// filter (a full RGBA colour, as every UI element sets it).
uniform sampler2D texture;
uniform lowp vec4 colour_filter;
varying mediump vec2 v_texture_coord;

void main()
{
    vec4 texel = texture2D(texture, v_texture_coord);
    float grey = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(grey, grey, grey, texel.a) * colour_filter;
}
