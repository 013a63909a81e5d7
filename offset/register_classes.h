#pragma once
// Adds every persistent class of the offset library to the class registry.
// main() and every test main that links offset call it once.
void registerOffsetClasses();
