# Writes a DXF drawing of one entity (or one block insert) per layer with
# ezdxf, and beside it ezdxf's own geometry of each layer: argv[1] the DXF
# file, argv[2] the geometry file, one line per layer:
#   layer closed-shapes area length minx miny maxx maxy
# The geometry is ezdxf's own curves of the entities (inserts through their
# virtual entities, object coordinate systems applied) seen from above,
# flattened to 1e-6: the number of closed shapes, their areas and the lengths
# of all summed, and the extents of all.
import math
import sys

import ezdxf
from ezdxf.math import Vec3

FLATTEN = 1e-6

doc = ezdxf.new("R2010")
msp = doc.modelspace()
entries = []


def layer(name):
    doc.layers.add(name)
    return {"layer": name}


def add(name, make):
    make(layer(name))
    entries.append(name)


# Lines, polylines, circles and arcs, also seen through an extrusion.
add("Line", lambda a: msp.add_line((1, 2, 0), (31, -4, 5), dxfattribs=a))
add("Circle", lambda a: msp.add_circle((10, 20), 65, dxfattribs=a))
add("Arc", lambda a: msp.add_arc((5, 5), 40, 10, 170, dxfattribs=a))
add("ArcWrapping", lambda a: msp.add_arc((0, 0), 12.5, 300, 45, dxfattribs=a))
add("ArcMirrored", lambda a: msp.add_arc((3, 4), 20, 20, 250, dxfattribs=dict(a, extrusion=(0, 0, -1))))
add("CircleTilted", lambda a: msp.add_circle((2, 3, 1), 10, dxfattribs=dict(a, extrusion=(1, 0.5, 1))))
add("ArcTilted", lambda a: msp.add_arc((2, 3, 1), 10, 30, 200, dxfattribs=dict(a, extrusion=(0.2, -1, 0.7))))
add("LwPolylineBulges",
    lambda a: msp.add_lwpolyline([(0, 0, 0.4), (30, 0, 0), (30, 20, -0.7), (0, 20, 0)], format="xyb", close=True,
                                 dxfattribs=a))
add("LwPolylineOpen",
    lambda a: msp.add_lwpolyline([(0, 0, 1), (10, 0, 0), (20, 5, -0.3), (25, 15, 0)], format="xyb", dxfattribs=a))
add("LwPolylineMirrored",
    lambda a: msp.add_lwpolyline([(0, 0, 0.4), (30, 0, 0), (30, 20, -0.7), (0, 20, 0)], format="xyb", close=True,
                                 dxfattribs=dict(a, extrusion=(0, 0, -1), elevation=3)))
add("LwPolylineTilted",
    lambda a: msp.add_lwpolyline([(0, 0, 0.4), (30, 0, 0), (30, 20, -0.7), (0, 20, 0)], format="xyb", close=True,
                                 dxfattribs=dict(a, extrusion=(0.3, 0.4, 1), elevation=2)))
add("Polyline2d",
    lambda a: msp.add_polyline2d([(0, 0), (10, 0), (10, 10), (0, 10)], close=True, dxfattribs=a))
add("Polyline2dBulgesTilted",
    lambda a: msp.add_polyline2d([(0, 0, 0, 0, -0.6), (20, 0, 0, 0, 0), (20, 10, 0, 0, 1), (0, 10, 0, 0, 0)],
                                 format="xyseb", close=True,
                                 dxfattribs=dict(a, extrusion=(-0.4, 0.1, -1), elevation=(0, 0, 4))))
add("Polyline3d", lambda a: msp.add_polyline3d([(0, 0, 0), (10, 0, 5), (10, 10, -3), (0, 10, 1)], dxfattribs=a))

# Ellipses: whole, part, turned, mirrored and tilted.
add("Ellipse", lambda a: msp.add_ellipse((0, 0), major_axis=(40, 0), ratio=0.5, dxfattribs=a))
add("EllipseTurned",
    lambda a: msp.add_ellipse((5, -3), major_axis=(30, 17.3), ratio=0.35, dxfattribs=a))
add("EllipsePart",
    lambda a: msp.add_ellipse((5, -3), major_axis=(-12, 25), ratio=0.6, start_param=0.3, end_param=4.0,
                              dxfattribs=a))
add("EllipseMirrored",
    lambda a: msp.add_ellipse((0, 0), major_axis=(10, 0), ratio=0.5, start_param=0, end_param=math.pi,
                              dxfattribs=dict(a, extrusion=(0, 0, -1))))
add("EllipseTilted",
    lambda a: msp.add_ellipse((1, 2, 3), major_axis=(0, 20, 10), ratio=0.4, start_param=0.5, end_param=5.5,
                              dxfattribs=dict(a, extrusion=(1, 0, 0))))

# Splines: by control points (cubic, quadratic, rational, closed) and by fit
# points alone, with and without end tangents.
add("SplineCubic",
    lambda a: msp.add_open_spline([(0, 0), (10, 30), (25, -10), (40, 20), (60, 0), (70, 25)], degree=3,
                                  dxfattribs=a))
add("SplineQuadratic",
    lambda a: msp.add_open_spline([(0, 0), (10, 30), (25, -10), (40, 20)], degree=2, dxfattribs=a))
add("SplineRational",
    lambda a: msp.add_rational_spline([(10, 0), (10, 10), (0, 10), (-10, 10), (-10, 0)],
                                      [1, math.sqrt(0.5), 1, math.sqrt(0.5), 1], degree=2,
                                      knots=[0, 0, 0, 1, 1, 2, 2, 2], dxfattribs=a))
add("SplineClosed",
    lambda a: msp.add_open_spline([(0, 0), (20, -5), (30, 15), (15, 30), (-5, 20), (0, 0)], degree=3,
                                  dxfattribs=a))
add("SplineFitTangents",
    lambda a: msp.add_spline([(0, 0), (10, 10), (20, 0), (35, 5), (40, 20)], degree=3, dxfattribs=a))
add("SplineFitOnly",
    lambda a: msp.add_spline([(0, 0), (12, 8), (20, -3), (31, 4), (33, 17), (20, 25)], degree=3, dxfattribs=a))
add("SplineDegree5",
    lambda a: msp.add_open_spline([(0, 0), (10, 30), (25, -10), (40, 20), (60, 0), (70, 25), (80, 5)], degree=5,
                                  dxfattribs=a))
add("SplineRationalWavy",
    lambda a: msp.add_rational_spline([(0, 0), (10, 30), (25, -10), (40, 20), (60, 0)], [1, 3, 0.5, 2, 1], degree=3,
                                      dxfattribs=a))
spline = msp.query("SPLINE[layer=='SplineFitTangents']").first
spline.dxf.start_tangent = Vec3(0, 1, 0)
spline.dxf.end_tangent = Vec3(1, 1, 0)

# Blocks placed scaled, turned, mirrored, unevenly scaled, arrayed and
# through an extrusion: each member on its own layer "0", so it takes the
# insert's.
block = doc.blocks.new("PART")
block.add_circle((5, 5), 4)
block.add_arc((20, 0), 6, 0, 120)
block.add_lwpolyline([(0, 0, 0.5), (10, 0, 0), (10, -8, 0)], format="xyb")
block.add_ellipse((0, 20), major_axis=(8, 2), ratio=0.5)
# By control points: under uneven scaling ezdxf fits its transformed fit
# points anew, which is no longer the block's own curve transformed.
block.add_open_spline([(0, 0), (5, 10), (15, 5), (20, 15)])
placements = {
    "InsertPlain": dict(insert=(100, 0), xscale=1, yscale=1, rotation=0),
    "InsertTurned": dict(insert=(100, 50), xscale=2, yscale=2, rotation=35),
    "InsertMirrored": dict(insert=(0, 100), xscale=-1.5, yscale=1.5, rotation=10),
    "InsertUneven": dict(insert=(-50, -50), xscale=2, yscale=0.5, rotation=20),
    "InsertExtruded": dict(insert=(30, 40), xscale=1, yscale=1, rotation=15, extrusion=(0, 0, -1)),
    "InsertTilted": dict(insert=(30, 40), xscale=1, yscale=1, rotation=0, extrusion=(0.5, 0.2, 1)),
}
# A block placed inside another (mirrored), a block whose base point is not
# its origin, and a block placed as an array.
outer = doc.blocks.new("OUTER")
outer.add_circle((0, 0), 3)
outer.add_blockref("PART", (10, 0), dxfattribs={"xscale": 0.5, "yscale": 0.5, "rotation": 30})
based = doc.blocks.new("BASED", base_point=(10, 5))
based.add_arc((10, 5), 7, 200, 340)
based.add_ellipse((20, 5), major_axis=(0, 6), ratio=0.3, start_param=1, end_param=4)
insert_layers = []
for name, block_name, place in (("InsertNested", "OUTER", dict(insert=(200, 200), xscale=-1.5, yscale=1.5, rotation=15)),
                                ("InsertBased", "BASED", dict(insert=(-100, 40), xscale=1.2, yscale=1.2, rotation=-25))):
    msp.add_blockref(block_name, place["insert"], dxfattribs=dict(layer(name), rotation=place["rotation"],
                                                                   xscale=place["xscale"], yscale=place["yscale"]))
    insert_layers.append(name)
array = msp.add_blockref("PART", (-200, -200), dxfattribs=dict(layer("InsertArray"), rotation=10))
array.dxf.column_count = 3
array.dxf.row_count = 2
array.dxf.column_spacing = 40
array.dxf.row_spacing = 30
insert_layers.append("InsertArray")
for name, place in placements.items():
    attribs = dict(layer(name))
    attribs["rotation"] = place["rotation"]
    attribs["xscale"] = place["xscale"]
    attribs["yscale"] = place["yscale"]
    if "extrusion" in place:
        attribs["extrusion"] = place["extrusion"]
    msp.add_blockref("PART", place["insert"], dxfattribs=attribs)
    insert_layers.append(name)
doc.saveas(sys.argv[1])


def points_of(entity):
    """The entity's points in space on its own curve (ezdxf's construction
    tools, not its Bezier paths), and whether it closes."""
    kind = entity.dxftype()
    if kind == "LINE":
        return [Vec3(entity.dxf.start), Vec3(entity.dxf.end)], False
    if kind == "CIRCLE":
        return list(entity.flattening(FLATTEN)), True
    if kind == "ARC":
        return list(entity.flattening(FLATTEN)), False
    if kind == "ELLIPSE":
        sweep = (entity.dxf.end_param - entity.dxf.start_param) % math.tau
        return list(entity.flattening(FLATTEN)), abs(sweep) < 1e-9 or abs(sweep - math.tau) < 1e-9
    if kind == "SPLINE":
        points = list(entity.flattening(FLATTEN))
        return points, points[0].isclose(points[-1], abs_tol=1e-9)
    if kind in ("LWPOLYLINE", "POLYLINE"):
        # Exploded into lines and arcs (arcs always run anticlockwise), then
        # chained end to start again.
        pieces = [points_of(piece)[0] for piece in entity.virtual_entities()]
        if len(pieces) > 1 and not any(pieces[0][-1].isclose(p, abs_tol=1e-6) for p in (pieces[1][0], pieces[1][-1])):
            pieces[0].reverse()
        chain = list(pieces[0])
        for piece in pieces[1:]:
            if not chain[-1].isclose(piece[0], abs_tol=1e-6):
                piece.reverse()
            chain.extend(piece[1:])
        return chain, entity.is_closed
    raise ValueError(kind)


def geometry(entity):
    points, closed = points_of(entity)
    points = [Vec3(v.x, v.y, 0) for v in points]
    if closed and not points[0].isclose(points[-1], abs_tol=1e-12):
        points.append(points[0])
    length = sum(a.distance(b) for a, b in zip(points, points[1:]))
    area = 0.0
    if closed:
        area = abs(sum(a.x * b.y - b.x * a.y for a, b in zip(points, points[1:]))) / 2
    xs = [v.x for v in points]
    ys = [v.y for v in points]
    return closed, area, length, min(xs), min(ys), max(xs), max(ys)


def exploded(insert):
    """Every entity an insert shows: arrays placed one by one, inserts in
    blocks exploded in turn."""
    entities = []
    for placed in insert.multi_insert():
        for entity in placed.virtual_entities():
            entities.extend(exploded(entity) if entity.dxftype() == "INSERT" else [entity])
    return entities


def layer_line(name, entities):
    shapes = [geometry(entity) for entity in entities]
    closed = sum(1 for g in shapes if g[0])
    area = sum(g[1] for g in shapes)
    length = sum(g[2] for g in shapes)
    box = (min(g[3] for g in shapes), min(g[4] for g in shapes), max(g[5] for g in shapes),
           max(g[6] for g in shapes))
    return f"{name} {closed} {area!r} {length!r} " + " ".join(repr(v) for v in box) + "\n"


with open(sys.argv[2], "w") as out:
    for name in entries:
        out.write(layer_line(name, [msp.query(f"*[layer=='{name}']").first]))
    for name in insert_layers:
        out.write(layer_line(name, exploded(msp.query(f"INSERT[layer=='{name}']").first)))
