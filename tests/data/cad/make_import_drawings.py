# Writes the DXF drawings the import tests read: argv[1] names the drawing,
# argv[2] the file.
#   joins:  lines that meet end to end, a line that turns straight back, an
#           arc, a circle and a bulged polyline; a white layer and one named
#           "Layer 1"
#   points: nothing but points
#   sheet:  a 300 x 200 rectangle with its lower-left corner at (10, 20)
#   framed: a 100 x 50 part with its lower-left corner at (155.6, 143.1);
#           on its layout an A3 frame from the origin and a title, on a
#           second layout a line
#   unimportable: one line and one each of the kinds with no outline to
#           import (text, block attribute, hatch, solid, face, point,
#           dimension, leader, image, polyface mesh)
#   unread: a line, a wipeout, a multiline and a mesh, and a block of a line
#           and a wipeout placed twice
#   block-text: a block of a line and a text, placed three times
#   empty:  no entities at all
#   round:  an ellipse and an arc 130 wide and 60 high, their extents where
#           they turn
#   door:   a 400 x 300 rectangle with corners rounded to 20 at the origin,
#           a recessed panel 300 x 200 centred in it, and a row of five
#           holes of radius 4 on y = 30, 50 apart from x = 100
import math
import sys

import ezdxf

doc = ezdxf.new("R2000")
msp = doc.modelspace()
kind = sys.argv[1]
if kind == "joins":
    doc.layers.add("White", color=7)
    doc.layers.add("Layer 1", color=1)
    doc.layers.add("Cuts", color=5)
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Cuts"})
    msp.add_line((10, 0), (10, 10), dxfattribs={"layer": "Cuts"})
    msp.add_arc((10, 15), 5, 270, 90, dxfattribs={"layer": "Cuts"})
    msp.add_line((0, 30), (20, 30), dxfattribs={"layer": "White"})
    msp.add_line((20, 30), (5, 30), dxfattribs={"layer": "White"})
    msp.add_circle((50, 50), 5, dxfattribs={"layer": "Layer 1"})
    msp.add_lwpolyline([(60, 0, 0.5), (70, 0, 0), (70, 5, -1), (60, 5, 0)], format="xyb", close=True,
                       dxfattribs={"layer": "Layer 1"})
elif kind == "points":
    doc.layers.add("Dots", color=2)
    for x in range(5):
        msp.add_point((x, x), dxfattribs={"layer": "Dots"})
elif kind == "unimportable":
    msp.add_line((0, 0), (10, 0))
    msp.add_text("TEXT", dxfattribs={"insert": (0, 10)})
    msp.add_mtext("MTEXT", dxfattribs={"insert": (0, 20)})
    tag = doc.blocks.new(name="TAGGED")
    tag.add_attdef("NAME", (0, 0))
    msp.add_blockref("TAGGED", (0, 30)).add_auto_attribs({"NAME": "value"})
    hatch = msp.add_hatch()
    hatch.paths.add_polyline_path([(0, 40), (5, 40), (5, 45)], is_closed=True)
    msp.add_solid([(0, 50), (5, 50), (0, 55)])
    msp.add_3dface([(0, 60, 0), (5, 60, 0), (5, 65, 1)])
    msp.add_point((0, 70))
    msp.add_linear_dim(base=(0, 85), p1=(0, 80), p2=(10, 80)).render()
    msp.add_leader([(0, 90), (5, 95), (10, 95)])
    image_def = doc.add_image_def(filename="picture.png", size_in_pixel=(64, 64))
    msp.add_image(image_def, insert=(20, 0), size_in_units=(6.4, 6.4))
    mesh = msp.add_polyface()
    mesh.append_face([(0, 100, 0), (5, 100, 0), (5, 105, 0)])
elif kind == "unread":
    # Kinds dxflib itself passes over, one of them in a block placed twice.
    msp.add_line((0, 0), (10, 0))
    msp.add_wipeout([(0, 110), (5, 110), (5, 115)])
    msp.add_mline([(0, 120), (10, 120), (10, 125)])
    with msp.add_mesh().edit_data() as faces:
        faces.vertices = [(0, 130, 0), (5, 130, 0), (5, 135, 0)]
        faces.faces = [(0, 1, 2)]
    masked = doc.blocks.new(name="MASKED")
    masked.add_line((0, 0), (5, 0))
    masked.add_wipeout([(0, 0), (5, 0), (5, 5)])
    for x in range(2):
        msp.add_blockref("MASKED", (10 * x, 50))
elif kind == "block-text":
    block = doc.blocks.new(name="LABEL")
    block.add_line((0, 0), (5, 0))
    block.add_text("A", dxfattribs={"insert": (0, 1)})
    for x in range(3):
        msp.add_blockref("LABEL", (10 * x, 0))
elif kind == "empty":
    pass
elif kind == "round":
    # 130 wide and 60 high, all of it curves turning off their ends: an
    # ellipse turned 30 degrees (semi-axes sqrt(5500) and 20) and an arc over
    # its top.
    a = math.sqrt(5500)
    msp.add_ellipse((65, 0), major_axis=(a * math.cos(math.pi / 6), a * math.sin(math.pi / 6)), ratio=20 / a)
    msp.add_arc((65, 30), 30, 20, 170)
elif kind == "door":
    # Bulge tan(90 / 4) turns each corner through a quarter circle.
    bulge = 0.41421356237309503
    msp.add_lwpolyline([(20, 0, 0), (380, 0, bulge), (400, 20, 0), (400, 280, bulge), (380, 300, 0),
                        (20, 300, bulge), (0, 280, 0), (0, 20, bulge)], format="xyb", close=True)
    msp.add_lwpolyline([(50, 50), (350, 50), (350, 250), (50, 250)], close=True)
    for index in range(5):
        msp.add_circle((100 + 50 * index, 30), 4)
elif kind == "sheet":
    msp.add_lwpolyline([(10, 20), (310, 20), (310, 220), (10, 220)], close=True)
elif kind == "framed":
    msp.add_lwpolyline([(155.6, 143.1), (255.6, 143.1), (255.6, 193.1), (155.6, 193.1)], close=True)
    sheet = doc.layouts.get("Layout1")
    sheet.add_lwpolyline([(0, 0), (420, 0), (420, 297), (0, 297)], close=True)
    sheet.add_text("Part 1", dxfattribs={"insert": (300, 10), "height": 5})
    doc.layouts.new("Sheet 2").add_line((0, 0), (210, 0))
doc.saveas(sys.argv[2])
