| Brantol Halix post-processor: plain RS274 G-code in inches, arcs as G2/G3.
| Read by LinuxCNC, Mach and most hobby controllers.
|
| Settings statements come first: every statement stands before the first
| "begin". Each section is a list of quoted lines; variables are written by
| their short names in square brackets, [13][10] is a carriage return and a
| line feed. I and J are written on every arc (a controller reads a
| missing I or J as 0).
|
| The header calls the first tool; the first rapid after the header or a
| tool change rises to safe Z before it moves sideways; the file ends at
| the home position, reached at safe Z.

POST_NAME = "G-Code, arcs (inch) (*.tap)"
FILE_EXTENSION = "tap"
UNITS = "INCHES"
LINE_ENDING = "[13][10]"

VAR SPINDLE_SPEED = [S|A|S|1.0]
VAR FEED_RATE = [F|A|F|1.1]
VAR TOOL_NUMBER = [T|A|T|1.0]
VAR X_POSITION = [X|A|X|1.4]
VAR Y_POSITION = [Y|A|Y|1.4]
VAR Z_POSITION = [Z|A|Z|1.4]
VAR SAFE_Z_HEIGHT = [SAFEZ|A|Z|1.4]
VAR X_HOME_POSITION = [XH|A|X|1.4]
VAR Y_HOME_POSITION = [YH|A|Y|1.4]
VAR Z_HOME_POSITION = [ZH|A|Z|1.4]
VAR ARC_CENTRE_I_INC_POSITION = [I|A|I|1.4]
VAR ARC_CENTRE_J_INC_POSITION = [J|A|J|1.4]

begin HEADER
"G90 G94 G17 G20"
"[T] M6"
"[S] M3"

begin TOOLCHANGE
"M5"
"[T] M6"
"[S] M3"

begin INITIAL_RAPID_MOVE
"G0 [SAFEZ]"
"G0 [X] [Y]"
"G0 [Z]"

begin RAPID_MOVE
"G0 [X] [Y] [Z]"

begin PLUNGE_MOVE
"G1 [X] [Y] [Z] [F]"

begin FEED_MOVE
"G1 [X] [Y] [Z] [F]"

begin CW_ARC_MOVE
"G2 [X] [Y] [Z] [I] [J] [F]"

begin CCW_ARC_MOVE
"G3 [X] [Y] [Z] [I] [J] [F]"

begin RETRACT_MOVE
"G0 [X] [Y] [Z]"

begin FOOTER
"G0 [SAFEZ]"
"G0 [XH] [YH]"
"G0 [ZH]"
"M5"
"M30"
