#include "platform/dwg_convert.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fstream>

namespace {

constexpr int kConversionTimeoutMs = 120'000;

bool failWith(std::string* error, std::string why)
{
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

QString qtPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

}  // namespace

std::string DwgVersionWord(const std::filesystem::path& dwg)
{
    std::ifstream stream(dwg, std::ios::binary);
    char word[6] = {};
    if (!stream.read(word, sizeof word)) {
        return {};
    }
    return std::string(word, sizeof word);
}

bool ConvertDwgToDxf(const std::filesystem::path& dwg, const std::filesystem::path& dxf, std::string* error)
{
    if (DwgVersionWord(dwg) != "AC1015") {
        return failWith(error, "Only DWG files of version R2000 (AC1015) can be read.");
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (program.isEmpty()) {
        return failWith(error, "ogr2ogr (GDAL) is not installed.");
    }
    std::error_code ec;
    std::filesystem::remove(dxf, ec);
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-f"), QStringLiteral("DXF"), qtPath(dxf), qtPath(dwg)});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted()) {
        return failWith(error, "ogr2ogr cannot be started.");
    }
    if (!process.waitForFinished(kConversionTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return failWith(error, "ogr2ogr did not finish.");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !std::filesystem::exists(dxf, ec)) {
        return failWith(error, "ogr2ogr failed: " + process.readAll().trimmed().toStdString());
    }
    return true;
}
