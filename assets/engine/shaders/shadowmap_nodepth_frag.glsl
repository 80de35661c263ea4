// Packs the depth (0 to 1) into red, green and blue, 8 bits each, and writes
// alpha 0 so that readers can tell a encoded depth from a depth texture, which
// reads back with alpha 1 (as does the cleared map: depth 1).
varying float v_depth;

void main()
{
    float d = clamp(v_depth, 0.0, 0.99999);
    vec3 encoded = fract(vec3(1.0, 255.0, 65025.0) * d);
    encoded -= encoded.yzz * vec3(1.0 / 255.0, 1.0 / 255.0, 0.0);
    gl_FragColor = vec4(encoded, 0.0);
}
