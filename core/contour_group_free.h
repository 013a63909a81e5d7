#pragma once
// How a contour group frees its contours: a large group is shared out on the
// worker threads (by the thread that owns them) where that shortens the wait
// by enough to be worth the CPU it adds.

#include <cstddef>

// The fewest spans (guessed from one contour in 32) a group must hold to be
// freed on the worker threads; returns the count it replaces. Tests lower it
// to free small groups there; never changed while a group is freed.
std::size_t vdSetSpansForParallelFree(std::size_t spans);
