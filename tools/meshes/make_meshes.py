#!/usr/bin/env python3
"""Writes the game's low-poly meshes as OBJ/MTL text and their mesh-node file.

Every mesh is built from small convex solids (boxes, prisms, cylinders,
cones, spheres); each face is turned to face away from its solid's centre,
so back-face culling keeps the outsides. World units: a hex cell has
circumradius 0.5 with a corner pointing along +y, +z is up, pieces face +x.

Outputs (committed under assets/ as the readable sources):
  meshes/palette.mtl   the colours
  meshes/tiles.obj     route tiles
  meshes/pieces.obj    pieces and items
  meshes/city.obj      city-map tiles and story tiles
  meshes/markers.obj   the lock and checkmark markers
  xml/meshes.xml       the mesh nodes: parts, pivots, animations

Usage: make_meshes.py ASSETS_FOLDER          writes the files
       make_meshes.py --check ASSETS_FOLDER  fails when a file differs
"""
import math
import os
import sys

# ---------------------------------------------------------------- colours

PALETTE = {
    "asphalt": (0.22, 0.22, 0.24),
    "asphalt_edge": (0.16, 0.16, 0.18),
    "paving": (0.74, 0.73, 0.70),
    "paving_edge": (0.55, 0.54, 0.52),
    "curb": (0.85, 0.85, 0.82),
    "grass": (0.35, 0.62, 0.25),
    "grass_dark": (0.22, 0.45, 0.16),
    "soil": (0.45, 0.32, 0.20),
    "water": (0.25, 0.55, 0.85),
    "water_light": (0.65, 0.85, 1.00),
    "white": (0.95, 0.95, 0.95),
    "yellow": (0.98, 0.82, 0.15),
    "orange": (1.00, 0.50, 0.10),
    "red": (0.85, 0.12, 0.10),
    "red_dim": (0.35, 0.08, 0.08),
    "green_light": (0.20, 0.95, 0.35),
    "green_dim": (0.08, 0.30, 0.12),
    "metal": (0.45, 0.47, 0.50),
    "dark_metal": (0.20, 0.21, 0.23),
    "wood": (0.62, 0.40, 0.20),
    "wood_dark": (0.42, 0.26, 0.12),
    "brick": (0.70, 0.35, 0.25),
    "glass": (0.55, 0.75, 0.90),
    "roof": (0.55, 0.18, 0.15),
    "skin": (0.93, 0.75, 0.60),
    "hair": (0.30, 0.20, 0.12),
    "shirt_player": (0.95, 0.45, 0.10),
    "shirt_walker": (0.30, 0.45, 0.75),
    "shirt_jogger": (0.90, 0.20, 0.55),
    "police_blue": (0.10, 0.16, 0.40),
    "trousers": (0.20, 0.22, 0.30),
    "shoe": (0.12, 0.10, 0.10),
    "car_body": (0.85, 0.15, 0.15),
    "tyre": (0.08, 0.08, 0.08),
    "hub": (0.80, 0.80, 0.82),
    "bike_frame": (0.10, 0.60, 0.75),
    "gold": (0.95, 0.75, 0.20),
    "check_green": (0.15, 0.80, 0.30),
    "awning": (0.95, 0.30, 0.25),
    "awning_white": (0.97, 0.95, 0.90),
    "sausage": (0.75, 0.30, 0.15),
    "bread": (0.90, 0.70, 0.40),
    "card_blue": (0.20, 0.45, 0.90),
    "bar_wrap": (0.95, 0.60, 0.10),
    "leaf": (0.20, 0.55, 0.20),
    "leaf_light": (0.40, 0.70, 0.25),
    "trunk": (0.40, 0.27, 0.15),
    "concrete": (0.80, 0.80, 0.78),
    "tower_glass": (0.45, 0.60, 0.75),
    "house_wall": (0.95, 0.90, 0.78),
}

# ---------------------------------------------------------------- vectors


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def rotate_point(p, axis, degrees, about=(0.0, 0.0, 0.0)):
    """Turns p about an axis ('x', 'y' or 'z') through `about`."""
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    x, y, z = sub(p, about)
    if axis == "x":
        y, z = y * c - z * s, y * s + z * c
    elif axis == "y":
        x, z = x * c + z * s, -x * s + z * c
    else:
        x, y = x * c - y * s, x * s + y * c
    return add((x, y, z), about)


# ---------------------------------------------------------------- solids


class Solid:
    """A convex solid: faces as vertex loops, and one material."""

    def __init__(self, faces, material):
        self.faces = faces
        self.material = material

    def moved(self, offset):
        return Solid([[add(p, offset) for p in f] for f in self.faces], self.material)

    def turned(self, axis, degrees, about=(0.0, 0.0, 0.0)):
        return Solid([[rotate_point(p, axis, degrees, about) for p in f] for f in self.faces], self.material)

    def scaled(self, factors, about=(0.0, 0.0, 0.0)):
        def s(p):
            d = sub(p, about)
            return add(about, (d[0] * factors[0], d[1] * factors[1], d[2] * factors[2]))
        return Solid([[s(p) for p in f] for f in self.faces], self.material)


def prism(outline, z0, z1, material):
    """A vertical prism over a convex 2-D outline."""
    bottom = [(x, y, z0) for x, y in outline]
    top = [(x, y, z1) for x, y in outline]
    faces = [bottom, top]
    n = len(outline)
    for i in range(n):
        j = (i + 1) % n
        faces.append([bottom[i], bottom[j], top[j], top[i]])
    return Solid(faces, material)


def box(x0, y0, z0, x1, y1, z1, material):
    return prism([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], z0, z1, material)


def centred_box(cx, cy, cz, sx, sy, sz, material):
    return box(cx - sx / 2, cy - sy / 2, cz - sz / 2, cx + sx / 2, cy + sy / 2, cz + sz / 2, material)


def polygon(radius, sides, start_degrees=0.0, cx=0.0, cy=0.0):
    return [(cx + radius * math.cos(math.radians(start_degrees + 360.0 * i / sides)),
             cy + radius * math.sin(math.radians(start_degrees + 360.0 * i / sides))) for i in range(sides)]


def hexagon(radius):
    """A cell-shaped hexagon: corners at 30 + 60k degrees (one points along +y)."""
    return polygon(radius, 6, 30.0)


def cylinder(cx, cy, z0, z1, radius, material, sides=8):
    return prism(polygon(radius, sides, 0.0, cx, cy), z0, z1, material)


def cylinder_along(axis, centre, length, radius, material, sides=8):
    """A cylinder whose axis is 'x' or 'y', centred on `centre`."""
    c = cylinder(0.0, 0.0, -length / 2, length / 2, radius, material, sides)
    c = c.turned("y" if axis == "x" else "x", 90.0)
    return c.moved(centre)


def cone(cx, cy, z0, z1, radius, material, sides=8):
    base = [(x, y, z0) for x, y in polygon(radius, sides, 0.0, cx, cy)]
    apex = (cx, cy, z1)
    faces = [base]
    for i in range(sides):
        faces.append([base[i], base[(i + 1) % sides], apex])
    return Solid(faces, material)


def frustum(cx, cy, z0, z1, r0, r1, material, sides=8):
    bottom = [(x, y, z0) for x, y in polygon(r0, sides, 0.0, cx, cy)]
    top = [(x, y, z1) for x, y in polygon(r1, sides, 0.0, cx, cy)]
    faces = [bottom, top]
    for i in range(sides):
        j = (i + 1) % sides
        faces.append([bottom[i], bottom[j], top[j], top[i]])
    return Solid(faces, material)


def sphere(centre, radius, material, rings=4, segments=8, squash=(1.0, 1.0, 1.0)):
    points = []
    for r in range(rings + 1):
        phi = math.pi * r / rings
        row = []
        for s in range(segments):
            theta = 2.0 * math.pi * s / segments
            row.append(add(centre, (radius * squash[0] * math.sin(phi) * math.cos(theta),
                                    radius * squash[1] * math.sin(phi) * math.sin(theta),
                                    radius * squash[2] * math.cos(phi))))
        points.append(row)
    faces = []
    for r in range(rings):
        for s in range(segments):
            t = (s + 1) % segments
            quad = [points[r][s], points[r][t], points[r + 1][t], points[r + 1][s]]
            # Drop the repeated pole corner.
            loop = []
            for p in quad:
                if not loop or max(abs(a - b) for a, b in zip(p, loop[-1])) > 1e-9:
                    loop.append(p)
            if len(loop) > 3 and max(abs(a - b) for a, b in zip(loop[0], loop[-1])) <= 1e-9:
                loop.pop()
            if len(loop) >= 3:
                faces.append(loop)
    return Solid(faces, material)


# ---------------------------------------------------------------- OBJ output


def face_normal(loop):
    n = (0.0, 0.0, 0.0)
    for i in range(len(loop)):
        a, b = loop[i], loop[(i + 1) % len(loop)]
        n = add(n, ((a[1] - b[1]) * (a[2] + b[2]), (a[2] - b[2]) * (a[0] + b[0]), (a[0] - b[0]) * (a[1] + b[1])))
    return n


def triangles_of(solid):
    """Outward-facing triangles (p0, p1, p2) of a convex solid."""
    corners = [p for f in solid.faces for p in f]
    centre = scale(corners[0], 0.0)
    for p in corners:
        centre = add(centre, p)
    centre = scale(centre, 1.0 / len(corners))
    out = []
    for f in solid.faces:
        n = face_normal(f)
        if dot(n, n) < 1e-14:
            continue
        mid = scale(f[0], 0.0)
        for p in f:
            mid = add(mid, p)
        mid = scale(mid, 1.0 / len(f))
        loop = f if dot(n, sub(mid, centre)) >= 0.0 else list(reversed(f))
        for i in range(1, len(loop) - 1):
            tri = (loop[0], loop[i], loop[i + 1])
            c = cross(sub(tri[1], tri[0]), sub(tri[2], tri[0]))
            if dot(c, c) > 1e-14:
                out.append(tri)
    return out


def fmt(v):
    text = "%.4f" % v
    return "0.0000" if text == "-0.0000" else text


class ObjWriter:
    def __init__(self, title):
        self.lines = ["# " + title, "# Written by tools/meshes/make_meshes.py; edit the script, not this file.",
                      "mtllib palette.mtl"]
        self.count = 0
        self.names = []

    def add(self, name, solids):
        if name in self.names:
            raise ValueError("duplicate object " + name)
        self.names.append(name)
        self.lines.append("o " + name)
        by_material = {}
        for s in solids:
            if s.material not in PALETTE:
                raise ValueError("unknown colour " + s.material)
            by_material.setdefault(s.material, []).extend(triangles_of(s))
        # Corners shared within the object are written once.
        index = {}
        vertex_lines = []
        face_lines = []
        for material in sorted(by_material):
            face_lines.append("usemtl " + material)
            for tri in by_material[material]:
                numbers = []
                for p in tri:
                    text = "v %s %s %s" % (fmt(p[0]), fmt(p[1]), fmt(p[2]))
                    if text not in index:
                        self.count += 1
                        index[text] = self.count
                        vertex_lines.append(text)
                    numbers.append(index[text])
                if len(set(numbers)) == 3:
                    face_lines.append("f %d %d %d" % tuple(numbers))
        self.lines.extend(vertex_lines)
        self.lines.extend(face_lines)

    def text(self):
        return "\n".join(self.lines) + "\n"


def palette_text():
    lines = ["# The colours of the game's meshes.", "# Written by tools/meshes/make_meshes.py; edit the script."]
    for name in sorted(PALETTE):
        r, g, b = PALETTE[name]
        lines += ["newmtl " + name, "Kd %.3f %.3f %.3f" % (r, g, b), "d 1.0"]
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- mesh nodes


def q(axis, degrees):
    return "(%s),%s" % ({"x": "1,0,0", "y": "0,1,0", "z": "0,0,1"}[axis], fmt(degrees))


def v3(p):
    return "(%s,%s,%s)" % (fmt(p[0]), fmt(p[1]), fmt(p[2]))


class Part:
    """One MeshNode: geometry (source, group), pivot, animations, children."""

    def __init__(self, pid, source="", geometry="", pivot=None, shader="geometry"):
        self.id = pid
        self.source = source
        self.geometry = geometry
        self.pivot = pivot
        self.shader = shader
        self.animations = []  # (name, [key attribute dicts])
        self.children = []

    def child(self, part):
        self.children.append(part)
        return part

    def animate(self, name, keys):
        self.animations.append((name, keys))

    def xml(self, indent, tag):
        pad = "  " * indent
        attrs = 'Id="%s"' % self.id
        if self.source:
            attrs += ' Source="%s"' % self.source
        if self.geometry:
            attrs += ' Geometry="%s"' % self.geometry
        if self.shader:
            attrs += ' Shader="%s"' % self.shader
        if self.pivot is not None:
            attrs += ' Pivot="%s"' % v3(self.pivot)
        inner = []
        for name, keys in self.animations:
            inner.append(pad + '  <Animation AnimName="%s">' % name)
            for k in keys:
                text = " ".join('%s="%s"' % (a, k[a]) for a in ("Time", "Translation", "Rotation", "Visible") if a in k)
                inner.append(pad + "    <KeyFrame %s/>" % text)
            inner.append(pad + "  </Animation>")
        for c in self.children:
            inner.extend(c.xml(indent + 1, "MeshNode"))
        if not inner:
            return [pad + "<%s %s/>" % (tag, attrs)]
        return [pad + "<%s %s>" % (tag, attrs)] + inner + [pad + "</%s>" % tag]


class Mesh:
    def __init__(self, mid, source="", geometry="", weld=True, shader="geometry", comment=None):
        self.root = Part(mid, source, geometry, None, shader)
        self.weld = weld
        self.comment = comment

    def xml(self):
        lines = []
        if self.comment:
            lines.append("  <!-- %s -->" % self.comment)
        body = self.root.xml(1, "Mesh")
        if self.weld:
            body[0] = body[0].replace("<Mesh ", '<Mesh Weld="1" ', 1)
        return lines + body


def rotation_track(axis, times, angles):
    return [{"Time": fmt(t), "Rotation": q(axis, a)} for t, a in zip(times, angles)]


def translation_track(times, points):
    return [{"Time": fmt(t), "Translation": v3(p)} for t, p in zip(times, points)]


def merged(*tracks):
    """Key frames of several tracks in time order; keys of one time share an
    element."""
    by_time = {}
    for track in tracks:
        for key in track:
            by_time.setdefault(float(key["Time"]), {}).update(key)
    return [by_time[t] for t in sorted(by_time)]


# ---------------------------------------------------------------- tiles

CELL = 0.49  # a little under 0.5, so the cells read as separate tiles


def sidewalk_base():
    return [prism(hexagon(CELL), -0.12, 0.02, "paving_edge"),
            prism(hexagon(CELL - 0.035), 0.02, 0.04, "paving")] + paving_joints()


def paving_joints():
    # Two thin joints across the slabs.
    return [box(-0.30, -0.004, 0.04, 0.30, 0.004, 0.043, "paving_edge"),
            box(-0.004, -0.33, 0.04, 0.004, 0.33, 0.043, "paving_edge")]


def road_base():
    return [prism(hexagon(CELL), -0.12, -0.02, "asphalt_edge"),
            prism(hexagon(CELL - 0.02), -0.02, 0.0, "asphalt")]


def grass_base():
    return [prism(hexagon(CELL), -0.12, 0.0, "soil"),
            prism(hexagon(CELL - 0.02), 0.0, 0.03, "grass")]


def grass_tufts(spots):
    return [cone(x, y, 0.03, 0.08, 0.03, "grass_dark", 4) for x, y in spots]


def zebra_stripes():
    return [box(x - 0.04, -0.36, 0.0, x + 0.04, 0.36, 0.006, "white") for x in (-0.27, -0.09, 0.09, 0.27)]


def signal_post(lit_material, dim_material, place=(0.30, 0.30)):
    x, y = place
    return ([cylinder(x, y, 0.0, 0.42, 0.018, "dark_metal", 6),
             centred_box(x, y, 0.46, 0.07, 0.07, 0.12, "dark_metal")],
            [centred_box(x - 0.036, y, 0.49, 0.008, 0.045, 0.035, lit_material)],
            [centred_box(x - 0.036, y, 0.43, 0.008, 0.045, 0.035, dim_material)])


def build_tiles(obj, meshes):
    src = "tiles.obj"

    def simple(mid, solids, comment):
        obj.add(mid, solids)
        meshes.append(Mesh(mid, src, mid, weld=True, comment=comment))

    simple("tile_sidewalk", sidewalk_base(), "Route tiles: a paved sidewalk.")
    simple("tile_sidewalk_corner", sidewalk_base() + [
        cylinder(0.28, -0.28, 0.04, 0.50, 0.02, "dark_metal", 6),
        centred_box(0.22, -0.28, 0.50, 0.16, 0.03, 0.02, "dark_metal"),
        centred_box(0.16, -0.28, 0.485, 0.06, 0.05, 0.02, "yellow")], "Sidewalk with a street lamp.")
    simple("tile_road", road_base(), "Plain asphalt.")
    simple("tile_road_lines", road_base() + [
        box(-0.40, -0.015, 0.0, -0.15, 0.015, 0.006, "yellow"),
        box(0.05, -0.015, 0.0, 0.30, 0.015, 0.006, "yellow")], "Asphalt with a dashed centre line.")
    simple("tile_grass", grass_base() + grass_tufts([(0.15, 0.1), (-0.2, 0.15), (0.05, -0.25), (-0.1, -0.05)]),
           "A patch of lawn.")
    simple("tile_zebra", road_base() + zebra_stripes(), "A zebra crossing without a signal.")
    simple("tile_bench", sidewalk_base() + [
        box(-0.25, -0.08, 0.16, 0.25, 0.06, 0.19, "wood"),
        box(-0.25, 0.06, 0.19, 0.25, 0.09, 0.34, "wood"),
        box(-0.22, -0.07, 0.04, -0.19, 0.08, 0.16, "dark_metal"),
        box(0.19, -0.07, 0.04, 0.22, 0.08, 0.16, "dark_metal")], "Sidewalk with a park bench.")
    simple("tile_hedge", grass_base() + [
        box(-0.34, -0.14, 0.03, 0.34, 0.14, 0.42, "leaf"),
        box(-0.30, -0.11, 0.42, 0.30, 0.11, 0.48, "leaf_light")], "A tall hedge on grass.")
    simple("tile_kiosk", sidewalk_base() + [
        box(-0.26, -0.22, 0.04, 0.26, 0.22, 0.52, "house_wall"),
        box(-0.30, -0.26, 0.52, 0.30, 0.26, 0.57, "roof"),
        box(0.26, -0.16, 0.18, 0.27, 0.16, 0.40, "glass"),
        box(0.26, -0.18, 0.16, 0.34, 0.18, 0.19, "wood")], "A newspaper kiosk: never entered.")
    simple("tile_button", sidewalk_base() + [
        cylinder(0.0, 0.0, 0.04, 0.40, 0.025, "dark_metal", 6),
        centred_box(0.0, 0.0, 0.40, 0.09, 0.08, 0.12, "yellow"),
        centred_box(0.047, 0.0, 0.40, 0.01, 0.04, 0.04, "red_dim")], "Sidewalk with a crossing button.")
    simple("tile_button_lit", sidewalk_base() + [
        cylinder(0.0, 0.0, 0.04, 0.40, 0.025, "dark_metal", 6),
        centred_box(0.0, 0.0, 0.40, 0.09, 0.08, 0.12, "yellow"),
        centred_box(0.047, 0.0, 0.40, 0.012, 0.045, 0.045, "green_light"),
        centred_box(0.0, 0.0, 0.475, 0.05, 0.05, 0.03, "green_light")], "The crossing button, pressed.")

    # The pond: grass rim, water that swells and a ripple ring that turns.
    obj.add("tile_pond", grass_base())
    obj.add("tile_pond_water", [prism(hexagon(0.36), 0.0, 0.035, "water")])
    obj.add("tile_pond_ripple", [prism(polygon(0.05, 6, 0, 0.12 * math.cos(math.radians(a)),
                                                 0.12 * math.sin(math.radians(a))), 0.035, 0.04, "water_light")
                                 for a in (0, 120, 240)])
    pond = Mesh("tile_pond", src, "tile_pond", comment="A pond: water is never entered.")
    water = pond.root.child(Part("water", src, "tile_pond_water", (0.0, 0.0, 0.0)))
    water.animate("ripple", translation_track([0, 0.8, 1.6], [(0, 0, 0), (0, 0, 0.012), (0, 0, 0)]))
    ripple = water.child(Part("ripple", src, "tile_pond_ripple", (0.0, 0.0, 0.0)))
    ripple.animate("ripple", rotation_track("z", [0, 0.8, 1.6, 2.4], [0, 120, 240, 360]))
    meshes.append(pond)

    # Crossings with a pedestrian signal: walk (green) and wait (red, blinking).
    post, green, red_off = signal_post("green_light", "red_dim")
    obj.add("tile_crosswalk_walk", road_base() + zebra_stripes() + post + green + red_off)
    meshes.append(Mesh("tile_crosswalk_walk", src, "tile_crosswalk_walk", weld=True,
                       comment="A signalled crossing showing walk."))
    post, red, green_off = signal_post("red", "green_dim")
    x, y = 0.30, 0.30
    obj.add("tile_crosswalk_wait", road_base() + zebra_stripes() + post +
            [centred_box(x - 0.036, y, 0.49, 0.008, 0.045, 0.035, "green_dim")])
    obj.add("tile_crosswalk_wait_light", [centred_box(x - 0.036, y, 0.43, 0.009, 0.045, 0.035, "red")])
    wait = Mesh("tile_crosswalk_wait", src, "tile_crosswalk_wait", comment="A signalled crossing showing wait.")
    light = wait.root.child(Part("wait_light", src, "tile_crosswalk_wait_light", (x, y, 0.43)))
    light.animate("blink", [{"Time": "0.0000", "Visible": "1"}, {"Time": "0.4000", "Visible": "0"},
                            {"Time": "0.8000", "Visible": "1"}])
    meshes.append(wait)

    # Roadworks: a pit with barriers and a shovel that digs.
    obj.add("tile_roadworks", road_base() + [
        prism(hexagon(0.30), -0.019, 0.001, "soil"),
        box(-0.36, -0.30, 0.0, -0.33, -0.27, 0.18, "white"), box(0.33, -0.30, 0.0, 0.36, -0.27, 0.18, "white"),
        box(-0.38, -0.30, 0.14, 0.38, -0.27, 0.20, "orange"),
        box(-0.36, 0.27, 0.0, -0.33, 0.30, 0.18, "white"), box(0.33, 0.27, 0.0, 0.36, 0.30, 0.18, "white"),
        box(-0.38, 0.27, 0.14, 0.38, 0.30, 0.20, "orange"),
        cone(-0.15, 0.0, 0.0, 0.12, 0.10, "soil", 6)])
    obj.add("tile_roadworks_shovel", [
        cylinder(0.10, 0.0, 0.05, 0.42, 0.012, "wood", 5),
        box(0.06, -0.05, 0.0, 0.14, 0.05, 0.06, "metal")])
    roadworks = Mesh("tile_roadworks", src, "tile_roadworks", comment="Roadworks: a pit, closed for some turns.")
    shovel = roadworks.root.child(Part("shovel", src, "tile_roadworks_shovel", (0.10, 0.0, 0.02)))
    shovel.animate("dig", merged(rotation_track("y", [0, 0.35, 0.7], [0, -30, 0]),
                                 translation_track([0, 0.35, 0.7], [(0, 0, 0), (0, 0, 0.05), (0, 0, 0)])))
    meshes.append(roadworks)

    # Shop doors: a wall along the cell's back edge with a sliding door.
    wall = [box(-0.40, 0.26, 0.04, -0.12, 0.32, 0.60, "brick"), box(0.12, 0.26, 0.04, 0.40, 0.32, 0.60, "brick"),
            box(-0.12, 0.26, 0.48, 0.12, 0.32, 0.60, "brick"),
            box(-0.36, 0.25, 0.24, -0.18, 0.26, 0.42, "glass"), box(0.18, 0.25, 0.24, 0.36, 0.26, 0.42, "glass")]
    door = [box(-0.12, 0.27, 0.04, 0.12, 0.30, 0.48, "wood"), centred_box(0.08, 0.265, 0.26, 0.02, 0.02, 0.02, "gold")]
    obj.add("tile_door_closed", sidewalk_base() + wall + door)
    meshes.append(Mesh("tile_door_closed", src, "tile_door_closed", weld=True, comment="A shop door, closed."))
    obj.add("tile_door_open", sidewalk_base() + wall)
    # The door leaf is stored slid open, into the wall beside the doorway, so
    # the node's rest pose is open: it never reaches into the cell, where the
    # walker stands.
    slide = 0.24
    obj.add("tile_door_open_leaf", [s.moved((-slide, 0.0, 0.0)) for s in door])
    opened = Mesh("tile_door_open", src, "tile_door_open", comment="A shop door, opening, open or closing.")
    leaf = opened.root.child(Part("door", src, "tile_door_open_leaf", (0.0, 0.0, 0.0)))
    leaf.animate("open", translation_track([0, 0.5], [(slide, 0, 0), (0, 0, 0)]))
    leaf.animate("close", translation_track([0, 0.5], [(0, 0, 0), (slide, 0, 0)]))
    meshes.append(opened)


# ---------------------------------------------------------------- pieces

HIP = 0.20
SHOULDER = 0.36


def humanoid_parts(name, shirt, trousers="trousers", hat=None):
    """Solids of a small figure facing +x: body (torso and head), legs, arms."""
    body = [centred_box(0.0, 0.0, 0.29, 0.10, 0.17, 0.18, shirt),
            centred_box(0.0, 0.0, 0.215, 0.10, 0.16, 0.04, trousers),
            sphere((0.0, 0.0, 0.44), 0.065, "skin", 4, 8),
            sphere((-0.008, 0.0, 0.47), 0.062, "hair", 3, 8, (1.0, 1.0, 0.7)),
            centred_box(0.062, 0.0, 0.445, 0.02, 0.02, 0.02, "skin")]
    if hat:
        body += hat
    legs = {}
    for side, y in (("l", 0.045), ("r", -0.045)):
        legs[side] = [centred_box(0.0, y, 0.11, 0.06, 0.055, 0.19, trousers),
                      centred_box(0.02, y, 0.015, 0.10, 0.06, 0.03, "shoe")]
    arms = {}
    for side, y in (("l", 0.11), ("r", -0.11)):
        arms[side] = [centred_box(0.0, y, 0.28, 0.045, 0.045, 0.16, shirt),
                      sphere((0.0, y, 0.19), 0.025, "skin", 2, 6)]
    return body, legs, arms


def humanoid_animations(body, legs, arms):
    """Every figure animation; each sets every part, so none leaves a limb
    where the previous one stopped."""
    def pose(duration, body_rot=None, body_move=None, leg_swing=None, arm_swing=None, arm_axis="y"):
        out = {"body": [], "leg_l": [], "leg_r": [], "arm_l": [], "arm_r": []}
        times = [duration * i / 4.0 for i in range(5)]
        br = body_rot or (lambda t: 0.0)
        bm = body_move or (lambda t: (0.0, 0.0, 0.0))
        ls = leg_swing or (lambda t: 0.0)
        asw = arm_swing or (lambda t: (0.0, 0.0))
        out["body"] = merged(rotation_track("y", times, [br(t) for t in times]),
                             translation_track(times, [bm(t) for t in times]))
        out["leg_l"] = rotation_track("y", times, [ls(t) for t in times])
        out["leg_r"] = rotation_track("y", times, [-ls(t) for t in times])
        out["arm_l"] = rotation_track(arm_axis, times, [asw(t)[0] for t in times])
        out["arm_r"] = rotation_track(arm_axis, times, [asw(t)[1] for t in times])
        return out

    def cycle(d, amplitude):
        return lambda t: amplitude * math.sin(2.0 * math.pi * t / d)

    anims = {}
    anims["stand"] = pose(1.6, body_move=lambda t: (0.0, 0.0, 0.006 * math.sin(math.pi * t / 1.6)))
    anims["walk"] = pose(0.6, body_move=lambda t: (0.0, 0.0, 0.012 * abs(math.sin(2 * math.pi * t / 0.6))),
                         leg_swing=cycle(0.6, 28), arm_swing=lambda t: (-cycle(0.6, 24)(t), cycle(0.6, 24)(t)))
    anims["jog"] = pose(0.4, body_rot=lambda t: 10.0,
                        body_move=lambda t: (0.0, 0.0, 0.025 * abs(math.sin(2 * math.pi * t / 0.4))),
                        leg_swing=cycle(0.4, 40), arm_swing=lambda t: (-cycle(0.4, 40)(t) - 20, cycle(0.4, 40)(t) - 20))
    anims["run"] = pose(0.35, body_rot=lambda t: 14.0,
                        body_move=lambda t: (0.0, 0.0, 0.03 * abs(math.sin(2 * math.pi * t / 0.35))),
                        leg_swing=cycle(0.35, 45), arm_swing=lambda t: (-cycle(0.35, 45)(t), cycle(0.35, 45)(t)))
    anims["jog_on_spot"] = pose(0.4, body_move=lambda t: (0.0, 0.0, 0.03 * abs(math.sin(2 * math.pi * t / 0.4))),
                                leg_swing=lambda t: -30 * max(0.0, math.sin(2 * math.pi * t / 0.4)),
                                arm_swing=lambda t: (-30.0, -30.0))
    anims["hop"] = pose(0.5, body_move=lambda t: (0.0, 0.0, 0.16 * math.sin(math.pi * t / 0.5)),
                        leg_swing=lambda t: 25 * math.sin(math.pi * t / 0.5),
                        arm_swing=lambda t: (-60 * math.sin(math.pi * t / 0.5), -60 * math.sin(math.pi * t / 0.5)))
    anims["stumble"] = pose(0.4, body_rot=lambda t: 22 * math.sin(math.pi * t / 0.4),
                            arm_swing=lambda t: (-70 * math.sin(math.pi * t / 0.4), -70 * math.sin(math.pi * t / 0.4)))
    anims["stagger"] = pose(0.4, body_rot=lambda t: -18 * math.sin(math.pi * t / 0.4),
                            body_move=lambda t: (-0.05 * math.sin(math.pi * t / 0.4), 0.0, 0.0),
                            arm_swing=lambda t: (-50 * math.sin(math.pi * t / 0.4), -35 * math.sin(math.pi * t / 0.4)))
    # Falls over backwards and stays down.
    anims["fall"] = pose(0.6, body_rot=lambda t: -85.0 * min(1.0, t / 0.45),
                         body_move=lambda t: (0.0, 0.0, -0.14 * min(1.0, t / 0.45)),
                         arm_swing=lambda t: (-90.0 * min(1.0, t / 0.45), -90.0 * min(1.0, t / 0.45)))
    # Arms raised high, held there.
    anims["hands_up"] = pose(0.4, arm_swing=lambda t: (-165.0 * min(1.0, t / 0.25), -165.0 * min(1.0, t / 0.25)))
    anims["shrug"] = pose(0.6, body_move=lambda t: (0.0, 0.0, 0.015 * math.sin(math.pi * t / 0.6)),
                          arm_swing=lambda t: (-35 * math.sin(math.pi * t / 0.6), 35 * math.sin(math.pi * t / 0.6)),
                          arm_axis="x")
    for name in sorted(anims):
        tracks = anims[name]
        body.animate(name, tracks["body"])
        legs["l"].animate(name, tracks["leg_l"])
        legs["r"].animate(name, tracks["leg_r"])
        arms["l"].animate(name, tracks["arm_l"])
        arms["r"].animate(name, tracks["arm_r"])


def build_humanoid(obj, meshes, mid, shirt, comment, hat=None, extra=None):
    src = "pieces.obj"
    body_solids, leg_solids, arm_solids = humanoid_parts(mid, shirt, hat=hat)
    if extra:
        body_solids = body_solids + extra
    obj.add(mid + "_body", body_solids)
    mesh = Mesh(mid, comment=comment)
    body = mesh.root.child(Part("body", src, mid + "_body", (0.0, 0.0, HIP)))
    legs, arms = {}, {}
    for side in ("l", "r"):
        obj.add("%s_leg_%s" % (mid, side), leg_solids[side])
        legs[side] = body.child(Part("leg_" + side, src, "%s_leg_%s" % (mid, side), (0.0, 0.0, HIP)))
    for side in ("l", "r"):
        obj.add("%s_arm_%s" % (mid, side), arm_solids[side])
        y = 0.11 if side == "l" else -0.11
        arms[side] = body.child(Part("arm_" + side, src, "%s_arm_%s" % (mid, side), (0.0, y, SHOULDER)))
    humanoid_animations(body, legs, arms)
    meshes.append(mesh)


def wheel(centre, radius, width, sides=10):
    tyre = cylinder_along("y", centre, width, radius, "tyre", sides)
    hub = cylinder_along("y", centre, width + 0.01, radius * 0.45, "hub", 6)
    spoke = centred_box(centre[0], centre[1], centre[2], radius * 1.5, width + 0.015, radius * 0.2, "hub")
    return [tyre, hub, spoke]


def spin_track(axis, duration, turns=1):
    times = [duration * i / 4.0 for i in range(5)]
    return rotation_track(axis, times, [turns * 90.0 * i for i in range(5)])


def build_pieces(obj, meshes):
    src = "pieces.obj"
    build_humanoid(obj, meshes, "piece_pedestrian", "shirt_player", "Pieces: the player's pedestrian, in orange.",
                   extra=[centred_box(-0.07, 0.0, 0.30, 0.05, 0.12, 0.14, "card_blue")])
    build_humanoid(obj, meshes, "piece_walker", "shirt_walker", "A walker in a blue shirt with a briefcase.",
                   extra=[centred_box(0.0, -0.15, 0.17, 0.10, 0.03, 0.08, "wood_dark")])
    build_humanoid(obj, meshes, "piece_jogger", "shirt_jogger", "A jogger with a headband.",
                   hat=[frustum(0.0, 0.0, 0.455, 0.48, 0.068, 0.066, "white", 8)])
    build_humanoid(obj, meshes, "piece_officer", "police_blue", "A police officer in a peaked cap.",
                   hat=[cylinder(0.0, 0.0, 0.48, 0.53, 0.07, "police_blue", 8),
                        box(0.02, -0.06, 0.48, 0.11, 0.06, 0.49, "dark_metal"),
                        centred_box(0.07, 0.0, 0.51, 0.01, 0.03, 0.03, "gold")])

    # The car: body, cabin, lights; four wheels that turn when driving.
    obj.add("piece_car_body", [
        box(-0.34, -0.16, 0.07, 0.34, 0.16, 0.17, "car_body"),
        box(-0.18, -0.14, 0.17, 0.14, 0.14, 0.28, "car_body"),
        box(0.14, -0.13, 0.175, 0.16, 0.13, 0.27, "glass"),
        box(-0.20, -0.13, 0.175, -0.18, 0.13, 0.27, "glass"),
        box(-0.15, 0.14, 0.19, 0.10, 0.145, 0.26, "glass"),
        box(-0.15, -0.145, 0.19, 0.10, -0.14, 0.26, "glass"),
        box(0.34, 0.08, 0.11, 0.35, 0.14, 0.14, "yellow"),
        box(0.34, -0.14, 0.11, 0.35, -0.08, 0.14, "yellow"),
        box(-0.35, 0.09, 0.11, -0.34, 0.14, 0.14, "red"),
        box(-0.35, -0.14, 0.11, -0.34, -0.09, 0.14, "red")])
    car = Mesh("piece_car", comment="A small red car.")
    body = car.root.child(Part("body", src, "piece_car_body", (0.0, 0.0, 0.0)))
    body.animate("wheels", translation_track([0, 0.1, 0.2], [(0, 0, 0), (0, 0, 0.006), (0, 0, 0)]))
    for name, x, y in (("wheel_fl", 0.22, 0.15), ("wheel_fr", 0.22, -0.15),
                       ("wheel_rl", -0.22, 0.15), ("wheel_rr", -0.22, -0.15)):
        obj.add("piece_car_" + name, wheel((x, y, 0.07), 0.07, 0.05))
        w = car.root.child(Part(name, src, "piece_car_" + name, (x, y, 0.07)))
        w.animate("wheels", spin_track("y", 0.3))
    meshes.append(car)

    # The biker: frame, two wheels, a rider whose legs pedal.
    obj.add("piece_biker_frame", [
        box(-0.14, -0.01, 0.15, 0.14, 0.01, 0.17, "bike_frame"),
        box(-0.02, -0.01, 0.10, 0.00, 0.01, 0.26, "bike_frame"),
        box(0.13, -0.01, 0.10, 0.15, 0.01, 0.33, "bike_frame"),
        box(0.12, -0.09, 0.32, 0.15, 0.09, 0.34, "dark_metal"),
        centred_box(-0.01, 0.0, 0.27, 0.08, 0.05, 0.02, "dark_metal")])
    obj.add("piece_biker_rider", [
        centred_box(0.04, 0.0, 0.37, 0.09, 0.15, 0.17, "shirt_walker"),
        sphere((0.07, 0.0, 0.51), 0.06, "skin", 4, 8),
        sphere((0.065, 0.0, 0.53), 0.066, "yellow", 3, 8, (1.0, 1.0, 0.6)),
        box(0.04, 0.07, 0.36, 0.15, 0.10, 0.38, "shirt_walker"),
        box(0.04, -0.10, 0.36, 0.15, -0.07, 0.38, "shirt_walker")])
    biker = Mesh("piece_biker", comment="A cyclist in a yellow helmet.")
    frame = biker.root.child(Part("frame", src, "piece_biker_frame", (0.0, 0.0, 0.0)))
    frame.animate("pedal", translation_track([0, 0.15, 0.3], [(0, 0, 0), (0, 0, 0.005), (0, 0, 0)]))
    frame.child(Part("rider", src, "piece_biker_rider", (0.0, 0.0, 0.28)))
    for name, x in (("wheel_front", 0.17), ("wheel_back", -0.17)):
        obj.add("piece_biker_" + name, wheel((x, 0.0, 0.10), 0.10, 0.025, 12))
        w = biker.root.child(Part(name, src, "piece_biker_" + name, (x, 0.0, 0.10)))
        w.animate("pedal", spin_track("y", 0.5))
    for side, y, phase in (("l", 0.04, 0.0), ("r", -0.04, 180.0)):
        obj.add("piece_biker_leg_" + side, [centred_box(-0.01, y, 0.19, 0.05, 0.045, 0.17, "trousers"),
                                            centred_box(0.01, y, 0.11, 0.08, 0.05, 0.025, "shoe")])
        leg = frame.child(Part("leg_" + side, src, "piece_biker_leg_" + side, (-0.01, y, 0.27)))
        times = [0.5 * i / 4.0 for i in range(5)]
        leg.animate("pedal", rotation_track("y", times, [25 * math.sin(math.radians(phase + 90 * i)) for i in range(5)]))
    meshes.append(biker)

    obj.add("piece_stand", [
        box(-0.22, -0.16, 0.0, 0.22, 0.16, 0.28, "metal"),
        box(-0.23, -0.17, 0.26, 0.23, 0.17, 0.29, "awning_white"),
        cylinder_along("y", (0.08, 0.0, 0.32), 0.20, 0.03, "bread", 6),
        cylinder_along("y", (0.08, 0.0, 0.34), 0.22, 0.017, "sausage", 6),
        cylinder(-0.20, -0.14, 0.29, 0.62, 0.012, "dark_metal", 5),
        cylinder(-0.20, 0.14, 0.29, 0.62, 0.012, "dark_metal", 5),
        box(-0.28, -0.22, 0.60, 0.10, 0.22, 0.63, "awning"),
        box(0.10, -0.22, 0.60, 0.26, 0.22, 0.63, "awning_white"),
        cylinder(0.16, -0.24, 0.0, 0.04, 0.04, "tyre", 8), cylinder(0.16, 0.24, 0.0, 0.04, 0.04, "tyre", 8)])
    meshes.append(Mesh("piece_stand", src, "piece_stand", weld=True, comment="A hot-dog stand under an awning."))

    # Items float above their cell and turn.
    items = [("piece_item_pass", [box(-0.01, -0.10, 0.10, 0.01, 0.10, 0.24, "card_blue"),
                                  box(-0.015, -0.07, 0.14, 0.015, 0.0, 0.20, "white"),
                                  box(-0.015, 0.03, 0.18, 0.015, 0.08, 0.20, "yellow")], "A city pass card."),
             ("piece_item_bar", [box(-0.04, -0.12, 0.12, 0.04, 0.12, 0.17, "bar_wrap"),
                                 box(-0.041, -0.05, 0.125, 0.041, 0.05, 0.165, "wood_dark")], "An energy bar."),
             ("piece_item_stool", [box(-0.09, -0.09, 0.20, 0.09, 0.09, 0.23, "wood"),
                                   box(-0.08, -0.08, 0.08, -0.06, -0.06, 0.20, "wood_dark"),
                                   box(0.06, -0.08, 0.08, 0.08, -0.06, 0.20, "wood_dark"),
                                   box(-0.08, 0.06, 0.08, -0.06, 0.08, 0.20, "wood_dark"),
                                   box(0.06, 0.06, 0.08, 0.08, 0.08, 0.20, "wood_dark")], "A step stool.")]
    for mid, solids, comment in items:
        obj.add(mid, solids + [prism(hexagon(0.14), 0.0, 0.01, "gold")])
        mesh = Mesh(mid, comment=comment)
        part = mesh.root.child(Part("item", src, mid, (0.0, 0.0, 0.0)))
        times = [0.5 * i for i in range(5)]
        part.animate("spin", merged(rotation_track("z", times, [90.0 * i for i in range(5)]),
                                    translation_track(times, [(0, 0, 0.03 * math.sin(math.pi * i / 2)) for i in range(5)])))
        meshes.append(mesh)


# ---------------------------------------------------------------- city

def build_city(obj, meshes):
    src = "city.obj"

    def city_base(material, edge):
        return [prism(hexagon(CELL), -0.15, 0.0, edge), prism(hexagon(CELL - 0.03), 0.0, 0.04, material)]

    def tree(x, y, s=1.0):
        return [cylinder(x, y, 0.04, 0.04 + 0.12 * s, 0.02 * s, "trunk", 5),
                cone(x, y, 0.10 * s, 0.04 + 0.34 * s, 0.09 * s, "leaf", 6)]

    def building(x, y, w, d, h, wall, roof=None):
        out = [box(x - w / 2, y - d / 2, 0.04, x + w / 2, y + d / 2, h, wall)]
        if roof:
            out.append(box(x - w / 2 - 0.01, y - d / 2 - 0.01, h, x + w / 2 + 0.01, y + d / 2 + 0.01, h + 0.02, roof))
        for i in range(1, int(h / 0.09)):
            z = 0.04 + 0.09 * i
            if z + 0.03 < h:
                out.append(box(x + w / 2, y - d / 2 + 0.02, z, x + w / 2 + 0.004, y + d / 2 - 0.02, z + 0.03, "glass"))
        return out

    routes = {
        "city_tile_street": (city_base("paving", "paving_edge") +
                             [box(-0.45, -0.10, 0.04, 0.45, 0.10, 0.05, "asphalt"),
                              box(-0.30, -0.01, 0.05, -0.10, 0.01, 0.055, "yellow"),
                              box(0.10, -0.01, 0.05, 0.30, 0.01, 0.055, "yellow")],
                             "City map: a route tile with a street."),
        "city_tile_crossing": (city_base("paving", "paving_edge") +
                               [box(-0.45, -0.12, 0.04, 0.45, 0.12, 0.05, "asphalt")] +
                               [box(x - 0.025, -0.11, 0.05, x + 0.025, 0.11, 0.055, "white")
                                for x in (-0.12, -0.04, 0.04, 0.12)],
                               "A route tile with a crossing."),
        "city_tile_park": (city_base("grass", "soil") + tree(-0.18, 0.12) + tree(0.15, -0.1, 0.8) +
                           [prism(polygon(0.12, 6, 0, 0.12, 0.18), 0.04, 0.05, "water")],
                           "A route tile in the park."),
        "city_tile_block": (city_base("paving", "paving_edge") + building(-0.12, 0.0, 0.16, 0.3, 0.35, "concrete", "roof") +
                            building(0.15, 0.08, 0.14, 0.14, 0.22, "brick", "roof"),
                            "A route tile among office blocks."),
        "city_story_home": (city_base("grass", "soil") +
                            [box(-0.18, -0.16, 0.04, 0.18, 0.16, 0.26, "house_wall"),
                             Solid([[(-0.21, -0.19, 0.26), (0.21, -0.19, 0.26), (0.21, 0.0, 0.42), (-0.21, 0.0, 0.42)],
                                    [(-0.21, 0.19, 0.26), (0.21, 0.19, 0.26), (0.21, 0.0, 0.42), (-0.21, 0.0, 0.42)],
                                    [(-0.21, -0.19, 0.26), (-0.21, 0.19, 0.26), (-0.21, 0.0, 0.42)],
                                    [(0.21, -0.19, 0.26), (0.21, 0.19, 0.26), (0.21, 0.0, 0.42)],
                                    [(-0.21, -0.19, 0.26), (0.21, -0.19, 0.26), (0.21, 0.19, 0.26), (-0.21, 0.19, 0.26)]],
                                   "roof"),
                             box(0.18, -0.04, 0.04, 0.185, 0.04, 0.17, "wood"),
                             box(0.18, 0.07, 0.14, 0.185, 0.13, 0.20, "glass"),
                             box(0.18, -0.13, 0.14, 0.185, -0.07, 0.20, "glass")] + tree(-0.3, 0.2, 0.7),
                            "City map: the home story, a house with a red roof."),
        "city_story_park": (city_base("grass", "soil") + tree(-0.15, 0.15, 1.3) + tree(0.2, 0.18) + tree(-0.25, -0.15, 0.9) +
                            [prism(polygon(0.16, 8, 0, 0.1, -0.12), 0.04, 0.05, "water"),
                             box(0.18, -0.02, 0.04, 0.32, 0.04, 0.09, "wood")],
                            "The park story: trees and a pond."),
        "city_story_downtown": (city_base("paving", "paving_edge") +
                                building(-0.12, -0.1, 0.16, 0.16, 0.75, "tower_glass", "concrete") +
                                building(0.14, 0.05, 0.14, 0.14, 0.55, "concrete", "roof") +
                                building(-0.06, 0.2, 0.12, 0.10, 0.40, "brick", "roof"),
                                "The downtown story: towers."),
    }
    for mid in routes:
        solids, comment = routes[mid][:-1], routes[mid][-1]
        obj.add(mid, solids[0])
        meshes.append(Mesh(mid, src, mid, weld=True, comment=comment))


CHECK_SCALE = 0.6


def build_markers(obj, meshes):
    src = "markers.obj"
    # The padlock: body and a shackle of three bars, seen from every side as
    # it turns slowly and bobs.
    lock_solids = [box(-0.07, -0.14, 0.0, 0.07, 0.14, 0.22, "gold"),
                   centred_box(0.071, 0.0, 0.12, 0.006, 0.045, 0.06, "dark_metal"),
                   centred_box(0.071, 0.0, 0.075, 0.006, 0.015, 0.07, "dark_metal"),
                   centred_box(-0.071, 0.0, 0.12, 0.006, 0.045, 0.06, "dark_metal"),
                   box(-0.03, -0.11, 0.22, 0.03, -0.065, 0.37, "metal"),
                   box(-0.03, 0.065, 0.22, 0.03, 0.11, 0.37, "metal"),
                   box(-0.03, -0.11, 0.33, 0.03, 0.11, 0.37, "metal")]
    # Face on to a camera looking along +y.
    obj.add("lock_body", [solid.turned("z", 90.0) for solid in lock_solids])
    lock = Mesh("Lock", comment="City markers: a padlock over a locked tile.")
    part = lock.root.child(Part("lock", src, "lock_body", (0.0, 0.0, 0.0)))
    part.animate("idle", merged(spin_track("z", 4.0),
                                translation_track([0, 1.0, 2.0, 3.0, 4.0],
                                                  [(0, 0, 0), (0, 0, 0.05), (0, 0, 0), (0, 0, 0.05), (0, 0, 0)])))
    meshes.append(lock)
    # The checkmark: a short and a long slanted bar meeting at the bottom,
    # upright and face on to a camera looking along +y, as the padlock: the
    # city view turns each marker to face the map's camera. It bobs. Small
    # enough that, hovering over a route's tile, the camera sees it within
    # that tile, clear of the tile behind.
    short = box(-0.03, -0.015, 0.0, 0.03, 0.015, 0.16, "check_green").turned("y", -45.0).moved((0.0, 0.0, 0.03))
    long_bar = box(-0.03, -0.015, 0.0, 0.03, 0.015, 0.36, "check_green").turned("y", 22.0).moved((0.0, 0.0, 0.03))
    tick = [solid.scaled((CHECK_SCALE,) * 3) for solid in (short, long_bar)]
    # Centred over the marker's point, so that the tick stands over the
    # middle of its tile.
    points = [p for solid in tick for face in solid.faces for p in face]
    middle = tuple(-(min(p[i] for p in points) + max(p[i] for p in points)) / 2.0 for i in (0, 1))
    obj.add("check_body", [solid.moved((middle[0], middle[1], 0.0)) for solid in tick])
    check = Mesh("Checkmark", comment="A green checkmark over a completed route.")
    part = check.root.child(Part("check", src, "check_body", (0.0, 0.0, 0.0)))
    part.animate("idle", translation_track([0, 1.5, 3.0], [(0, 0, 0), (0, 0, 0.03), (0, 0, 0)]))
    meshes.append(check)
    meshes.append(Mesh("Invalid", "Invalid", comment="Drawn for any mesh id the library does not know."))


# ---------------------------------------------------------------- output


def build():
    files = {}
    meshes = []
    writers = {}
    for name, title, builder in (("tiles.obj", "Route tiles.", build_tiles),
                                 ("pieces.obj", "Pieces and items.", build_pieces),
                                 ("city.obj", "City-map tiles.", build_city),
                                 ("markers.obj", "City markers.", build_markers)):
        w = ObjWriter(title)
        builder(w, meshes)
        writers[name] = w
        files["meshes/" + name] = w.text()
    files["meshes/palette.mtl"] = palette_text()
    ids = [m.root.id for m in meshes]
    if len(ids) != len(set(ids)):
        raise ValueError("duplicate mesh id")
    lines = ["<!-- The game's mesh nodes: every tile, piece, item and city marker the",
             "     data names. Geometry comes from meshes/meshes.msh, packed at build",
             "     time from the OBJ files beside it (which are read directly when the",
             "     archive lacks a group). Written by tools/meshes/make_meshes.py. -->",
             "<Meshes>"]
    for m in meshes:
        lines.extend(m.xml())
    lines.append("</Meshes>")
    files["xml/meshes.xml"] = "\n".join(lines) + "\n"
    return files


def main(argv):
    check = False
    if argv and argv[0] == "--check":
        check = True
        argv = argv[1:]
    if len(argv) != 1:
        print(__doc__)
        return 2
    root = argv[0]
    stale = []
    for rel, text in sorted(build().items()):
        path = os.path.join(root, rel)
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(rel)
            except OSError:
                stale.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    if stale:
        print("out of date (run tools/meshes/make_meshes.py assets): " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
