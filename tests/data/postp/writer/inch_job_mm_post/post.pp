POST_NAME = "Millimetres"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
begin HEADER
"( home [XH] [YH] [ZH] safe [SAFEZ] size [XLENGTH] [YLENGTH] [ZLENGTH] feed [FC] plunge [FP] )"
begin RAPID_MOVE
"G0 X[X] Y[Y] Z[Z]"
begin FEED_MOVE
"G1 X[X] Y[Y] Z[Z] F[F]"
begin CW_ARC_MOVE
"G2 X[X] Y[Y] I[I] J[J] ( r [Radius] angle [Angle] mid [ArcMidX] [ArcMidY] start [ArcStartX] [ArcStartY] )"
begin CCW_ARC_MOVE
"G3 X[X] Y[Y] I[I] J[J]"
