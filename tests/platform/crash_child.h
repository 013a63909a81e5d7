#pragma once
// The crash handler's tests start this test program again as a child that
// installs the handler and then faults: "<program> --crash-child segv" writes
// through a null pointer, "... exception" lets an exception escape, "...
// at-exit" returns and aborts while it exits. The
// handler in turn starts the program in its report mode, which main() hands
// to utCrashHandler::RunReportMode.

inline constexpr const char* kCrashChildOption = "--crash-child";

// Never returns for a known fault; 2 for an unknown one.
int runCrashChild(const char* fault);
