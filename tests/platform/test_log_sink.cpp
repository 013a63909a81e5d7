/*
 * Follows messages from logPrintf and logWrite to the LogSink installed in Services: none, one
 * that records, and one that appends to a file. The sink is looked up through the service, so it
 * must be installed before a message is logged and must outlive its installation.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/log_sink.h"
#include "platform/services.h"
#include "support/recording_log_sink.h"
#include "support/temp_dir.h"

TEST(LogSink, WithoutASinkNothingIsWrittenAnywhere)
{
    // A sink left installed by another test would swallow the messages, and the empty output below
    // would prove nothing.
    ASSERT_EQ(Services<LogSink>::get(), nullptr);
    EXPECT_FALSE(logIsListening());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    logPrintf(LogLevel::Error, "lost %d\n", 1);
    logWrite(LogLevel::Warning, "lost\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(LogSink, PiecesArriveWholeAndByLevel)
{
    RecordingLogSink log;
    EXPECT_TRUE(logIsListening());
    logPrintf(LogLevel::Statistics, "#(Input Points): %8d\n", 42);
    logWrite(LogLevel::Statistics, "CPU-time");
    logPrintf(LogLevel::Warning, "the %s %d and the %s %d intersect!\n", "segment", 3, "arc", 7);
    // Longer than any small buffer the formatting might use.
    const std::string longText(1000, 'x');
    logPrintf(LogLevel::Error, "%s|%d", longText.c_str(), 5);
    // %8d pads 42 with six blanks, after the one in the format. Pieces are joined without a
    // separator, so CPU-time follows the newline directly.
    EXPECT_EQ(log.text(LogLevel::Statistics), "#(Input Points):       42\nCPU-time");
    EXPECT_EQ(log.text(LogLevel::Warning), "the segment 3 and the arc 7 intersect!\n");
    EXPECT_EQ(log.text(LogLevel::Error), longText + "|5");
}

TEST(LogSink, FileSinkAppendsWhatReachesItsLevel)
{
    TempDir dir;
    const std::string path = (dir.path() / "brantol.log").string();
    {
        // The block closes this stream, so its text is in the file before the sink opens it.
        std::ofstream earlier(path);
        earlier << "earlier run\n";
    }
    {
        // Declared before the ScopedService, so it is destroyed after it: the sink is uninstalled
        // first, then its file is closed, and only then is the file read.
        StreamLogSink sink(path, LogLevel::Warning);
        ASSERT_TRUE(sink.isOpen());
        ScopedService<LogSink> installed(&sink);
        logWrite(LogLevel::Statistics, "statistics\n");
        logWrite(LogLevel::Warning, "warning\n");
        logPrintf(LogLevel::Error, "error %d\n", 2);
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "earlier run\nwarning\nerror 2\n");
}

TEST(LogSink, FileSinkThatCannotOpenDropsEverything)
{
    TempDir dir;
    StreamLogSink sink((dir.path() / "no such folder" / "brantol.log").string(), LogLevel::Statistics);
    EXPECT_FALSE(sink.isOpen());
    // Called on the sink directly; the write has to return quietly with no file behind it.
    sink.write(LogLevel::Error, "dropped");
}
