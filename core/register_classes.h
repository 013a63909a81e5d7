#pragma once
// Adds every persistent class of the core library, and of the platform below
// it, to the class registry. Adding a class twice is harmless.
void registerCoreClasses();
