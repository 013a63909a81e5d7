#pragma once
// Where the engine's own reports go: statistics of a computation, warnings
// about repaired input, errors it survived. The engine never writes to
// standard output or standard error itself; it hands its text to the
// installed LogSink (Services<LogSink>). The application routes it to
// standard error or a log file, tests read it through a recording sink,
// benchmarks install none. Without a sink reports are dropped, and the text
// is not even formatted.
//
// Reports arrive as pieces, not lines: a statistics table is written a few
// fields at a time, so a sink joins what it is given and adds no line ends.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class LogLevel {
    Statistics,  // counts and timings, written after every computation
    Warning,     // something was repaired or skipped, the result stands
    Error,       // the computation could not go on (out of memory, ...)
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view text) = 0;
};

// True when a sink is installed (callers may skip building long reports).
bool logIsListening();
// Hands text to the installed sink; nothing without one.
void logWrite(LogLevel level, std::string_view text);
// printf-style formatting into the installed sink, in the C locale's rules
// for integers and texts only: reals are formatted by the caller.
void logPrintf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Holds the reports made on this thread for its lifetime instead of handing
// them to the sink: a piece of work on a worker thread keeps its reports so
// that the calling thread writes them afterwards, in the order of the work,
// and the sink is only ever called from one thread. Captures nest; the
// innermost one collects.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Report {
        LogLevel level;
        std::string text;
    };
    // Ends the capture early and answers what it holds.
    std::vector<Report> Take();
    // Hands reports to the sink (or to the capture of the calling thread).
    static void Write(const std::vector<Report>& reports);

private:
    friend void logWrite(LogLevel level, std::string_view text);
    std::vector<Report> m_reports;
    LogCapture* m_outer = nullptr;
    bool m_active = true;
};

// Writes reports at or above a level to a C stream (standard error) or to a
// file it opens for appending, flushing after each piece so a crash loses
// nothing already reported.
class StreamLogSink : public LogSink {
public:
    StreamLogSink(std::FILE* stream, LogLevel minimum);
    // Opens `path` for appending; isOpen() tells whether that worked, and a
    // sink that failed to open drops everything.
    StreamLogSink(const std::string& path, LogLevel minimum);
    ~StreamLogSink() override;
    StreamLogSink(const StreamLogSink&) = delete;
    StreamLogSink& operator=(const StreamLogSink&) = delete;

    bool isOpen() const { return m_stream != nullptr; }
    void write(LogLevel level, std::string_view text) override;

private:
    std::FILE* m_stream;
    bool m_owned;
    LogLevel m_minimum;
};
