#pragma once

// Adds the machining library's persistent classes to the class registry.
void registerMachiningClasses();
