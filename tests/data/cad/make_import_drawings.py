# Writes the DXF drawings the import tests read: argv[1] names the drawing,
# argv[2] the file.
#   joins:  lines that meet end to end, a line that turns straight back, an
#           arc, a circle and a bulged polyline; a white layer and one named
#           "Layer 1"
#   points: nothing but points
#   sheet:  a 300 x 200 rectangle with its lower-left corner at (10, 20)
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
elif kind == "sheet":
    msp.add_lwpolyline([(10, 20), (310, 20), (310, 220), (10, 220)], close=True)
doc.saveas(sys.argv[2])
