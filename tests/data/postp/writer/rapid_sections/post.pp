| Initial, first and plain rapid sections; plunges fall back to FEED_MOVE.
POST_NAME = "Rapids"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
VAR X_POSITION = [X|A|X|1.0]
VAR Y_POSITION = [Y|A|Y|1.0]
VAR Z_POSITION = [Z|A|Z|1.0]
begin INITIAL_RAPID_MOVE
"G0 [X] [Y] [Z] ( initial )"
begin FIRST_RAPID_MOVE
"G0 [X] [Y] [Z] ( first )"
begin RAPID_MOVE
"G0 [X] [Y] [Z]"
begin FEED_MOVE
"G1 [X] [Y] [Z]"
begin TOOLCHANGE
"M6 T[T]"
