#pragma once

// Adds the text library's persistent classes (and, first, the drawing
// model's) to the class registry.
void registerTextClasses();
