#include <cstdio>

#include "text/composition_root.h"
#include "platform/log_sink.h"

int main()
{
    // The engine's warnings and errors go to standard error; its statistics
    // are for the developer's log only.
    StreamLogSink log(stderr, LogLevel::Warning);
    CompositionServices services;
    services.log = &log;
    CompositionRoot root(services);
    std::puts("Brantol Halix: the engine libraries are built; the program has no window yet.");
    return 0;
}
