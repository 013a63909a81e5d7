POST_NAME = "No tool change"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
begin FEED_MOVE
"G1 X[X] T[T]"
