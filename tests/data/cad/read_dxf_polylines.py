# Prints every polyline of a DXF file as one line: layer, closed flag, then
# x, y and bulge of each vertex, full precision.
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    if e.dxftype() == "LWPOLYLINE":
        points = [(p[0], p[1], p[4]) for p in e.get_points("xyseb")]
        closed = e.closed
    elif e.dxftype() == "POLYLINE":
        points = [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in e.vertices]
        closed = e.is_closed
    else:
        continue
    print(e.dxf.layer, int(closed), " ".join("%r %r %r" % p for p in points))
