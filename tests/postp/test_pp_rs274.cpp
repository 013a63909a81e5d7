// Every shipped post-processor's machine files, for real-shaped jobs in
// millimetres and inches, are read by an independent G-code interpreter
// (rs274 of LinuxCNC) without error, and its canonical motion matches the
// moves we sent within the precision the post prints.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <regex>

#include "core/number_format.h"
#include "core/units.h"
#include "postp/config_post_processor.h"
#include "pp_real_jobs.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "tests/support/run_program.h"

namespace {

const std::filesystem::path kShipped = std::filesystem::path(BRANTOL_SOURCE_DIR) / "data" / "PostP";

struct Motion {
    enum Kind { Traverse, Feed, Arc } kind = Traverse;
    double x = 0, y = 0, z = 0;
    double centreX = 0, centreY = 0;
    int rotation = 0;     // arcs: -1 clockwise, 1 anticlockwise
    double feedRate = 0;  // feeds and arcs: the rate in effect
};

std::ostream& operator<<(std::ostream& out, const Motion& m)
{
    static const char* const names[] = {"traverse", "feed", "arc"};
    out << names[m.kind] << " " << m.x << " " << m.y << " " << m.z;
    if (m.kind == Motion::Arc)
        out << " centre " << m.centreX << " " << m.centreY << " rotation " << m.rotation;
    if (m.kind != Motion::Traverse)
        out << " F" << m.feedRate;
    return out;
}

// Runs rs274 on a file and answers everything it printed (both streams).
// rs274 keeps its tool table in $HOME/.tool.mmap, truncated at every start:
// each run gets the file's folder as its home, so runs in parallel never
// share it.
std::string runRs274(const std::filesystem::path& file, int& exitCode)
{
    ProgramRun run = runProgram({"rs274", "-g", file.string()}, true, file.parent_path().string());
    exitCode = run.exitCode;
    return run.output;
}

std::vector<double> arguments(const std::string& text)
{
    std::vector<double> values;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t comma = text.find(',', pos);
        values.push_back(parseDouble(text.substr(pos, comma - pos)).value_or(NAN));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return values;
}

// The canonical motion of rs274's output; every line must be a canonical
// call (anything else is an error message) and the program must end. The
// tools changed to are collected when asked.
std::vector<Motion> canonicalMotion(const std::string& output, std::string& problem,
                                    std::vector<int>* toolChanges = nullptr)
{
    static const std::regex call(R"(^\s*\d+ N[0-9.]*\s*([A-Z_0-9]+)\((.*)\)\s*$)");
    std::vector<Motion> motions;
    double feedRate = 0;
    bool ended = false;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "executing")
            continue;
        std::smatch match;
        if (!std::regex_match(line, match, call)) {
            problem += line + "\n";
            continue;
        }
        const std::string name = match[1];
        const auto values = arguments(match[2]);
        if (name == "PROGRAM_END") {
            ended = true;
        } else if (name == "CHANGE_TOOL") {
            if (toolChanges != nullptr)
                toolChanges->push_back(static_cast<int>(values.at(0)));
        } else if (name == "SET_FEED_RATE") {
            feedRate = values.at(0);
        } else if (name == "STRAIGHT_TRAVERSE" || name == "STRAIGHT_FEED") {
            Motion m;
            m.kind = name == "STRAIGHT_TRAVERSE" ? Motion::Traverse : Motion::Feed;
            m.x = values.at(0);
            m.y = values.at(1);
            m.z = values.at(2);
            m.feedRate = m.kind == Motion::Feed ? feedRate : 0;
            motions.push_back(m);
        } else if (name == "ARC_FEED") {
            Motion m;
            m.kind = Motion::Arc;
            m.x = values.at(0);
            m.y = values.at(1);
            m.centreX = values.at(2);
            m.centreY = values.at(3);
            m.rotation = static_cast<int>(values.at(4));
            m.z = values.at(5);
            m.feedRate = feedRate;
            motions.push_back(m);
        }
    }
    if (!ended)
        problem += "no PROGRAM_END\n";
    return motions;
}

Motion traverse(double x, double y, double z)
{
    Motion m;
    m.x = x;
    m.y = y;
    m.z = z;
    return m;
}

// The motion a machine makes from our moves: converted into the post's
// units, a move that prints like the one before it dropped as the writer
// drops it (the first move of each toolpath is always written). The first
// rapid after the header or a tool change rises to safe Z, moves sideways
// and then goes to its Z; the file ends by safe Z and home.
std::vector<Motion> expectedMotion(const Job& job, bool postMm, int decimals, bool arcs)
{
    std::vector<Motion> motions;
    auto convert = [postMm](double value, bool jobMm) {
        if (jobMm == postMm)
            return value;
        return postMm ? value * 25.4 : value / 25.4;
    };
    Motion at;  // rs274 starts at 0, 0, 0
    int tool = -1;
    for (const JobToolpath& toolpath : job.toolpaths) {
        std::string lastText;
        bool firstOfToolpath = true;
        const bool toolCalled = toolpath.tool.toolNumber != tool;
        tool = toolpath.tool.toolNumber;
        const double safeZ = convert(toolpath.pos.GetSafeZ(), toolpath.unitsMm);
        for (const mcToolpathOutputMove& move : walkMoves(toolpath, arcs)) {
            Motion m;
            m.x = convert(move.x, toolpath.unitsMm);
            m.y = convert(move.y, toolpath.unitsMm);
            m.z = convert(move.z, toolpath.unitsMm);
            if (firstOfToolpath && toolCalled && move.kind == mcMoveRapid) {
                motions.push_back(traverse(at.x, at.y, safeZ));
                motions.push_back(traverse(m.x, m.y, safeZ));
            }
            at = m;
            const std::string text =
                formatFixed(m.x, decimals) + " " + formatFixed(m.y, decimals) + " " + formatFixed(m.z, decimals);
            if (!firstOfToolpath && text == lastText)
                continue;
            firstOfToolpath = false;
            lastText = text;
            const double rate =
                mcConvertFeedRate(move.kind == mcMovePlunge ? toolpath.tool.plungeRate : toolpath.tool.feedRate,
                                  toolpath.tool.rateUnits, postMm);
            switch (move.kind) {
            case mcMoveRapid:
            case mcMoveRetract:
                m.kind = Motion::Traverse;
                break;
            case mcMoveFeed:
            case mcMovePlunge:
                m.kind = Motion::Feed;
                m.feedRate = rate;
                break;
            default:
                m.kind = Motion::Arc;
                m.centreX = convert(move.arcCentreX, toolpath.unitsMm);
                m.centreY = convert(move.arcCentreY, toolpath.unitsMm);
                m.rotation = move.kind == mcMoveArcClockwise ? -1 : 1;
                m.feedRate = rate;
                break;
            }
            motions.push_back(m);
        }
    }
    if (!job.toolpaths.empty()) {
        const JobToolpath& last = job.toolpaths.back();
        const double safeZ = convert(last.pos.GetSafeZ(), last.unitsMm);
        const double homeX = convert(last.pos.homeX, last.unitsMm), homeY = convert(last.pos.homeY, last.unitsMm);
        motions.push_back(traverse(at.x, at.y, safeZ));
        motions.push_back(traverse(homeX, homeY, safeZ));
        motions.push_back(traverse(homeX, homeY, convert(last.pos.homeZ, last.unitsMm)));
    }
    return motions;
}

struct JobCase {
    const char* name;
    Job (*make)(bool mm);
};
const JobCase kJobs[] = {{"profile", profileWithTabsAndLeads},
                         {"pocket", offsetPocket},
                         {"drilling", peckDrilling},
                         {"three_tools", allThreeInOneFile}};

std::vector<std::string> shippedPosts()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kShipped))
        if (entry.path().extension() == ".pp")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ShippedPostRs274 : public testing::TestWithParam<std::string> {};

TEST_P(ShippedPostRs274, MachineFilesReadAsTheMovesWeSent)
{
    RecordingMessageService messages;
    const std::filesystem::path ppPath = kShipped / (GetParam() + ".pp");
    TempDir out;
    for (const JobCase& jobCase : kJobs) {
        for (bool jobMm : {true, false}) {
            SCOPED_TRACE(std::string(jobCase.name) + (jobMm ? " in mm" : " in inches"));
            const Job job = jobCase.make(jobMm);
            mcConfigPostProcessor post(ppPath);
            ASSERT_FALSE(post.failed()) << post.errorText();
            const std::filesystem::path file =
                out / (std::string(jobCase.name) + (jobMm ? "_mm." : "_inch.") + post.fileExtension());
            const JobRunResult result = runJob(post, job, file.string());
            ASSERT_TRUE(result.begin && result.allMoves && result.end && result.completed);
            for (bool next : result.nextToolpath)
                EXPECT_TRUE(next);

            int exitCode = -1;
            const std::string output = runRs274(file, exitCode);
            ASSERT_EQ(exitCode, 0) << output;
            std::string problem;
            const auto actual = canonicalMotion(output, problem);
            EXPECT_EQ(problem, "") << "rs274 reported problems";

            const int decimals = post.variables().numeric(mcPP_Var::XPosition).numberFormat().precision;
            const double tolerance = 0.6 * std::pow(10.0, -decimals);
            const double rateTolerance = 0.06;  // rates are printed with one decimal
            const auto expected = expectedMotion(job, post.outputInMm(), decimals, post.Supports(mcFeatureArcs));
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t i = 0; i < actual.size(); ++i) {
                const Motion& a = actual[i];
                const Motion& e = expected[i];
                SCOPED_TRACE(testing::Message() << "motion " << i << ": rs274 " << a << ", sent " << e);
                ASSERT_EQ(a.kind, e.kind);
                EXPECT_NEAR(a.x, e.x, tolerance);
                EXPECT_NEAR(a.y, e.y, tolerance);
                EXPECT_NEAR(a.z, e.z, tolerance);
                if (e.kind == Motion::Arc) {
                    // The centre is the printed start plus the printed offset.
                    EXPECT_NEAR(a.centreX, e.centreX, 2 * tolerance);
                    EXPECT_NEAR(a.centreY, e.centreY, 2 * tolerance);
                    EXPECT_EQ(a.rotation, e.rotation);
                }
                if (e.kind != Motion::Traverse) {
                    EXPECT_NEAR(a.feedRate, e.feedRate, rateTolerance);
                }
            }
        }
    }
    EXPECT_TRUE(messages.shown.empty());
}

// A job of two tools (a pocket, then a profile) whose home lies away from
// the origin: the machine file calls both tools, rises to safe Z before
// any rapid moves sideways (rs274 starts at Z 0) and ends at home.
TEST_P(ShippedPostRs274, TwoToolJobCallsBothToolsAndStartsAndEndsSafely)
{
    RecordingMessageService messages;
    const std::filesystem::path ppPath = kShipped / (GetParam() + ".pp");
    TempDir out;
    for (bool jobMm : {true, false}) {
        SCOPED_TRACE(jobMm ? "job in mm" : "job in inches");
        Job job = allThreeInOneFile(jobMm);
        job.toolpaths.pop_back();
        std::swap(job.toolpaths[0], job.toolpaths[1]);
        const double scale = jobMm ? 1.0 : 1.0 / kMmPerInch;
        for (JobToolpath& toolpath : job.toolpaths) {
            toolpath.pos.homeX = float(-10.0 * scale);
            toolpath.pos.homeY = float(-15.0 * scale);
        }
        mcConfigPostProcessor post(ppPath);
        ASSERT_FALSE(post.failed()) << post.errorText();
        const std::filesystem::path file = out / (std::string(jobMm ? "two_mm." : "two_inch.") + post.fileExtension());
        const JobRunResult result = runJob(post, job, file.string());
        ASSERT_TRUE(result.begin && result.allMoves && result.end && result.completed);

        int exitCode = -1;
        const std::string output = runRs274(file, exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        std::string problem;
        std::vector<int> tools;
        const auto actual = canonicalMotion(output, problem, &tools);
        EXPECT_EQ(problem, "");
        EXPECT_EQ(tools, (std::vector<int>{job.toolpaths[0].tool.toolNumber, job.toolpaths[1].tool.toolNumber}));

        const auto convert = [&](double value) {
            return post.outputInMm() == jobMm ? value : post.outputInMm() ? value * kMmPerInch : value / kMmPerInch;
        };
        const double safeZ = convert(job.toolpaths[0].pos.GetSafeZ());
        const double tolerance = 0.001;
        Motion at;
        for (size_t i = 0; i < actual.size(); ++i) {
            const Motion& m = actual[i];
            const bool sideways = std::hypot(m.x - at.x, m.y - at.y) > tolerance;
            if (m.kind == Motion::Traverse && sideways) {
                EXPECT_GE(at.z, safeZ - tolerance) << "motion " << i << " leaves " << at << " sideways below safe Z";
                EXPECT_GE(m.z, safeZ - tolerance) << "motion " << i << ": " << m;
            }
            at = m;
        }
        ASSERT_FALSE(actual.empty());
        EXPECT_NEAR(at.x, convert(-10.0 * scale), tolerance);
        EXPECT_NEAR(at.y, convert(-15.0 * scale), tolerance);
        EXPECT_NEAR(at.z, convert(job.toolpaths[1].pos.homeZ), tolerance);
    }
    EXPECT_TRUE(messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPostRs274, testing::ValuesIn(shippedPosts()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
