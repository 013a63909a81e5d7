#include "cad/join_form.h"

#include <string>
#include <vector>

#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/cad_object_group.h"
#include "cad/drawing_document.h"
#include "cad/entity_group_drawing.h"
#include "cad/undo_manager.h"
#include "cad/vector_undo_states.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_rejoiner.h"
#include "core/entity_group.h"
#include "core/units.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"

namespace {

constexpr int kJoin = IDC_OK.value;
constexpr const char* kSection = "JoinVectors";
constexpr const char* kToleranceKey = "ToleranceInMM";

const int kCountLabels[] = {IDC_JOIN_CLOSED_BEFORE.value, IDC_JOIN_OPEN_BEFORE.value, IDC_JOIN_CLOSED_AFTER.value,
                            IDC_JOIN_OPEN_AFTER.value};

std::string count(int value) { return std::to_string(value); }

// Text is neither joined nor gathered: a text block answers its line count.
bool isGroupOrText(const kxCadObject* object)
{
    return object->GetRuntimeClass()->isDerivedFrom(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup)) ||
           object->GetTextLineCount() > 0;
}

}  // namespace

std::unique_ptr<vdContourGroup> kxSelectionContourGroup(kxDrawingDocument* document)
{
    if (document == nullptr || document->GetSelection().IsEmpty()) {
        return nullptr;
    }
    const double tolerance = appIsMetric() ? 0.01 : 0.0003937007874;
    auto group = std::make_unique<vdContourGroup>(true);
    for (kxCadLayer* layer : document->GetLayerManager().GetLayers()) {
        if (!layer->IsVisible() || layer->IsLocked()) {
            continue;
        }
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            if (object->IsSelected()) {
                object->AppendContours(*group, tolerance, nullptr);
            }
        }
    }
    if (group->IsEmpty()) {
        return nullptr;
    }
    return group;
}

JoinForm::JoinForm(DocumentSource activeDocument) : kxDrawingFormBase(std::move(activeDocument))
{
    if (kxDrawingDocument* document = ActiveDocument()) {
        document->SelectSelectTool(0, false);
        Attach(&document->GetSelection());
    }
}

JoinForm::~JoinForm() { Detach(); }

void JoinForm::LoadSettings()
{
    m_tolerance = GetAppProfileDouble(kSection, kToleranceKey, m_tolerance);
    if (!appIsMetric()) {
        m_tolerance *= kInchesPerMm;
    }
}

void JoinForm::SaveSettings() const
{
    WriteAppProfileDouble(kSection, kToleranceKey, appIsMetric() ? m_tolerance : m_tolerance * kMmPerInch);
}

bool JoinForm::OnInitDialog()
{
    LoadSettings();
    SetWindowDouble(IDC_JOIN_TOLERANCE.value, m_tolerance);
    m_shownTolerance = WindowText(IDC_JOIN_TOLERANCE.value);
    SetWindowText(IDC_WIDTH_UNITS.value, kxUnitsText());
    UpdatePreview();
    ControlsChanged();
    return true;
}

void JoinForm::ClearCounts()
{
    for (int id : kCountLabels) {
        SetWindowText(id, std::string());
    }
    Enable(kJoin, false);
}

bool JoinForm::takeTolerance()
{
    // The edit shows the tolerance rounded: unless the user typed over it,
    // the value itself stands (an inch job keeps 0.0003937007874, not 0.0004).
    if (WindowText(IDC_JOIN_TOLERANCE.value) != m_shownTolerance) {
        m_tolerance = GetWindowDouble(IDC_JOIN_TOLERANCE.value);
    }
    if (m_tolerance <= 0.0) {
        ClearCounts();
        return false;
    }
    return true;
}

void JoinForm::UpdatePreview()
{
    if (!takeTolerance()) {
        return;
    }
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr) {
        return;
    }
    kxSelectionList& selection = document->GetSelection();
    std::vector<kxCadObject*> dropped;
    for (kxCadObject* object : selection.GetObjects()) {
        if (isGroupOrText(object)) {
            dropped.push_back(object);
        }
    }
    if (!dropped.empty()) {
        m_busy = true;
        for (kxCadObject* object : dropped) {
            selection.RemoveObject(object, true);
        }
        selection.NotifyChanged();
        m_busy = false;
        document->InvalidateFirstView();
    }
    if (selection.IsEmpty()) {
        ClearCounts();
        return;
    }
    std::unique_ptr<vdContourGroup> group = kxSelectionContourGroup(document);
    if (group == nullptr) {
        ClearCounts();
        return;
    }
    int closed = 0;
    int open = 0;
    vdContourRejoiner rejoiner;
    for (vdContour* contour : std::vector<vdContour*>(group->GetContours().begin(), group->GetContours().end())) {
        if (contour->IsClosed()) {
            ++closed;
        } else {
            ++open;
        }
    }
    SetWindowText(IDC_JOIN_CLOSED_BEFORE.value, count(closed));
    SetWindowText(IDC_JOIN_OPEN_BEFORE.value, count(open));
    if (open > 0) {
        for (vdContour* contour : std::vector<vdContour*>(group->GetContours().begin(), group->GetContours().end())) {
            if (!contour->IsClosed() && group->RemoveContour(contour)) {
                if (!rejoiner.AddContour(contour)) {
                    delete contour;
                }
            }
        }
        rejoiner.Rejoin(m_tolerance, true, nullptr, false);
        SetWindowText(IDC_JOIN_CLOSED_AFTER.value, count(rejoiner.GetClosedCount() + closed));
        SetWindowText(IDC_JOIN_OPEN_AFTER.value, count(rejoiner.GetOpenCount()));
        Enable(kJoin, rejoiner.GetClosedCount() > 0 || rejoiner.GetOpenCount() < open);
    } else {
        SetWindowText(IDC_JOIN_CLOSED_AFTER.value, count(closed));
        SetWindowText(IDC_JOIN_OPEN_AFTER.value, count(0));
        Enable(kJoin, false);
    }
}

void JoinForm::OnApply()
{
    if (!takeTolerance()) {
        return;
    }
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr) {
        return;
    }
    std::unique_ptr<vdContourGroup> group =
        document->GetSelection().IsEmpty() ? nullptr : kxSelectionContourGroup(document);
    if (group == nullptr) {
        ClearCounts();
        return;
    }
    m_busy = true;
    vdContourRejoiner rejoiner;
    for (vdContour* contour : std::vector<vdContour*>(group->GetContours().begin(), group->GetContours().end())) {
        if (!contour->IsClosed() && group->RemoveContour(contour)) {
            if (!rejoiner.AddContour(contour)) {
                delete contour;
            }
        }
    }
    veEntityGroup absorbed;
    rejoiner.Rejoin(m_tolerance, true, &absorbed, false);
    std::unique_ptr<vdContourGroup> result = rejoiner.TakeResult();
    if (result != nullptr) {
        for (vdContour* contour : std::vector<vdContour*>(result->GetContours().begin(), result->GetContours().end())) {
            if (!contour->GetGuid().isNil()) {
                absorbed.AddGuid(contour->GetGuid());
            }
        }
    }
    document->ClearSelectionAndUpdate();
    umUndoBatch batch(*document, IDS_UNDO_JOIN_VECTORS);
    if (absorbed.GetCount() > 0) {
        document->GetSelection().DeselectAll();
        SelectInDocument(absorbed, document, true);
        document->DeleteSelection();
    }
    if (result != nullptr && !result->IsEmpty()) {
        kxCadLayer* layer = document->GetLayerManager().GetActiveLayer();
        if (layer != nullptr) {
            if (!layer->IsVisible()) {
                layer->SetVisible(true);
                layer->NotifyChanged();
            }
            kxCadObjectList made(false);
            while (vdContour* contour = result->RemoveFirstContour()) {
                auto* object = new kxCadContour(contour);
                layer->AddObject(object);
                made.AddTail(object);
            }
            if (!made.IsEmpty()) {
                document->AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_JOIN_VECTORS, &made));
            }
        }
    }
    batch.Close();
    document->InvalidateFirstView();
    m_busy = false;
    UpdatePreview();
    SaveSettings();
    ControlsChanged();
}

void JoinForm::OnChanged()
{
    if (m_busy) {
        return;
    }
    UpdatePreview();
    ControlsChanged();
}

void JoinForm::OnClose()
{
    const bool exclusive = IsExclusiveForm();
    if (kxCadFrame* frame = kxFrame()) {
        frame->DestroyCurrentForm();
        if (exclusive) {
            frame->CreateDrawingToolbars();
        }
    }
}

void JoinForm::OnEditChanged(int id)
{
    if (id == IDC_JOIN_TOLERANCE.value) {
        UpdatePreview();
    }
}

void JoinForm::OnClicked(int id)
{
    if (id == kJoin) {
        OnApply();
    } else if (id == IDC_FORM_CLOSE.value) {
        OnClose();
    }
}
