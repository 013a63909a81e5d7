# Writes the DXF drawing the CAD-engine tests walk: layers with colours (one
# hidden, one locked), lines, bulged polylines, circles, arcs, an ellipse, a
# spline, a block inserted twice (once turned and scaled) and a block that
# inserts itself.
import sys

import ezdxf

doc = ezdxf.new("R2000")
doc.layers.add("Cuts", color=1)
hidden = doc.layers.add("Hidden", color=3)
hidden.off()
locked = doc.layers.add("Locked", color=5)
locked.lock()
doc.layers.add("Curves", color=30)
msp = doc.modelspace()
msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Cuts"})
msp.add_lwpolyline([(0, 0, 0.5), (10, 0, 0), (10, 5, -1), (0, 5, 0)], format="xyb", close=True,
                   dxfattribs={"layer": "Cuts"})
msp.add_lwpolyline([(1, 1), (2, 3), (4, 1)], dxfattribs={"layer": "Hidden"})
msp.add_circle((20, 20), 5, dxfattribs={"layer": "Locked"})
msp.add_arc((30, 30), 4, 30, 120, dxfattribs={"layer": "Curves"})
msp.add_ellipse((50, 0), major_axis=(10, 0), ratio=0.5, dxfattribs={"layer": "Curves"})
msp.add_spline([(0, 40), (10, 50), (20, 40), (30, 50)], dxfattribs={"layer": "Curves"})
msp.add_open_spline([(0, 60), (10, 70), (20, 60), (30, 70)], dxfattribs={"layer": "Curves"})
block = doc.blocks.new(name="MARK", base_point=(1, 1))
block.add_lwpolyline([(0, 0, 0), (2, 0, 1), (2, 2, 0)], format="xyb")
block.add_circle((1, 1), 0.5, dxfattribs={"layer": "Cuts"})
msp.add_blockref("MARK", (100, 100), dxfattribs={"layer": "Locked"})
msp.add_blockref("MARK", (200, 100), dxfattribs={"layer": "Locked", "rotation": 90, "xscale": 2, "yscale": 2})
# A block that inserts itself: readers must stop, not recurse for ever.
loop = doc.blocks.new(name="LOOP")
loop.add_line((0, 0), (1, 0), dxfattribs={"layer": "Loop"})
loop.add_blockref("LOOP", (1, 0))
msp.add_blockref("LOOP", (0, -10))
doc.saveas(sys.argv[1])
