// Debug: vertex colours lit by one directional light (the direction in which
// the light shines).
uniform vec3 diffuse_light_direction;
uniform vec3 diffuse_light_colour;
varying vec3 v_normal;
varying vec4 v_colour;

void main()
{
    vec3 n = normalize(v_normal);
    float diffuse = max(dot(n, -normalize(diffuse_light_direction)), 0.0);
    vec3 light = vec3(0.3) + diffuse * diffuse_light_colour;
    gl_FragColor = vec4(v_colour.rgb * light, v_colour.a);
}
