S500 T1
G1 X1.000
M6 T2 ( after 1 ) S1000
( over 6 mm S1000 )
G1 X2.000
( off 6 mm S0 )
G1 X3.000
M6 T1 ( after 2 ) S1000
( full 1 mm S1000 )
G1 X4.000
