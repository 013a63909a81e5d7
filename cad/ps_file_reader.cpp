/*
 * Turns a PostScript or PDF file into contours in the job's units. The constructor does the whole
 * conversion: it scans the file's head, prepares an input copy where one is needed, runs the
 * external converter in a private work folder, rewrites the flat result as tagged text and parses
 * that into a contour group. Parsing collects the moves of one path at a time and turns them into
 * a contour when the path closes, is followed by a new start or leaves its stroke or fill block.
 * Coordinates stay in points until GetContours shifts and scales the group and gives it away. A
 * cancel, a failure and a missing procedure set are each kept in their own member for the caller.
 */
#include "cad/ps_file_reader.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/matrix3.h"
#include "core/number_format.h"
#include "core/text_line_tokenizer.h"
#include "core/units.h"
#include "generated/string_ids.h"
#include "platform/leftover_files.h"
#include "platform/message_service.h"
#include "platform/postscript_fonts.h"
#include "platform/progress.h"
#include "platform/ps_convert.h"
#include "platform/string_table.h"

namespace {

// PreScan reads no further than this, so a comment whose line ends beyond the first 32000 bytes
// has no effect.
constexpr size_t kPreScanBytes = 32000;
// Lets PreScan index the first four bytes without a further length check.
constexpr size_t kPreScanMinimumBytes = 20;
constexpr size_t kProcSetPieceChars = 1023;
constexpr size_t kCopyBlockBytes = 4096;
// Contours are built in points with this tolerance, then given the tolerance
// of the job's units.
constexpr double kPointTolerance = 0.001;
// The two tolerances are the same length: 0.01 mm / 25.4 = 0.00039370 inch.
constexpr double kMetricTolerance = 0.01;
constexpr double kInchTolerance = 0.0003937007874;
// A point is 1/72 inch, so 72 points become 25.4 mm here, or 1 inch with the factor below.
constexpr double kPointsToMm = kMmPerInch / 72.0;
constexpr double kPointsToInches = 1.0 / 72.0;

bool startsWithNoCase(const std::string& text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        // The casts are needed because tolower is undefined for a negative char, which a byte
        // above 127 can be.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

bool equalsNoCase(const std::string& text, std::string_view other)
{
    return text.size() == other.size() && startsWithNoCase(text, other);
}

// "Value="x,y,...">" (or the numbers after any prefix) as exactly count
// numbers separated by commas, each written in full.
std::optional<std::vector<double>> numbersAfter(const std::string& token, std::string_view prefix, size_t count)
{
    // Unlike the element names, the prefix must match in case. With prefix Value=" and count 2,
    // the token Value="12.5,40"> is cut at the next quote to 12.5,40 and gives {12.5, 40}.
    if (token.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    std::string_view rest(token);
    rest.remove_prefix(prefix.size());
    const size_t quote = rest.find('"');
    if (quote != std::string_view::npos) {
        rest = rest.substr(0, quote);
    }
    std::vector<double> numbers;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        const std::optional<ParsedNumber> number = parseNumberPrefix(piece);
        // The number must fill the whole piece: 12x leaves a character over, so the complete token
        // is refused rather than read as 12.
        if (!number || number->length != piece.size()) {
            return std::nullopt;
        }
        numbers.push_back(number->value);
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    // Too many numbers are refused as well as too few, so callers may index the result up to count
    // without checking.
    if (numbers.size() != count) {
        return std::nullopt;
    }
    return numbers;
}

StringId tokenizerStatusText(int status)
{
    switch (status) {
    case TextLineTokenizer::kSuccess:
        return IDS_PS_TOKENIZER_NO_ERROR;
    case TextLineTokenizer::kNoFileName:
        return IDS_PS_TOKENIZER_INVALID_FILENAME;
    case TextLineTokenizer::kCannotOpen:
        return IDS_PS_TOKENIZER_OPEN_FAILED;
    case TextLineTokenizer::kEndOfFile:
        return IDS_PS_TOKENIZER_END_OF_FILE;
    case TextLineTokenizer::kUnclosedQuote:
        return IDS_PS_TOKENIZER_NO_CLOSING_QUOTE;
    case TextLineTokenizer::kUnclosedBracket:
        return IDS_PS_TOKENIZER_NO_CLOSING_BRACKET;
    case TextLineTokenizer::kTooManyTokens:
        return IDS_PS_TOKENIZER_TOO_MANY_TOKENS;
    default:
        return IDS_PS_TOKENIZER_UNKNOWN_ERROR;
    }
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The characters after the blanks up to the next blank (a comment's value).
std::string_view firstWord(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    size_t end = at;
    while (end < text.size() && !isBlank(text[end])) {
        ++end;
    }
    return text.substr(at, end - at);
}

// One resource of "%%DocumentNeededResources:" or its "%%+" lines ("procset
// Adobe_cshow 1.1 0", "font Helvetica"): a procedure set's name is listed.
void addNeededProcSet(std::string_view resource, std::vector<std::string>& procSets)
{
    const std::string_view kind = firstWord(resource);
    if (kind != "procset") {
        return;
    }
    // The pointer difference gives the blanks skipped before the kind. For " procset Adobe_cshow
    // 1.1 0" it is 1, plus 7 for the word, so the search for the name starts at offset 8; the
    // version numbers after the name are ignored.
    const size_t kindEnd = static_cast<size_t>(kind.data() - resource.data()) + kind.size();
    const std::string_view name = firstWord(resource.substr(kindEnd));
    if (!name.empty()) {
        procSets.emplace_back(name);
    }
}

// A PDF file starts with "%PDF-" within its first kilobyte, as readers take it.
bool isPdf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(1024, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than 1024 bytes makes the read fail but still counts what arrived; cutting to
    // that count keeps the padding zeros out of the search. A file that cannot be opened counts 0
    // and is no PDF.
    head.resize(static_cast<size_t>(file.gcount()));
    return head.find("%PDF-") != std::string::npos;
}

bool readWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    bytes = std::move(content).str();
    return !file.bad();
}

// The status-bar bar of a conversion: busy, with Cancel.
class ConversionProgress {
public:
    ConversionProgress()
    {
        StatusProgressOptions options;
        options.caption = appString(IDS_PS_CONVERTING);
        options.bounce = true;
        options.withCancel = true;
        m_bar = createStatusProgressBar(options);
    }
    // Called again and again while the converter runs; false asks it to stop. Without a bar
    // nothing can be cancelled, so the work goes on.
    bool KeepGoing()
    {
        if (!m_bar) {
            return true;
        }
        m_bar->StepIt(1);
        // The waiting messages are handled before the flag is read, so that a click on Cancel
        // already in the queue counts in this call.
        PumpWaitingMessages();
        return !m_bar->IsCancelled();
    }
    // Cancel was pressed, perhaps while the converter was ending.
    bool WasCancelled() const { return m_bar && m_bar->IsCancelled(); }

private:
    std::unique_ptr<StatusProgressBar> m_bar;
};

}  // namespace

PScriptFileReader::PScriptFileReader() = default;

PScriptFileReader::~PScriptFileReader() = default;

// Runs the conversion from start to end and leaves the outcome in the members: m_cancelled,
// m_error with m_reason, m_missingProcSet, or the contours in m_group. installFolder must end with
// a separator, because "PSInclude" is appended to it directly.
PScriptFileReader::PScriptFileReader(const std::string& path, const std::string& installFolder)
{
    // One private folder holds the converter's input copy, its output, the
    // tagged text and the converter's own temporary files; it goes with the
    // QTemporaryDir whatever happens below.
    // Under a base whose name no shell would read (the converter puts the
    // folder into a shell command line).
    const std::filesystem::path base = PostScriptWorkBase();
    if (base.empty()) {
        m_error = kConversionFailed;
        m_reason = appString(IDS_PS_NO_SAFE_TEMP_FOLDER);
        return;
    }
    // QTemporaryDir replaces the six X's with random characters, so two conversions running at
    // once get different folders.
    QTemporaryDir work(QString::fromStdString((base / (std::string(kWorkFolderPrefix) + "XXXXXX")).string()));
    if (!work.isValid()) {
        m_error = kConversionFailed;
        return;
    }
    // Marks the folder in use, so that a start of this program meanwhile
    // does not take it for the leftover of a killed one.
    LeftoverLock inUse;
    // inUse is declared after work and so destroyed before it: the mark is given up first and the
    // folder is deleted after that.
    inUse.LockWorkFolder(work.path().toStdString());
    const std::string folder = work.path().toStdString() + "/";
    std::string input = path;

    std::vector<std::string> procSets;
    std::string lineEnding;
    // PreScan fills m_boundingBox even when no procedure set is listed, and GetContours uses that
    // box later. A copy is made only when at least one set has to be put in.
    if (PreScan(path, procSets, m_boundingBox, lineEnding) && !procSets.empty()) {
        const std::string copy = folder + "procsets.ps";
        if (!CopyWithProcedureSets(path, copy, procSets, lineEnding, installFolder + "PSInclude", &m_missingProcSet)) {
            // No contours and no error: the import says the file holds no vectors.
            return;
        }
        input = copy;
    }

    // A page whose /Rotate Ghostscript refuses would refuse the whole file:
    // the converter reads a copy with such values read as 0.
    const bool pdf = isPdf(path);
    if (pdf) {
        std::string bytes;
        if (readWholeFile(path, bytes) && RepairPdfPageRotations(bytes)) {
            const std::string copy = folder + "rotations.pdf";
            std::ofstream out(copy, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            // Tested after close, so that an error in writing the last buffered bytes counts too.
            // If the copy failed, the converter gets the input it would have had without it.
            if (out) {
                input = copy;
            }
        }
    }

    PsConvertRequest request;
    request.input = input;
    request.flatOutput = folder + "flat.ps";
    request.workFolder = folder;
    std::error_code ec;
    const std::filesystem::path fonts = PostScriptFontsFolder();
    // The error_code form does not throw when the folder cannot be examined; the conversion then
    // simply runs without a font folder.
    if (!fonts.empty() && std::filesystem::is_directory(fonts, ec)) {
        request.fontFolder = fonts;
    }
    PsConvertOutcome outcome;
    std::string reason;
    {
        ConversionProgress progress;
        outcome = RunPostScriptConverter(request, [&progress] { return progress.KeepGoing(); }, &reason);
        // Cancel may be pressed after the last KeepGoing call, when the converter already reports
        // success. The user's choice wins over that outcome, and it must be read before the bar
        // goes out of scope.
        if (progress.WasCancelled()) {
            outcome = PsConvertOutcome::Cancelled;
        }
    }
    if (outcome == PsConvertOutcome::Cancelled) {
        m_cancelled = true;
        return;
    }
    if (outcome == PsConvertOutcome::TimedOut) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(PostScriptConversionTimeLimit());
        m_error = kConversionFailed;
        m_reason = appString(IDS_PS_CONVERSION_TIMED_OUT, {std::to_string(seconds.count())});
        return;
    }
    if (outcome != PsConvertOutcome::Converted) {
        m_error = kConversionFailed;
        m_reason = reason;
        return;
    }
    // The converter draws a PDF page unrotated on a page of the rotated
    // size: the rotations come from Ghostscript and are put right here.
    std::vector<int> rotations;
    // Only a PDF has rotations to ask for; for PostScript the list stays empty. The pages are read
    // from input, which may be the repaired copy, so that both steps see the same file.
    if (pdf) {
        ConversionProgress progress;
        bool cancelled = false;
        rotations = PdfPageRotations(input, folder, [&progress, &cancelled] {
            // The callback records the stop itself, because PdfPageRotations returns just a list
            // and a shortened one would look like a normal result.
            cancelled = !progress.KeepGoing();
            return !cancelled;
        });
        if (cancelled || progress.WasCancelled()) {
            m_cancelled = true;
            return;
        }
    }
    const std::string tagged = folder + "paths.txt";
    FlatPostScriptToTaggedText(request.flatOutput, tagged, rotations);
    ReadTaggedText(tagged);
}

// Shows a message and returns false when the text cannot be opened or parsed. Only the failed
// opening sets m_error; contours finished before a parse error stay in m_group.
bool PScriptFileReader::ReadTaggedText(const std::string& taggedPath)
{
    TextLineTokenizer tokenizer(taggedPath.c_str(), "");
    if (tokenizer.GetStatus() != TextLineTokenizer::kSuccess) {
        showMessageAt(appString(IDS_PS_FAILED_TO_OPEN_FILE), tokenizer);
        m_error = kOutputNotOpened;
        return false;
    }
    const bool parsed = parse(tokenizer);
    if (!parsed) {
        showMessageAt(appString(IDS_PS_ERROR_PROCESSING_FILE), tokenizer);
    }
    tokenizer.Close();
    return parsed;
}

void PScriptFileReader::showMessageAt(const std::string& message, const TextLineTokenizer& tokenizer) const
{
    showPlainMessage(appString(IDS_PS_MESSAGE_AT_LINE, {message, std::to_string(tokenizer.GetLineNumber()),
                                                        tokenizer.GetFileName(), tokenizer.GetLine()}),
                     MB_OK);
}

// Reads one tagged element per line and keeps the state between lines in m_stroke, m_fill, m_page
// and the collected moves. The flags and the move count are reset first, so nothing of an earlier
// run leaks in.
bool PScriptFileReader::parse(TextLineTokenizer& tokenizer)
{
    m_stroke = false;
    m_fill = false;
    m_moveCount = 0;
    for (;;) {
        const int status = tokenizer.ReadLine();
        if (status == TextLineTokenizer::kEndOfFile) {
            // A path still open here was never painted: it is not kept.
            m_moveCount = 0;
            return true;
        }
        if (status != TextLineTokenizer::kSuccess) {
            showMessageAt(appString(tokenizerStatusText(status)), tokenizer);
            return false;
        }
        const std::string first = tokenizer.GetToken(0);
        if (equalsNoCase(first, "<Stroke>")) {
            m_stroke = true;
        } else if (equalsNoCase(first, "</Stroke>")) {
            // The path is finished at the end of the block because an open path has no Close
            // element: a stroked line of one Moveto and one Lineto becomes a contour here. After a
            // Close the count is already 0 and the call does nothing.
            if (!finishPath()) {
                return false;
            }
            m_stroke = false;
        } else if (equalsNoCase(first, "<Fill>")) {
            m_fill = true;
        } else if (equalsNoCase(first, "</Fill>")) {
            if (!finishPath()) {
                return false;
            }
            m_fill = false;
        } else if (equalsNoCase(first, "<Path")) {
            // Path elements outside a stroke or fill block are skipped without being parsed, so
            // they neither become contours nor cause errors.
            if ((m_stroke || m_fill) && !parsePathElement(tokenizer)) {
                return false;
            }
        } else if (equalsNoCase(first, "<Page")) {
            const std::string second = tokenizer.GetToken(1);
            // The number starts after the first eight characters of the token; a token of eight or
            // fewer gives page 0. Contours built from here on carry this page number.
            m_page = second.size() > 8 ? atoiC(std::string_view(second).substr(8)) : 0;
        } else if (equalsNoCase(first, "<ExtraJobInfo")) {
            const std::optional<std::vector<double>> size = numbersAfter(tokenizer.GetToken(1), "PageSize=\"", 2);
            // The page size is a fallback: a box found by PreScan is kept, and so is the first
            // page size that gives a box that is not empty.
            if (size && m_boundingBox.IsEmpty()) {
                m_boundingBox = geBox2({0.0, 0.0}, {(*size)[0], (*size)[1]});
            }
        }
        // "<ImageData", "<EndImageData>" and anything else: not ours.
    }
}

// Adds one move to the path being collected. False means a malformed element and ends the whole
// parse: a wrong count of numbers, an unknown type, or a Lineto or Curveto with no Moveto before
// it.
bool PScriptFileReader::parsePathElement(TextLineTokenizer& tokenizer)
{
    const std::string type = tokenizer.GetToken(1);
    const std::string value = tokenizer.GetToken(2);
    PS_Move move;
    if (equalsNoCase(type, "Type=\"Moveto\"")) {
        // A new start ends the previous subpath, which becomes a contour of its own and stays
        // open. A Moveto therefore always lands at index 0 of m_moves.
        if (m_moveCount > 0 && !finishPath()) {
            return false;
        }
        const auto point = numbersAfter(value, "Value=\"", 2);
        if (!point) {
            return false;
        }
        move.kind = PS_Move::kMoveTo;
        move.x = (*point)[0];
        move.y = (*point)[1];
    } else if (equalsNoCase(type, "Type=\"Lineto\"")) {
        const auto point = numbersAfter(value, "Value=\"", 2);
        if (m_moveCount == 0 || !point) {
            return false;
        }
        move.kind = PS_Move::kLineTo;
        move.x = (*point)[0];
        move.y = (*point)[1];
    } else if (equalsNoCase(type, "Type=\"Curveto\"")) {
        const auto points = numbersAfter(value, "Value=\"", 6);
        if (m_moveCount == 0 || !points) {
            return false;
        }
        move.kind = PS_Move::kCurveTo;
        // The six numbers come in PostScript's curveto order: first control point, second control
        // point, end point.
        move.c1x = (*points)[0];
        move.c1y = (*points)[1];
        move.c2x = (*points)[2];
        move.c2y = (*points)[3];
        move.x = (*points)[4];
        move.y = (*points)[5];
    } else if (equalsNoCase(type, "Type=\"Close\">")) {
        move.kind = PS_Move::kClose;
        // m_moves only grows and is reused from path to path; m_moveCount says how many entries
        // belong to the current one. Entries past the count are left over from longer paths and
        // must not be read.
        if (static_cast<int>(m_moves.size()) <= m_moveCount) {
            m_moves.resize(m_moveCount + 1);
        }
        m_moves[m_moveCount++] = move;
        return finishPath();
    } else {
        showMessageAt(appString(IDS_PS_UNKNOWN_MOVE_TYPE), tokenizer);
        return false;
    }
    if (static_cast<int>(m_moves.size()) <= m_moveCount) {
        m_moves.resize(m_moveCount + 1);
    }
    m_moves[m_moveCount++] = move;
    return true;
}

// Turns the collected moves into one contour and adds it to the group. It returns true even when
// the path is dropped, because a degenerate path is no reason to stop reading the file.
bool PScriptFileReader::finishPath()
{
    const int count = m_moveCount;
    // Cleared before any return, so the path is used once, whether it is kept or dropped.
    m_moveCount = 0;
    // A lone Moveto or a lone Close draws nothing.
    if (count < 2) {
        return true;
    }
    const PS_Move& start = m_moves[0];
    if (start.x == DBL_MAX) {
        // A close cannot start a path: there is no point to start from.
        return true;
    }
    auto contour = std::make_unique<vdContour>(m_page, kPointTolerance);
    const gePoint2 first{start.x, start.y};
    bool built = contour->MoveTo2D(first);
    for (int i = 1; built && i < count; ++i) {
        const PS_Move& move = m_moves[i];
        switch (move.kind) {
        case PS_Move::kLineTo:
        case PS_Move::kMoveTo:
            built = contour->LineTo2D({move.x, move.y});
            break;
        case PS_Move::kCurveTo:
            // BezierTo2D takes the end point first and the two control points after it, unlike the
            // order in the tagged text.
            built = contour->BezierTo2D({move.x, move.y}, {move.c1x, move.c1y}, {move.c2x, move.c2y});
            break;
        case PS_Move::kClose:
            // Closing draws a line back to the start, so a triangle given as one Moveto, two
            // Linetos and a Close gets its third side here.
            built = contour->LineTo2D(first);
            break;
        default:
            built = false;
            break;
        }
    }
    if (!built || contour->IsEmpty() || contour->IsPoint()) {
        return true;
    }
    // The group is made with the first usable contour, so a null m_group means that the file gave
    // no vectors.
    if (!m_group) {
        m_group = std::make_unique<vdContourGroup>(true);
    }
    m_group->AddContour(contour.release());
    return true;
}

// Hands the contours over to the caller and leaves m_group empty, so a second call returns null,
// as does a file without vectors.
std::unique_ptr<vdContourGroup> PScriptFileReader::GetContours(bool metric)
{
    std::unique_ptr<vdContourGroup> group = std::move(m_group);
    if (!group) {
        return nullptr;
    }
    geBox2 bounds;
    group->ExtendBounds(bounds);
    if (!m_boundingBox.IsEmpty() && !bounds.IsEmpty()) {
        // Moves the lower left corner of the drawing onto that of the box: with the box starting
        // at (10, 20) and the contours at (12, 25), the shift is (-2, -5). It has to come before
        // the scaling, since the box is in points too.
        group->Transform(geMatrix3::Translation({m_boundingBox.minX - bounds.minX, m_boundingBox.minY - bounds.minY}));
    }
    group->SetTolerance(metric ? kMetricTolerance : kInchTolerance);
    const double scale = metric ? kPointsToMm : kPointsToInches;
    group->Transform(geMatrix3::Scaling(scale, scale));
    return group;
}

// Reads the comments at the head of a PostScript file: the procedure sets it needs, its bounding
// box and its line ending. False means the file is too short, cannot be opened or does not begin
// as a version 2 or 3 document, which is also how a PDF is passed over.
bool PScriptFileReader::PreScan(const std::string& path, std::vector<std::string>& procSets, geBox2& box,
                                std::string& lineEnding)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::string buffer(kPreScanBytes, '\0');
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.resize(static_cast<size_t>(file.gcount()));
    if (buffer.size() < kPreScanMinimumBytes) {
        return false;
    }
    size_t at = 0;
    // These four bytes open an EPS file with a binary header; the PostScript text in it begins
    // later, at the first percent sign.
    if (static_cast<unsigned char>(buffer[0]) == 0xC5 && static_cast<unsigned char>(buffer[1]) == 0xD0 &&
        static_cast<unsigned char>(buffer[2]) == 0xD3 && static_cast<unsigned char>(buffer[3]) == 0xC6) {
        at = buffer.find('%');
        if (at == std::string::npos) {
            return false;
        }
    }
    if (buffer.compare(at, 13, "%!PS-Adobe-3.") != 0 && buffer.compare(at, 13, "%!PS-Adobe-2.") != 0) {
        return false;
    }
    size_t end = at;
    while (end < buffer.size() && !isLineEnd(buffer[end])) {
        ++end;
    }
    if (end >= buffer.size()) {
        return false;
    }
    // The ending of the first line is taken as the document's own, and CopyWithProcedureSets
    // writes the inserted lines with it. It may be "\r", "\n" or "\r\n".
    lineEnding.assign(1, buffer[end]);
    if (buffer[end] == '\r' && end + 1 < buffer.size() && buffer[end + 1] == '\n') {
        lineEnding += '\n';
    }
    size_t lineStart = end + lineEnding.size();
    // The comment whose value a "%%+" line goes on with.
    enum class Continued { Nothing, ProcSetNames, NeededResources };
    Continued continued = Continued::Nothing;
    while (lineStart < buffer.size()) {
        // Only a complete line counts: one whose ending lies in the buffer.
        size_t lineEnd = lineStart;
        while (lineEnd < buffer.size() && !isLineEnd(buffer[lineEnd])) {
            ++lineEnd;
        }
        if (lineEnd >= buffer.size()) {
            break;
        }
        const std::string_view line(buffer.data() + lineStart, lineEnd - lineStart);
        if (line.rfind("%%BoundingBox:", 0) == 0) {
            std::string_view rest = line.substr(14);
            double values[4];
            int read = 0;
            for (; read < 4; ++read) {
                const std::optional<ParsedNumber> number = parseNumberPrefix(rest);
                if (!number) {
                    break;
                }
                values[read] = number->value;
                rest.remove_prefix(number->length);
            }
            // The four numbers are two opposite corners. A value with fewer, such as (atend),
            // leaves the box alone, and several complete comments give a box around them all.
            if (read == 4) {
                box.Extend(values[0], values[1]);
                box.Extend(values[2], values[3]);
            }
            continued = Continued::Nothing;
        } else if (line.rfind("%%IncludeResource: procset", 0) == 0) {
            procSets.emplace_back(firstWord(line.substr(std::strlen("%%IncludeResource: procset"))));
            continued = Continued::Nothing;
        } else if (line.rfind("%%DocumentProcSets:", 0) == 0) {
            procSets.emplace_back(firstWord(line.substr(std::strlen("%%DocumentProcSets:"))));
            continued = Continued::ProcSetNames;
        } else if (line.rfind("%%DocumentNeededResources:", 0) == 0) {
            addNeededProcSet(line.substr(std::strlen("%%DocumentNeededResources:")), procSets);
            continued = Continued::NeededResources;
        } else if (line.rfind("%%+", 0) == 0) {
            // A comment's value goes on over "%%+" lines.
            const std::string_view rest = line.substr(3);
            if (continued == Continued::ProcSetNames) {
                procSets.emplace_back(firstWord(rest));
            } else if (continued == Continued::NeededResources) {
                addNeededProcSet(rest, procSets);
            }
        } else {
            // Any other line ends the comment, so a later "%%+" line is not taken for more names.
            continued = Continued::Nothing;
        }
        // One line ending at a time: "\r\n" is one, "\n\n" is an empty line.
        lineStart = lineEnd + 1;
        if (buffer[lineEnd] == '\r' && lineStart < buffer.size() && buffer[lineStart] == '\n') {
            ++lineStart;
        }
    }
    return true;
}

// Allows ASCII letters, digits, underscore, dot and hyphen, compared by range so that the locale
// has no say. Without slashes, colons or two dots in a row, a name cannot lead out of the include
// folder: "cshow" passes, "../cshow" does not.
bool PScriptFileReader::IsPlainProcedureSetName(const std::string& name)
{
    if (name.empty() || name.find("..") != std::string::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    });
}

// Writes the document's first line, then the listed procedure sets, then the rest of the document.
// False can leave a partial output file; missingSet is filled only when a set was refused or could
// not be opened, and not for other failures.
bool PScriptFileReader::CopyWithProcedureSets(const std::string& input, const std::string& output,
                                              const std::vector<std::string>& procSets, const std::string& lineEnding,
                                              const std::string& includeFolder, std::string* missingSet)
{
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    char head[4];
    if (!in.read(head, 4) || std::memcmp(head, "%!PS", 4) != 0) {
        return false;
    }
    out.write(head, 4);
    // The first line, through its ending.
    char c = 0;
    // The "%!PS" line has to stay first in the output, so the sets go in after it. For "\r\n" the
    // second character is copied here too; otherwise it would end up behind the inserted text.
    while (in.get(c)) {
        out.put(c);
        if (!lineEnding.empty() && c == lineEnding[0]) {
            if (lineEnding.size() > 1 && in.get(c)) {
                out.put(c);
            }
            break;
        }
    }
    for (const std::string& listed : procSets) {
        std::string name = listed;
        // The files in the folder are named without this prefix: "Adobe_cshow" is looked up as
        // "cshow.ps_inc". missingSet still reports the name as the document lists it.
        if (name.rfind("Adobe_", 0) == 0) {
            name.erase(0, 6);
        }
        // The name comes from the file: it may only name a file of the folder.
        std::ifstream set;
        if (IsPlainProcedureSetName(name)) {
            set.open(includeFolder + "/" + name + ".ps_inc");
        }
        if (!set.is_open()) {
            if (missingSet != nullptr) {
                *missingSet = listed;
            }
            return false;
        }
        // Pieces of at most 1023 characters up to each newline, each written
        // with the document's line ending: an over-long line is split.
        std::string piece;
        while (true) {
            piece.clear();
            bool ended = false;
            while (piece.size() < kProcSetPieceChars && set.get(c)) {
                if (c == '\n') {
                    ended = true;
                    break;
                }
                piece += c;
            }
            // Stops only when nothing was read and the file is at its end. An empty line has ended
            // set and is written, and a last line without a newline is written before the next
            // pass stops.
            if (piece.empty() && !ended && !set) {
                break;
            }
            // Drops the carriage return of a "\r\n" line, since the document's own ending is added
            // below. A line of 1500 characters comes out as pieces of 1023 and 477.
            if (!piece.empty() && piece.back() == '\r') {
                piece.pop_back();
            }
            out << piece << lineEnding;
            if (!out) {
                return false;
            }
        }
    }
    std::vector<char> block(kCopyBlockBytes);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last read is usually short and sets the fail state, yet its bytes still count: they
        // are written before the loop tests the stream again.
        const std::streamsize got = in.gcount();
        if (got > 0 && !out.write(block.data(), got)) {
            return false;
        }
    }
    // Closing writes out what is still buffered, so the result is tested after it; a full disk may
    // show up only here.
    out.close();
    return !out.fail();
}
