#pragma once
// A drop-down list of the TrueType faces (text/font_faces.h): each row shows
// the TrueType mark, the face name in the list's own font and, right of the
// widest name, a sample text in the face itself. The closed control shows
// its sample right of its own name instead. One preview font per face is
// made when the list is filled, so painting a row makes no font.

#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class uiFontPreviewCombo : public QComboBox {
    Q_OBJECT
public:
    // The data word of a row: the font type, whose bit 4 marks TrueType.
    static constexpr int kTrueTypeBit = 4;
    // Pixel offsets of a row's parts.
    static constexpr int kMarkLeft = 5;
    static constexpr int kMarkTop = 4;
    static constexpr int kNameIndent = 15;
    static constexpr int kNameGap = 10;
    static constexpr int kSampleGap = 20;

    explicit uiFontPreviewCombo(QWidget* parent = nullptr);

    // Nothing for the current height; else stores it and, with refill, fills
    // the list again. Height in pixels of the preview fonts.
    void SetPreviewHeight(int pixels, bool refill);
    int PreviewHeight() const { return m_previewHeight; }
    // Fills the list with the faces (the system's when none are given) and
    // selects the first.
    void Refill();
    void Refill(const std::vector<std::string>& faces);
    int RefillCount() const { return m_refills; }

    // The data exchange: the selected face, empty when none is selected;
    // selecting the first face whose name begins with the text (case
    // ignored), else the first face.
    std::string SelectedFace() const;
    void SelectFace(const std::string& prefix);
    // The first row whose name begins with the text, case ignored; -1 when none.
    int FindFace(const std::string& prefix) const;

    // The preview font of a face; null when the face has none.
    const QFont* PreviewFont(const std::string& face) const;
    // Row height: the preview font's height plus 4 pixels.
    int RowHeight(int index) const;
    int WidestName() const { return m_widestName; }
    int WidestSample() const { return m_widestSample; }
    // Where the sample starts in a row of the list (editPart: in the closed
    // control), measured from the row's left edge.
    int SampleLeft(int index, bool editPart) const;
    // The width the dropped list takes.
    int DroppedWidth() const;
    const QString& SampleText() const { return m_sampleText; }

    // Paints one row into the rectangle (the delegate and the closed control).
    void PaintRow(QPainter& painter, const QRect& rect, int index, bool selected, bool editPart) const;

    // The sample a row shows: its font, its text and the box it is drawn in.
    struct Sample {
        QFont font;
        QString text;  // empty when none fits
        QRect box;
    };
    // The sample of the row in the rectangle. In the closed control the
    // field is small: the font shrinks to the field's height and the text
    // ends in "..." where the field ends, so no letter is cut at its edge.
    Sample RowSample(const QRect& rect, int index, bool editPart) const;
    // The rectangle the closed control draws its row into.
    QRect EditFieldRect() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_sampleText;
    QColor m_textColour;
    QPixmap m_mark;
    std::map<std::string, QFont> m_previewFonts;
    std::vector<int> m_rowHeights;
    int m_previewHeight = 16;
    int m_widestName = 0;
    int m_widestSample = 0;
    int m_refills = 0;
};
