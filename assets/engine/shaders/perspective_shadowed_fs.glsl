// World: vertex colours lit by the sun, darkened by SHADOW_MAP_SUN_VALUE
// where the shadow map holds something nearer the sun.
uniform vec3 diffuse_light_direction;
uniform vec3 diffuse_light_colour;
uniform float SHADOW_MAP_SUN_VALUE;
uniform float SHAD_BIAS;
uniform sampler2D SHADOW_MAP_SUN;
varying vec4 v_colour;
varying vec3 v_normal;
varying vec4 v_light_position;

// A depth texture reads back with alpha 1; a colour-packed depth has alpha 0.
float storedDepth(vec2 at)
{
    vec4 c = texture2D(SHADOW_MAP_SUN, at);
    if (c.a > 0.5) {
        return c.r;
    }
    return dot(c.rgb, vec3(1.0, 1.0 / 255.0, 1.0 / 65025.0));
}

void main()
{
    vec3 p = v_light_position.xyz / v_light_position.w * 0.5 + 0.5;
    float shadow = 0.0;
    if (p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0 && p.z <= 1.0) {
        shadow = (p.z - SHAD_BIAS > storedDepth(p.xy)) ? SHADOW_MAP_SUN_VALUE : 0.0;
    }
    vec3 n = normalize(v_normal);
    float diffuse = max(dot(n, -normalize(diffuse_light_direction)), 0.0);
    vec3 light = vec3(0.4) + 0.6 * diffuse * diffuse_light_colour;
    gl_FragColor = vec4(v_colour.rgb * light * (1.0 - shadow), v_colour.a);
}
