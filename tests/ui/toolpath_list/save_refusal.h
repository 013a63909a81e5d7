#pragma once
// The save form's refusal when the visible toolpaths use different tools, as
// the panel's label shows it.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>

// Lays the label's text out into shown as the label lays it out (its font, no
// margin), so that the caller can wrap and measure it, and checks that the
// whole refusal stands there in the panel's font, not a heading's.
inline void layOutRefusalInPanelFont(QTextDocument& shown, const QLabel& label)
{
    shown.setDefaultFont(label.font());
    shown.setDocumentMargin(0);
    shown.setHtml(label.text());
    EXPECT_EQ(shown.toPlainText().toStdString(),
              "Error:The visible toolpaths use different tools and automatic toolchanging is not supported in "
              "this program.");
    for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            EXPECT_LE(QFontInfo(fragment.fragment().charFormat().font()).pixelSize(),
                      QFontInfo(label.font()).pixelSize() + 1)
                << "drawn in the panel's font: " << fragment.fragment().text().toStdString();
}
