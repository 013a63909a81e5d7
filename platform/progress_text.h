#pragma once
// What the status-bar progress bar writes beside itself, and how its busy
// sweep moves: pure functions of positions, times and text widths, so the
// widget only measures, paints and pumps.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// A percent given by a computation, clamped to 0..100.
int ClampProgressPercent(int percent);

// The done part of a range in 1/256 per cent steps: (current - lower) * 25600
// / (upper - lower); 0 for an empty range.
int64_t ProgressFixedPercent(int lower, int upper, int current);

// Text modes: 0 message only, 1 message and percent, 2 message and time
// estimate, 3 time estimate or, when that does not fit, the percent. A
// positive mode puts the added text in parentheses, a negative one does not.
// The percent text: " (42%)" or " 42%"; empty in mode 0.
std::string ProgressPercentText(int mode, int lower, int upper, int current);

// The time estimate of modes 2 and 3 from the start and now (seconds since
// the epoch, read in local time): the start's date when it is not today,
// start time, elapsed, percent done and left, remaining time and end time
// (see progress_text.cpp). Empty in modes 0 and 1.
std::string ProgressTimeEstimate(int mode, int lower, int upper, int current, std::time_t start, std::time_t now);

// The message cut to fit `available` pixels as measured by `width`: a
// trailing "..." is removed first; while too wide the last character goes
// (whole UTF-8 characters); then "..." is appended. A message that fits
// stays as it is.
std::string FitProgressMessage(const std::string& message, int available,
                               const std::function<int(const std::string&)>& width);

// The whole pane text: the message fitted to the pane's width (less 3
// pixels, two spaces and the added text) and the added text; a single space
// for an empty message. In mode 3 the percent with "..." replaces a time
// estimate that leaves the message no room.
std::string ProgressPaneText(const std::string& message, int mode, int lower, int upper, int current,
                             std::time_t start, std::time_t now, int paneWidth,
                             const std::function<int(const std::string&)>& width);

// The busy sweep: a position 0..99 that moves with time, bouncing back at
// the end or starting again at 0.
class utProgressSweep {
public:
    // sweepMs: time for one pass; the step interval is sweepMs / 100, at
    // least 10 milliseconds.
    utProgressSweep(int sweepMs, bool bounce, uint64_t nowMs);
    // Moves by the steps due since the last move (1 to 20) when the due tick
    // has passed; answers the position.
    int Step(uint64_t nowMs);
    int Position() const { return m_position; }
    bool IsForward() const { return m_forward; }
    int IntervalMs() const { return m_interval; }

private:
    int m_interval;
    bool m_bounce;
    uint64_t m_lastTick;
    uint64_t m_dueTick;
    int m_position = 0;
    bool m_forward = true;
};
