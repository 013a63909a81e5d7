#pragma once
// The one 3D view of the program, in the main window's document area: the
// application opens it (ShowOrCreate3dView) when a preview or the view
// commands ask for it, and brings it forward when it exists already.

class MainFrame;
class z3kGraphicsView;

// The view, made in the frame's document area the first time (titled
// "3D View", its hover read-out in the frame's status bar) and activated.
z3kGraphicsView* ShowOrCreate3dView(MainFrame& frame);
// The existing view, or null.
z3kGraphicsView* Find3dView();
// True while the 3D view is the frame's active document window.
bool Is3dViewActive(MainFrame& frame);
// Closes the view's document window now (the design it shows is going).
void Destroy3dView();
