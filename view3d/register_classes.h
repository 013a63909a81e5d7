#pragma once

// Registers the 3D view's archivable classes and every library's below.
void registerView3dClasses();
