#include "platform/progress_text.h"

#include <algorithm>
#include <cstdio>

namespace {

const char kEllipsis[] = "...";

struct LocalTime {
    int year, month, day, weekDay, hour, minute, second;
};

LocalTime localTime(std::time_t t)
{
    std::tm parts{};
    localtime_r(&t, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday + 1,
            parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::string printed(const char* format, auto... values)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

std::string dateText(const LocalTime& t)
{
    return printed("%04d/%02d/%02d/%02d ", t.year, t.month, t.day, t.weekDay);
}

std::string timeText(const LocalTime& t)
{
    return printed("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

// Days as "d:" when there is at least one, then "hh:mm:ss".
std::string durationText(int64_t seconds)
{
    seconds = std::max<int64_t>(0, seconds);
    std::string text;
    if (seconds >= 86400)
        text = printed("%d:", int(seconds / 86400));
    seconds %= 86400;
    return text + printed("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

bool endsWithEllipsis(const std::string& text)
{
    return text.size() >= 3 && text.compare(text.size() - 3, 3, kEllipsis) == 0;
}

void dropLastCharacter(std::string& text)
{
    // Continuation bytes of UTF-8 go with their lead byte.
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80)
            break;
    }
}

}  // namespace

int ClampProgressPercent(int percent)
{
    return std::clamp(percent, 0, 100);
}

int64_t ProgressFixedPercent(int lower, int upper, int current)
{
    if (upper == lower)
        return 0;
    return (int64_t(current) - lower) * 25600 / (int64_t(upper) - lower);
}

std::string ProgressPercentText(int mode, int lower, int upper, int current)
{
    if (mode == 0)
        return {};
    const int64_t percent = upper == lower ? 0 : (int64_t(current) - lower) * 100 / (int64_t(upper) - lower);
    const std::string number = printed("%d%%", int(percent));
    return mode > 0 ? " (" + number + ")" : " " + number;
}

std::string ProgressTimeEstimate(int mode, int lower, int upper, int current, std::time_t start, std::time_t now)
{
    if (mode != 2 && mode != 3 && mode != -2 && mode != -3)
        return {};
    const LocalTime startParts = localTime(start);
    const LocalTime today = localTime(now);
    const int64_t elapsed = int64_t(now) - int64_t(start);
    const int64_t fixed = ProgressFixedPercent(lower, upper, current);

    std::string text = " ";
    if (mode > 0)
        text += "(";
    if (startParts.year != today.year || startParts.month != today.month || startParts.day != today.day)
        text += dateText(startParts);
    text += timeText(startParts) + " - ";
    text += durationText(elapsed) + " - ";
    const int done = int(fixed / 256);
    text += printed("%d%% / ", done) + printed("%d%% - ", 100 - done);
    // E / d with d = fixed / 25600.
    const int64_t total = fixed > 0 ? elapsed * 25600 / fixed : elapsed;
    text += durationText(fixed > 0 ? total - elapsed : 0) + " - ";
    const LocalTime end = localTime(std::time_t(int64_t(start) + total));
    if (end.year != today.year && end.month != today.month && end.day != today.day)
        text += dateText(end);
    text += timeText(end);
    if (mode > 0)
        text += ")";
    return text;
}

std::string FitProgressMessage(const std::string& message, int available,
                               const std::function<int(const std::string&)>& width)
{
    if (width(message) <= available)
        return message;
    std::string text = message;
    if (endsWithEllipsis(text))
        text.resize(text.size() - 3);
    while (!text.empty() && width(text) > available)
        dropLastCharacter(text);
    return text + kEllipsis;
}

std::string ProgressPaneText(const std::string& message, int mode, int lower, int upper, int current,
                             std::time_t start, std::time_t now, int paneWidth,
                             const std::function<int(const std::string&)>& width)
{
    std::string added;
    if (mode == 2 || mode == -2 || mode == 3 || mode == -3)
        added = ProgressTimeEstimate(mode, lower, upper, current, start, now);
    else
        added = ProgressPercentText(mode, lower, upper, current);

    const int room = paneWidth - 3 - 2 * width(" ");
    std::string shown = FitProgressMessage(message, room - width(added), width);
    if ((mode == 3 || mode == -3) && shown != message) {
        added = ProgressPercentText(mode, lower, upper, current) + kEllipsis;
        shown = FitProgressMessage(message, room - width(added), width);
    }
    if (message.empty())
        return " " + added;
    return shown + added;
}

utProgressSweep::utProgressSweep(int sweepMs, bool bounce, uint64_t nowMs)
    : m_interval(std::max(10, sweepMs / 100)), m_bounce(bounce), m_lastTick(nowMs), m_dueTick(nowMs)
{
}

int utProgressSweep::Step(uint64_t nowMs)
{
    if (nowMs <= m_dueTick)
        return m_position;
    const int steps = int(std::clamp<uint64_t>((nowMs - m_lastTick) / uint64_t(m_interval), 1, 20));
    m_lastTick = nowMs;
    m_position += m_forward ? steps : -steps;
    if (m_position < 0) {
        m_position = 0;
        if (m_bounce)
            m_forward = true;
    } else if (m_position >= 100) {
        if (m_bounce) {
            m_position = 99;
            m_forward = false;
        } else {
            m_position = 0;
        }
    }
    m_dueTick = nowMs + uint64_t(m_interval);
    return m_position;
}
