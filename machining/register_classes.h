#pragma once

// Adds the machining library's persistent classes, and those of the
// libraries below it, to the class registry.
void registerMachiningClasses();
