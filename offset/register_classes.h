#pragma once
// Adds every persistent class of the offset library and of the libraries
// below it to the class registry.
void registerOffsetClasses();
