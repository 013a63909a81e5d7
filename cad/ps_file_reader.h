#pragma once
// Reads an EPS, Illustrator or PDF drawing into contours in two stages: the
// converter (platform/ps_convert.h) turns the file into tagged path text,
// and the reader parses that text into a contour group in PostScript points.
// Before the conversion the file's structuring comments are pre-scanned for
// its bounding box and for named procedure sets; a file that asks for them
// is converted from a copy with our own procedure sets ("PSInclude" of the
// install folder) inserted after its first line.
//
// Every temporary file lives in one private folder of the user's temporary
// folder, removed before the constructor returns, whatever happened.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/box2.h"

class TextLineTokenizer;
class vdContourGroup;

// One element of a path as the tagged text gives it.
struct PS_Move {
    enum Kind : int32_t { kNone = 0, kMoveTo = 1, kLineTo = 2, kCurveTo = 3, kClose = 4 };
    int32_t kind = kNone;
    double x = DBL_MAX;  // the end point; DBL_MAX for a close
    double y = DBL_MAX;
    double c1x = DBL_MAX;  // a curve's control points; DBL_MAX otherwise
    double c1y = DBL_MAX;
    double c2x = DBL_MAX;
    double c2y = DBL_MAX;
};

class PScriptFileReader {
public:
    enum ErrorCode : int32_t {
        kNoError = 0,
        kOutputNotOpened = 1,   // the converter's output could not be opened
        kConversionFailed = 3,  // the converter failed
    };

    // Converts and parses the file (the status-bar bar shows busy with
    // Cancel meanwhile); read the error code and GetContours afterwards.
    // installFolder ends with "/" ("PSInclude" lies below it).
    PScriptFileReader(const std::string& path, const std::string& installFolder);
    // An empty reader: ReadTaggedText fills it.
    PScriptFileReader();
    ~PScriptFileReader();
    PScriptFileReader(const PScriptFileReader&) = delete;
    PScriptFileReader& operator=(const PScriptFileReader&) = delete;

    int32_t GetErrorCode() const { return m_error; }
    // Why the conversion failed, when that is known beyond the error code
    // (the time limit, no usable temporary folder); empty otherwise.
    const std::string& GetFailureReason() const { return m_reason; }
    // The user pressed Cancel while the file was converted: nothing was read
    // and nothing is to be reported.
    bool WasCancelled() const { return m_cancelled; }
    // The procedure set the file asks for that this program does not have
    // (nothing was converted then); empty otherwise.
    const std::string& GetMissingProcedureSet() const { return m_missingProcSet; }
    // In points: the file's "%%BoundingBox:" or the converter's page size.
    const geBox2& GetBoundingBox() const { return m_boundingBox; }

    // Hands the contours over (the reader forgets them), their lower-left
    // corner moved onto the bounding box's when both are known, scaled from
    // points to millimetres (metric) or inches, with the tolerance of those
    // units. Null when nothing was read.
    std::unique_ptr<vdContourGroup> GetContours(bool metric);

    // Parses a tagged text file, reporting a fault with its line; the
    // contours read before a fault are kept. False when the file cannot be
    // opened (error 1) or the parse fails.
    bool ReadTaggedText(const std::string& taggedPath);

    // The pre-scan of a file's first 32000 bytes: false when it is shorter
    // than 20 bytes or no "%!PS-Adobe-3." / "%!PS-Adobe-2." file (a DOS EPS
    // file is looked at from its first "%"). Adds the "%%BoundingBox:" to box
    // and appends every "%%IncludeResource: procset" and
    // "%%DocumentProcSets:" name, and every procset of
    // "%%DocumentNeededResources:", with the names of their "%%+" lines;
    // lineEnding is the first line's ending.
    static bool PreScan(const std::string& path, std::vector<std::string>& procSets, geBox2& box,
                        std::string& lineEnding);
    // Writes input to output with each named procedure set, from
    // "<includeFolder>/<name without Adobe_>.ps_inc", after the first line.
    // False when the input does not start with "%!PS", a name is not a plain
    // file name ([A-Za-z0-9_.-], no ".."), a set is missing or a write fails;
    // missingSet (when given) then receives the name, as the file wrote it,
    // of the set that is not there (empty for the other failures).
    static bool CopyWithProcedureSets(const std::string& input, const std::string& output,
                                      const std::vector<std::string>& procSets, const std::string& lineEnding,
                                      const std::string& includeFolder, std::string* missingSet = nullptr);
    // Whether a procedure-set name (after "Adobe_" is dropped) may name a
    // file of the include folder.
    static bool IsPlainProcedureSetName(const std::string& name);

private:
    bool parse(TextLineTokenizer& tokenizer);
    bool parsePathElement(TextLineTokenizer& tokenizer);
    bool finishPath();
    void showMessageAt(const std::string& message, const TextLineTokenizer& tokenizer) const;

    int32_t m_error = kNoError;
    std::unique_ptr<vdContourGroup> m_group;
    std::vector<PS_Move> m_moves;
    int m_moveCount = 0;
    geBox2 m_boundingBox;
    int32_t m_page = 0;
    bool m_stroke = false;
    bool m_fill = false;
    bool m_cancelled = false;
    std::string m_reason;
    std::string m_missingProcSet;
};
