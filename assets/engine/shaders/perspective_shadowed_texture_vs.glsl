// World: textured meshes lit by the sun, with its shadow map.
uniform mat4 PROJECTION_MATRIX;
uniform mat4 VIEW_MATRIX;
uniform mat4 WORLD_MATRIX;
uniform mat4 SHADOW_MAP_SUN_PROJECTION;
uniform mat4 SHADOW_MAP_SUN_VIEW;
attribute vec3 vertex_position;
attribute vec4 vertex_colour;
attribute vec3 vertex_normal;
attribute vec2 vertex_texture;
varying vec4 v_colour;
varying vec3 v_normal;
varying vec2 v_texture;
varying vec4 v_light_position;

void main()
{
    vec4 world = WORLD_MATRIX * vec4(vertex_position, 1.0);
    v_colour = vertex_colour;
    v_normal = mat3(WORLD_MATRIX) * vertex_normal;
    v_texture = vertex_texture;
    v_light_position = SHADOW_MAP_SUN_PROJECTION * SHADOW_MAP_SUN_VIEW * world;
    gl_Position = PROJECTION_MATRIX * VIEW_MATRIX * world;
}
