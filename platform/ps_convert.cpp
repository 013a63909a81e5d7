#include "platform/ps_convert.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

namespace {

constexpr int kPollIntervalMs = 50;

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

}  // namespace

std::string SetPostScriptConverterProgram(std::string program)
{
    std::string previous = std::move(converterReplacement());
    converterReplacement() = std::move(program);
    return previous;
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
    // there). pstoedit splits its Ghostscript arguments at blanks unless
    // quoted; a folder whose name holds a quote cannot be passed.
    const std::string work = std::filesystem::absolute(request.workFolder, ec).string();
    if (request.workFolder.empty() || work.find('"') != std::string::npos) {
        return failWith(error, "The temporary folder cannot be given to Ghostscript.");
    }
    arguments << QStringLiteral("-psarg") << QStringLiteral("-dSAFER");
    arguments << QStringLiteral("-psarg") << QString::fromStdString("--permit-file-all=\"" + work + "/\"");
    const std::string fonts = request.fontFolder.string();
    if (!fonts.empty() && fonts.find('"') == std::string::npos) {
        arguments << QStringLiteral("-psarg") << QString::fromStdString("-sFONTPATH=\"" + fonts + "\"");
    }
    arguments << QStringLiteral("-f") << QStringLiteral("ps") << qtPath(input) << qtPath(output);

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(work));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // pstoedit runs Ghostscript as a child of its own: a group of their own
    // lets Cancel end both.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted()) {
        return failWith(error, "pstoedit cannot be started.");
    }
    while (!process.waitForFinished(kPollIntervalMs)) {
        if (process.state() == QProcess::NotRunning) {
            break;
        }
        // Its messages are not kept; draining keeps a chatty converter from
        // blocking on a full pipe.
        process.readAll();
        if (keepGoing && !keepGoing()) {
            if (const qint64 pid = process.processId(); pid > 0) {
                ::kill(-static_cast<pid_t>(pid), SIGKILL);
            }
            process.kill();
            process.waitForFinished();
            return PsConvertOutcome::Cancelled;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return failWith(error, "pstoedit failed: " + process.readAll().trimmed().toStdString());
    }
    return PsConvertOutcome::Converted;
}

void FlatPostScriptToTaggedText(std::istream& flat, std::ostream& tagged)
{
    std::vector<std::string> operands;
    std::vector<std::string> path;  // the tagged lines of the path being built
    std::string line;
    while (std::getline(flat, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("%%Page:", 0) == 0) {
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
            if (word == "newpath") {
                path.clear();
            } else if (word == "moveto" && operands.size() >= 2) {
                path.push_back("<Path Type=\"Moveto\" Value=\"" + joined(operands, 2) + "\">");
            } else if (word == "lineto" && operands.size() >= 2) {
                path.push_back("<Path Type=\"Lineto\" Value=\"" + joined(operands, 2) + "\">");
            } else if (word == "curveto" && operands.size() >= 6) {
                path.push_back("<Path Type=\"Curveto\" Value=\"" + joined(operands, 6) + "\">");
            } else if (word == "closepath") {
                path.push_back("<Path Type=\"Close\">");
            } else if (word == "stroke" || word == "fill" || word == "eofill") {
                const char* tag = word == "stroke" ? "Stroke" : "Fill";
                if (!path.empty()) {
                    tagged << '<' << tag << ">\n";
                    for (const std::string& element : path) {
                        tagged << element << '\n';
                    }
                    tagged << "</" << tag << ">\n";
                }
                path.clear();
            } else if (word == "setPageSize" && operands.size() >= 2) {
                tagged << "<ExtraJobInfo PageSize=\"" << joined(operands, 2) << "\">\n";
            }
            operands.clear();
        }
    }
}

bool FlatPostScriptToTaggedText(const std::filesystem::path& flat, const std::filesystem::path& tagged)
{
    std::ifstream in(flat, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ofstream out(tagged, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    FlatPostScriptToTaggedText(in, out);
    out.close();
    return !out.fail();
}
