# ezdxf's cubic B-spline through fit points, as CAD programs make it: argv[1]
# the fit points "x y z x y z ...", argv[2] (optional) the start and end
# tangents "x y z x y z". Prints the control points, one "x y z" a line, then
# "knots" and the knot values on one line.
import sys

from ezdxf.math import fit_points_to_cad_cv


def triples(text):
    values = [float(v) for v in text.split()]
    return [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]


tangents = triples(sys.argv[2]) if len(sys.argv) > 2 else None
spline = fit_points_to_cad_cv(triples(sys.argv[1]), tangents=tangents)
for p in spline.control_points:
    print(repr(p.x), repr(p.y), repr(p.z))
print("knots", " ".join(repr(k) for k in spline.knots()))
