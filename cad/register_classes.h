#pragma once

// Adds the drawing model's persistent classes, and those of every library
// below it, to the class registry.
void registerCadClasses();
