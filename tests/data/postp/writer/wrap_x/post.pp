| X wrapped around a cylinder: X is written in degrees and Z is lifted by the wrap offset.
POST_NAME = "Wrap X"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[10]"
ROTARY_WRAP_X = YES
begin HEADER
"( diameter [WRAP_DIA] home [XH] [ZH] safe [SAFEZ] )"
begin RAPID_MOVE
"G0 A[X] Y[Y] Z[Z]"
begin FEED_MOVE
"G1 A[X] Y[Y] Z[Z]"
begin CW_ARC_MOVE
"G2"
begin CCW_ARC_MOVE
"G3"
