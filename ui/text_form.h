#pragma once
// The text form's logic (no widgets): one class for both roles, "Create
// Text" (text at an anchor with a height) and "Auto Layout Text" (text fitted
// into a box). It fills a txtAutoLayoutSettings record from its controls,
// builds the block with CreateAutoLayoutText and adds it, or replaces the
// block it edits, as one undo step. As a selection observer it loads a
// selected text block's settings back, so Apply then replaces that block.
// The widget (uiTextAutoLayoutFormWidget) mirrors Controls() and the list
// indices, and forwards what the user does.

#include <functional>
#include <string>
#include <vector>

#include "cad/selection_list.h"
#include "core/form_controls.h"
#include "platform/guid.h"
#include "text/auto_layout.h"

class BrantolCadDoc;
class kxCadObject;

class uiTextAutoLayoutForm : public kxSelectionMonitor {
public:
    // Control ids of dialogs 344 (draw text) and 279 (auto layout).
    enum Control : int {
        kApply = 1,
        kClose = 2,
        kTextLabel = 1010,
        kText = 1000,
        kLargerEdit = 1252,
        kFontLabel = 1007,
        kTrueTypeRadio = 1035,
        kSingleLineRadio = 1287,
        kTrueTypeList = 1246,
        kSingleLineList = 1254,
        kBold = 1202,
        kItalic = 1203,
        kAlignmentLabel = 1020,
        kAlignLeft = 1021,
        kAlignCentre = 1022,
        kAlignRight = 1023,
        kHeight = 1074,
        kHeightUnits = 1201,
        kBoxLabel = 1249,
        kWidth = 1073,
        kWidthUnits = 1200,
        kMarginLabel = 1008,
        kMarginNone = 1004,
        kMarginNormal = 1005,
        kMarginWide = 1006,
        kVerticalLabel = 1250,
        kVerticalStretch = 1247,
        kHorizontalLabel = 1251,
        kHorizontalStretch = 1248,
        kAnchorLabel = 1253,
        kAnchorX = 1075,
        kAnchorY = 1076,
    };

    // The settings section and its keys.
    static constexpr const char* kSection = "CreateText";

    // Reads the stored settings, makes the select tool current with its
    // handles and watches the document's selection (null: none).
    uiTextAutoLayoutForm(BrantolCadDoc* document, bool autoLayout);
    ~uiTextAutoLayoutForm() override;
    uiTextAutoLayoutForm(const uiTextAutoLayoutForm&) = delete;
    uiTextAutoLayoutForm& operator=(const uiTextAutoLayoutForm&) = delete;

    // True when the active document's selection is exactly one text block;
    // autoLayout receives the block's own role (true: laid out in a box).
    static bool GetSelectedTextLayout(BrantolCadDoc* document, bool* autoLayout = nullptr);
    // The block the next Apply replaces; nil: Apply creates a new block.
    // Shared by every form of the session.
    static GUID& EditedTextId();
    // The list indices remembered for the session (-1: none).
    static int& LastTrueTypeFontIndex();
    static int& LastSingleLineFontIndex();

    // --- The widget's calls.
    // The faces of list 1246 as the widget listed them, and the single-line
    // fonts of list 1254; set before OnInitDialog.
    void SetTrueTypeFaces(std::vector<std::string> faces) { m_trueTypeFaces = std::move(faces); }
    void SetSingleLineFonts(std::vector<std::string> fonts) { m_singleLineFonts = std::move(fonts); }
    bool OnInitDialog();
    // true: controls into the record; false: the record into the controls.
    void DoDataExchange(bool saveAndValidate);
    void OnApply();
    void OnClose();
    // The text the large editor gave back (after OK).
    void OnLargerEditDone(const std::string& text);
    void OnTrueTypeClicked();
    void OnSingleLineClicked();
    void OnSingleLineFontChanged(int index);
    // What the user typed or chose; the text field and the height run UpdateControls.
    void OnEditChanged(int id, const std::string& text);
    void OnChecked(int id, bool checked);
    // A radio of a group clicked: the others of its group go off.
    void OnRadioClicked(int id);
    void OnListChosen(int id, int index);
    // The text tool's click: the anchor, in the draw-text role only.
    void SetAnchorPoint(double x, double y);
    bool UpdateControls();

    // --- kxSelectionMonitor
    void OnChanged() override;
    void OnTransformed() override;
    void OnCleared() override;

    // Reads a text block (current or legacy attributes) into the record and
    // the text; false when the object is not a text block.
    bool ReadTextLayout(kxCadObject* object, txtAutoLayoutSettings& settings, std::string& text);
    void ShowSettings(const std::string& text);
    bool SelectTrueTypeFont();
    bool SelectSingleLineFont();

    // --- State.
    const utFormControls& Controls() const { return m_controls; }
    const txtAutoLayoutSettings& Settings() const { return m_settings; }
    txtAutoLayoutSettings& Settings() { return m_settings; }
    bool IsAutoLayoutRole() const { return m_autoLayoutRole; }
    int TrueTypeIndex() const { return m_trueTypeIndex; }
    int SingleLineIndex() const { return m_singleLineIndex; }
    int VerticalStretchIndex() const { return m_verticalIndex; }
    int HorizontalStretchIndex() const { return m_horizontalIndex; }
    // Where list 1254 is scrolled to (its top row).
    int SingleLineTopIndex() const { return m_singleLineTop; }
    const std::vector<std::string>& TrueTypeFaces() const { return m_trueTypeFaces; }
    const std::vector<std::string>& SingleLineFonts() const { return m_singleLineFonts; }
    BrantolCadDoc* Document() const { return m_document; }

    // The widget's part: deletes only the highlighted characters of the
    // text field (the edit's clear command); the form is closing.
    std::function<void()> clearTextSelection;
    std::function<void()> closed;
    // Another text form is shown in this one's place.
    bool replaced = false;

private:
    void loadSettings();
    void saveSettings() const;
    void setText(int id, const std::string& text);
    void setChecked(int id, bool checked);
    void followSelection(bool transformed);
    // A selected block of the other role: the commands reopen it in its own.
    bool reopenForOtherRole(kxCadObject* object);
    void detach();

    BrantolCadDoc* m_document;
    bool m_autoLayoutRole;
    txtAutoLayoutSettings m_settings;
    utFormControls m_controls;
    std::vector<std::string> m_trueTypeFaces;
    std::vector<std::string> m_singleLineFonts;
    int m_trueTypeIndex = -1;
    int m_singleLineIndex = -1;
    int m_singleLineTop = 0;
    int m_verticalIndex = 0;
    int m_horizontalIndex = 0;
    bool m_initialised = false;
};
