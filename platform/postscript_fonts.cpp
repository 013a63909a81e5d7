#include "platform/postscript_fonts.h"

#include "platform/user_data_folder.h"

namespace {

const std::array<PostScriptFontRow, kStandardPostScriptFontCount> kFonts{{
    {"courier", "Courier", "Courier", "NimbusMonoPS-Regular.t1"},
    {"courier-bold", "Courier-Bold", "Courier", "NimbusMonoPS-Bold.t1"},
    {"courier-italic", "Courier-Italic", "Courier", "NimbusMonoPS-Italic.t1"},
    {"courier-bolditalic", "Courier-BoldItalic", "Courier", "NimbusMonoPS-BoldItalic.t1"},
    {"helvetica", "Helvetica", "Helvetica", "NimbusSans-Regular.t1"},
    {"helvetica-oblique", "Helvetica-Oblique", "Helvetica", "NimbusSans-Italic.t1"},
    {"helvetica-bold", "Helvetica-Bold", "Helvetica", "NimbusSans-Bold.t1"},
    {"helvetica-boldoblique", "Helvetica-BoldOblique", "Helvetica", "NimbusSans-BoldItalic.t1"},
    {"times-roman", "Times-Roman", "Times", "NimbusRoman-Regular.t1"},
    {"times-bold", "Times-Bold", "Times", "NimbusRoman-Bold.t1"},
    {"times-italic", "Times-Italic", "Times", "NimbusRoman-Italic.t1"},
    {"times-bolditalic", "Times-BoldItalic", "Times", "NimbusRoman-BoldItalic.t1"},
    {"symbol", "Symbol", "Symbol", "StandardSymbolsPS.t1"},
}};

bool isPresent(const std::filesystem::path& fontsFolder, const PostScriptFontRow& row)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(fontsFolder / row.file, ec);
}

}  // namespace

const std::array<PostScriptFontRow, kStandardPostScriptFontCount>& StandardPostScriptFonts()
{
    return kFonts;
}

std::filesystem::path PostScriptFontsFolder()
{
    const std::filesystem::path data = utUserDataFolder();
    return data.empty() ? data : data / "PSFonts";
}

std::filesystem::path UrwType1FontsFolder()
{
    return "/usr/share/fonts/type1/urw-base35";
}

double PostScriptFontsMissingPercent(const std::filesystem::path& fontsFolder)
{
    if (fontsFolder.empty()) {
        return 0.0;
    }
    int missing = 0;
    for (const PostScriptFontRow& row : kFonts) {
        if (!isPresent(fontsFolder, row)) {
            ++missing;
        }
    }
    return missing / double(kStandardPostScriptFontCount) * 100.0;
}

double PostScriptFontsMissingPercent()
{
    return PostScriptFontsMissingPercent(PostScriptFontsFolder());
}

bool GeneratePostScriptFont(const PostScriptFontRow& row, const std::filesystem::path& fontsFolder,
                            const std::filesystem::path& urwFolder)
{
    const std::filesystem::path target = fontsFolder / row.file;
    std::filesystem::path partial = target;
    partial += ".part";
    std::error_code error;
    std::filesystem::copy_file(urwFolder / row.urwFile, partial, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (!error) {
        std::filesystem::rename(partial, target, error);
    }
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    return true;
}

bool PreparePostScriptFonts(const std::filesystem::path& fontsFolder, const std::filesystem::path& urwFolder)
{
    if (fontsFolder.empty()) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(fontsFolder, ec);
    bool allMade = true;
    for (const PostScriptFontRow& row : kFonts) {
        if (!isPresent(fontsFolder, row) && !GeneratePostScriptFont(row, fontsFolder, urwFolder)) {
            allMade = false;
        }
    }
    return allMade;
}

bool PreparePostScriptFonts()
{
    return PreparePostScriptFonts(PostScriptFontsFolder(), UrwType1FontsFolder());
}
