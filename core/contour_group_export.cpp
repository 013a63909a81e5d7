// vdContourGroup::ExportEps and ExportAi: the selected vectors as stroked
// PostScript paths for other programs. Numbers go through formatFixed, so the
// file never depends on the user's locale; the date uses English names.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/bezier_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_operations.h"
#include "core/number_format.h"
#include "core/units.h"

namespace {

// Points per millimetre and per inch.
constexpr double kPointsPerMm = 72.0 / kMmPerInch;
constexpr double kPointsPerInch = 72.0;
constexpr int kBoxDecimals = 8;
constexpr int kPathDecimals = 6;

// Selects the header, operator words and trailer in Export; the geometry is written by the same
// WritePaths for both.
enum class PathDialect { Eps, Illustrator };

// PostScript is postfix, so these words are put after their coordinates on the line, never before.
struct PathWords {
    const char* moveTo;
    const char* lineTo;
    const char* curveTo;
    const char* stroke;
};

constexpr PathWords kEpsWords{"moveto", "lineto", "curveto", "stroke"};
// These short operators are not PostScript's own: they come from the Adobe_Illustrator_AI3
// procedure set, which the header in Export includes and initializes before any path is written.
constexpr PathWords kIllustratorWords{"m", "L", "c", "S"};

// "%A, %B %d, %Y" with English names whatever the locale; empty when the
// time cannot be converted.
std::string CreationDate()
{
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The range checks guard the two table lookups below; a value outside them gives an empty
    // date, and the export still goes on.
    if (now == std::time_t(-1) || localtime_r(&now, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6 ||
        local.tm_mon < 0 || local.tm_mon > 11)
        return {};
    char day[8];
    std::snprintf(day, sizeof day, "%02d", local.tm_mday);
    // tm_year counts from 1900, so a stored 100 is written as 2000.
    return std::string(kDays[local.tm_wday]) + ", " + kMonths[local.tm_mon] + " " + day + ", " +
           formatInt(local.tm_year + 1900);
}

// Writes lines ending in CRLF to a file beside the target, renamed over it
// only when every write and the close succeeded.
class SafeTextFile {
public:
    // The partial file sits in the target's own directory, so the final rename does not have to
    // cross file systems. Binary mode keeps the CRLF that Line writes from being translated. A
    // failed open is not reported here; callers ask IsOpen.
    explicit SafeTextFile(const std::string& path) : m_path(path), m_partial(path + ".partial")
    {
        m_file = std::fopen(m_partial.c_str(), "wb");
    }
    // Covers every exit without a successful Commit, early returns and exceptions included: the
    // handle is closed first, then the partial file is removed. The error_code overload is used
    // because a destructor must not throw.
    ~SafeTextFile()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
        if (!m_committed) {
            std::error_code ignored;
            std::filesystem::remove(m_partial, ignored);
        }
    }
    SafeTextFile(const SafeTextFile&) = delete;
    SafeTextFile& operator=(const SafeTextFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    void Line(const std::string& text)
    {
        // Failure is sticky: after the first failed write, later lines are dropped and Commit
        // returns false, so callers can write a whole document without checking each line.
        if (m_file == nullptr || m_failed)
            return;
        if (std::fputs(text.c_str(), m_file) == EOF || std::fputs("\r\n", m_file) == EOF)
            m_failed = true;
    }
    // For errors in the content rather than the disk, such as an arc without a cubic; it makes
    // Commit refuse the rename.
    void Fail() { m_failed = true; }
    // Closes and renames; false (and no file left) when anything failed.
    bool Commit()
    {
        if (m_file == nullptr)
            return false;
        // fputs only fills a buffer, so a full disk may show up no earlier than this flush or the
        // close below; both results are needed before the old target may be replaced.
        const bool flushed = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
        // Closed even when the flush failed, and the handle is then cleared so that the destructor
        // does not close it a second time.
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (m_failed || !flushed || !closed)
            return false;
        std::error_code error;
        // The rename replaces an existing target. If it fails, m_committed stays false, the old
        // target remains and the destructor removes the partial file.
        std::filesystem::rename(m_partial, m_path, error);
        m_committed = !error;
        return m_committed;
    }

private:
    std::string m_path;
    std::string m_partial;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
    bool m_committed = false;
};

// Joins the scaled points as "x y x y" in the order given, which is the operand order of the word
// that follows: for a curve, first control, second control, end. At 72 points per inch, the point
// (1, 2) becomes 72 and 144 with six decimals.
std::string Coordinates(std::initializer_list<gePoint2> points, double scale)
{
    std::string text;
    for (const gePoint2& point : points) {
        if (!text.empty())
            text += ' ';
        text += formatFixed(point.x * scale, kPathDecimals) + ' ' + formatFixed(point.y * scale, kPathDecimals);
    }
    return text;
}

// One stroked path per contour; false when an arc gives no cubic.
bool WritePaths(SafeTextFile& file, const vdContourList& contours, double scale, const PathWords& words)
{
    for (vdContour* contour : contours) {
        if (contour->IsEmpty())
            continue;
        // Sets the current point. The spans after it write only where they end, since each starts
        // where the one before it stopped.
        file.Line(Coordinates({contour->GetStartPoint().XY()}, scale) + ' ' + words.moveTo);
        vdSpanPosition position = contour->GetHeadPosition();
        while (position) {
            const vdSpan* span = contour->GetNextSpan(position);
            if (span->IsArcKind()) {
                // The converted span is a new object owned here and freed after its line is
                // written; the contour itself keeps its arc.
                std::unique_ptr<vdBezierSpan> cubic(ArcToBezierSpan(span));
                if (!cubic)
                    return false;
                // The end point is taken from the arc itself, not from the cubic, so rounding in
                // the conversion cannot shift the point at which the next span starts.
                file.Line(Coordinates({cubic->control1, cubic->control2, span->end.XY()}, scale) + ' ' +
                          words.curveTo);
            } else if (span->type == vdSpanBezier) {
                // The cast is unchecked and relies on the type tag tested just above.
                const auto* bezier = static_cast<const vdBezierSpan*>(span);
                file.Line(Coordinates({bezier->control1, bezier->control2, bezier->end.XY()}, scale) + ' ' +
                          words.curveTo);
            } else {
                // Whatever is neither an arc nor a Bezier is written as a straight line to its
                // end.
                file.Line(Coordinates({span->end.XY()}, scale) + ' ' + words.lineTo);
            }
        }
        // Stroking ends the path, so each contour is painted on its own. No closing operator is
        // written; a closed contour returns to its start through its last span.
        file.Line(words.stroke);
    }
    return true;
}

bool Export(const vdContourList& contours, const std::string& path, bool metric, PathDialect dialect)
{
    // This and the box test below come before the file is opened, so a refused export touches
    // nothing on disk.
    if (path.empty() || contours.empty())
        return false;
    geBox2 box;
    for (vdContour* contour : contours)
        box.Extend(contour->GetBounds());
    if (box.IsEmpty())
        return false;
    // Both scales lead to the same size on paper: 25.4 mm times 72 / 25.4 and 1 inch times 72 are
    // each 72 points.
    const double scale = metric ? kPointsPerMm : kPointsPerInch;
    // Lower left corner, then upper right, in the same scaled units as the paths, so box and
    // drawing agree.
    const std::string boxText = formatFixed(box.minX * scale, kBoxDecimals) + ' ' +
                                formatFixed(box.minY * scale, kBoxDecimals) + ' ' +
                                formatFixed(box.maxX * scale, kBoxDecimals) + ' ' +
                                formatFixed(box.maxY * scale, kBoxDecimals);
    const std::string date = CreationDate();

    SafeTextFile file(path);
    if (!file.IsOpen())
        return false;
    if (dialect == PathDialect::Eps) {
        for (const std::string& line :
             {std::string("%!PS-Adobe-3.0 EPSF-3.0"), "%%BoundingBox: " + boxText, std::string("%%Creator: Drovia Pro"),
              std::string("%%Title: Exported data from Drovia Pro"), "%%CreationDate: " + date,
              std::string("%%EndComments"), std::string("%%BeginSetup"), std::string("%%EndSetup"),
              std::string("%%BeginProlog"), std::string("%%EndProlog"), std::string()})
            file.Line(line);
        // The header is already in the partial file by now, so a failed path cannot simply return
        // true from here: the failure is recorded and Commit then discards the file.
        if (!WritePaths(file, contours, scale, kEpsWords))
            file.Fail();
        return file.Commit();
    }
    // The order matters: each procedure set is included in the prolog before the setup section
    // initializes it, with Adobe_packedarray initialized first, in the prolog itself. The last
    // lines set the stroke state the paths are drawn with: black, butt caps, mitred joins, a width
    // of 1 point, a miter limit of 4 and no dashes.
    for (const std::string& line : {std::string("%!PS-Adobe-3.0"),
                                    std::string("%%Creator: Adobe Illustrator(TM) 3.2"),
                                    std::string("%%Title: Exported data from Drovia Pro"),
                                    "%%CreationDate: " + date,
                                    "%%BoundingBox: " + boxText,
                                    std::string("%%DocumentProcessColors: Black"),
                                    std::string("%%DocumentNeededResources: procset Adobe_packedarray 2.0 0"),
                                    std::string("%%+ procset Adobe_cshow 1.1 0"),
                                    std::string("%%+ procset Adobe_customcolor 1.0 0"),
                                    std::string("%%+ procset Adobe_Illustrator_AI3 1.0 1"),
                                    std::string("%AI3_ColorUsage: Color"),
                                    std::string("%AI3_DocumentPreview: None"),
                                    std::string("%%PageOrigin:0 0"),
                                    std::string("%%EndComments"),
                                    std::string("%%BeginProlog"),
                                    std::string("%%IncludeResource: procset Adobe_packedarray 2.0 0"),
                                    std::string("Adobe_packedarray /initialize get exec"),
                                    std::string("%%IncludeResource: procset Adobe_cshow 1.1 0"),
                                    std::string("%%IncludeResource: procset Adobe_customcolor 1.0 0"),
                                    std::string("%%IncludeResource: procset Adobe_Illustrator_AI3 1.0 1"),
                                    std::string("%%EndProlog"),
                                    std::string("%%BeginSetup"),
                                    std::string("Adobe_cshow /initialize get exec"),
                                    std::string("Adobe_customcolor /initialize get exec"),
                                    std::string("Adobe_Illustrator_AI3 /initialize get exec"),
                                    std::string("%%EndSetup"),
                                    std::string("0 A"),
                                    std::string("0 R"),
                                    std::string("0 0 0 1 K"),
                                    std::string("0 J 0 j 1 w 4 M []0 d")})
        file.Line(line);
    // After a failure the trailer loop below still runs, but Line drops its text and Commit
    // returns false.
    if (!WritePaths(file, contours, scale, kIllustratorWords))
        file.Fail();
    // The procedure sets are terminated in the reverse of the order in which the header
    // initialized them, after the page has been shown.
    for (const char* line : {"%%PageTrailer", "gsave annotatepage grestore showpage", "%%Trailer",
                             "Adobe_Illustrator_AI3 /terminate get exec", "Adobe_customcolor /terminate get exec",
                             "Adobe_cshow /terminate get exec", "Adobe_packedarray /terminate get exec", "%%EOF"})
        file.Line(line);
    return file.Commit();
}

}  // namespace

bool vdContourGroup::ExportEps(const std::string& path, bool metric)
{
    return Export(m_contours, path, metric, PathDialect::Eps);
}

// Ownership plays no part in either export: the contours are only read, so a borrowing group can
// be written as well as an owning one.
bool vdContourGroup::ExportAi(const std::string& path, bool metric)
{
    return Export(m_contours, path, metric, PathDialect::Illustrator);
}
