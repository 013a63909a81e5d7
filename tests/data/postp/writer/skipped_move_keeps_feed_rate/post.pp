| F written only when it changes; a move that writes nothing must not leave
| the feed rate of its own kind behind.
POST_NAME = "Modal feed"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
VAR FEED_RATE = [F|C| F|1.0]
begin RAPID_MOVE
"G0 X[X] Z[Z]"
begin PLUNGE_MOVE
"G1 X[X] Z[Z][F]"
begin FEED_MOVE
"G1 X[X] Z[Z][F]"
