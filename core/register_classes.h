#pragma once
// Adds every persistent class of the core library to the class registry.
// main() and every test main that links core call it once.
void registerCoreClasses();
