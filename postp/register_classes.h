#pragma once
// The post-processor library has no persistent classes of its own; this
// registers those of the libraries below it, so the chain of registration
// functions has no gap.
void registerPostpClasses();
