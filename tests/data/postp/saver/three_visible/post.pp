| Toolpaths of one file, joined by the new-segment section.
POST_NAME = "Segments"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
begin HEADER
"( [TOOLPATH_NAME] with tool [T] )"
begin RAPID_MOVE
"G0 X[X] Y[Y] Z[Z]"
begin FEED_MOVE
"G1 X[X] Y[Y] Z[Z]"
begin PLUNGE_MOVE
"G1 Z[Z] ( plunge )"
begin RETRACT_MOVE
"G0 Z[Z] ( retract )"
begin NEW_SEGMENT
"( next: [TOOLPATH_NAME] with tool [T] )"
begin FOOTER
"M30"
