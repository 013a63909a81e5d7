#pragma once
// A log sink for tests: keeps everything the engine reports, by level, and
// installs itself while it lives.
//
//     RecordingLogSink log;
//     ... run an offset ...
//     EXPECT_NE(log.text(LogLevel::Statistics).find("#(Input Segments)"), std::string::npos);

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/log_sink.h"
#include "platform/services.h"

class RecordingLogSink : public LogSink {
public:
    RecordingLogSink() : m_install(this) {}

    void write(LogLevel level, std::string_view text) override { m_texts[level].append(text); }

    std::string text(LogLevel level) const
    {
        auto it = m_texts.find(level);
        return it == m_texts.end() ? std::string() : it->second;
    }
    bool empty() const { return m_texts.empty(); }

private:
    std::map<LogLevel, std::string> m_texts;
    ScopedService<LogSink> m_install;
};

// Everything the engine reports, all levels in the order written, between
// captureEngineLog() and capturedEngineLog(), as the engine's console once
// showed it. One capture at a time.
class EngineLogCapture : public LogSink {
public:
    static EngineLogCapture& instance()
    {
        static EngineLogCapture capture;
        return capture;
    }
    void write(LogLevel, std::string_view text) override { m_text.append(text); }
    void start()
    {
        m_text.clear();
        m_previous = Services<LogSink>::get();
        Services<LogSink>::install(this);
    }
    std::string finish()
    {
        Services<LogSink>::install(m_previous);
        m_previous = nullptr;
        return std::move(m_text);
    }

private:
    std::string m_text;
    LogSink* m_previous = nullptr;
};

inline void captureEngineLog()
{
    EngineLogCapture::instance().start();
}

inline std::string capturedEngineLog()
{
    return EngineLogCapture::instance().finish();
}
