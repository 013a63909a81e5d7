#pragma once
// A double rounded to single precision and widened again, as the simulation
// keeps its points.
//
// The float passes through an empty asm statement: GCC 12 at -O2 and above
// vectorises two neighbouring round trips (x and y of one point) and then
// folds the vector conversion pair away, so the value came back unrounded in
// release builds only. The asm keeps the rounding in every build.

inline double geToSinglePrecision(double value)
{
    float single = static_cast<float>(value);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__("" : "+x"(single));
#else
    volatile float kept = single;
    single = kept;
#endif
    return single;
}
