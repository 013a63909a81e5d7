// Fuzz target: a post-processor file (".pp"), read as the toolpath saver
// reads it and, when it reads without error, run over a small job of every
// move kind (two toolpaths in different units and tools, a rotary index, a
// wrap diameter, arcs and their straight moves) into a machine file: users
// take post-processors from forums and machine makers, so both the reader
// and the writer it sets up see outside text.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/message_service.h"
#include "platform/services.h"
#include "postp/config_post_processor.h"
#include "postp/register_classes.h"
#include "tests/postp/pp_job.h"

namespace {

// Reading faults show a message: here it is only answered.
class SilentMessages : public MessageService {
public:
    int show(const MessageRequest& request) override { return defaultMessageButton(request.style); }
};

const char* const kJob =
    R"(toolpath name=first units=mm tool="6 mm end mill" feed=1000 plunge=300 spindle=12000 number=1 home=0,0,20,0 safez=5 material=0,0,-10,100,50,0 wrap=31.830988618,15
rapid 0 10 5
plunge 0 10 -1
feed 25 10 -1
cw 75 10 -1 25 10 50 35 50 10 25 180
line 50 35 -1
line 75 10 -1
ccw 25 10 -1 75 10 50 -15 50 10 25 180
line 50 -15 -1
line 25 10 -1
retract 25 10 5
toolpath name=second units=inches tool="1/8 in" feed=40 plunge=10 rate=2 spindle=18000 number=2 home=0,0,1,90 safez=0.2
rapid 1 1 0.2 90
feed 1.5 1 -0.1 90
feed 2 1.5 -0.1 120
retract 2 1.5 0.2 120
)";

// The post-processor file and the machine file, in a folder of this
// process's own.
struct Paths {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("brantol-fuzz-pp-" + std::to_string(getpid()));
    std::string post = (folder / "post.pp").string();
    std::string output = (folder / "out.nc").string();
};

const Paths& paths()
{
    static const Paths made;
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentMessages messages;
    Services<MessageService>::install(&messages);
    registerPostpClasses();
    std::filesystem::create_directories(paths().folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Job job = parseJob(kJob);
    {
        std::ofstream out(paths().post, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    mcConfigPostProcessor post(paths().post);
    if (!post.failed())
        runJob(post, job, paths().output);
    std::error_code ignored;
    std::filesystem::remove(paths().output, ignored);
    return 0;
}
