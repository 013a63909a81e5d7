#pragma once
// A GUI session that shows the 3D view and ends as the program does: this
// test program, started again with "--gl-exit-child", installs the crash
// handler, shows the main window with the 3D view, paints it, closes
// everything and returns 0 from main. Its exit status is then the sanitizers'
// verdict on the whole session, leak check at exit included.

inline constexpr const char* kGlExitChildOption = "--gl-exit-child";

int runGlExitChild(int argc, char** argv);
