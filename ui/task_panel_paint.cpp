/*
 * Paints the backgrounds, captions and text of the task panels. The base manager supplies a
 * vertical gradient, two caption styles and a text writer, and the derived managers change colours
 * or add a banner, job dimensions or a toolpath summary. A painting pass begins with FillPanel,
 * which empties m_lastText; DrawTextLines then records each line it draws, so text has to be
 * written after the background. RefreshMetrics sets the colours FillPanel uses, and derived
 * versions call the base one first. The start-up manager also depends on the session's
 * startPageShown flag, which it reads again at each use.
 */
#include "ui/task_panel_paint.h"

#include "core/colour_quantizer.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

#include "core/session_state.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/toolpath_manager.h"
#include "platform/app_services.h"
#include "platform/string_table.h"
#include "ui/task_panel.h"

namespace {


std::string unitsText()
{
    return appString(appIsMetric() ? IDS_UNITS_MM : IDS_UNITS_INCHES);
}

// Channels are halved with integer division, so odd sums round down: 222 and 111 give 166.
QColor average(const QColor& a, const QColor& b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

}  // namespace

// Adapts QColor to the packed-integer overload, which is the one chosen by its three arguments.
// Red goes in the low byte, then green, then blue: (33, 93, 198) becomes 0xC65D21, and the result
// is unpacked in the same order. A negative factor counts as 0, and alpha is not carried over.
QColor ScaleColour(const QColor& colour, double factor)
{
    const uint32_t bgr = uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
    const uint32_t scaled = ScaleColour(bgr, std::max(factor, 0.0), false);
    return QColor(int(scaled & 0xFF), int((scaled >> 8) & 0xFF), int((scaled >> 16) & 0xFF));
}

// --- Base ----------------------------------------------------------------------------------

BrantolTaskPanelPaintManager::BrantolTaskPanelPaintManager()
{
    // Named with its class because virtual dispatch does not reach a derived override during
    // construction; each derived class that overrides RefreshMetrics calls its own version in its
    // constructor.
    BrantolTaskPanelPaintManager::RefreshMetrics();
}

// Needs a QGuiApplication, since the highlight is derived from its palette. The other colours keep
// their header defaults unless a derived class changes them.
void BrantolTaskPanelPaintManager::RefreshMetrics()
{
    m_highlight = ScaleColour(QGuiApplication::palette().color(QPalette::Highlight), 0.4);
}

void BrantolTaskPanelPaintManager::FillPanel(QPainter& painter, const BrantolTaskPanel&, const QRect& area)
{
    // Starts a new record for this pass. An override that does not call this method has to clear
    // the list itself, or lines from earlier passes would pile up.
    m_lastText.clear();
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, m_gradientFrom);
    gradient.setColorAt(1, m_gradientTo);
    painter.fillRect(area, gradient);
}

// Forms ask for this colour too, through utTaskPanelDlg::BrushColour, so a form blends with the
// group client area around it.
QColor BrantolTaskPanelPaintManager::GroupClientColour(const BrantolTaskPanelGroup& group) const
{
    return group.IsSpecial() ? m_specialClientColour : m_clientColour;
}

bool BrantolTaskPanelPaintManager::FillsGroupClient(const BrantolTaskPanelGroup&) const
{
    return true;
}

// The caption rectangle handed to DrawGroupCaption should match this height; the special caption's
// extra room lets a 32-pixel icon fit with its margin.
int BrantolTaskPanelPaintManager::CaptionHeight(const BrantolTaskPanelGroup& group) const
{
    return group.IsSpecial() ? 36 : 25;
}

void BrantolTaskPanelPaintManager::DrawGroupCaption(QPainter& painter, const BrantolTaskPanelGroup& group,
                                                    const QRect& rect)
{
    if (group.IsSpecial()) {
        DrawSpecialCaption(painter, group, rect, true, 26);
        return;
    }
    // The plain caption: a gradient bar with the icon and the text.
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, m_clientColour);
    painter.fillRect(rect, gradient);
    // Text starts 8 pixels in, or after the icon and a gap of 4: a 16-pixel icon moves it from 8
    // to 28. In a bar 25 high that icon is drawn 4 pixels below the top.
    int left = rect.left() + 8;
    const QPixmap icon = group.GetIcon();
    if (!icon.isNull()) {
        painter.drawPixmap(left, rect.top() + (rect.height() - icon.height()) / 2, icon);
        left += icon.width() + 4;
    }
    // The bold font and the pen stay set on the painter afterwards, so a caller that needs its own
    // settings must save and restore them.
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(m_captionTextColour);
    painter.drawText(QRect(left, rect.top(), rect.right() - left - 4, rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, group.GetCaption());
}

// Shared by the managers for special groups. With fillBackground it paints its own bar and writes
// in white; without it the panel background shows through and the text takes the caption text
// colour. textLeft applies when no icon is drawn.
void BrantolTaskPanelPaintManager::DrawSpecialCaption(QPainter& painter, const BrantolTaskPanelGroup& group,
                                                      const QRect& rect, bool fillBackground, int textLeft)
{
    if (rect.isEmpty() || !group.isVisible())
        return;
    if (fillBackground) {
        painter.fillRect(rect, m_captionColour);
        // The left part stays solid and the rest brightens towards the right edge. With a fraction
        // of 0.5 and a bar 200 wide, the gradient starts 100 pixels in.
        const int from = rect.left() + int(rect.width() * m_gradientFraction);
        QLinearGradient gradient(QPoint(from, 0), rect.topRight());
        gradient.setColorAt(0, m_captionColour);
        gradient.setColorAt(1, m_captionColour.lighter(140));
        painter.fillRect(QRect(QPoint(from, rect.top()), rect.bottomRight()), gradient);
    }
    int left = rect.left() + textLeft;
    const QPixmap icon = group.GetIcon();
    // Only icons exactly 32 pixels wide are drawn, and only in a bar wider than that; otherwise
    // the text starts at textLeft.
    if (rect.width() > 32 && !icon.isNull() && icon.width() == 32) {
        const int iconHeight = icon.height() * 32 / icon.width();
        // The icon sits near the bottom edge: in a bar 36 high starting at 0, bottom() is 35, so a
        // 32-pixel icon starts at 35 - 32 - 2 = 1. In a lower bar the result would be negative,
        // and the maximum holds the icon at the top edge.
        painter.drawPixmap(rect.left() + 2, std::max(rect.top(), rect.bottom() - iconHeight - 2), icon);
        left = rect.left() + 46;
    }
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(fillBackground ? QColor(Qt::white) : m_captionTextColour);
    painter.drawText(QRect(left, rect.top() + 3, rect.right() - 13 - left, rect.height() - 4),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, group.GetCaption());
}

// Appends to m_lastText without clearing it, so several calls in one pass, each with its own
// colour, add up to one list in drawing order.
void BrantolTaskPanelPaintManager::DrawTextLines(QPainter& painter, const std::vector<PanelTextLine>& lines,
                                                 const QColor& colour)
{
    painter.setPen(colour);
    const QFontMetrics metrics(painter.font());
    for (const PanelTextLine& line : lines) {
        // A line's y is its top edge, while drawText with a point expects the baseline; adding the
        // font's ascent converts one to the other.
        painter.drawText(QPoint(line.x, line.y + metrics.ascent()), QString::fromStdString(line.text));
        m_lastText.push_back(line);
    }
}

// --- Start-up panel -------------------------------------------------------------------

StartupTaskPanelPaintManager::StartupTaskPanelPaintManager(int bannerImage, int bannerWidth, int bannerHeight,
                                                           int bannerTop, bool plainFormMode, int secondImage,
                                                           int secondWidth, int secondHeight)
    : m_bannerImage(bannerImage),
      m_bannerWidth(bannerWidth),
      m_bannerHeight(bannerHeight),
      m_bannerTop(bannerTop),
      m_plainFormMode(plainFormMode),
      m_secondImage(secondImage),
      m_secondWidth(secondWidth),
      m_secondHeight(secondHeight)
{
    // Runs after the members are initialised because OwnLook reads m_plainFormMode.
    StartupTaskPanelPaintManager::RefreshMetrics();
}

void StartupTaskPanelPaintManager::RefreshMetrics()
{
    BrantolTaskPanelPaintManager::RefreshMetrics();
    // OwnLook is true unless the manager is in plain form mode and the start page is not shown, so
    // a manager without that mode keeps the fixed gradient throughout.
    if (OwnLook()) {
        m_gradientFrom = QColor(215, 222, 249);
        m_gradientTo = QColor(83, 111, 211);
    } else {
        // A lighter plain look while a form stands in the start-up panel.
        m_gradientFrom = ScaleColour(QColor(215, 222, 249), 1.25);
        m_gradientTo = ScaleColour(m_captionColour, 1.3);
        // In the plain look this colour serves both as the panel background and as the client
        // colour of groups that are not special.
        m_clientColour = QGuiApplication::palette().color(QPalette::Base);
    }
}

// Centres the banner. In a panel 200 wide a 180-pixel banner starts at x 10; in one 160 wide it
// starts at -10, losing the same amount on both sides.
QRect StartupTaskPanelPaintManager::BannerRect(int panelWidth) const
{
    return QRect((panelWidth - m_bannerWidth) / 2, m_bannerTop, m_bannerWidth, m_bannerHeight);
}

void StartupTaskPanelPaintManager::FillPanel(QPainter& painter, const BrantolTaskPanel& panel, const QRect& area)
{
    m_lastText.clear();
    // The plain look paints with the colours the last RefreshMetrics left and returns before the
    // gradient, the banner and the second image.
    if (!OwnLook()) {
        painter.fillRect(area, m_clientColour);
        // A rounded frame round the groups.
        const auto& groups = panel.Groups();
        if (!groups.empty()) {
            // The frame spans from the first group to the last, so it relies on the groups being
            // listed from top to bottom. It reaches 1 pixel past the sides, 3 above and 8 below.
            const QRect first = groups.front()->geometry();
            const QRect last = groups.back()->geometry();
            painter.setPen(m_captionColour);
            painter.setBrush(m_clientColour);
            painter.drawRoundedRect(QRect(QPoint(first.left() - 1, first.top() - 3),
                                          QPoint(last.right() + 1, last.bottom() + 8)),
                                    10, 10);
        }
        return;
    }
    // The session flag may have changed since the last refresh, so the gradient colours are set
    // again before they are used.
    RefreshMetrics();
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, m_gradientFrom);
    gradient.setColorAt(1, m_gradientTo);
    painter.fillRect(area, gradient);
    // The banner is scaled into BannerRect, while the second image is drawn at its own size and
    // its stored width and height only position it. Both x positions come from the area's width
    // alone, so the area is expected to start at x 0.
    const QPixmap banner = panel.GetImage(m_bannerImage);
    if (!banner.isNull())
        painter.drawPixmap(BannerRect(area.width()), banner);
    // An id of 0 means there is no second image. Otherwise it stands at the foot: with bottom() at
    // 599 and a height of 100 it starts at y 499.
    if (m_secondImage != 0) {
        const QPixmap second = panel.GetImage(m_secondImage);
        if (!second.isNull())
            painter.drawPixmap((area.width() - m_secondWidth) / 2, area.bottom() - m_secondHeight, second);
    }
}

bool StartupTaskPanelPaintManager::FillsGroupClient(const BrantolTaskPanelGroup&) const
{
    // While the start page shows, client areas are left unfilled so that the gradient and banner
    // remain visible behind the groups.
    return !sessionState().display.startPageShown;
}

int StartupTaskPanelPaintManager::CaptionHeight(const BrantolTaskPanelGroup&) const
{
    return 25;
}

void StartupTaskPanelPaintManager::DrawGroupCaption(QPainter& painter, const BrantolTaskPanelGroup& group,
                                                    const QRect& rect)
{
    if (group.IsSpecial()) {
        // No bar is filled here, so the caption text is drawn straight on the panel background in
        // the caption text colour.
        DrawSpecialCaption(painter, group, rect, false, 26);
        return;
    }
    int left = rect.left() + 4;
    const QPixmap icon = group.GetIcon();
    if (!icon.isNull()) {
        // An icon taller than the caption would be centred above its top edge; the maximum stops
        // that. A 32-pixel icon in a caption 25 high starts at the top instead of 3 pixels higher.
        painter.drawPixmap(left, std::max(rect.top(), rect.top() + (rect.height() - icon.height()) / 2), icon);
        left += icon.width() + 4;
    }
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    // White is readable on the start page's gradient; the plain look has a light background and
    // needs the darker text colour.
    painter.setPen(sessionState().display.startPageShown ? QColor(Qt::white) : m_captionTextColour);
    painter.drawText(QRect(left, rect.top(), rect.right() - left, rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, group.GetCaption());
}

// --- Drawing panel --------------------------------------------------------------------

ModelSizeTaskPanelPaintManager::ModelSizeTaskPanelPaintManager(bool flatColour, int minimumHeight,
                                                               PanelTextContext context)
    : m_flatColour(flatColour), m_minimumHeight(minimumHeight), m_context(std::move(context))
{
    // Must follow the initialisation of m_flatColour, which decides whether the gradient is
    // collapsed to one colour.
    ModelSizeTaskPanelPaintManager::RefreshMetrics();
}

void ModelSizeTaskPanelPaintManager::RefreshMetrics()
{
    BrantolTaskPanelPaintManager::RefreshMetrics();
    m_gradientFrom = QColor(215, 222, 249);
    m_gradientTo = QColor(83, 111, 211);
    // Equal ends turn the base class's gradient into a flat fill, here (149, 166, 230). The
    // average is computed from both old values before either is overwritten.
    if (m_flatColour)
        m_gradientFrom = m_gradientTo = average(m_gradientFrom, m_gradientTo);
}

std::vector<PanelTextLine> ModelSizeTaskPanelPaintManager::JobDimensionText(const BrantolTaskPanel& panel) const
{
    JobDimensionsInput input;
    input.panelHeight = panel.PanelHeight();
    input.gridStep = ScaleForScreenDpi(10, m_context.dpi);
    input.minimumHeight = m_minimumHeight;
    input.panelHasGroups = !panel.Groups().empty();
    // Both callbacks may be empty. Without formShown no form counts as shown; with a form shown
    // but no formExclusive, the form counts as non-exclusive.
    input.nonExclusiveFormShown = m_context.formShown && m_context.formShown()
                                  && !(m_context.formExclusive && m_context.formExclusive());
    return JobDimensionLines(input, mcJobMaterialBlock(), appIsMetric(), unitsText());
}

void ModelSizeTaskPanelPaintManager::FillPanel(QPainter& painter, const BrantolTaskPanel& panel, const QRect& area)
{
    // The base call has to come first: it clears the recorded text and would paint over anything
    // already written.
    BrantolTaskPanelPaintManager::FillPanel(painter, panel, area);
    // The dimensions sit at the foot of the visible panel, not of the canvas.
    const int scroll = panel.Canvas()->mapFrom(panel.viewport(), QPoint(0, 0)).y();
    std::vector<PanelTextLine> lines = JobDimensionText(panel);
    // The lines are laid out for the visible panel but painted on the canvas. When the canvas is
    // scrolled down by 120, the viewport's top is at canvas y 120, so each line moves down by 120.
    // LastTextLines therefore holds the shifted positions.
    for (PanelTextLine& line : lines)
        line.y += scroll;
    DrawTextLines(painter, lines, ScaleColour(m_captionTextColour, 0.75));
}

bool ModelSizeTaskPanelPaintManager::FillsGroupClient(const BrantolTaskPanelGroup& group) const
{
    // Ordinary groups let the panel's background show through; only special groups get a filled
    // client area.
    return group.IsSpecial();
}

int ModelSizeTaskPanelPaintManager::CaptionHeight(const BrantolTaskPanelGroup& group) const
{
    if (group.IsSpecial())
        return 36;
    // Follows the application font, so a larger font gets a taller caption: a font height of 15
    // gives 23.
    return QFontMetrics(QGuiApplication::font()).height() + 8;
}

void ModelSizeTaskPanelPaintManager::DrawGroupCaption(QPainter& painter, const BrantolTaskPanelGroup& group,
                                                      const QRect& rect)
{
    if (group.IsSpecial()) {
        DrawSpecialCaption(painter, group, rect, true, 26);
        return;
    }
    int left = rect.left() + 13;
    const QPixmap icon = group.GetIcon();
    // An icon of another width is not drawn, and the text then stays at 13. With a 32-pixel icon
    // at 2, the text starts at 46, which leaves a gap of 12.
    if (!icon.isNull() && icon.width() == 32) {
        painter.drawPixmap(rect.left() + 2, rect.top(), icon);
        left = rect.left() + 46;
    }
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(left, rect.top(), rect.right() - left, rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, group.GetCaption());
}

// --- Toolpath panel -------------------------------------------------------------------

ToolpathTaskPanelPaintManager::ToolpathTaskPanelPaintManager(PanelTextContext context)
    : m_context(std::move(context))
{
    // The label column is as wide as the widest summary label plus a gap of 12, so the values line
    // up: a widest label of 80 gives 92. It is measured once, with the application font and
    // strings in force at construction.
    const QFontMetrics metrics(QGuiApplication::font());
    for (StringId id : {IDS_SUMMARY_TOOL_NUMBER, IDS_SUMMARY_MIN_Z, IDS_SUMMARY_FEED, IDS_SUMMARY_PLUNGE, IDS_SUMMARY_SPINDLE,
                        IDS_SUMMARY_HOME, IDS_SUMMARY_SAFE_Z, IDS_SUMMARY_TIME, IDS_SUMMARY_MAX_DEPTH})
        m_labelWidth = std::max(m_labelWidth, metrics.horizontalAdvance(QString::fromStdString(appString(id))));
    m_labelWidth += 12;
}

std::vector<PanelTextLine> ToolpathTaskPanelPaintManager::SummaryText() const
{
    // An empty result means nothing is to be written: a form is showing, there are no toolpaths,
    // none is current, or the manager has none at the index. FillPanel relies on this and stops
    // after the background.
    if (m_context.formShown && m_context.formShown())
        return {};
    mcToolpathManager& manager = mcToolpathManager::Global();
    const int index = manager.GetCurrentIndex();
    if (manager.GetCount() == 0 || index < 0)
        return {};
    mcToolpath* toolpath = manager.GetToolpath(index);
    if (toolpath == nullptr)
        return {};
    const ToolpathSummaryValues values = ToolpathSummaryOf(*toolpath, mcJobMaterialBlock());
    return ToolpathSummaryLines(values, ScaleForScreenDpi(320, m_context.dpi), ScaleForScreenDpi(20, m_context.dpi),
                                m_labelWidth, appIsMetric(), unitsText());
}

void ToolpathTaskPanelPaintManager::FillPanel(QPainter& painter, const BrantolTaskPanel& panel, const QRect& area)
{
    BrantolTaskPanelPaintManager::FillPanel(painter, panel, area);
    std::vector<PanelTextLine> lines = SummaryText();
    if (lines.empty())
        return;
    // The last two entries are taken to be the label and value of the maximum depth, so a summary
    // that is not empty must hold at least two lines and end with that pair. They are copied
    // before the resize removes them, then drawn last in their own colour, which keeps the
    // recorded order the same as the summary's.
    const PanelTextLine maxDepthValue = lines.back();
    const PanelTextLine maxDepthLabel = lines[lines.size() - 2];
    lines.resize(lines.size() - 2);
    DrawTextLines(painter, lines, ScaleColour(m_captionTextColour, 0.5));
    DrawTextLines(painter, {maxDepthLabel, maxDepthValue}, QColor(150, 50, 50));
}
