/*
 * Turns auto-layout settings into a placed text block and keeps those settings on the block as
 * named attributes, so they can be read back later. Creation makes a font, builds the block, fits
 * it into a box or places it at a height, and writes the settings only once that has worked.
 * Reading uses the caller's current values as defaults and converts width and height when the
 * job's units differ from the stored ones. The attribute names are the contract between writer and
 * reader and must match exactly.
 */
#include "text/auto_layout.h"

#include <memory>

#include "core/units.h"
#include "platform/app_services.h"
#include "text/single_line_font.h"
#include "text/text_block.h"
#include "text/text_constraints.h"
#include "text/ttf_font.h"

namespace {
constexpr int kSettingsVersion = 1;
// Every font here is made at this size whatever height the settings ask for; the wanted height
// goes to the layout step instead.
constexpr double kFontSize = 10.0;
constexpr int kBoldWeight = 700;
constexpr int kNormalWeight = 400;
}  // namespace

// The version attribute doubles as the marker that a block carries settings, so a block without it
// is treated as having none.
bool HasAutoLayoutSettings(const txtBlock* block)
{
    return block != nullptr && block->HasAttribute("_txtAL_Version", utp_Int);
}

bool WriteAutoLayoutSettings(const txtAutoLayoutSettings& settings, txtBlock* block, const std::string& text)
{
    if (block == nullptr) {
        return false;
    }
    block->SetIntAttribute("_txtAL_Version", kSettingsVersion);
    // Records the units that width and height are in at this moment, which the reader needs to
    // decide on a conversion.
    block->SetBoolAttribute("_txtAL_InMM", appIsMetric());
    block->SetBoolAttribute("_txtAL_use_ttf_font", settings.useTrueType);
    block->SetStringAttribute("_txtAL_font_name", settings.fontName);
    block->SetBoolAttribute("_txtAL_bold_font", settings.bold);
    block->SetBoolAttribute("_txtAL_italic_font", settings.italic);
    block->SetIntAttribute("_txtAL_text_justify", settings.justification);
    block->SetBoolAttribute("_txtAL_auto_layout", settings.autoLayout);
    // The flag is written in both cases. Coordinates from an earlier write are not erased here
    // when the box is now empty, so the flag is what tells the reader to ignore them.
    block->SetBoolAttribute("_txtAL_text_box_invalid", settings.textBox.IsEmpty());
    if (!settings.textBox.IsEmpty()) {
        block->SetDoubleAttribute("_txtAL_text_box_blc_x", settings.textBox.minX);
        block->SetDoubleAttribute("_txtAL_text_box_blc_y", settings.textBox.minY);
        block->SetDoubleAttribute("_txtAL_text_box_trc_x", settings.textBox.maxX);
        block->SetDoubleAttribute("_txtAL_text_box_trc_y", settings.textBox.maxY);
    }
    block->SetBoolAttribute("_txtAL_text_anchor_invalid", settings.anchor.IsUnset());
    if (!settings.anchor.IsUnset()) {
        block->SetDoubleAttribute("_txtAL_text_anchor_x", settings.anchor.x);
        block->SetDoubleAttribute("_txtAL_text_anchor_y", settings.anchor.y);
    }
    block->SetIntAttribute("_txtAL_margin_spacing", settings.marginKind);
    block->SetIntAttribute("_txtAL_vertical_constraint", settings.verticalMode);
    block->SetIntAttribute("_txtAL_horizontal_constraint", settings.horizontalMode);
    block->SetDoubleAttribute("_txtAL_width", settings.width);
    block->SetDoubleAttribute("_txtAL_height", settings.height);
    block->SetStringAttribute("_txtAL_Text", text);
    return true;
}

// An attribute that is absent leaves the matching setting, or the text, as the caller passed it
// in. Without the marker nothing is changed and the result is false.
bool ReadAutoLayoutSettings(txtAutoLayoutSettings& settings, txtBlock* block, std::string& text)
{
    if (!HasAutoLayoutSettings(block)) {
        return false;
    }
    block->GetIntAttribute("_txtAL_Version", 999, true);
    settings.useTrueType = block->GetBoolAttribute("_txtAL_use_ttf_font", settings.useTrueType, true);
    settings.fontName = block->GetStringAttribute("_txtAL_font_name", settings.fontName, true);
    settings.bold = block->GetBoolAttribute("_txtAL_bold_font", settings.bold, true);
    settings.italic = block->GetBoolAttribute("_txtAL_italic_font", settings.italic, true);
    settings.justification = block->GetIntAttribute("_txtAL_text_justify", settings.justification, true);
    settings.autoLayout = block->GetBoolAttribute("_txtAL_auto_layout", settings.autoLayout, true);

    // Saved before the reset because its corners serve as defaults for missing coordinates. When
    // the stored flag says invalid, the box stays empty.
    const geBox2 oldBox = settings.textBox;
    settings.textBox.Reset();
    if (!block->GetBoolAttribute("_txtAL_text_box_invalid", false, true)) {
        const double minX = block->GetDoubleAttribute("_txtAL_text_box_blc_x", oldBox.minX, true);
        const double minY = block->GetDoubleAttribute("_txtAL_text_box_blc_y", oldBox.minY, true);
        const double maxX = block->GetDoubleAttribute("_txtAL_text_box_trc_x", oldBox.maxX, true);
        const double maxY = block->GetDoubleAttribute("_txtAL_text_box_trc_y", oldBox.maxY, true);
        settings.textBox = geBox2({minX, minY}, {maxX, maxY});
    }
    settings.anchor.SetUnset();
    if (!block->GetBoolAttribute("_txtAL_text_anchor_invalid", false, true)) {
        // Unlike the box, a missing anchor coordinate does not fall back to the caller's old value
        // but to unset.
        settings.anchor.x = block->GetDoubleAttribute("_txtAL_text_anchor_x", geUnset, true);
        settings.anchor.y = block->GetDoubleAttribute("_txtAL_text_anchor_y", geUnset, true);
    }
    settings.marginKind = block->GetIntAttribute("_txtAL_margin_spacing", settings.marginKind, true);
    settings.verticalMode = block->GetIntAttribute("_txtAL_vertical_constraint", settings.verticalMode, true);
    settings.horizontalMode = block->GetIntAttribute("_txtAL_horizontal_constraint", settings.horizontalMode, true);
    settings.width = block->GetDoubleAttribute("_txtAL_width", settings.width, true);
    settings.height = block->GetDoubleAttribute("_txtAL_height", settings.height, true);
    text = block->GetStringAttribute("_txtAL_Text", text, true);

    const bool jobInMM = appIsMetric();
    // A block without the units flag is taken to be in the job's units, so its sizes are not
    // converted.
    const bool storedInMM = block->GetBoolAttribute("_txtAL_InMM", jobInMM, true);
    if (storedInMM != jobInMM) {
        // For example, a width of 25.4 stored in millimetres becomes 1.0 in an inch job.
        const double factor = storedInMM ? kInchesPerMm : kMmPerInch;
        settings.width *= factor;
        settings.height *= factor;
    }
    return true;
}

// The caller owns the returned font, and null means no font could be chosen because the name is
// empty. Bold and italic reach TrueType fonts only; the single-line branch does not pass them on.
txtFont* MakeAutoLayoutFont(const txtAutoLayoutSettings& settings)
{
    if (settings.fontName.empty()) {
        return nullptr;
    }
    if (settings.useTrueType) {
        return txtTtfFont::Create(settings.fontName, settings.bold ? kBoldWeight : kNormalWeight, settings.italic,
                                  kFontSize);
    }
    return OpenSingleLineFont(settings.fontName, kFontSize);
}

// Returns a block the caller must own, or null as soon as a step fails; until the final release a
// half-built block is freed automatically.
txtBlock* CreateAutoLayoutText(const txtAutoLayoutSettings& settings, const std::string& text)
{
    if (text.empty() || settings.fontName.empty()) {
        return nullptr;
    }
    std::unique_ptr<txtFont> font(MakeAutoLayoutFont(settings));
    if (!font) {
        return nullptr;
    }
    gePoint2 direction{1.0, 0.0};
    bool vertical = false;
    // Vertical fonts advance down the page, so the writing direction becomes -Y.
    if (font->IsVertical()) {
        direction = {0.0, -1.0};
        vertical = true;
    }
    auto block = std::make_unique<txtBlock>(text, *font, 0.0, 0.0, direction, vertical);
    // The font is freed as soon as the block is built; no later step may use it.
    font.reset();
    if (block->GetBaseCurve() == nullptr) {
        return nullptr;
    }
    // The layout's answer is checked: a text with nothing to draw (spaces
    // only) gives no block, so the form can say it failed.
    bool laidOut = false;
    if (settings.autoLayout) {
        const geBox2& box = settings.textBox;
        // A box without area is refused even when width and height are given, although its centre
        // alone would then be enough to place the text.
        if (box.IsEmpty() || box.Width() == 0.0 || box.Height() == 0.0) {
            return nullptr;
        }
        // A positive width or height replaces the box's own, about the same centre. A box from (0,
        // 0) to (100, 50) with width 60 and height 0 gives a fitting box from (20, 0) to (80, 50).
        const double width = settings.width > 0.0 ? settings.width : box.Width();
        const double height = settings.height > 0.0 ? settings.height : box.Height();
        const gePoint2 centre = box.Centre();
        const geBox2 fitting({centre.x - width / 2.0, centre.y - height / 2.0},
                             {centre.x + width / 2.0, centre.y + height / 2.0});
        const txtConstraints constraints(settings.marginKind, settings.verticalMode, settings.horizontalMode,
                                         settings.justification);
        laidOut = block->FitIntoBox(fitting, constraints);
    } else {
        // Written as a negated comparison so that a NaN height is refused along with zero and
        // negative ones.
        if (!(settings.height > 0.0) || settings.anchor.IsUnset()) {
            return nullptr;
        }
        laidOut = block->PlaceAtHeight(settings.height, settings.anchor, settings.justification);
    }
    if (!laidOut) {
        return nullptr;
    }
    // The settings are stored as given, not as the fitted box, so the same layout can be asked for
    // again.
    WriteAutoLayoutSettings(settings, block.get(), text);
    return block.release();
}
