/*
 * Runs the form that creates and edits text blocks in a drawing, in one of two roles fixed at
 * construction: text fitted to a box, or text of a given height at an anchor point. A settings
 * record and a table of control states hold the data, and DoDataExchange copies between them in
 * either direction. The form observes the document's selection: a selected text block is read into
 * the record and its id kept in session state, so that Apply replaces that block instead of adding
 * another. The old block is removed while the form is detached, because the form would otherwise
 * react to its own change.
 */
#include "ui/text_form.h"

#include <cmath>
#include <memory>
#include <optional>

#include "app/brantol_cad_doc.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/undo_manager.h"
#include "cad/vector_undo_states.h"
#include "cad/view.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/number_text.h"
#include "core/session_state.h"
#include "core/units.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/command_poster.h"
#include "platform/message_service.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "text/font_faces.h"
#include "text/text_block.h"

namespace {

// Justification codes by radio index (left, centre, right) and back.
constexpr int kJustificationOfRadio[3] = {0, 2, 1};
// Inverse of the table above: the centre radio 1 is stored as code 2, and code 2 gives radio 1
// again. A code other than 1 or 2 falls back to left.
int radioOfJustification(int code)
{
    return code == 1 ? 2 : (code == 2 ? 1 : 0);
}

constexpr int kRefreshMarginPixels = 10;

// The face a text starts in until the user picks one; where it is not
// installed, fontconfig's stand-in for it.
constexpr const char* kDefaultTrueTypeFace = "Times New Roman";

// The first match in list order wins, so the order of the names decides between faces that share a
// prefix. Returns -1 when nothing matches.
int findPrefix(const std::vector<std::string>& names, const std::string& prefix)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (FaceNameStartsWith(names[i], prefix)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string unitsText()
{
    return appString(appIsMetric() ? IDS_UNITS_MM : IDS_UNITS_INCHES);
}

// Lengths stored in one unit, read in the application's.
double unitFactor(bool storedInMM)
{
    const bool metric = appIsMetric();
    // Equal units need no conversion. Otherwise the factor turns the stored unit into the
    // application's: 25.4 stored in mm and read in an inch application becomes 1.
    if (storedInMM == metric) {
        return 1.0;
    }
    return storedInMM ? kInchesPerMm : kMmPerInch;
}

}  // namespace

// Refers to session state, not to a member, so the value outlives the form and is shared by the
// forms of both roles. That is why the constructor has to clear it.
GUID& uiTextAutoLayoutForm::EditedTextId()
{
    return sessionState().forms.editedTextId;
}

int& uiTextAutoLayoutForm::LastTrueTypeFontIndex()
{
    return sessionState().forms.lastTrueTypeFontIndex;
}

int& uiTextAutoLayoutForm::LastSingleLineFontIndex()
{
    return sessionState().forms.lastSingleLineFontIndex;
}

// The defaults are set before loadSettings because it passes the current values as fallbacks for
// missing profile entries. The default size, 12 mm or 1 inch, stands until the profile, a block or
// a box replaces it.
uiTextAutoLayoutForm::uiTextAutoLayoutForm(BrantolCadDoc* document, bool autoLayout)
    : m_document(document), m_autoLayoutRole(autoLayout)
{
    m_settings.autoLayout = autoLayout;
    m_settings.useTrueType = true;
    m_settings.justification = 0;
    m_settings.marginKind = 1;
    m_settings.verticalMode = 0;
    m_settings.horizontalMode = 0;
    m_settings.anchor = {0.0, 0.0};
    m_settings.width = m_settings.height = appIsMetric() ? 12.0 : 1.0;
    loadSettings();
    // An id left by an earlier form would make the first Apply replace that form's block.
    EditedTextId() = GUID{};
    if (m_document != nullptr) {
        m_document->SelectSelectTool(1, false);
        // Attached after the tool switch, so a selection change caused by the switch is not
        // delivered to a form still under construction.
        Attach(&m_document->GetSelection());
    }
}

uiTextAutoLayoutForm::~uiTextAutoLayoutForm()
{
    // Still attached means the design still exists. A form replaced by a
    // new text form is deleted after the new one made the text tool
    // current: leaving that tool would close the new form.
    if (GetOwner() == nullptr) {
        return;
    }
    detach();
    // The select tool is restored only if the text tool is still current, so a tool the user has
    // picked meanwhile is left alone.
    if (m_document != nullptr && !replaced && m_document->IsToolActive("kxTxtEntryTool")) {
        m_document->SelectSelectTool(0, false);
    }
}

// Can be called repeatedly: without an owner it does nothing. After OnClose has detached the form,
// the destructor finds no owner and returns before touching the document.
void uiTextAutoLayoutForm::detach()
{
    if (GetOwner() != nullptr) {
        Detach();
    }
}

// A missing entry leaves the current value in place, since that value is passed as the default.
// Justification is stored as a radio index, not as a code, so it is translated on the way in and
// out.
void uiTextAutoLayoutForm::loadSettings()
{
    m_settings.fontName = GetAppProfileString(kSection, "FontName", m_settings.fontName);
    LastTrueTypeFontIndex() = GetAppProfileInt(kSection, "FontIndex", LastTrueTypeFontIndex());
    LastSingleLineFontIndex() = GetAppProfileInt(kSection, "BrantolFontIndex", LastSingleLineFontIndex());
    // Bold and italic are written on every Apply, so they are read back too.
    m_settings.bold = GetAppProfileBool(kSection, "FontBold", m_settings.bold);
    m_settings.italic = GetAppProfileBool(kSection, "FontItalic", m_settings.italic);
    const int radio = GetAppProfileInt(kSection, "Justification", radioOfJustification(m_settings.justification));
    // A damaged or foreign index must not reach the table: 1 gives code 2 (centre), while 7 or -1
    // gives 0 (left). The margin kind below is limited in the same way and falls back to 1.
    m_settings.justification = (radio >= 0 && radio <= 2) ? kJustificationOfRadio[radio] : 0;
    const int spacing = GetAppProfileInt(kSection, "Spacing", m_settings.marginKind);
    m_settings.marginKind = (spacing >= 0 && spacing <= 2) ? spacing : 1;
    // The height is kept just for the anchored role; in the box role it follows from the text box.
    if (!m_autoLayoutRole) {
        m_settings.height = GetAppProfileDouble(kSection, "TextHeight", m_settings.height);
    }
}

void uiTextAutoLayoutForm::saveSettings() const
{
    WriteAppProfileString(kSection, "FontName", m_settings.fontName);
    WriteAppProfileInt(kSection, "FontIndex", LastTrueTypeFontIndex());
    WriteAppProfileInt(kSection, "BrantolFontIndex", LastSingleLineFontIndex());
    WriteAppProfileBool(kSection, "FontBold", m_settings.bold);
    WriteAppProfileBool(kSection, "FontItalic", m_settings.italic);
    WriteAppProfileInt(kSection, "Justification", radioOfJustification(m_settings.justification));
    WriteAppProfileInt(kSection, "Spacing", m_settings.marginKind);
    if (!m_autoLayoutRole) {
        WriteAppProfileDouble(kSection, "TextHeight", m_settings.height);
    }
}

// Succeeds only when exactly one object is selected and it is a text block. The role is written
// through autoLayout if the caller passes a pointer; a block whose settings cannot be read counts
// as auto layout.
bool uiTextAutoLayoutForm::GetSelectedTextLayout(BrantolCadDoc* document, bool* autoLayout)
{
    if (document == nullptr || document->GetSelection().GetCount() != 1) {
        return false;
    }
    auto* block = dynamic_cast<txtBlock*>(document->GetSelection().GetHead());
    if (block == nullptr) {
        return false;
    }
    if (autoLayout != nullptr) {
        if (HasAutoLayoutSettings(block)) {
            txtAutoLayoutSettings settings;
            std::string text;
            *autoLayout = ReadAutoLayoutSettings(settings, block, text) ? settings.autoLayout : true;
        } else {
            *autoLayout = block->GetBoolAttribute("altdAutoLayout", true, true);
        }
    }
    return true;
}

void uiTextAutoLayoutForm::setText(int id, const std::string& text)
{
    m_controls.Edit(id).text = text;
    // Text and height decide whether Apply is enabled, so a change to either refreshes the button,
    // including changes made by DoDataExchange.
    if (id == kText || id == kHeight) {
        UpdateControls();
    }
}

void uiTextAutoLayoutForm::setChecked(int id, bool checked)
{
    m_controls.Edit(id).checked = checked;
}

// Builds the starting state in order: tool, visible controls, a text box, then the selected
// block's settings over that, then the font, and last the controls filled from the finished
// record.
bool uiTextAutoLayoutForm::OnInitDialog()
{
    if (m_document != nullptr) {
        m_document->SetCurrentToolByName("kxTxtEntryTool");
    }
    const std::string units = unitsText();
    m_controls.Edit(kHeightUnits).text = units;
    // The font-kind radios matter only when single-line fonts exist.
    const bool radios = !m_singleLineFonts.empty();
    m_controls.Edit(kTrueTypeRadio).visible = radios;
    m_controls.Edit(kSingleLineRadio).visible = radios;
    for (int id : {kWidth, kWidthUnits, kBoxLabel, kMarginLabel, kMarginNone, kMarginNormal, kMarginWide,
                   kVerticalLabel, kVerticalStretch, kHorizontalLabel, kHorizontalStretch}) {
        m_controls.Edit(id).visible = m_autoLayoutRole;
    }
    for (int id : {kAnchorLabel, kAnchorX, kAnchorY}) {
        m_controls.Edit(id).visible = !m_autoLayoutRole;
    }

    // The text box starts as the bounds of the selection, or as the material box when nothing with
    // an extent is selected. A selected text block that can be read replaces it below.
    m_settings.textBox.Reset();
    if (m_document != nullptr) {
        kxSelectionList& selection = m_document->GetSelection();
        if (!selection.IsEmpty() && !selection.GetBounds().IsEmpty()) {
            m_settings.textBox = selection.GetBounds();
        } else {
            m_settings.textBox = m_document->GetMaterialBox();
        }
    }
    bool blockAutoLayout = m_autoLayoutRole;
    if (GetSelectedTextLayout(m_document, &blockAutoLayout) &&
        !reopenForOtherRole(m_document->GetSelection().GetHead())) {
        // Read into a copy, since a failed read may have changed part of the record it was given.
        txtAutoLayoutSettings settings = m_settings;
        std::string text;
        if (ReadTextLayout(m_document->GetSelection().GetHead(), settings, text)) {
            m_settings = settings;
            ShowSettings(text);
        }
    }
    if (m_settings.useTrueType) {
        SelectTrueTypeFont();
    } else {
        SelectSingleLineFont();
    }
    if (m_autoLayoutRole) {
        m_controls.Edit(kWidthUnits).text = units;
        // In the box role the size shown follows the box, whichever of the sources above supplied
        // it, and not the constructor's default.
        m_settings.width = m_settings.textBox.Width();
        m_settings.height = m_settings.textBox.Height();
    }
    m_initialised = true;
    DoDataExchange(false);
    UpdateControls();
    return true;
}

// With true, the controls are read into the record; with false, the record is shown in the
// controls. Showing overwrites typed values, so code that must keep them reads first, as
// SetAnchorPoint does.
void uiTextAutoLayoutForm::DoDataExchange(bool saveAndValidate)
{
    const bool metric = appIsMetric();
    if (saveAndValidate) {
        m_settings.bold = m_controls.Control(kBold).checked;
        m_settings.italic = m_controls.Control(kItalic).checked;
        m_settings.height = ParseWindowDouble(m_controls.Control(kHeight).text);
        if (m_settings.useTrueType) {
            LastTrueTypeFontIndex() = m_trueTypeIndex;
            // An index outside the list yields an empty font name instead of an access past the
            // end; an empty list always ends up here.
            m_settings.fontName = (m_trueTypeIndex >= 0 && m_trueTypeIndex < static_cast<int>(m_trueTypeFaces.size()))
                                      ? m_trueTypeFaces[static_cast<size_t>(m_trueTypeIndex)]
                                      : std::string();
        } else {
            LastSingleLineFontIndex() = m_singleLineIndex;
            m_settings.fontName =
                (m_singleLineIndex >= 0 && m_singleLineIndex < static_cast<int>(m_singleLineFonts.size()))
                    ? m_singleLineFonts[static_cast<size_t>(m_singleLineIndex)]
                    : std::string();
        }
        int justification = 0;
        // Relies on the three alignment ids being consecutive from kAlignLeft. The first checked
        // radio wins, and with none checked the text is left aligned.
        for (int radio = 0; radio < 3; ++radio) {
            if (m_controls.Control(kAlignLeft + radio).checked) {
                justification = kJustificationOfRadio[radio];
                break;
            }
        }
        m_settings.justification = justification;
        if (m_autoLayoutRole) {
            m_settings.width = ParseWindowDouble(m_controls.Control(kWidth).text);
            // The box is resized about its centre: (0,0)-(10,4) with a typed width of 6 and height
            // of 2 becomes (2,1)-(8,3). Without two positive sizes the old box stays.
            if (m_settings.width > 0.0 && m_settings.height > 0.0 && !m_settings.textBox.IsEmpty()) {
                const gePoint2 centre = m_settings.textBox.Centre();
                m_settings.textBox = geBox2({centre.x - m_settings.width / 2, centre.y - m_settings.height / 2},
                                            {centre.x + m_settings.width / 2, centre.y + m_settings.height / 2});
            }
            // Horizontal has four modes, 0 to 3, and vertical three, 0 to 2. An index outside its
            // range, such as -1 for no choice, becomes 0.
            m_settings.horizontalMode = (m_horizontalIndex >= 0 && m_horizontalIndex <= 3) ? m_horizontalIndex : 0;
            m_settings.verticalMode = (m_verticalIndex >= 0 && m_verticalIndex <= 2) ? m_verticalIndex : 0;
            int margin = 1;
            for (int kind = 0; kind < 3; ++kind) {
                if (m_controls.Control(kMarginNone + kind).checked) {
                    margin = kind;
                    break;
                }
            }
            m_settings.marginKind = margin;
        } else {
            m_settings.anchor = {ParseWindowDouble(m_controls.Control(kAnchorX).text),
                                 ParseWindowDouble(m_controls.Control(kAnchorY).text)};
        }
        return;
    }
    const bool trueType = m_settings.useTrueType;
    setChecked(kTrueTypeRadio, trueType);
    setChecked(kSingleLineRadio, !trueType);
    m_controls.Edit(kTrueTypeList).visible = trueType;
    m_controls.Edit(kSingleLineList).visible = !trueType;
    // Bold and italic can be changed just for TrueType fonts. Their values stay in the record, so
    // switching back shows them again.
    m_controls.Edit(kBold).enabled = trueType;
    m_controls.Edit(kItalic).enabled = trueType;
    setChecked(kBold, m_settings.bold);
    setChecked(kItalic, m_settings.italic);
    const int justificationRadio = radioOfJustification(m_settings.justification);
    for (int radio = 0; radio < 3; ++radio) {
        setChecked(kAlignLeft + radio, radio == justificationRadio);
    }
    setText(kHeight, FormatWindowDouble(m_settings.height, metric, -1));
    // The face list shows the first face beginning with the name, else its first.
    // No font chosen yet: the one the form names, or what fontconfig offers for it.
    const int face = m_settings.fontName.empty() ? -1 : findPrefix(m_trueTypeFaces, m_settings.fontName);
    m_trueTypeIndex = face >= 0 ? face : DefaultTrueTypeFaceIndex(m_trueTypeFaces, kDefaultTrueTypeFace);
    if (m_autoLayoutRole) {
        setText(kWidth, FormatWindowDouble(m_settings.width, metric, -1));
        m_horizontalIndex = m_settings.horizontalMode;
        m_verticalIndex = m_settings.verticalMode;
        for (int kind = 0; kind < 3; ++kind) {
            setChecked(kMarginNone + kind, kind == m_settings.marginKind);
        }
    } else {
        setText(kAnchorX, FormatWindowDouble(m_settings.anchor.x, metric, -1));
        setText(kAnchorY, FormatWindowDouble(m_settings.anchor.y, metric, -1));
    }
}

// Chooses a face in three steps: a match for the current name, else the remembered index, else the
// default face. The chosen index goes to session state and the full list name into the record. On
// failure no row is selected and the font name is left as it was.
bool uiTextAutoLayoutForm::SelectTrueTypeFont()
{
    if (!m_settings.fontName.empty()) {
        const int found = findPrefix(m_trueTypeFaces, m_settings.fontName);
        if (found >= 0) {
            LastTrueTypeFontIndex() = found;
            m_trueTypeIndex = found;
        }
    }
    // A reference, so the default chosen below is also stored in session state for the next form.
    int& remembered = LastTrueTypeFontIndex();
    if (remembered == -1) {
        remembered = DefaultTrueTypeFaceIndex(m_trueTypeFaces, kDefaultTrueTypeFace);
        if (remembered == -1) {
            m_trueTypeIndex = -1;
            return false;
        }
    }
    // The remembered index may come from the profile and a different set of installed fonts: index
    // 40 with 12 faces selects nothing.
    if (remembered < 0 || remembered >= static_cast<int>(m_trueTypeFaces.size())) {
        m_trueTypeIndex = -1;
        return false;
    }
    m_trueTypeIndex = remembered;
    m_settings.fontName = m_trueTypeFaces[static_cast<size_t>(remembered)];
    return true;
}

// Same steps as for TrueType faces, but the fallback for an unset index is the first font
// beginning with "Century", or else the first in the list.
bool uiTextAutoLayoutForm::SelectSingleLineFont()
{
    if (!m_settings.fontName.empty()) {
        const int found = findPrefix(m_singleLineFonts, m_settings.fontName);
        if (found >= 0) {
            LastSingleLineFontIndex() = found;
        }
    }
    int& remembered = LastSingleLineFontIndex();
    if (remembered == -1) {
        remembered = findPrefix(m_singleLineFonts, "Century");
        if (remembered == -1 && !m_singleLineFonts.empty()) {
            remembered = 0;
        }
    }
    if (remembered < 0 || remembered >= static_cast<int>(m_singleLineFonts.size())) {
        m_singleLineIndex = -1;
        return false;
    }
    m_singleLineIndex = remembered;
    m_settings.fontName = m_singleLineFonts[static_cast<size_t>(remembered)];
    return true;
}

// Fills settings and text from a block in drawing coordinates and records it as the block being
// edited. The id is cleared first and set again only on success, so after a failed read Apply adds
// a new block. The passed settings also serve as defaults for missing attributes.
bool uiTextAutoLayoutForm::ReadTextLayout(kxCadObject* object, txtAutoLayoutSettings& settings, std::string& text)
{
    auto* block = dynamic_cast<txtBlock*>(object);
    if (block == nullptr) {
        return false;
    }
    EditedTextId() = GUID{};
    const geMatrix3* placement = block->GetBlockMatrix();
    if (HasAutoLayoutSettings(block)) {
        if (!ReadAutoLayoutSettings(settings, block, text)) {
            return false;
        }
        EditedTextId() = block->GetId();
        if (placement != nullptr) {
            if (settings.autoLayout) {
                // An empty box is left alone, because mapping its corners could turn it into one
                // that looks valid.
                if (!settings.textBox.IsEmpty()) {
                    settings.textBox =
                        geBox2(*placement * gePoint2{settings.textBox.minX, settings.textBox.minY},
                               *placement * gePoint2{settings.textBox.maxX, settings.textBox.maxY});
                }
            } else if (!settings.anchor.IsUnset()) {
                settings.anchor = *placement * settings.anchor;
                // The height is measured by mapping the points (0,h) and (0,0); their distance
                // cancels the translation. With scale 2, offset (100,50) and height 3 they land on
                // (100,56) and (100,50), giving 6. A zero length keeps the stored height.
                const gePoint2 up = *placement * gePoint2{0.0, settings.height};
                const gePoint2 origin = *placement * gePoint2{0.0, 0.0};
                const double length = std::hypot(up.x - origin.x, up.y - origin.y);
                if (length > 0.0) {
                    settings.height = length;
                }
            }
        }
        return true;
    }
    // Blocks of older versions carry their settings under "altd" names.
    settings.autoLayout = block->GetBoolAttribute("altdAutoLayout", true, true);
    // A block that does not say which unit it uses is taken to be in the application's, which
    // makes the factor 1.
    const bool storedInMM = block->GetBoolAttribute("altdUnitsInMM", appIsMetric(), true);
    const double factor = unitFactor(storedInMM);
    const int radio = block->GetIntAttribute("altdJustifyRadioIndex", radioOfJustification(settings.justification));
    settings.justification = (radio >= 0 && radio <= 2) ? kJustificationOfRadio[radio] : settings.justification;
    const std::string fontName = block->GetStringAttribute("altdFontName", settings.fontName);
    // The font kind is read only together with a name, so a block without one keeps the caller's
    // name and kind as a matching pair.
    if (!fontName.empty()) {
        settings.fontName = fontName;
        settings.useTrueType = block->GetBoolAttribute("altdIsTrueTypeFont", true, true);
    }
    settings.bold = block->GetBoolAttribute("altdFontBold", false);
    settings.italic = block->GetBoolAttribute("altdFontItalic", false);
    text = block->GetStringAttribute("altdText", text);
    if (settings.autoLayout) {
        settings.marginKind = block->GetIntAttribute("altdSpacingRadioIndex", settings.marginKind);
        settings.verticalMode = block->GetIntAttribute("altdVerticalRadioIndex", settings.verticalMode);
        settings.horizontalMode = block->GetIntAttribute("altdHorizontalRadioIndex", settings.horizontalMode);
        gePoint2 lower{block->GetDoubleAttribute("altdTextBoxBLC_X", geUnset),
                       block->GetDoubleAttribute("altdTextBoxBLC_Y", geUnset)};
        gePoint2 upper{block->GetDoubleAttribute("altdTextBoxTRC_X", geUnset),
                       block->GetDoubleAttribute("altdTextBoxTRC_Y", geUnset)};
        // Both corners must be present. If one is missing the box stays empty, and the caller's
        // previous box is not mistaken for this block's.
        settings.textBox.Reset();
        if (!lower.IsUnset() && !upper.IsUnset()) {
            // Units are converted before the placement is applied; the other way round, the factor
            // would also scale the placement's translation.
            lower = lower * factor;
            upper = upper * factor;
            if (placement != nullptr) {
                lower = *placement * lower;
                upper = *placement * upper;
            }
            settings.textBox = geBox2(lower, upper);
        }
        settings.width = settings.textBox.Width();
        settings.height = settings.textBox.Height();
    } else {
        gePoint2 anchor{block->GetDoubleAttribute("altdAnchorPoint_X", 0.0, true),
                        block->GetDoubleAttribute("altdAnchorPoint_y", 0.0, true)};
        anchor = anchor * factor;
        if (placement != nullptr) {
            anchor = *placement * anchor;
        }
        settings.anchor = anchor;
        settings.height = block->GetDoubleAttribute("altdTextHeight", settings.height, true) * factor;
    }
    EditedTextId() = block->GetId();
    return true;
}

// Shows a record that ReadTextLayout has just filled. An empty text leaves the text control
// unchanged.
void uiTextAutoLayoutForm::ShowSettings(const std::string& text)
{
    if (m_settings.useTrueType) {
        m_controls.Edit(kSingleLineList).visible = false;
        m_controls.Edit(kTrueTypeList).visible = true;
        const int found = findPrefix(m_trueTypeFaces, m_settings.fontName);
        // A face that is not installed stores -1, which makes the next SelectTrueTypeFont fall
        // back to the default face.
        LastTrueTypeFontIndex() = found;
        if (found >= 0) {
            m_trueTypeIndex = found;
        }
    } else {
        m_controls.Edit(kSingleLineList).visible = true;
        m_controls.Edit(kTrueTypeList).visible = false;
        const int found = findPrefix(m_singleLineFonts, m_settings.fontName);
        LastSingleLineFontIndex() = found;
        if (found >= 0) {
            // Up to index 5 this value equals the index; beyond that it lies four rows before it,
            // so font 9 gives 5.
            m_singleLineTop = found <= 5 ? found : found - 4;
            m_singleLineIndex = found;
        }
    }
    if (!text.empty()) {
        setText(kText, text);
    }
    DoDataExchange(false);
    if (m_document != nullptr) {
        if (kxCadImageView* view = m_document->GetFirstView()) {
            // Without a box there is no region to limit the repaint to, so the whole view is
            // redrawn.
            if (m_settings.textBox.IsEmpty()) {
                view->InvalidateAll(true);
            } else {
                view->InvalidateWorldBox(m_settings.textBox, kRefreshMarginPixels);
            }
        }
    }
}

// Apply needs some text and, in the anchored role, a typed height above zero. The box role does
// not check its sizes here.
bool uiTextAutoLayoutForm::UpdateControls()
{
    bool enabled = !m_controls.Control(kText).text.empty();
    if (!m_autoLayoutRole) {
        enabled = enabled && ParseWindowDouble(m_controls.Control(kHeight).text) > 0.0;
    }
    m_controls.Edit(kApply).enabled = enabled;
    return true;
}

// Reads the controls, builds the new block and then swaps it for the edited one or adds it. The
// document is not touched until the block exists and a target layer is known, so the early returns
// leave the drawing as it was.
void uiTextAutoLayoutForm::OnApply()
{
    DoDataExchange(true);
    const std::string text = m_controls.Control(kText).text;
    if (text.empty()) {
        AppMessageBoxFromResource(IDS_NO_TEXT_ENTERED, MB_OK);
        return;
    }
    if (!m_autoLayoutRole && (m_settings.height <= 0.0 || m_settings.anchor.IsUnset())) {
        return;
    }
    saveSettings();
    // Owned here until it joins a layer, so the returns below free it.
    std::unique_ptr<txtBlock> block(CreateAutoLayoutText(m_settings, text));
    if (!block) {
        // The edited block stays the one Apply replaces: nothing changed.
        AppMessageBoxFromResource(IDS_FAILED_TO_CREATE_TEXT, MB_OK);
        return;
    }
    if (m_document == nullptr) {
        return;
    }
    kxCadLayerManager& layers = m_document->GetLayerManager();
    kxCadLayer* target = layers.GetActiveLayer();
    if (target == nullptr) {
        AppMessageBoxFromResource(IDS_NO_ACTIVE_LAYER, MB_OK);
        return;
    }
    StringId undoText = IDS_CREATE_TEXT_CAPTION;
    const GUID edited = EditedTextId();
    // The edited block may have been deleted since it was read. Then nothing is found and Apply
    // creates a new text instead.
    kxCadObject* old = edited == GUID{} ? nullptr : layers.FindObject(edited);
    {
        // The form's own removal of the old block is not a selection by the user.
        const bool wasAttached = GetOwner() != nullptr;
        std::optional<umUndoBatch<BrantolCadDoc>> batch;
        // Still attached, the form could have its text and edited id cleared by OnCleared in the
        // middle of the replacement.
        detach();
        if (old != nullptr) {
            // An edited text stays on its own layer, even if another layer is active now.
            if (kxCadLayer* own = layers.FindLayer(old->GetLayerId())) {
                target = own;
            }
            undoText = IDS_UNDO_EDIT_TEXT;
            batch.emplace(*m_document, IDS_UNDO_EDIT_TEXT);
            m_document->GetSelection().RemoveObject(old);
            // Recorded while the block still exists and is on its layer. The block is deleted a
            // few lines down, so the undo state must have taken what it needs by then.
            m_document->AddUndoState(std::make_unique<umVectorDeleteState>(IDS_UNDO_EDIT_TEXT, old));
            if (kxCadLayer* own = layers.FindLayer(old->GetLayerId())) {
                own->RemoveObject(old);
            } else {
                layers.RemoveObject(old);
            }
            // The new block takes over the id before the old one is deleted, so whatever refers to
            // the text by id finds the replacement.
            block->SetId(old->GetId());
            delete old;
        }
        // Text added to a hidden layer would not be seen, so the layer is switched on.
        if (!target->IsVisible()) {
            target->SetVisible(true);
            target->NotifyChanged();
        }
        // Ownership passes to the layer here; the raw pointer is kept for the undo state and the
        // selection.
        txtBlock* added = block.release();
        target->AddObject(added);
        m_document->AddUndoState(std::make_unique<umVectorCreateState>(undoText, added));
        // The replaced block's removal and the new block are one step.
        batch.reset();
        // Attached again before the new block is selected, so the form can follow that selection
        // like one made by the user.
        if (wasAttached) {
            Attach(&m_document->GetSelection());
        }
        m_document->GetSelection().DeselectAll();
        m_document->GetSelection().AddObject(added);
        m_document->InvalidateFirstView();
        // Set last, because selection notifications may have cleared the id. A second Apply then
        // replaces this block instead of adding another.
        EditedTextId() = added->GetId();
    }
}

void uiTextAutoLayoutForm::OnClose()
{
    // Detached first, so selection changes caused by the tool switch below are not followed by a
    // form that is closing.
    detach();
    if (closed) {
        closed();
    }
    if (m_document != nullptr) {
        m_document->SelectSelectTool(0, false);
    }
}

void uiTextAutoLayoutForm::OnLargerEditDone(const std::string& text)
{
    setText(kText, text);
}

void uiTextAutoLayoutForm::OnTrueTypeClicked()
{
    m_settings.useTrueType = true;
    DoDataExchange(false);
    // Comes after the exchange, which sets the list index from the font name. While that is still
    // a single-line name it finds no face, and this call brings back the remembered one.
    SelectTrueTypeFont();
}

void uiTextAutoLayoutForm::OnSingleLineClicked()
{
    m_settings.useTrueType = false;
    DoDataExchange(false);
    SelectSingleLineFont();
}

// Stores the name at once, unlike the TrueType list, whose index is turned into a name when the
// controls are next read.
void uiTextAutoLayoutForm::OnSingleLineFontChanged(int index)
{
    m_singleLineIndex = index;
    LastSingleLineFontIndex() = index;
    m_settings.fontName = (index >= 0 && index < static_cast<int>(m_singleLineFonts.size()))
                              ? m_singleLineFonts[static_cast<size_t>(index)]
                              : std::string();
}

void uiTextAutoLayoutForm::OnEditChanged(int id, const std::string& text)
{
    setText(id, text);
}

void uiTextAutoLayoutForm::OnChecked(int id, bool checked)
{
    setChecked(id, checked);
}

void uiTextAutoLayoutForm::OnRadioClicked(int id)
{
    // The alignment and margin radios form two groups of three consecutive ids. Clicking one
    // clears the other two of its group: kAlignLeft + 1 leaves the margins alone. The font-kind
    // pair is set through DoDataExchange instead.
    for (int first : {static_cast<int>(kAlignLeft), static_cast<int>(kMarginNone)}) {
        if (id >= first && id < first + 3) {
            for (int other = first; other < first + 3; ++other) {
                setChecked(other, other == id);
            }
        }
    }
    if (id == kTrueTypeRadio) {
        OnTrueTypeClicked();
    } else if (id == kSingleLineRadio) {
        OnSingleLineClicked();
    }
}

void uiTextAutoLayoutForm::OnListChosen(int id, int index)
{
    switch (id) {
    case kTrueTypeList:
        m_trueTypeIndex = index;
        break;
    case kSingleLineList:
        OnSingleLineFontChanged(index);
        break;
    case kVerticalStretch:
        m_verticalIndex = index;
        break;
    case kHorizontalStretch:
        m_horizontalIndex = index;
        break;
    default:
        break;
    }
}

void uiTextAutoLayoutForm::SetAnchorPoint(double x, double y)
{
    if (m_autoLayoutRole || x == geUnset || y == geUnset) {
        return;
    }
    // What the user typed so far stays: the record takes it before it is shown again.
    DoDataExchange(true);
    // Must stand between the two exchanges: the first reads the old coordinates from the controls
    // and would overwrite a point set before it.
    m_settings.anchor = {x, y};
    DoDataExchange(false);
}

// Returns true when the selected block belongs to the other role, and the caller must then not
// load it. The object is used just for the type check; the role is read from the document's
// selection, so callers pass the selection's head.
bool uiTextAutoLayoutForm::reopenForOtherRole(kxCadObject* object)
{
    bool blockAutoLayout = m_autoLayoutRole;
    if (dynamic_cast<txtBlock*>(object) == nullptr || !GetSelectedTextLayout(m_document, &blockAutoLayout) ||
        blockAutoLayout == m_autoLayoutRole) {
        return false;
    }
    // Its controls are the other dialog's: the command opens the block's own form.
    if (CommandPoster* poster = Services<CommandPoster>::get()) {
        poster->PostCommand(blockAutoLayout ? ID_AUTO_LAYOUT_TEXT.value : ID_DRAW_TEXT.value);
    }
    return true;
}

// A single selected text block is loaded for editing. Another selection instead supplies the box
// for new text, unless it was merely transformed, in which case the record keeps its box and
// stretch modes.
void uiTextAutoLayoutForm::followSelection(bool transformed)
{
    if (m_document == nullptr) {
        return;
    }
    kxSelectionList& selection = m_document->GetSelection();
    if (selection.GetCount() == 1 && dynamic_cast<txtBlock*>(selection.GetHead()) != nullptr) {
        if (!reopenForOtherRole(selection.GetHead())) {
            txtAutoLayoutSettings settings = m_settings;
            std::string text;
            if (ReadTextLayout(selection.GetHead(), settings, text)) {
                m_settings = settings;
                // The form's role never changes after construction, so the record is held to it
                // whatever the block's attributes said.
                m_settings.autoLayout = m_autoLayoutRole;
                ShowSettings(text);
            }
        }
        UpdateControls();
        return;
    }
    if (clearTextSelection) {
        clearTextSelection();
    }
    if (!transformed) {
        // The new box brings its own size, and the stretch modes go back to 0. An empty selection
        // empties the box but leaves the size and the controls as they were.
        m_settings.textBox = selection.GetBounds();
        if (!m_settings.textBox.IsEmpty()) {
            m_settings.width = m_settings.textBox.Width();
            m_settings.height = m_settings.textBox.Height();
            m_settings.horizontalMode = 0;
            m_settings.verticalMode = 0;
            DoDataExchange(false);
        }
    }
    UpdateControls();
}

void uiTextAutoLayoutForm::OnChanged()
{
    followSelection(false);
}

void uiTextAutoLayoutForm::OnTransformed()
{
    followSelection(true);
}

void uiTextAutoLayoutForm::OnCleared()
{
    // With no edited id the next Apply creates a new block. Clearing the text also disables Apply
    // through setText.
    EditedTextId() = GUID{};
    setText(kText, std::string());
}
