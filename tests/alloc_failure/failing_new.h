#pragma once
// This program's operator new fails on request: on the thread that asks, the
// allocation that many allocations on (1 for the next) throws std::bad_alloc
// (a nothrow form answers null), as a full memory would. Real memory runs
// out only after the sanitizer has ended the program, so this is how a
// failure part way through is tried.

namespace failingNew {

// Fails this thread's allocation that many allocations on; 0 never.
void FailAfter(long allocations);
// Whether the allocation asked for has failed yet (then this thread's
// allocations succeed again).
bool HasFailed();

}  // namespace failingNew
