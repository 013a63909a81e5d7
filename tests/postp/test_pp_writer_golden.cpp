// Machine files written from hand-built jobs, compared with golden folders:
// tests/data/postp/writer/<case>/ holds post.pp, job.txt, expected.nc (the
// machine file byte for byte; "@DIR@" stands for the output folder),
// result.txt (what each step answered) and, when boxes are expected,
// messages.txt (their texts, each followed by a line "----").
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "pp_job.h"
#include "postp/config_post_processor.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/file_contents.h"

namespace {

const std::filesystem::path kWriterCases = std::filesystem::path(BRANTOL_TEST_DATA) / "postp" / "writer";

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

std::vector<std::string> caseNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kWriterCases))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PpWriterGolden : public testing::TestWithParam<std::string> {};

TEST_P(PpWriterGolden, WritesTheExpectedMachineFile)
{
    const std::filesystem::path folder = kWriterCases / GetParam();
    TempDir out;
    const std::filesystem::path target = out / "job.nc";

    RecordingMessageService messages;
    JobRunResult result;
    {
        mcConfigPostProcessor post(folder / "post.pp");
        ASSERT_FALSE(post.failed()) << post.errorText();
        result = runJob(post, readJobFile((folder / "job.txt").string()), target.string());
    }

    std::ostringstream answers;
    answers << "begin " << result.begin << "\n";
    for (bool next : result.nextToolpath)
        answers << "next " << next << "\n";
    answers << "moves " << result.allMoves << "\nend " << result.end << "\n";
    EXPECT_EQ(answers.str(), testfile::readText(folder / "result.txt"));

    const std::string written = replaceAll(testfile::readText(target), out.path().string(), "@DIR@");
    EXPECT_EQ(written, testfile::readText(folder / "expected.nc"));

    std::string shown;
    for (const auto& request : messages.shown)
        shown += request.text + "\n----\n";
    const auto messagesFile = folder / "messages.txt";
    EXPECT_EQ(shown, std::filesystem::exists(messagesFile) ? testfile::readText(messagesFile) : std::string());

    // Nothing but the machine file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), std::filesystem::directory_iterator()),
              std::filesystem::exists(target) ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PpWriterGolden, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
