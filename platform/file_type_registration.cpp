/*
 * Registers a file type for the current user by writing up to three files below the data folder:
 * an icon, a MIME package and a .desktop opener. The MIME type derived from the ProgID ties them
 * together, since its icon name form names all three files. Each file is written only when its
 * content differs, and the two change flags decide which cache tool runs afterwards. The order is
 * icon, package, opener, caches, and a failed write returns before the later steps. A repeated
 * call with the same data therefore writes nothing and starts no tool once the caches exist.
 */
#include "platform/file_type_registration.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/message_service.h"

namespace fs = std::filesystem;

namespace {

// The cache tools are quick; one that hangs must not hold the start-up.
constexpr int kToolTimeoutMs = 20000;

// A file that cannot be opened reads as an empty string, with no error.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the text unless the file holds it already: through a temporary file
// renamed over the target, so a failed write never leaves half a file.
// False on failure; changed tells whether the file was written.
bool writeIfDifferent(const fs::path& path, const std::string& text, bool& changed)
{
    std::error_code error;
    if (fs::is_regular_file(path, error) && readFile(path) == text) {
        return true;
    }
    fs::create_directories(path.parent_path(), error);
    if (error) {
        return false;
    }
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the old file in one step.
    const fs::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the check, because buffered bytes may fail to reach the disk only at the
        // flush that close() does.
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    // Set on a write but never cleared, so one flag can gather the result of several calls.
    changed = true;
    return true;
}

// Works character by character, so the ampersand of an inserted entity is not escaped again. The
// apostrophe passes as it is, since the attributes written here stand in double quotes.
std::string xmlEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

// A .desktop string value: backslash and the line breaks escaped.
std::string desktopString(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

// The icon's name: the MIME type with "/" as "-", as icon themes name types.
std::string iconNameOf(const std::string& mimeType)
{
    std::string name = mimeType;
    for (char& c : name) {
        if (c == '/') {
            c = '-';
        }
    }
    return name;
}

// Linux keeps a link to the running executable at this path. An empty result means it could not be
// read, and the caller then writes no opener.
std::string thisProgram()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.string();
}

void runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Silent: what the tools print is of no use to the user.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A tool that is not installed ends here without a message; the files already written stay in
    // place.
    if (!process.waitForStarted(kToolTimeoutMs)) {
        return;
    }
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        // Waits for the killed process to end before the QProcess is destroyed.
        process.waitForFinished(kToolTimeoutMs);
    }
}

}  // namespace

// Characters that are not alphanumeric each become '-', so "App_2.Doc" gives
// "application/x-app-2-doc", and ProgIDs that differ only in case or punctuation share one type. A
// '/' is replaced too, so the icon name made from the result stays a single file name.
std::string utMimeTypeOfProgId(const std::string& progId)
{
    std::string name;
    for (const char c : progId) {
        // isalnum and tolower are undefined for negative values, which a plain char can hold for
        // bytes above 127.
        const unsigned char u = static_cast<unsigned char>(c);
        name += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '-';
    }
    return "application/x-" + name;
}

std::string utDesktopExecArgument(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    // The second pass escapes for the string value, doubling the backslashes the first one added:
    // a$b becomes a\$b and then a\\$b, while a single backslash in the path ends up as four.
    std::string value;
    for (const char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value += c;
        }
    }
    return value;
}

std::string utDesktopDataFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    // Without HOME the result is the absolute path /.local/share.
    return std::string(home != nullptr ? home : "") + "/.local/share";
}

// Leaves programPath empty, so the opener starts the running executable.
void utRegisterFileType(const std::string& extension, const std::string& progId, const std::string& description,
                        const std::string& icon, bool registerOpenCommand)
{
    utFileTypeRegistration registration;
    registration.extension = extension;
    registration.progId = progId;
    registration.description = description;
    registration.icon = icon;
    registration.registerOpenCommand = registerOpenCommand;
    utRegisterFileType(registration);
}

void utRegisterFileType(const utFileTypeRegistration& registration)
{
    // The extension needs its dot and at least one character after it; a lone "." would otherwise
    // give the glob "*.", and an empty ProgID a type without a name.
    if (registration.extension.size() < 2 || registration.extension[0] != '.' || registration.progId.empty()) {
        return;
    }
    const fs::path data = utDesktopDataFolder();
    const std::string mimeType = utMimeTypeOfProgId(registration.progId);
    const std::string iconName = iconNameOf(mimeType);
    std::error_code error;
    // A missing icon file does not stop the registration; the icon entries are just left out of
    // the package and the opener.
    const bool hasIcon = !registration.icon.empty() && fs::is_regular_file(registration.icon, error);
    // The icon and the package share mimeChanged, so a new icon alone also refreshes the MIME
    // database.
    bool mimeChanged = false;
    bool desktopChanged = false;

    // The type's icon, where icon themes look for it.
    if (hasIcon) {
        const fs::path themed = data / "icons" / "hicolor" / "48x48" / "mimetypes" / (iconName + ".png");
        if (!writeIfDifferent(themed, readFile(registration.icon), mimeChanged)) {
            return;
        }
    }
    // The type: its description, the extension's glob and the icon.
    std::string package = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"" + xmlEscaped(mimeType) + "\">\n"
                          "    <comment>" + xmlEscaped(registration.description) + "</comment>\n";
    if (hasIcon) {
        package += "    <icon name=\"" + xmlEscaped(iconName) + "\"/>\n";
    }
    package += "    <glob pattern=\"*" + xmlEscaped(registration.extension) + "\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n";
    if (!writeIfDifferent(data / "mime" / "packages" / (iconName + ".xml"), package, mimeChanged)) {
        return;
    }
    // The opener: this program with the file as its one argument.
    if (registration.registerOpenCommand) {
        const std::string program =
            registration.programPath.empty() ? thisProgram() : registration.programPath;
        if (program.empty()) {
            return;
        }
        // The %f stays outside the quoted program and is not doubled, so the desktop replaces it
        // with the file's path.
        std::string entry = "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=" + desktopString(kProductName) + "\n"
                            "Comment=" + desktopString(registration.description) + "\n"
                            "Exec=" + utDesktopExecArgument(program) + " %f\n";
        if (hasIcon) {
            entry += "Icon=" + desktopString(iconName) + "\n";
        }
        // The type needs no escaping, as its ProgID part was reduced to alphanumerics and '-'.
        // NoDisplay keeps the entry out of the menus while it still serves as an opener.
        entry += "MimeType=" + mimeType + ";\n"
                 "Terminal=false\n"
                 "NoDisplay=true\n";
        if (!writeIfDifferent(data / "applications" / (iconName + ".desktop"), entry, desktopChanged)) {
            return;
        }
    }
    // The caches, when something changed or they were never made.
    if (mimeChanged || !fs::exists(data / "mime" / "globs2", error)) {
        // Testing for globs2, which this tool writes, retries a run that failed earlier: by then
        // the package is unchanged and mimeChanged stays false. The opener's cache below works the
        // same way.
        runTool(QStringLiteral("update-mime-database"), {QString::fromStdString((data / "mime").string())});
    }
    if (registration.registerOpenCommand &&
        (desktopChanged || !fs::exists(data / "applications" / "mimeinfo.cache", error))) {
        runTool(QStringLiteral("update-desktop-database"),
                {QString::fromStdString((data / "applications").string())});
    }
}
