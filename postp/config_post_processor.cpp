// Writing machine files with a post-processor read from a ".pp" file.
#include "postp/config_post_processor.h"

#include "core/units.h"
#include "platform/string_table.h"
#include "postp/pp_support.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Turns a stream of moves into a machine file by filling a table of variables and then writing the
// sections of text that go with each event. Begin opens a temporary file, loads the variables and
// writes the header section; OutputMove updates the variables and picks a section for each move;
// NextToolpath reloads the variables between toolpaths; End writes the footer and renames the file
// into place. The choice of section rests on the kind of move written last. A failed write is
// remembered in m_writeFailed until a later Begin opens a new file, and a file never brought to
// End is removed.
BRANTOL_IMPLEMENT_ABSTRACT(mcConfigPostProcessor, mcToolpathOutput)

namespace {

constexpr double kPi = 3.141592653589793;
// A wrap circumference at or below this is no cylinder: nothing is wrapped.
constexpr double kSmallestWrapCircumference = 0.0001;
// Rotary positions closer than this (degrees) are the same index.
constexpr double kRotaryIndexTolerance = 0.001;

// The parts of a machine file's path that the TOOLPATH_* variables show.
struct PathParts {
    std::string folder;     // without its final "/"; empty when the path has none
    std::string stem;       // file name without folder and extension
    std::string extension;  // with its dot; empty when there is none
};

// Splits at the last slash and then at the last dot of the name: "/jobs/part.v2.tap" gives
// "/jobs", "part.v2" and ".tap". A name whose only dot comes first, such as ".setup", is all stem
// and has no extension.
PathParts splitPath(const std::string& path)
{
    PathParts parts;
    const size_t slash = path.find_last_of('/');
    std::string name = path;
    if (slash != std::string::npos) {
        parts.folder = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) {
        parts.stem = name.substr(0, dot);
        parts.extension = name.substr(dot);
    } else {
        parts.stem = name;
    }
    return parts;
}

}  // namespace

mcConfigPostProcessor::mcConfigPostProcessor(const std::filesystem::path& ppPath) : m_path(ppPath)
{
    Read();
}

mcConfigPostProcessor::~mcConfigPostProcessor()
{
    // Destroyed before End: the partial file must not survive.
    DiscardOutput();
}

const mcPP_Paragraph* mcConfigPostProcessor::section(mcPP_Section which) const
{
    return m_sections[static_cast<size_t>(which)].get();
}

// Answers from the sections and settings the post has, so callers can adapt the moves they send.
// Arcs need both directions and no wrapping: wrapping turns one axis into degrees, and OutputMove
// stores arc points as plain lengths.
bool mcConfigPostProcessor::Supports(int feature) const
{
    switch (feature) {
    case mcFeatureToolChange:
        return has(mcPP_Section::ToolChange);
    case mcFeatureArcs:
        return m_wrapMode == mcPP_WrapMode::None && has(mcPP_Section::CwArcMove) && has(mcPP_Section::CcwArcMove);
    case mcFeaturePrintDirect:
        return m_printDirect;
    case mcFeatureRotaryA:
        return m_rotarySupport;
    case mcFeatureWrapX:
        return m_wrapMode == mcPP_WrapMode::X;
    case mcFeatureWrapY:
        return m_wrapMode == mcPP_WrapMode::Y;
    case mcFeatureRotaryIndex:
        return has(mcPP_Section::RotaryAIndex);
    case mcFeatureDirectOutput:
        return !m_directOutput.empty();
    default:
        return false;
    }
}

// The optional always holds a string, an empty one when no direct output is set;
// mcFeatureDirectOutput is the test for that.
std::optional<std::string> mcConfigPostProcessor::GetDirectOutput() const
{
    return m_directOutput;
}

// Takes a length in the header's units to the post's output units, counting a missing header as
// millimetres: 2 inches become 50.8 for a millimetre post. The value is rounded to float on the
// way in and again after a conversion, so results carry float precision although the type is
// double. Since it reads m_header, that must be set before any length is converted.
double mcConfigPostProcessor::ConvertLength(double value) const
{
    const float single = static_cast<float>(value);
    const bool headerMm = m_header == nullptr || m_header->unitsMm;
    if (headerMm == m_outputMm)
        return single;
    if (m_outputMm)
        return static_cast<float>(static_cast<double>(single) * static_cast<double>(kMmPerInchF));
    return static_cast<float>(static_cast<double>(single) / static_cast<double>(kMmPerInchF));
}

// Maps a speed linearly onto the output range, rounding to the nearest whole number. With speeds
// 1000 to 5000 and outputs 0 to 100, a speed of 2000 lies a quarter of the way and gives 25.
// Speeds outside the range take the output of the nearer end; zero and negative speeds pass
// through unmapped.
int mcConfigPostProcessor::MapSpindleSpeed(int speed) const
{
    const mcPP_SpindleRange& range = m_spindleRange;
    if (!range.enabled || speed <= 0)
        return speed;
    // These two tests also keep the division below from meeting a zero span: when minSpeed equals
    // maxSpeed, every speed returns here or at the next test.
    if (speed <= range.minSpeed)
        return range.minOutput;
    if (speed >= range.maxSpeed)
        return range.maxOutput;
    // In doubles: the range comes from the file and may span the whole int range.
    const double fraction = (static_cast<double>(speed) - range.minSpeed) /
                            (static_cast<double>(range.maxSpeed) - range.minSpeed);
    const double mapped = std::floor(fraction * (static_cast<double>(range.maxOutput) - range.minOutput) + 0.5);
    const double output = range.minOutput + mapped;
    return output > range.maxOutput ? range.maxOutput : static_cast<int>(output);
}

bool mcConfigPostProcessor::isWrapping() const
{
    return m_wrapMode != mcPP_WrapMode::None && m_circumference > kSmallestWrapCircumference;
}

// Turns a length along the wrapped axis into degrees round the cylinder: with a circumference of
// 200, an X of 50 becomes 90. The value must already be in output units, as m_circumference is. A
// post that does not wrap X gets the length back unchanged.
double mcConfigPostProcessor::WrapX(double outputX) const
{
    if (m_wrapMode == mcPP_WrapMode::X && m_circumference > kSmallestWrapCircumference)
        return outputX / m_circumference * 360.0;
    return outputX;
}

double mcConfigPostProcessor::WrapY(double outputY) const
{
    if (m_wrapMode == mcPP_WrapMode::Y && m_circumference > kSmallestWrapCircumference)
        return outputY / m_circumference * 360.0;
    return outputY;
}

// The offset applies whichever axis is wrapped, and only while the circumference is large enough
// to wrap at all.
double mcConfigPostProcessor::WrapZ(double outputZ) const
{
    return isWrapping() ? outputZ + m_wrapZOffset : outputZ;
}

// Fills the variables from one toolpath's header, for Begin (first is true) and NextToolpath. It
// relies on m_header already pointing at this header, and on the wrap circumference and offset
// being current, because the conversions read them.
void mcConfigPostProcessor::LoadHeader(const mcToolpathOutputHeader& header, bool first)
{
    const mcToolData& tool = header.toolData;
    num(mcPP_Var::SpindleSpeed).SetValue(MapSpindleSpeed(tool.spindleSpeed));
    num(mcPP_Var::PlungeRate).SetValue(ConvertFeedRate(tool.plungeRate));
    num(mcPP_Var::FeedRate).SetValue(ConvertFeedRate(tool.feedRate));
    // CutRate keeps the tool's own feed rate for the whole toolpath, while OutputMove changes
    // FeedRate to suit each kind of move.
    num(mcPP_Var::CutRate).SetValue(ConvertFeedRate(tool.feedRate));
    // Only the first toolpath resets the line number; later ones carry on the count.
    if (first)
        num(mcPP_Var::LineNumber).SetValue(m_lineNumberStart);

    const mcToolpathPosData& pos = header.posData;
    const double homeX = WrapX(ConvertLength(pos.homeX));
    const double homeY = WrapY(ConvertLength(pos.homeY));
    const double homeZ = WrapZ(ConvertLength(pos.homeZ));
    num(mcPP_Var::XPosition).SetValue(homeX);
    num(mcPP_Var::XHomePosition).SetValue(homeX);
    num(mcPP_Var::YPosition).SetValue(homeY);
    num(mcPP_Var::YHomePosition).SetValue(homeY);
    num(mcPP_Var::ZPosition).SetValue(homeZ);
    num(mcPP_Var::ZHomePosition).SetValue(homeZ);
    num(mcPP_Var::APosition).SetValue(pos.homeA);
    num(mcPP_Var::AHomePosition).SetValue(pos.homeA);
    num(mcPP_Var::SafeZHeight).SetValue(WrapZ(ConvertLength(pos.GetSafeZ())));

    // Cleared so that no arc values of the toolpath before are left over.
    for (mcPP_Var arc : {mcPP_Var::ArcStartX, mcPP_Var::ArcStartY, mcPP_Var::ArcMidX, mcPP_Var::ArcMidY,
                         mcPP_Var::ArcMidXInc, mcPP_Var::ArcMidYInc, mcPP_Var::ArcCentreIInc,
                         mcPP_Var::ArcCentreJInc, mcPP_Var::ArcCentreIAbs, mcPP_Var::ArcCentreJAbs,
                         mcPP_Var::ArcRadius, mcPP_Var::ArcAngle})
        num(arc).SetValue(0.0);

    const mcMaterialBounds& box = header.material;
    // The material box stays in lengths even when an axis is wrapped; only positions go through
    // WrapX, WrapY and WrapZ.
    num(mcPP_Var::XMin).SetValue(ConvertLength(box.minX));
    num(mcPP_Var::YMin).SetValue(ConvertLength(box.minY));
    num(mcPP_Var::ZMin).SetValue(ConvertLength(box.minZ));
    num(mcPP_Var::XMax).SetValue(ConvertLength(box.maxX));
    num(mcPP_Var::YMax).SetValue(ConvertLength(box.maxY));
    num(mcPP_Var::ZMax).SetValue(ConvertLength(box.maxZ));
    num(mcPP_Var::XLength).SetValue(ConvertLength(box.maxX - box.minX));
    num(mcPP_Var::YLength).SetValue(ConvertLength(box.maxY - box.minY));
    num(mcPP_Var::ZLength).SetValue(ConvertLength(box.maxZ - box.minZ));
    num(mcPP_Var::WrapDiameter).SetValue(ConvertLength(header.wrapDiameter));

    num(mcPP_Var::ToolNumber).SetValue(tool.toolNumber);
    // With no earlier tool, the previous number is the tool's own. NextToolpath puts the real
    // previous number back after this call.
    num(mcPP_Var::PreviousToolNumber).SetValue(tool.toolNumber);

    // The file the user chose, never the temporary file it is written through.
    const PathParts parts = splitPath(header.outputPath);
    m_variables.text(mcPP_Var::ToolName).SetText(tool.name.value_or(""));
    m_variables.text(mcPP_Var::ToolpathName).SetText(header.toolpathName);
    m_variables.text(mcPP_Var::ToolpathPathname).SetText(header.outputPath);
    m_variables.text(mcPP_Var::ToolpathFilename).SetText(parts.stem);
    m_variables.text(mcPP_Var::ToolpathDir).SetText(parts.folder);
    m_variables.text(mcPP_Var::ToolpathExtension).SetText(parts.extension);

    // At zero, PositionUnchanged lets the next move through without comparing it with the toolpath
    // before.
    m_movesThisToolpath = 0;
}

// Writes every line of a section, advancing the line number after each. A section the post lacks,
// or no open file, writes nothing and is not a failure in itself: the result only tells whether
// some write has failed since the file was opened.
bool mcConfigPostProcessor::WriteSection(mcPP_Section which)
{
    const mcPP_Paragraph* paragraph = section(which);
    if (paragraph == nullptr || m_file == nullptr)
        return !m_writeFailed;
    mcPP_MasterNumericVariable& lineNumber = num(mcPP_Var::LineNumber);
    for (const auto& line : paragraph->lines()) {
        line->Write(m_file);
        bool changed = false;
        double next = lineNumber.GetValue(changed) + m_lineNumberIncrement;
        // The count starts over once it would pass the maximum: from 10 in steps of 10 with a
        // maximum of 30, lines are numbered 10, 20, 30, 10.
        if (next > m_lineNumberMaximum)
            next = m_lineNumberStart;
        lineNumber.SetValue(next);
    }
    if (std::ferror(m_file))
        m_writeFailed = true;
    return !m_writeFailed;
}

bool mcConfigPostProcessor::WriteSectionIfPresent(mcPP_Section which)
{
    return has(which) ? WriteSection(which) : !m_writeFailed;
}

// May be called at any time and more than once, since it clears what it has dealt with. After a
// successful End both members are already empty, so the finished file is left alone.
void mcConfigPostProcessor::DiscardOutput()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporaryPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_temporaryPath, ignored);
        m_temporaryPath.clear();
    }
}

// Opens the output and writes the header section; false means no new output was started. The
// header is kept by pointer and read again for each move's rates, so it must outlive the moves of
// its toolpath.
bool mcConfigPostProcessor::Begin(mcToolpathOutputHeader& header, const mcToolpath*)
{
    m_header = &header;
    if (m_file != nullptr || m_failed || header.outputPath.empty())
        return false;

    // The target must be a file we may replace; the output goes to a
    // temporary file beside it, renamed over it once everything is written.
    std::filesystem::path target(header.outputPath);
    std::error_code error;
    const auto status = std::filesystem::status(target, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_regular_file(status) || ::access(target.c_str(), W_OK) != 0)
            return false;
        // Writing to a link writes the file it points to; the link stays.
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
            // The rename in End would otherwise replace the link itself instead of the file behind
            // it.
            target = std::filesystem::canonical(target, error);
            if (error)
                return false;
        }
    }
    // Hidden, so a save that was killed leaves nothing in the user's listing.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp overwrites the six X's in place, so from here on pattern holds the real name of the
    // file.
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        return false;
    // mkstemp makes the file private; give it the mode the target has, or
    // that a newly created file would get.
    mode_t mode;
    if (std::filesystem::exists(status)) {
        struct stat targetStat {};
        mode = ::stat(target.c_str(), &targetStat) == 0 ? (targetStat.st_mode & 07777) : 0644;
    } else {
        // The process's mask can only be read by setting another, so it is put back at once. A
        // mask of 022 gives a new file the mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(descriptor, mode);
    m_file = ::fdopen(descriptor, "wb");
    if (m_file == nullptr) {
        ::close(descriptor);
        // DiscardOutput cannot clean up here, as neither the stream nor m_temporaryPath is set
        // yet. Once fdopen succeeds, closing the stream closes the descriptor too.
        std::filesystem::remove(pattern, error);
        return false;
    }
    m_temporaryPath = pattern;
    m_targetPath = target;
    m_writeFailed = false;

    // Has to come before LoadHeader, which wraps the home position with these values. A diameter
    // of 100 gives a circumference of about 314.16.
    if (m_wrapMode != mcPP_WrapMode::None) {
        m_circumference = ConvertLength(header.wrapDiameter) * kPi;
        m_wrapZOffset = ConvertLength(header.wrapZOffset);
    }
    LoadHeader(header, true);
    // Lets WriteRapid recognise the first rapid of the file and give it the initial section.
    m_lastWrittenKind = mcMoveAfterHeader;
    m_currentKind = mcMoveNone;
    for (std::string& text : m_lastPositionTexts)
        text.clear();

    WriteSectionIfPresent(mcPP_Section::Header);
    bool changed = false;
    // A toolpath that starts at a rotary angle other than zero is indexed there before its first
    // move.
    if (std::fabs(num(mcPP_Var::AHomePosition).GetValue(changed)) > kRotaryIndexTolerance)
        WriteSectionIfPresent(mcPP_Section::RotaryAIndex);
    if (m_writeFailed) {
        DiscardOutput();
        return false;
    }
    return true;
}

// Goes on in the same file with another toolpath, writing a tool change, a rotary index and a new
// segment, in that order, where they apply. As in Begin, the header is kept by pointer for the
// moves that follow.
bool mcConfigPostProcessor::NextToolpath(mcToolpathOutputHeader& header)
{
    bool changed = false;
    // Both values must be read before LoadHeader overwrites them with those of the new toolpath.
    const double previousTool = num(mcPP_Var::ToolNumber).GetValue(changed);
    const double previousHomeA = num(mcPP_Var::AHomePosition).GetValue(changed);
    m_header = &header;
    LoadHeader(header, false);
    num(mcPP_Var::PreviousToolNumber).SetValue(previousTool);
    // Counted as changed even where the new toolpath has the same values, so the sections that
    // follow do not take them as already known.
    for (mcPP_Var var : {mcPP_Var::XPosition, mcPP_Var::YPosition, mcPP_Var::ZPosition, mcPP_Var::APosition,
                         mcPP_Var::SpindleSpeed, mcPP_Var::CutRate, mcPP_Var::ToolNumber, mcPP_Var::ArcStartX,
                         mcPP_Var::ArcStartY, mcPP_Var::ArcMidX, mcPP_Var::ArcMidY, mcPP_Var::ArcMidXInc,
                         mcPP_Var::ArcMidYInc, mcPP_Var::ArcCentreIInc, mcPP_Var::ArcCentreJInc,
                         mcPP_Var::ArcCentreIAbs, mcPP_Var::ArcCentreJAbs})
        num(var).MarkChanged();
    // No kind of move matches this, so the first move counts as a change of kind and can take its
    // "first" section. A tool change written below replaces it, which gives a following rapid the
    // initial section instead.
    m_lastWrittenKind = mcMoveNone;
    m_currentKind = mcMoveNone;
    for (std::string& text : m_lastPositionTexts)
        text.clear();

    bool answer = true;
    if (header.toolData.toolNumber != previousTool) {
        if (has(mcPP_Section::ToolChange)) {
            WriteSection(mcPP_Section::ToolChange);
            m_lastWrittenKind = mcMoveAfterToolChange;
        } else {
            answer = false;
        }
    }
    const double homeA = header.posData.homeA;
    if (std::fabs(homeA - previousHomeA) > kRotaryIndexTolerance) {
        if (has(mcPP_Section::RotaryAIndex)) {
            num(mcPP_Var::AHomePosition).SetValue(homeA);
            num(mcPP_Var::AHomePosition).MarkChanged();
            WriteSection(mcPP_Section::RotaryAIndex);
        } else {
            ppShowPlainMessage(appString(IDS_INDEX_FILE_NOT_INDEXED));
            answer = false;
        }
    }
    if (has(mcPP_Section::NewSegment)) {
        WriteSection(mcPP_Section::NewSegment);
        answer = true;
    }
    return answer && !m_writeFailed;
}

// Compares the positions as text, not as numbers, so a move too small to show in the output counts
// as no move. With three decimals, 10.0001 and 10.0004 both read 10.000.
bool mcConfigPostProcessor::PositionUnchanged()
{
    if (m_movesThisToolpath == 0)
        return false;
    const mcPP_Var positions[] = {mcPP_Var::XPosition, mcPP_Var::YPosition, mcPP_Var::ZPosition,
                                  mcPP_Var::APosition};
    for (size_t i = 0; i < 4; ++i) {
        bool changed = false;
        if (num(positions[i]).PeekText(changed) != m_lastPositionTexts[i])
            return false;
    }
    return true;
}

// Rapid: the first rapid after the header or a tool change may have its own
// section, a rapid after another kind of move another; a post without any
// rapid section writes rapids as feed moves.
bool mcConfigPostProcessor::WriteRapid()
{
    const bool differentKind = m_currentKind != m_lastWrittenKind;
    std::optional<mcPP_Section> chosen;
    // After the header or a tool change the order of preference is InitialRapidMove,
    // FirstRapidMove, RapidMove; after another kind of move it is the last two.
    if (differentKind && (m_lastWrittenKind == mcMoveAfterHeader || m_lastWrittenKind == mcMoveAfterToolChange)) {
        if (has(mcPP_Section::InitialRapidMove))
            chosen = mcPP_Section::InitialRapidMove;
        else if (has(mcPP_Section::FirstRapidMove))
            chosen = mcPP_Section::FirstRapidMove;
    } else if (differentKind && has(mcPP_Section::FirstRapidMove)) {
        chosen = mcPP_Section::FirstRapidMove;
    }
    if (!chosen && has(mcPP_Section::RapidMove))
        chosen = mcPP_Section::RapidMove;
    if (!chosen) {
        // The change of kind is left in place, so OutputMove records a feed. The next feed move
        // then counts as the same kind and takes FeedMove, not FirstFeedMove.
        m_currentKind = mcMoveFeed;
        return WriteFeed();
    }
    WriteSection(*chosen);
    return true;
}

bool mcConfigPostProcessor::WriteFeed()
{
    // True as well when a plunge came before, since plunges are recorded under their own kind; the
    // first feed after a plunge can thus take FirstFeedMove.
    const bool differentKind = m_currentKind != m_lastWrittenKind;
    if (differentKind && has(mcPP_Section::FirstFeedMove))
        WriteSection(mcPP_Section::FirstFeedMove);
    else
        WriteSection(mcPP_Section::FeedMove);
    return true;
}

// Writes the current move's section; false when nothing was written.
bool mcConfigPostProcessor::WriteMove()
{
    if (PositionUnchanged())
        return false;
    const bool differentKind = m_currentKind != m_lastWrittenKind;
    switch (m_currentKind) {
    case mcMoveRapid:
        return WriteRapid();
    case mcMoveFeed:
        return WriteFeed();
    case mcMoveArcClockwise:
        WriteSection(differentKind && has(mcPP_Section::FirstCwArcMove) ? mcPP_Section::FirstCwArcMove
                                                                        : mcPP_Section::CwArcMove);
        return true;
    case mcMoveArcAnticlockwise:
        WriteSection(differentKind && has(mcPP_Section::FirstCcwArcMove) ? mcPP_Section::FirstCcwArcMove
                                                                         : mcPP_Section::CcwArcMove);
        return true;
    case mcMovePlunge:
        if (has(mcPP_Section::PlungeMove)) {
            WriteSection(mcPP_Section::PlungeMove);
        } else if (has(mcPP_Section::FirstFeedMove)) {
            WriteSection(mcPP_Section::FirstFeedMove);
        } else {
            // WriteFeed picks its section by m_currentKind, so the plunge poses as a feed for the
            // call. Its own kind is restored for OutputMove to record.
            m_currentKind = mcMoveFeed;
            WriteFeed();
            m_currentKind = mcMovePlunge;
        }
        return true;
    case mcMoveRetract:
        if (has(mcPP_Section::RetractMove)) {
            WriteSection(mcPP_Section::RetractMove);
        } else {
            // The same exchange for a retract written as a rapid. Being recorded as a retract, it
            // makes a rapid that follows count as a change of kind.
            m_currentKind = mcMoveRapid;
            WriteRapid();
            m_currentKind = mcMoveRetract;
        }
        return true;
    default:
        return false;
    }
}

// Stores the move in the variables first, then writes a feed rate section if one is due, then the
// move itself; sections print what the variables hold at that moment. Moves that change no
// position text are skipped but still count as handled, so true means only that no write has
// failed.
bool mcConfigPostProcessor::OutputMove(const mcToolpathOutputMove& move, bool firstMove)
{
    if (m_file == nullptr)
        return false;
    mcPP_MasterNumericVariable& x = num(mcPP_Var::XPosition);
    mcPP_MasterNumericVariable& y = num(mcPP_Var::YPosition);
    mcPP_MasterNumericVariable& z = num(mcPP_Var::ZPosition);
    mcPP_MasterNumericVariable& a = num(mcPP_Var::APosition);
    x.SetValue(WrapX(ConvertLength(move.x)));
    y.SetValue(WrapY(ConvertLength(move.y)));
    z.SetValue(WrapZ(ConvertLength(move.z)));
    a.SetValue(move.a);
    // The first point may equal the home position LoadHeader stored; marking the axes makes them
    // count as changed all the same.
    if (firstMove) {
        x.MarkChanged();
        y.MarkChanged();
        z.MarkChanged();
        a.MarkChanged();
    }

    if (move.kind == mcMoveArcClockwise || move.kind == mcMoveArcAnticlockwise) {
        const double startX = ConvertLength(move.arcStartX);
        const double startY = ConvertLength(move.arcStartY);
        const double midX = ConvertLength(move.arcMidX);
        const double midY = ConvertLength(move.arcMidY);
        const double centreX = ConvertLength(move.arcCentreX);
        const double centreY = ConvertLength(move.arcCentreY);
        num(mcPP_Var::ArcStartX).SetValue(startX);
        num(mcPP_Var::ArcStartY).SetValue(startY);
        num(mcPP_Var::ArcMidX).SetValue(midX);
        num(mcPP_Var::ArcMidY).SetValue(midY);
        // Offsets are measured from the arc's start, after conversion: a start of (10, 0) with its
        // centre at (0, 5) gives I -10 and J 5, next to the absolute 0 and 5.
        num(mcPP_Var::ArcMidXInc).SetValue(midX - startX);
        num(mcPP_Var::ArcMidYInc).SetValue(midY - startY);
        num(mcPP_Var::ArcCentreIAbs).SetValue(centreX);
        num(mcPP_Var::ArcCentreJAbs).SetValue(centreY);
        num(mcPP_Var::ArcCentreIInc).SetValue(centreX - startX);
        num(mcPP_Var::ArcCentreJInc).SetValue(centreY - startY);
        // Radius and angle are stored without sign; the direction shows in the choice of the
        // clockwise or anticlockwise section.
        num(mcPP_Var::ArcRadius).SetValue(std::fabs(ConvertLength(move.arcRadius)));
        num(mcPP_Var::ArcAngle).SetValue(std::fabs(move.arcAngle));
    }

    m_currentKind = move.kind;
    mcPP_MasterNumericVariable& feedRate = num(mcPP_Var::FeedRate);
    bool changed = false;
    const double rememberedRate = feedRate.GetValue(changed);
    bool rateChanged = false;
    bool rateSectionWritten = false;
    // The range test relies on the kinds that can be written lying between mcMoveRapid and
    // mcMoveRetract in the enumeration.
    if (move.kind >= mcMoveRapid && move.kind <= mcMoveRetract && m_header != nullptr) {
        const mcToolData& tool = m_header->toolData;
        double rate = tool.feedRate;
        // Rapids and retracts are given twice the tool's feed rate: with a feed rate of 50 they
        // get 100. Plunges use the plunge rate.
        if (move.kind == mcMoveRapid || move.kind == mcMoveRetract)
            rate = 2.0 * tool.feedRate;
        else if (move.kind == mcMovePlunge)
            rate = tool.plungeRate;
        feedRate.SetValue(ConvertFeedRate(rate));
        rateChanged = feedRate.isChanged();
        if (rateChanged && has(mcPP_Section::FeedRateChange)) {
            WriteSection(mcPP_Section::FeedRateChange);
            rateSectionWritten = true;
        }
    }
    if (move.kind < mcMoveRapid || move.kind > mcMoveRetract)
        return false;

    const bool written = WriteMove();
    ++m_movesThisToolpath;
    if (written)
        m_lastWrittenKind = m_currentKind;
    else if (!rateSectionWritten && rateChanged)
        feedRate.SetValue(rememberedRate);

    const mcPP_Var positions[] = {mcPP_Var::XPosition, mcPP_Var::YPosition, mcPP_Var::ZPosition,
                                  mcPP_Var::APosition};
    // Taken after WriteMove, which needs the texts of the move before for its comparison.
    for (size_t i = 0; i < 4; ++i)
        m_lastPositionTexts[i] = num(positions[i]).PeekText(changed);
    return !m_writeFailed;
}

// Finishes the file and puts it in place of the target; until the rename succeeds, the old target
// stays as it was. Without an open file it does nothing and reports whether a write had failed.
bool mcConfigPostProcessor::End()
{
    if (m_file == nullptr)
        return !m_writeFailed;
    WriteSectionIfPresent(mcPP_Section::Footer);
    bool ok = !m_writeFailed && std::fflush(m_file) == 0 && !std::ferror(m_file);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    ok = ok && ::fsync(::fileno(m_file)) == 0;
    // Closed whatever happened before, and its result counts too, since closing can still report a
    // write error.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    ok = ok && closed;
    if (ok) {
        std::error_code error;
        std::filesystem::rename(m_temporaryPath, m_targetPath, error);
        ok = !error;
    }
    if (!ok) {
        m_writeFailed = true;
        DiscardOutput();
        return false;
    }
    // The temporary name no longer exists after the rename, so DiscardOutput is left nothing to
    // remove.
    m_temporaryPath.clear();
    return true;
}
