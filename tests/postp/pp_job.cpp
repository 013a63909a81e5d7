/*
 * Turns job text into toolpaths and drives a toolpath output with them. The text is read line by
 * line: a toolpath line opens a new entry, and the move lines after it go to the entry opened
 * last, so the order of the text is the order of output. A malformed line stops the parse with an
 * exception carrying its line number. Running a job refills one header for each toolpath, begins
 * the output with the first, announces the later ones, passes the moves and then ends the output,
 * recording the answers in the result.
 */
#include "pp_job.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/number_format.h"

namespace {

// Quotes toggle a mode in which blanks no longer end the word, and the marks themselves are
// dropped, so name="Profile 1" comes back as the single word name=Profile 1. A quote left open
// runs to the end of the line.
std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        // Trailing blanks lead here; without this break they would add an empty word.
        if (pos >= line.size())
            break;
        std::string word;
        bool quoted = false;
        while (pos < line.size() && (quoted || (line[pos] != ' ' && line[pos] != '\t'))) {
            if (line[pos] == '"')
                quoted = !quoted;
            else
                word += line[pos];
            ++pos;
        }
        words.push_back(word);
    }
    return words;
}

double number(const std::string& text, int lineNumber)
{
    const auto value = parseDouble(text);
    if (!value)
        throw std::runtime_error("job line " + std::to_string(lineNumber) + ": not a number: " + text);
    return *value;
}

// An empty text yields no values and a trailing comma adds none, so "0,0," gives two. The callers
// check the count before they index.
std::vector<double> numbers(const std::string& text, int lineNumber)
{
    std::vector<double> values;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        values.push_back(number(part, lineNumber));
    return values;
}

}  // namespace

Job parseJob(const std::string& text)
{
    Job job;
    std::stringstream stream(text);
    std::string line;
    int lineNumber = 0;
    const std::map<std::string, int32_t> kinds = {{"rapid", mcMoveRapid},   {"feed", mcMoveFeed},
                                                  {"cw", mcMoveArcClockwise}, {"ccw", mcMoveArcAnticlockwise},
                                                  {"plunge", mcMovePlunge}, {"retract", mcMoveRetract}};
    while (std::getline(stream, line)) {
        ++lineNumber;
        // Files are read in binary mode, so a Windows line end leaves a '\r' that would otherwise
        // stick to the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto words = splitWords(line);
        // Skipped lines have already been counted, so reported numbers match the text. A first
        // word written as "" is empty, yet words[0][0] is still valid: it reads the terminating
        // null.
        if (words.empty() || words[0][0] == '#')
            continue;
        // Throws, so the checks below need no return after calling it.
        auto fail = [&](const std::string& why) {
            throw std::runtime_error("job line " + std::to_string(lineNumber) + ": " + why);
        };
        if (words[0] == "toolpath") {
            JobToolpath toolpath;
            // The jobs were written against these defaults: rates in mm/min,
            // tool 1, home and safe Z at 0.
            toolpath.tool.rateUnits = mcRateMmPerMinute;
            toolpath.tool.toolNumber = 1;
            toolpath.pos.homeZ = 0.0f;
            toolpath.pos.safeZGap = 0.0;
            for (size_t i = 1; i < words.size(); ++i) {
                // Splits at the first '=', so a value may contain further ones.
                const size_t eq = words[i].find('=');
                if (eq == std::string::npos)
                    fail("expected key=value");
                const std::string key = words[i].substr(0, eq);
                const std::string value = words[i].substr(eq + 1);
                if (key == "name") {
                    toolpath.name = value;
                } else if (key == "units") {
                    toolpath.unitsMm = value == "mm";
                } else if (key == "tool") {
                    toolpath.tool.name = value;
                } else if (key == "feed") {
                    toolpath.tool.feedRate = number(value, lineNumber);
                } else if (key == "plunge") {
                    toolpath.tool.plungeRate = number(value, lineNumber);
                } else if (key == "rate") {
                    toolpath.tool.rateUnits = static_cast<int32_t>(number(value, lineNumber));
                } else if (key == "spindle") {
                    // The cast cuts off a fraction: 12000.7 becomes 12000.
                    toolpath.tool.spindleSpeed = static_cast<int32_t>(number(value, lineNumber));
                } else if (key == "number") {
                    toolpath.tool.toolNumber = static_cast<int32_t>(number(value, lineNumber));
                } else if (key == "home") {
                    const auto v = numbers(value, lineNumber);
                    if (v.size() != 4)
                        fail("home needs x,y,z,a");
                    toolpath.pos.homeX = static_cast<float>(v[0]);
                    toolpath.pos.homeY = static_cast<float>(v[1]);
                    toolpath.pos.homeZ = static_cast<float>(v[2]);
                    toolpath.pos.homeA = static_cast<float>(v[3]);
                } else if (key == "safez") {
                    toolpath.pos.safeZGap = number(value, lineNumber);
                } else if (key == "material") {
                    const auto v = numbers(value, lineNumber);
                    if (v.size() != 6)
                        fail("material needs six bounds");
                    toolpath.material = {v[0], v[1], v[2], v[3], v[4], v[5]};
                } else if (key == "wrap") {
                    const auto v = numbers(value, lineNumber);
                    if (v.size() != 2)
                        fail("wrap needs diameter,zoffset");
                    toolpath.wrapDiameter = v[0];
                    toolpath.wrapZOffset = v[1];
                } else {
                    fail("unknown key " + key);
                }
            }
            // Copied after the loop, so units may stand anywhere on the line and the position and
            // tool data still agree with the toolpath.
            toolpath.pos.unitsMm = toolpath.unitsMm;
            toolpath.tool.unitsMm = toolpath.unitsMm;
            job.toolpaths.push_back(toolpath);
            continue;
        }
        // Also guards the back() below, which is undefined on an empty vector.
        if (job.toolpaths.empty())
            fail("move before the first toolpath");
        auto& moves = job.toolpaths.back().moves;
        std::vector<double> v;
        for (size_t i = 1; i < words.size(); ++i)
            v.push_back(number(words[i], lineNumber));
        if (words[0] == "line") {
            if (moves.empty() || v.size() != 3)
                fail("a line needs an arc before it and x y z");
            // This does not become a move of its own. It joins the straight moves of the last move
            // and takes over that move's a, since the text gives just x, y and z.
            mcToolpathOutputMove straight;
            straight.kind = mcMoveFeed;
            straight.x = v[0];
            straight.y = v[1];
            straight.z = v[2];
            straight.a = moves.back().move.a;
            moves.back().straightMoves.push_back(straight);
            continue;
        }
        const auto kind = kinds.find(words[0]);
        if (kind == kinds.end())
            fail("unknown move " + words[0]);
        JobMove jobMove;
        mcToolpathOutputMove& move = jobMove.move;
        move.kind = kind->second;
        const bool arc = move.kind == mcMoveArcClockwise || move.kind == mcMoveArcAnticlockwise;
        // Arcs take three end coordinates and eight arc values, 11 in all; other moves take three,
        // or four with A. The fixed indices below rely on this check.
        if (arc ? v.size() != 11 : (v.size() != 3 && v.size() != 4))
            fail("wrong number of values");
        move.x = v[0];
        move.y = v[1];
        move.z = v[2];
        if (arc) {
            move.arcStartX = v[3];
            move.arcStartY = v[4];
            move.arcMidX = v[5];
            move.arcMidY = v[6];
            move.arcCentreX = v[7];
            move.arcCentreY = v[8];
            move.arcRadius = v[9];
            move.arcAngle = v[10];
        } else if (v.size() == 4) {
            // With three values a keeps its default; it is not carried over from the move before.
            move.a = v[3];
        }
        moves.push_back(jobMove);
    }
    return job;
}

Job readJobFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << file.rdbuf();
    return parseJob(text.str());
}

// The order is kept and an arc is replaced in place, so one with eight straight moves lengthens
// the list by seven. An arc without straight moves drops out when arcs is false.
std::vector<mcToolpathOutputMove> walkMoves(const JobToolpath& toolpath, bool arcs)
{
    std::vector<mcToolpathOutputMove> moves;
    for (const JobMove& jobMove : toolpath.moves) {
        const int kind = jobMove.move.kind;
        if (!arcs && (kind == mcMoveArcClockwise || kind == mcMoveArcAnticlockwise))
            moves.insert(moves.end(), jobMove.straightMoves.begin(), jobMove.straightMoves.end());
        else
            moves.push_back(jobMove.move);
    }
    return moves;
}

// A rejected header, a failed Begin or a refused move returns early with end and completed still
// false, and End is not called.
JobRunResult runJob(mcToolpathOutput& output, const Job& job, const std::string& outputPath)
{
    JobRunResult result;
    mcToolpathOutputHeader header;
    // Asked once, so the whole job is walked with the same treatment of arcs.
    const bool arcs = output.Supports(mcFeatureArcs);
    for (size_t index = 0; index < job.toolpaths.size(); ++index) {
        const JobToolpath& toolpath = job.toolpaths[index];
        header.wrapDiameter = toolpath.wrapDiameter;
        header.wrapZOffset = toolpath.wrapZOffset;
        if (!header.SetFromToolpath(toolpath.name, toolpath.pos, &toolpath.tool, toolpath.unitsMm,
                                    toolpath.material))
            return result;
        if (index == 0) {
            header.SetOutputPath(outputPath);
            result.begin = output.Begin(header, nullptr);
            if (!result.begin)
                return result;
        } else {
            // The answer is recorded but does not stop the run. Entry 0 belongs to the second
            // toolpath, as the first one goes through Begin.
            result.nextToolpath.push_back(output.NextToolpath(header));
        }
        bool firstRapidSeen = false;
        for (const mcToolpathOutputMove& move : walkMoves(toolpath, arcs)) {
            // Worked out before the flag is updated, or no rapid would count as first. Rapid,
            // plunge, rapid gives true, false, false.
            const bool first = move.kind == mcMoveRapid && !firstRapidSeen;
            firstRapidSeen = firstRapidSeen || move.kind == mcMoveRapid;
            if (!output.OutputMove(move, first)) {
                result.allMoves = false;
                return result;
            }
        }
    }
    result.end = output.End();
    // Set whatever End answered, so completed with a false end means that End itself reported
    // failure.
    result.completed = true;
    return result;
}
