| Positions written only when they change; a new toolpath writes them all again.
POST_NAME = "Modal"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
VAR X_POSITION = [X|C| X|1.1]
VAR Y_POSITION = [Y|C| Y|1.1]
VAR Z_POSITION = [Z|C| Z|1.1]
begin NEW_SEGMENT
"( next )"
begin RAPID_MOVE
"G0[X][Y][Z]"
begin FEED_MOVE
"G1[X][Y][Z]"
