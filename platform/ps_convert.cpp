#include "platform/ps_convert.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

namespace {

constexpr int kPollIntervalMs = 50;
// The end of a failing program's messages is kept for its reason.
constexpr qsizetype kMessageBytesKept = 4096;
// Real drawings convert in seconds; one that runs for minutes loops.
constexpr std::chrono::milliseconds kDefaultTimeLimit{120'000};

std::string& converterReplacement()
{
    static std::string program;
    return program;
}

PsConvertOutcome failWith(std::string* error, std::string why)
{
    if (error != nullptr) {
        *error = std::move(why);
    }
    return PsConvertOutcome::Failed;
}

QString qtPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

bool isNumberToken(const std::string& token)
{
    bool digit = false;
    for (char c : token) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') {
            return false;
        }
    }
    return digit;
}

std::string joined(const std::vector<std::string>& operands, size_t count)
{
    std::string text;
    for (size_t i = operands.size() - count; i < operands.size(); ++i) {
        if (!text.empty()) {
            text += ',';
        }
        text += operands[i];
    }
    return text;
}

// A number token as the converter writes it, whatever the C locale; 0 when
// it is none.
double number(const std::string& token)
{
    double value = 0;
    const char* begin = token.data();
    if (!token.empty() && token[0] == '+') {
        ++begin;
    }
    if (std::from_chars(begin, token.data() + token.size(), value).ec != std::errc()) {
        return 0;
    }
    return value;
}

// A page's rotation as shown: points given on the unrotated page turned
// clockwise onto the shown page, whose size (width, height, the converter's
// page size) is that of the rotated page.
struct PageRotation {
    int degrees = 0;
    double width = 0;
    double height = 0;

    // The last count operands (x,y pairs) as tagged values, rotated.
    std::string points(const std::vector<std::string>& operands, size_t count) const
    {
        if (degrees == 0) {
            return joined(operands, count);
        }
        std::string text;
        for (size_t i = operands.size() - count; i + 1 < operands.size(); i += 2) {
            const double x = number(operands[i]);
            const double y = number(operands[i + 1]);
            double shownX = x;
            double shownY = y;
            if (degrees == 90) {
                shownX = y;
                shownY = height - x;
            } else if (degrees == 180) {
                shownX = width - x;
                shownY = height - y;
            } else if (degrees == 270) {
                shownX = width - y;
                shownY = x;
            }
            if (!text.empty()) {
                text += ',';
            }
            text += formatted(shownX) + ',' + formatted(shownY);
        }
        return text;
    }

    static std::string formatted(double value)
    {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }
};

const std::string kCloseTag = "<Path Type=\"Close\">";

bool isMoveTag(const std::string& element)
{
    return element.rfind("<Path Type=\"Moveto\"", 0) == 0;
}

// After a closepath the current point is the subpath's start, and a segment
// drawn from there begins a new subpath: the tagged text says so with a moveto.
void reopenAfterClose(std::vector<std::string>& path, const std::string& subpathStart)
{
    if (!path.empty() && path.back() == kCloseTag && !subpathStart.empty()) {
        path.push_back(subpathStart);
    }
}

std::chrono::milliseconds& conversionTimeLimit()
{
    static std::chrono::milliseconds limit = kDefaultTimeLimit;
    return limit;
}

// A process group that ends when this program ends. Its leader is a small
// shell that reads its standard input, a pipe whose writing end only this
// program holds; when the pipe closes (End, or this program's end in any
// way, a crash or SIGKILL included) the shell kills its whole group. Being a
// member itself, it keeps the group's number from being reused before then.
class GroupWatcher {
public:
    GroupWatcher() = default;
    GroupWatcher(const GroupWatcher&) = delete;
    GroupWatcher& operator=(const GroupWatcher&) = delete;
    ~GroupWatcher() { End(); }

    bool Start()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigfillset(&defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // A fixed script: nothing from outside reaches this shell.
        char shell[] = "/bin/sh";
        char dashC[] = "-c";
        char script[] = "read line; kill -KILL 0";
        char name[] = "brantol-ps-watch";
        char* argv[] = {shell, dashC, script, name, nullptr};
        const int spawned = ::posix_spawn(&m_pid, shell, &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[0]);
        if (spawned != 0) {
            ::close(ends[1]);
            m_pid = -1;
            return false;
        }
        m_writeEnd = ends[1];
        return true;
    }
    pid_t Id() const { return m_pid; }
    // Kills the group (the watcher with it) and reaps the watcher.
    void End()
    {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
        if (m_writeEnd >= 0) {
            ::close(m_writeEnd);
            m_writeEnd = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_writeEnd = -1;
};

// Runs a program of the conversion in a watched group (see GroupWatcher)
// with TMPDIR set to the work folder, waiting for it while asking keepGoing
// about every 50 ms and watching the time limit. Converted means it exited
// with 0; its standard output goes to output (when given), its messages are
// the reason of a failure.
PsConvertOutcome runInGroup(const QString& program, const QStringList& arguments, const std::string& work,
                            const std::function<bool()>& keepGoing, std::chrono::milliseconds limit,
                            std::string* error, QByteArray* output)
{
    const QString name = QFileInfo(program).fileName();
    GroupWatcher group;
    if (!group.Start()) {
        return failWith(error, "The converter's process group cannot be made.");
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(work));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(output != nullptr ? QProcess::SeparateChannels : QProcess::MergedChannels);
    // The program and its children (pstoedit's Ghostscript) join the
    // watcher's group, so Cancel, the time limit and this program's end take
    // them all. The program itself also dies with this program directly.
    const pid_t groupId = group.Id();
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([groupId, parent] {
        if (::setpgid(0, groupId) != 0) {
            ::_exit(127);
        }
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
    });
    process.start();
    if (!process.waitForStarted()) {
        return failWith(error, name.toStdString() + " cannot be started.");
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto stop = [&] {
        group.End();
        process.kill();
        process.waitForFinished();
    };
    QByteArray messages;
    const auto drain = [&] {
        // Draining keeps a chatty program from blocking on a full pipe.
        if (output != nullptr) {
            output->append(process.readAllStandardOutput());
            messages.append(process.readAllStandardError());
        } else {
            messages.append(process.readAll());
        }
        if (messages.size() > kMessageBytesKept) {
            messages = messages.right(kMessageBytesKept);
        }
    };
    while (!process.waitForFinished(kPollIntervalMs)) {
        if (process.state() == QProcess::NotRunning) {
            break;
        }
        drain();
        if (keepGoing && !keepGoing()) {
            stop();
            return PsConvertOutcome::Cancelled;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            stop();
            if (error != nullptr) {
                *error = "The conversion was stopped after " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                         " seconds.";
            }
            return PsConvertOutcome::TimedOut;
        }
    }
    drain();
    // Whatever the program left running goes now.
    group.End();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return failWith(error, name.toStdString() + " failed: " + ConverterFailureReason(messages.toStdString()));
    }
    return PsConvertOutcome::Converted;
}

}  // namespace

namespace {

bool isPdfWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

bool isPdfDelimiter(char c)
{
    return isPdfWhiteSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr;
}

// The end of the PDF object starting at `at` (a number, name, string, array,
// dictionary or keyword), or `at` when none can be found.
size_t pdfObjectEnd(const std::string& bytes, size_t at)
{
    const size_t size = bytes.size();
    if (at >= size) {
        return at;
    }
    const char first = bytes[at];
    if (first == '(') {
        int depth = 0;
        for (size_t i = at; i < size; ++i) {
            if (bytes[i] == '\\') {
                ++i;
            } else if (bytes[i] == '(') {
                ++depth;
            } else if (bytes[i] == ')' && --depth == 0) {
                return i + 1;
            }
        }
        return at;
    }
    if (first == '[' || (first == '<' && at + 1 < size && bytes[at + 1] == '<')) {
        const char open = first == '[' ? '[' : '<';
        const char close = first == '[' ? ']' : '>';
        int depth = 0;
        for (size_t i = at; i < size; ++i) {
            if (bytes[i] == open) {
                ++depth;
            } else if (bytes[i] == close && --depth == 0) {
                return first == '[' ? i + 1 : (i + 1 < size && bytes[i + 1] == '>' ? i + 2 : at);
            }
        }
        return at;
    }
    if (first == '<') {
        const size_t close = bytes.find('>', at);
        return close == std::string::npos ? at : close + 1;
    }
    size_t end = at + 1;
    while (end < size && !isPdfDelimiter(bytes[end])) {
        ++end;
    }
    return end;
}

// A number Ghostscript turns into an integer: digits with an optional sign
// and point, below 2^31 in size.
bool isUsableRotation(std::string_view token)
{
    if (token.empty()) {
        return false;
    }
    size_t at = token[0] == '+' || token[0] == '-' ? 1 : 0;
    bool digit = false;
    bool point = false;
    double value = 0;
    double scale = 1;
    for (; at < token.size(); ++at) {
        const char c = token[at];
        if (c >= '0' && c <= '9') {
            digit = true;
            if (point) {
                scale /= 10;
                value += (c - '0') * scale;
            } else {
                value = value * 10 + (c - '0');
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit && value < 2147483648.0;
}

// "n g R" from `at`: an indirect reference, whose object is elsewhere.
bool isIndirectReference(const std::string& bytes, size_t at)
{
    size_t i = at;
    for (int part = 0; part < 2; ++part) {
        const size_t start = i;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
            ++i;
        }
        if (i == start) {
            return false;
        }
        const size_t digitsEnd = i;
        while (i < bytes.size() && isPdfWhiteSpace(bytes[i])) {
            ++i;
        }
        if (i == digitsEnd) {
            return false;
        }
    }
    return i < bytes.size() && bytes[i] == 'R' && (i + 1 == bytes.size() || isPdfDelimiter(bytes[i + 1]));
}

}  // namespace

bool RepairPdfPageRotations(std::string& bytes)
{
    static constexpr std::string_view kKey = "/Rotate";
    bool repaired = false;
    for (size_t found = bytes.find(kKey); found != std::string::npos; found = bytes.find(kKey, found + 1)) {
        const size_t keyEnd = found + kKey.size();
        if (keyEnd >= bytes.size() || !isPdfDelimiter(bytes[keyEnd]) || bytes[keyEnd] == '%') {
            continue;  // a longer name, or nothing after it
        }
        size_t at = keyEnd;
        while (at < bytes.size() && isPdfWhiteSpace(bytes[at])) {
            ++at;
        }
        if (at >= bytes.size() || isIndirectReference(bytes, at)) {
            continue;
        }
        const size_t end = pdfObjectEnd(bytes, at);
        if (end <= at || isUsableRotation(std::string_view(bytes).substr(at, end - at))) {
            continue;
        }
        // A value right after the key ("/Rotate(90)") needs a blank before
        // the 0, or the two would read as one name.
        size_t zeroAt = at;
        if (at == keyEnd) {
            if (end - at < 2) {
                continue;
            }
            bytes[zeroAt++] = ' ';
        }
        bytes[zeroAt] = '0';
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(zeroAt) + 1,
                  bytes.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        repaired = true;
    }
    return repaired;
}

std::string ConverterFailureReason(const std::string& messages)
{
    std::istringstream lines(messages);
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        const size_t error = line.find("Error: /");
        if (error != std::string::npos) {
            // Ghostscript's own words come first; its stacks follow them.
            std::string reason = "Ghostscript stopped with " + line.substr(error + 7) + ".";
            if (line.compare(error + 7, 10, "/undefined") == 0) {
                reason += " The drawing uses a name nothing defines: a procedure set it needs may be missing.";
            }
            return reason;
        }
        if (!line.empty() && line.rfind("pstoedit: version", 0) != 0) {
            last = line;
        }
    }
    return last.empty() ? std::string("no reason was given.") : last;
}

std::string SetPostScriptConverterProgram(std::string program)
{
    std::string previous = std::move(converterReplacement());
    converterReplacement() = std::move(program);
    return previous;
}

std::chrono::milliseconds SetPostScriptConversionTimeLimit(std::chrono::milliseconds limit)
{
    const std::chrono::milliseconds previous = conversionTimeLimit();
    conversionTimeLimit() = limit;
    return previous;
}

std::chrono::milliseconds PostScriptConversionTimeLimit()
{
    return conversionTimeLimit();
}

bool IsSafeConversionFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::string text = std::filesystem::absolute(folder, ec).string();
    if (ec || text.empty()) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::strchr("/._-+,=@", c) != nullptr;
    });
}

std::filesystem::path PostScriptWorkBase()
{
    const std::filesystem::path candidates[] = {QDir::tempPath().toStdString(), "/tmp", "/var/tmp"};
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code ec;
        if (!candidate.empty() && IsSafeConversionFolder(candidate) && std::filesystem::is_directory(candidate, ec)) {
            return std::filesystem::absolute(candidate, ec);
        }
    }
    return {};
}

PsConvertOutcome RunPostScriptConverter(const PsConvertRequest& request, const std::function<bool()>& keepGoing,
                                        std::string* error)
{
    QString program = QString::fromStdString(converterReplacement());
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("pstoedit"));
    }
    if (program.isEmpty()) {
        return failWith(error, "pstoedit is not installed.");
    }
    // Absolute paths, so that a file name starting with "-" is never read
    // as an option.
    std::error_code ec;
    const std::filesystem::path input = std::filesystem::absolute(request.input, ec);
    const std::filesystem::path output = std::filesystem::absolute(request.flatOutput, ec);

    QStringList arguments{QStringLiteral("-dt")};
    // Ghostscript's newer PDF interpreter draws without the PostScript
    // operators pstoedit watches, so PDF pages would come out empty.
    arguments << QStringLiteral("-psarg") << QStringLiteral("-dNEWPDF=false");
    // Ghostscript keeps coordinates in device pixels with 8 fraction bits;
    // at its default 72 dpi that rounds to 1/256 point (up to 0.0007 mm).
    arguments << QStringLiteral("-psarg") << QStringLiteral("-r7200");
    // pstoedit starts Ghostscript with SAFER delayed and never turns it on,
    // so a drawing could read, write and delete the user's files: SAFER, with
    // file access only to the private work folder (pstoedit's own files live
    // there). The folder is also pstoedit's TMPDIR, which it puts into a
    // shell command line: only a name without shell characters (and so
    // without the quote that would end Ghostscript's argument) is passed.
    const std::string work = std::filesystem::absolute(request.workFolder, ec).string();
    if (request.workFolder.empty() || !IsSafeConversionFolder(request.workFolder)) {
        return failWith(error, "The temporary folder cannot be given to the converter.");
    }
    arguments << QStringLiteral("-psarg") << QStringLiteral("-dSAFER");
    arguments << QStringLiteral("-psarg") << QString::fromStdString("--permit-file-all=\"" + work + "/\"");
    const std::string fonts = request.fontFolder.string();
    if (!fonts.empty() && fonts.find('"') == std::string::npos) {
        arguments << QStringLiteral("-psarg") << QString::fromStdString("-sFONTPATH=\"" + fonts + "\"");
    }
    arguments << QStringLiteral("-f") << QStringLiteral("ps") << qtPath(input) << qtPath(output);

    const std::chrono::milliseconds limit =
        request.timeLimit.count() > 0 ? request.timeLimit : PostScriptConversionTimeLimit();
    return runInGroup(program, arguments, work, keepGoing, limit, error, nullptr);
}

std::vector<int> PdfPageRotations(const std::filesystem::path& pdf, const std::filesystem::path& workFolder,
                                  const std::function<bool()>& keepGoing, std::string* error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (program.isEmpty()) {
        failWith(error, "Ghostscript is not installed.");
        return {};
    }
    if (!IsSafeConversionFolder(workFolder)) {
        failWith(error, "The temporary folder cannot be given to Ghostscript.");
        return {};
    }
    std::error_code ec;
    const std::string file = std::filesystem::absolute(pdf, ec).string();
    // The interpreter pstoedit drives (the older one) reads the pages; a
    // rotation is taken as it takes it: the inherited /Rotate, in quarter
    // turns. The file's name reaches Ghostscript as a string, never as code.
    const QStringList arguments{QStringLiteral("-q"),
                                QStringLiteral("-dSAFER"),
                                QStringLiteral("-dNODISPLAY"),
                                QStringLiteral("-dNOPAUSE"),
                                QStringLiteral("-dBATCH"),
                                QStringLiteral("-dNEWPDF=false"),
                                QString::fromStdString("--permit-file-read=" + file),
                                QString::fromStdString("-sBrantolPdf=" + file),
                                QStringLiteral("-c"),
                                QStringLiteral("BrantolPdf (r) file runpdfbegin 1 1 pdfpagecount { pdfgetpage "
                                               "/Rotate pget not { 0 } if cvi 90 idiv 3 and 90 mul = } for "
                                               "runpdfend quit")};
    const std::string work = std::filesystem::absolute(workFolder, ec).string();
    QByteArray output;
    if (runInGroup(program, arguments, work, keepGoing, PostScriptConversionTimeLimit(), error, &output) !=
        PsConvertOutcome::Converted) {
        return {};
    }
    std::vector<int> rotations;
    for (const QByteArray& line : output.split('\n')) {
        bool number = false;
        const int rotation = line.trimmed().toInt(&number);
        if (number && (rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270)) {
            rotations.push_back(rotation);
        }
    }
    return rotations;
}

void FlatPostScriptToTaggedText(std::istream& flat, std::ostream& tagged, const std::vector<int>& pageRotations)
{
    PageRotation rotation;
    int pageCount = 0;
    std::vector<std::string> operands;
    std::vector<std::string> path;  // the tagged lines of the path being built
    std::string subpathStart;       // the tagged moveto of the current subpath
    std::string line;
    while (std::getline(flat, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("%%Page:", 0) == 0) {
            ++pageCount;
            rotation.degrees = pageCount <= static_cast<int>(pageRotations.size()) ? pageRotations[pageCount - 1] : 0;
            std::istringstream words(line.substr(7));
            std::string number;
            if (words >> number && isNumberToken(number)) {
                tagged << "<Page Number=\"" << number << "\">\n";
            }
            continue;
        }
        // Strings are never path data: a line holding one is dropped whole,
        // so a "%" or an operator name inside it cannot be misread.
        if (line.find('(') != std::string::npos) {
            operands.clear();
            continue;
        }
        const size_t comment = line.find('%');
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (isNumberToken(word)) {
                operands.push_back(word);
                continue;
            }
            if (word == "newpath" || word == "clip" || word == "eoclip") {
                // A clipping path is never drawn.
                path.clear();
            } else if (word == "moveto" && operands.size() >= 2) {
                subpathStart = "<Path Type=\"Moveto\" Value=\"" + rotation.points(operands, 2) + "\">";
                path.push_back(subpathStart);
            } else if (word == "lineto" && operands.size() >= 2) {
                reopenAfterClose(path, subpathStart);
                path.push_back("<Path Type=\"Lineto\" Value=\"" + rotation.points(operands, 2) + "\">");
            } else if (word == "curveto" && operands.size() >= 6) {
                reopenAfterClose(path, subpathStart);
                path.push_back("<Path Type=\"Curveto\" Value=\"" + rotation.points(operands, 6) + "\">");
            } else if (word == "closepath") {
                path.push_back(kCloseTag);
            } else if (word == "stroke" || word == "fill" || word == "eofill") {
                const bool filled = word != "stroke";
                const char* tag = filled ? "Fill" : "Stroke";
                if (!path.empty()) {
                    tagged << '<' << tag << ">\n";
                    for (size_t i = 0; i < path.size(); ++i) {
                        tagged << path[i] << '\n';
                        // A fill closes every subpath by definition, and
                        // converters leave the closepath out before one.
                        const bool subpathEnds = i + 1 == path.size() || isMoveTag(path[i + 1]);
                        if (filled && subpathEnds && path[i] != kCloseTag) {
                            tagged << kCloseTag << '\n';
                        }
                    }
                    tagged << "</" << tag << ">\n";
                }
                path.clear();
            } else if (word == "setPageSize" && operands.size() >= 2) {
                rotation.width = number(operands[operands.size() - 2]);
                rotation.height = number(operands.back());
                tagged << "<ExtraJobInfo PageSize=\"" << joined(operands, 2) << "\">\n";
            }
            operands.clear();
        }
    }
}

bool FlatPostScriptToTaggedText(const std::filesystem::path& flat, const std::filesystem::path& tagged,
                                const std::vector<int>& pageRotations)
{
    std::ifstream in(flat, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ofstream out(tagged, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    FlatPostScriptToTaggedText(in, out, pageRotations);
    out.close();
    return !out.fail();
}
