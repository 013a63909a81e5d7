#include "platform/log_sink.h"

#include <cstdarg>
#include <vector>

#include "platform/services.h"

namespace {

thread_local LogCapture* g_capture = nullptr;

}  // namespace

LogCapture::LogCapture() : m_outer(g_capture) { g_capture = this; }

LogCapture::~LogCapture()
{
    if (m_active)
        g_capture = m_outer;
}

std::vector<LogCapture::Report> LogCapture::Take()
{
    if (m_active) {
        g_capture = m_outer;
        m_active = false;
    }
    return std::move(m_reports);
}

void LogCapture::Write(const std::vector<Report>& reports)
{
    for (const Report& report : reports)
        logWrite(report.level, report.text);
}

bool logIsListening()
{
    return Services<LogSink>::get() != nullptr;
}

void logWrite(LogLevel level, std::string_view text)
{
    if (Services<LogSink>::get() == nullptr)
        return;
    if (g_capture != nullptr)
        g_capture->m_reports.push_back({level, std::string(text)});
    else
        Services<LogSink>::get()->write(level, text);
}

void logPrintf(LogLevel level, const char* format, ...)
{
    LogSink* sink = Services<LogSink>::get();
    if (sink == nullptr)
        return;
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        logWrite(level, std::string_view(small, static_cast<size_t>(length)));
        return;
    }
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    logWrite(level, std::string_view(large.data(), static_cast<size_t>(length)));
}

StreamLogSink::StreamLogSink(std::FILE* stream, LogLevel minimum)
    : m_stream(stream), m_owned(false), m_minimum(minimum)
{
}

StreamLogSink::StreamLogSink(const std::string& path, LogLevel minimum)
    : m_stream(std::fopen(path.c_str(), "a")), m_owned(true), m_minimum(minimum)
{
}

StreamLogSink::~StreamLogSink()
{
    if (m_owned && m_stream != nullptr)
        std::fclose(m_stream);
}

void StreamLogSink::write(LogLevel level, std::string_view text)
{
    if (m_stream == nullptr || level < m_minimum || text.empty())
        return;
    std::fwrite(text.data(), 1, text.size(), m_stream);
    std::fflush(m_stream);
}
