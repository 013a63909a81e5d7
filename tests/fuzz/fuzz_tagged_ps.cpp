// Fuzz target: the tagged path text the PostScript converter writes, read
// into contours and scaled as an EPS, AI or PDF import takes them.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cad/ps_file_reader.h"
#include "core/contour_group.h"
#include "platform/message_service.h"
#include "platform/services.h"

namespace {

// Parse faults show a message: here it is only answered.
class SilentMessages : public MessageService {
public:
    int show(const MessageRequest& request) override { return defaultMessageButton(request.style); }
};

std::string& inputPath()
{
    static std::string path =
        (std::filesystem::temp_directory_path() / ("brantol-fuzz-tagged-" + std::to_string(getpid()) + ".txt"))
            .string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentMessages messages;
    Services<MessageService>::install(&messages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    PScriptFileReader reader;
    reader.ReadTaggedText(inputPath());
    std::unique_ptr<vdContourGroup> contours = reader.GetContours(true);
    std::error_code ignored;
    std::filesystem::remove(inputPath(), ignored);
    return 0;
}
