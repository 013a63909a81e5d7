G0 X0 Y0 Z5 ( initial )
G0 X1 Y0 Z5
G1 X1 Y0 Z-1
G1 X2 Y0 Z-1
G0 X2 Y0 Z5 ( first )
G0 X3 Y0 Z5
M6 T2
G0 X4 Y0 Z5 ( initial )
G1 X4 Y0 Z-1
G0 X5 Y0 Z5 ( first )
G0 X6 Y0 Z5
