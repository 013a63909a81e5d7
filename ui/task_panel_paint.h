#pragma once
// The paint managers of the three task panels. The base draws the plain
// panel: a background, group client areas, and captions, where a special
// group (a form) gets the program's own caption. The start-up manager adds
// the gradient and banner while the start page shows; the drawing panel's
// manager writes the job dimensions at its foot; the toolpath panel's writes
// the current toolpath's summary below its groups.

#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QRect>

#include "cad/frame_texts.h"
#include "core/session_state.h"

class BrantolTaskPanel;
class BrantolTaskPanelGroup;
class QPainter;

// The start page's look (sessionState().display.startPageShown): true at
// start; the job material form clears it while it is shown for a new design
// in the start-up panel.

// Channels scaled by factor and clamped to 0..255.
QColor ScaleColour(const QColor& colour, double factor);

class BrantolTaskPanelPaintManager {
public:
    BrantolTaskPanelPaintManager();
    virtual ~BrantolTaskPanelPaintManager() = default;

    virtual void RefreshMetrics();
    // The whole visible panel, before the groups paint.
    virtual void FillPanel(QPainter& painter, const BrantolTaskPanel& panel, const QRect& area);
    virtual QColor GroupClientColour(const BrantolTaskPanelGroup& group) const;
    // False: the group's client area is left to the panel background.
    virtual bool FillsGroupClient(const BrantolTaskPanelGroup& group) const;
    virtual int CaptionHeight(const BrantolTaskPanelGroup& group) const;
    virtual void DrawGroupCaption(QPainter& painter, const BrantolTaskPanelGroup& group, const QRect& rect);

    // Every line drawn after the background; tests read what a panel wrote.
    const std::vector<PanelTextLine>& LastTextLines() const { return m_lastText; }

protected:
    void DrawTextLines(QPainter& painter, const std::vector<PanelTextLine>& lines, const QColor& colour);
    void DrawSpecialCaption(QPainter& painter, const BrantolTaskPanelGroup& group, const QRect& rect,
                            bool fillBackground, int textLeft);

    QColor m_captionColour{0x3C, 0x5A, 0xC8};
    QColor m_captionTextColour{0x21, 0x5D, 0xC6};
    QColor m_gradientFrom{0xD7, 0xDE, 0xF9};
    QColor m_gradientTo{0x53, 0x6F, 0xD3};
    QColor m_clientColour{0xD6, 0xDF, 0xF7};
    QColor m_specialClientColour{0xEF, 0xF3, 0xFF};
    QColor m_highlight;
    double m_gradientFraction = 0.5;
    std::vector<PanelTextLine> m_lastText;
};

class StartupTaskPanelPaintManager : public BrantolTaskPanelPaintManager {
public:
    StartupTaskPanelPaintManager(int bannerImage, int bannerWidth, int bannerHeight, int bannerTop,
                                 bool plainFormMode, int secondImage, int secondWidth, int secondHeight);
    void RefreshMetrics() override;
    void FillPanel(QPainter& painter, const BrantolTaskPanel& panel, const QRect& area) override;
    bool FillsGroupClient(const BrantolTaskPanelGroup& group) const override;
    int CaptionHeight(const BrantolTaskPanelGroup& group) const override;
    void DrawGroupCaption(QPainter& painter, const BrantolTaskPanelGroup& group, const QRect& rect) override;

    // Where the banner is drawn in a panel of the given width.
    QRect BannerRect(int panelWidth) const;

private:
    bool OwnLook() const { return !m_plainFormMode || sessionState().display.startPageShown; }
    int m_bannerImage, m_bannerWidth, m_bannerHeight, m_bannerTop;
    bool m_plainFormMode;
    int m_secondImage, m_secondWidth, m_secondHeight;
};

// What the drawing and toolpath panels need to know of their host.
struct PanelTextContext {
    int dpi = 96;
    // The host shows a form, and whether that form is exclusive.
    std::function<bool()> formShown;
    std::function<bool()> formExclusive;
};

class ModelSizeTaskPanelPaintManager : public BrantolTaskPanelPaintManager {
public:
    ModelSizeTaskPanelPaintManager(bool flatColour, int minimumHeight, PanelTextContext context);
    void RefreshMetrics() override;
    void FillPanel(QPainter& painter, const BrantolTaskPanel& panel, const QRect& area) override;
    bool FillsGroupClient(const BrantolTaskPanelGroup& group) const override;
    int CaptionHeight(const BrantolTaskPanelGroup& group) const override;
    void DrawGroupCaption(QPainter& painter, const BrantolTaskPanelGroup& group, const QRect& rect) override;

    // The job-dimension lines for the panel as it is now.
    std::vector<PanelTextLine> JobDimensionText(const BrantolTaskPanel& panel) const;

private:
    bool m_flatColour;
    int m_minimumHeight;
    PanelTextContext m_context;
};

class ToolpathTaskPanelPaintManager : public BrantolTaskPanelPaintManager {
public:
    explicit ToolpathTaskPanelPaintManager(PanelTextContext context);
    void FillPanel(QPainter& painter, const BrantolTaskPanel& panel, const QRect& area) override;

    // The current toolpath's summary, or nothing while a form shows or no
    // toolpath is current.
    std::vector<PanelTextLine> SummaryText() const;
    int LabelColumnWidth() const { return m_labelWidth; }

private:
    PanelTextContext m_context;
    int m_labelWidth = 0;
};
