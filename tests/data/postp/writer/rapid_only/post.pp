POST_NAME = "Rapid only"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
begin RAPID_MOVE
"G0 [X] [Y] [Z]"
begin FIRST_FEED_MOVE
"G1 [X] [Y] [Z] ( first feed )"
begin FEED_MOVE
"G1 [X] [Y] [Z]"
