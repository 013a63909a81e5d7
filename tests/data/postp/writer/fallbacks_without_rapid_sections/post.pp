| No rapid, plunge or retract sections: those moves fall back to feed sections.
POST_NAME = "Fallbacks"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
VAR X_POSITION = [X|A|X|1.1]
VAR Y_POSITION = [Y|A|Y|1.1]
VAR Z_POSITION = [Z|A|Z|1.1]
VAR FEED_RATE = [F|A|F|1.0]
begin FEED_RATE_CHANGE
"( rate [F] )"
begin FIRST_FEED_MOVE
"G1 [X] [Y] [Z] [F] ( first )"
begin FEED_MOVE
"G1 [X] [Y] [Z] [F]"
