#pragma once

// Adds the drawing model's persistent classes to the class registry.
void registerCadClasses();
