| First-arc sections and every arc variable.
POST_NAME = "Arcs"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
VAR ARC_CENTRE_I_ABS_POSITION = [IA|A|I|1.1]
VAR ARC_CENTRE_J_ABS_POSITION = [JA|A|J|1.1]
begin FEED_MOVE
"G1 X[X] Y[Y]"
begin FIRST_CW_ARC_MOVE
"G2 X[X] Y[Y] [IA] [JA] ( first cw from [ArcStartX] [ArcStartY] mid [ArcMidX] [ArcMidY] )"
begin CW_ARC_MOVE
"G2 X[X] Y[Y] [IA] [JA] ( cw r [Radius] a [Angle] )"
begin FIRST_CCW_ARC_MOVE
"G3 X[X] Y[Y] [IA] [JA] ( first ccw mid offset [ArcMidXI] [ArcMidYI] )"
begin CCW_ARC_MOVE
"G3 X[X] Y[Y] [IA] [JA] ( ccw [I] [J] )"
