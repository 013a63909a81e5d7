// Splitting a text block into one block per line, each drawn where its line
// was and carrying automatic-layout settings of its own.

#include "cad/cad_object_list.h"
#include "platform/archive.h"
#include "text/auto_layout.h"
#include "text/text_block.h"

txtBlock::txtBlock(txtBlock& source, const txtLine& sourceLine)
{
    resetPlacement();
    std::unique_ptr<txtLine> copy;
    try {
        MemoryStream stream;
        {
            Archive writer(stream, Archive::Mode::Store);
            writer.WriteObject(&sourceLine);
        }
        stream.rewind();
        Archive reader(stream, Archive::Mode::Load);
        copy.reset(reader.ReadOwnedObjectAs<txtLine>());
    } catch (...) {
        // A line that cannot be copied leaves the new block without lines.
        copy.reset();
    }
    if (!copy) {
        m_bounds.Reset();
        return;
    }
    if (source.m_baseCurve) {
        m_baseCurve = std::make_unique<txtBaseCurve>(source.m_baseCurve->GetContour());
    }
    m_hasTransform = source.m_hasTransform;
    m_transform = source.m_transform;
    m_inverseTransform = source.m_inverseTransform;
    m_justification = source.m_justification;
    m_rotateGlyphs = source.m_rotateGlyphs;
    m_vertical = source.m_vertical;
    if (source.m_arcText) {
        m_arcText = std::make_unique<txtArcText>(this, *source.m_arcText);
    }
    appendLine(std::move(copy));
    txtLine* line = m_lines.front().get();

    if (HasAutoLayoutSettings(&source)) {
        txtAutoLayoutSettings settings;
        std::string text;
        ReadAutoLayoutSettings(settings, &source, text);
        settings.autoLayout = false;
        settings.anchor = sourceLine.GetJustifiedPoint(m_justification);
        settings.height = sourceLine.GetNominalHeight();
        WriteAutoLayoutSettings(settings, this, sourceLine.GetText());
    }
    // Every new block's line becomes its first line: its spacing goes to 0
    // and the curve moves so the line starts where it started in the source
    // (keeping the spacing would lay it on the first line's place, or below
    // it, again).
    line->SetSpacing(0.0);
    const gePoint2 wasAt = sourceLine.GetStartPoint();
    const gePoint2 nowAt = line->GetStartPoint();
    if (!wasAt.IsUnset() && !nowAt.IsUnset()) {
        moveBaseCurve(wasAt - nowAt);
    }
    m_bounds.Reset();
}

kxCadObjectList* txtBlock::SplitIntoLines()
{
    if (m_lines.empty()) {
        return nullptr;
    }
    auto list = std::make_unique<kxCadObjectList>(true);
    for (const auto& line : m_lines) {
        if (!line->GetWords().empty()) {
            list->AddTail(new txtBlock(*this, *line));
        }
    }
    if (list->IsEmpty()) {
        return nullptr;
    }
    return list.release();
}
