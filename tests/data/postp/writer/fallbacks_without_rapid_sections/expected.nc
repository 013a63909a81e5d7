( rate F1200 )
G1 X0.0 Y0.0 Z5.0 F1200 ( first )
G1 X10.0 Y0.0 Z5.0 F1200
( rate F200 )
G1 X10.0 Y0.0 Z-1.0 F200 ( first )
( rate F600 )
G1 X20.0 Y0.0 Z-1.0 F600 ( first )
( rate F1200 )
G1 X20.0 Y0.0 Z5.0 F1200
G1 X0.0 Y0.0 Z5.0 F1200 ( first )
