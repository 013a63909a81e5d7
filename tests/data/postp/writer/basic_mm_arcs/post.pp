| A millimetre post with arcs, text variables and prefixed positions.
POST_NAME = "Basic (mm)"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[13][10]"
VAR X_POSITION = [X|A|X|1.3]
VAR Y_POSITION = [Y|A|Y|1.3]
VAR Z_POSITION = [Z|A|Z|1.3]
VAR FEED_RATE = [F|A|F|1.0]
VAR SPINDLE_SPEED = [S|A|S|1.0]
VAR ARC_CENTRE_I_INC_POSITION = [I|A|I|1.3]
VAR ARC_CENTRE_J_INC_POSITION = [J|A|J|1.3]

begin HEADER
"( [TOOLPATH_NAME] / [TOOLNAME] )"
"( [PATHNAME] | [TP_DIR] | [TP_FILENAME] | [TP_EXT] )"
"( material [XMIN] [YMIN] [ZMIN] to [XMAX] [YMAX] [ZMAX], [XLENGTH] x [YLENGTH] x [ZLENGTH] )"
"( home [XH] [YH] [ZH], safe [SAFEZ], tool [T], plunge [FP], cut [FC] )"
"G90 G21 M3 [S]"

begin RAPID_MOVE
"G0 [X] [Y] [Z]"

begin FIRST_FEED_MOVE
"G1 [X] [Y] [Z] [F]"

begin FEED_MOVE
"G1 [X] [Y] [Z]"

begin PLUNGE_MOVE
"G1 [X] [Y] [Z] [F]"

begin CW_ARC_MOVE
"G2 [X] [Y] [Z] [I] [J] [F]"

begin CCW_ARC_MOVE
"G3 [X] [Y] [Z] [I] [J] [F]"

begin RETRACT_MOVE
"G0 [Z]"

begin FOOTER
"M5"
"M30"
