| Brantol Halix post-processor: plain RS274 G-code in millimetres, arcs as G2/G3, with line numbers.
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

POST_NAME = "G-Code, arcs, line numbers (mm) (*.nc)"
FILE_EXTENSION = "nc"
UNITS = "MM"
LINE_ENDING = "[13][10]"
LINE_NUMBER_START = 10
LINE_NUMBER_INCREMENT = 10
LINE_NUMBER_MAXIMUM = 99990

VAR LINE_NUMBER = [N|A|N|1.0]
VAR SPINDLE_SPEED = [S|A|S|1.0]
VAR FEED_RATE = [F|A|F|1.1]
VAR TOOL_NUMBER = [T|A|T|1.0]
VAR X_POSITION = [X|A|X|1.3]
VAR Y_POSITION = [Y|A|Y|1.3]
VAR Z_POSITION = [Z|A|Z|1.3]
VAR SAFE_Z_HEIGHT = [SAFEZ|A|Z|1.3]
VAR X_HOME_POSITION = [XH|A|X|1.3]
VAR Y_HOME_POSITION = [YH|A|Y|1.3]
VAR Z_HOME_POSITION = [ZH|A|Z|1.3]
VAR ARC_CENTRE_I_INC_POSITION = [I|A|I|1.3]
VAR ARC_CENTRE_J_INC_POSITION = [J|A|J|1.3]

begin HEADER
"[N] G90 G94 G17 G21"
"[N] [T] M6"
"[N] [S] M3"

begin TOOLCHANGE
"[N] M5"
"[N] [T] M6"
"[N] [S] M3"

begin INITIAL_RAPID_MOVE
"[N] G0 [SAFEZ]"
"[N] G0 [X] [Y]"
"[N] G0 [Z]"

begin RAPID_MOVE
"[N] G0 [X] [Y] [Z]"

begin PLUNGE_MOVE
"[N] G1 [X] [Y] [Z] [F]"

begin FEED_MOVE
"[N] G1 [X] [Y] [Z] [F]"

begin CW_ARC_MOVE
"[N] G2 [X] [Y] [Z] [I] [J] [F]"

begin CCW_ARC_MOVE
"[N] G3 [X] [Y] [Z] [I] [J] [F]"

begin RETRACT_MOVE
"[N] G0 [X] [Y] [Z]"

begin FOOTER
"[N] G0 [SAFEZ]"
"[N] G0 [XH] [YH]"
"[N] G0 [ZH]"
"[N] M5"
"[N] M30"
