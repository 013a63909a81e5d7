/*
 * Drives the preview of toolpaths in a relief block and the settings of how that block looks. The
 * option handlers change the shared z3kPreview settings first, then refresh the control states or
 * repaint from them. The block is shared too: CreateSimulation makes it, and the preview, reset
 * and waste handlers fetch it anew and stop when there is none. LoadTextureList has to fill the
 * material list before OnMaterialChoice has an effect. Material, inlay colour and fill reach the
 * profile when the form is destroyed, while the animation choices and the quality are written at
 * once.
 */
#include "view3d/simulation_form.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "core/app_profile.h"
#include "core/dir_read.h"
#include "core/drawable_list.h"
#include "core/text_compare.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/toolpath_manager.h"
#include "platform/beep.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "view3d/drawable_relief.h"
#include "view3d/graphics_view_core.h"
#include "view3d/preview_settings.h"

namespace {
constexpr char kMaterialIndexKey[] = "DefaultMaterialIndex";
constexpr char kInlayColourKey[] = "InlayColour";
constexpr char kUseInlayColourKey[] = "UseInlayColour";
constexpr char kAnimateKey[] = "AnimateSimulation";
constexpr char kDrawToolKey[] = "DrawTool";
// Not among the options SaveSettings writes: SetSimulationQuality stores it and LoadTextureList
// reads it back.
constexpr char kQualityKey[] = "SimulationQuality";
constexpr char kTexturesFolder[] = "Textures";
constexpr char kIndent[] = "   ";
// Waste is what lies below this share of the thickness under the top.
constexpr float kWasteShare = 0.999f;

// The folder's name without the leading underscores and digits that sort it.
std::string DisplayName(const std::string& folder)
{
    std::string name = std::filesystem::path(folder).filename().string();
    size_t first = 0;
    // "_01_Wood" becomes "Wood", and a name of digits alone becomes empty. The cast matters
    // because std::isdigit is undefined for negative char values.
    while (first < name.size() && (name[first] == '_' || std::isdigit(static_cast<unsigned char>(name[first]))))
        ++first;
    return name.substr(first);
}

// The folder's own pictures, sorted by name in any letter case.
std::vector<std::filesystem::path> PicturesOf(const std::string& folder)
{
    std::vector<std::filesystem::path> pictures;
    // The error-code forms do not throw, so a folder that cannot be opened simply gives an empty
    // list.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::string name = it->path().filename().string();
        if (utWildcardMatch("*.jpg", name) || utWildcardMatch("*.bmp", name) || utWildcardMatch("*.tif", name))
            pictures.push_back(it->path());
    }
    // Directory iteration has no set order, and the saved material index is a position in the
    // list, so the order must come out the same each time.
    std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) {
        return utCompareNoCase(a.filename().string(), b.filename().string()) < 0;
    });
    return pictures;
}
}  // namespace

CSimulationForm::CSimulationForm(CSimulationFormHost& host) : m_host(host) { LoadSettings(); }

CSimulationForm::~CSimulationForm() { SaveSettings(); }

void CSimulationForm::LoadSettings() { LoadSettings(z3kPreview()); }

void CSimulationForm::SaveSettings() { SaveSettings(z3kPreview()); }

void CSimulationForm::LoadSettings(z3kPreviewSettings& settings)
{
    // The index is not checked against the list here, which may not be built yet. LoadTextureList
    // does that once it has the names.
    settings.materialIndex = GetAppProfileInt(kSection, kMaterialIndexKey, settings.materialIndex);
    settings.inlayColour =
        uint32_t(GetAppProfileInt(kSection, kInlayColourKey, int(settings.inlayColour))) & 0x00FFFFFFu;
    settings.useFill = GetAppProfileBool(kSection, kUseInlayColourKey, settings.useFill);
    settings.animate = GetAppProfileBool(kSection, kAnimateKey, settings.animate);
    settings.drawTool = GetAppProfileBool(kSection, kDrawToolKey, settings.drawTool);
}

void CSimulationForm::SaveSettings(const z3kPreviewSettings& settings)
{
    WriteAppProfileInt(kSection, kMaterialIndexKey, settings.materialIndex);
    WriteAppProfileInt(kSection, kInlayColourKey, int(settings.inlayColour));
    WriteAppProfileBool(kSection, kUseInlayColourKey, settings.useFill);
    WriteAppProfileBool(kSection, kAnimateKey, settings.animate);
    WriteAppProfileBool(kSection, kDrawToolKey, settings.drawTool);
}

bool CSimulationForm::LoadTextureList(const std::string& installFolder)
{
    z3kPreviewSettings& settings = z3kPreview();
    // A list already filled is kept, so pictures added to the folder later do not show up through
    // another call. Names and paths run in parallel, and both must grow together.
    if (settings.textureNames.empty()) {
        settings.textureNames = {appString(IDS_USE_INLAY_COLOR)};
        // Entry 0 is the inlay colour and has no picture, hence the empty path.
        settings.texturePaths = {std::string()};
        std::error_code error;
        // No separator is added, so installFolder must end with one.
        const std::string root = installFolder + kTexturesFolder;
        if (std::filesystem::is_directory(root, error)) {
            utDirRead reader;
            reader.Read(root, true);
            std::vector<std::string> folders = reader.m_folders;
            std::stable_sort(folders.begin(), folders.end(),
                             [](const std::string& a, const std::string& b) { return utCompareNoCase(a, b) < 0; });
            for (const std::string& folder : folders) {
                const std::vector<std::filesystem::path> pictures = PicturesOf(folder);
                // Skipping folders without pictures keeps a header from standing without a picture
                // after it, which OnMaterialChoice relies on.
                if (pictures.empty())
                    continue;
                const std::string name = DisplayName(folder);
                // Pictures lying directly in the Textures folder get neither header nor indent.
                const bool ownFolder = utEqualNoCase(name, kTexturesFolder);
                if (!ownFolder) {
                    settings.textureNames.push_back(name);
                    // An empty path marks a header. A folder "01_Wood" with oak.jpg and pine.jpg
                    // adds "Wood", "   oak" and "   pine" as entries 1 to 3, with paths only for 2
                    // and 3.
                    settings.texturePaths.emplace_back();
                }
                for (const std::filesystem::path& picture : pictures) {
                    settings.textureNames.push_back((ownFolder ? "" : kIndent) + picture.stem().string());
                    settings.texturePaths.push_back(picture.string());
                }
            }
        }
    }
    const int index = GetAppProfileInt(kSection, kMaterialIndexKey, settings.materialIndex);
    // Entry 2 is the first picture when the first folder listed has its header at 1.
    settings.materialIndex = index < 0 || size_t(index) >= settings.textureNames.size() ? 2 : index;
    settings.simulationQuality =
        std::clamp(GetAppProfileInt(kSection, kQualityKey, settings.simulationQuality), 0, 2);
    return true;
}

void CSimulationForm::MaterialTopAndThickness(float& top, float& thickness)
{
    const mcMaterialBlock& block = mcJobMaterialBlock();
    thickness = float(block.GetThickness());
    // Z zero on the surface gives a top of 0 and on the bed the thickness;
    // Z zero in the middle puts the top at half the thickness, where the
    // toolpaths take it.
    top = block.IsEmpty() ? 0.0f : float(block.GetSurfaceZ());
}

bool CSimulationForm::CreateSimulation(int columns, int rows, double width, double height, double originX,
                                            double originY, double originZ)
{
    // Must be read before the old block is deleted, or each rebuild would count as the first and
    // refit the user's view.
    const bool firstBlock = z3kSimulationBlock() == nullptr;
    DeleteSimulationRelief();
    std::unique_ptr<rlfDrawableRelief> block;
    if (columns > 0 && rows > 0 && width > 0.0 && height > 0.0)
        block = std::make_unique<rlfDrawableRelief>(columns, rows, float(width), float(height));
    // Covers sizes that are not positive, where no block was made, as well as a block that did not
    // get its tiles.
    if (!block || !block->HasTiles()) {
        showPlainMessage(appString(IDS_CREATE_SIMULATION_ERROR));
        return false;
    }
    float top = 0.0f;
    float thickness = 0.0f;
    MaterialTopAndThickness(top, thickness);
    // The height range and heights are set before the block is handed over and listed, so the
    // drawable list does not receive a half-prepared block.
    block->SetMaterialZRange(top, thickness);
    block->ResetHeights(top, true);
    block->SetOrigin(float(originX), float(originY), float(originZ));
    block->InvalidateBounds();
    // The plain pointer is taken before the move, which leaves block null. The list is given this
    // pointer while the ownership goes to z3kSetSimulationBlock.
    rlfDrawableRelief* shown = block.get();
    z3kSetSimulationBlock(std::move(block));
    z3kDrawableList& drawables = z3kDrawableList::Global();
    drawables.Add(shown, true, false);
    // A 3D view shown before the material had its block was fitted to the
    // vectors alone; the material, often far larger, is fitted now. A block
    // made again in place of another keeps the user's view.
    if (firstBlock)
        if (auto* view = dynamic_cast<z3kGraphicsViewCore*>(drawables.GetView()); view != nullptr && view->IsInitialised())
            view->Camera().ZoomExtents(drawables);
    return true;
}

void CSimulationForm::DeleteSimulationRelief() { z3kSetSimulationBlock(nullptr); }

void CSimulationForm::SetSimulationQuality(int quality)
{
    // Stored as given; the limit of 0 to 2 is applied when LoadTextureList reads it back.
    z3kPreview().simulationQuality = quality;
    WriteAppProfileInt(kSection, kQualityKey, quality);
}

// --- the form --------------------------------------------------------------------------------

int CSimulationForm::SelectedMaterial() const { return z3kPreview().materialIndex; }

uint32_t CSimulationForm::InlayColour() const { return z3kPreview().inlayColour; }

utColourPicker CSimulationForm::InlayColourPicker(uint32_t windowTextColour) const
{
    return utColourPicker(InlayColour(), windowTextColour,
                          std::vector<uint32_t>(std::begin(kCustomColours), std::end(kCustomColours)));
}

// Derives the control states from the settings alone, so handlers must store their change before
// calling it. Each pair of pictures shares one condition, which keeps exactly one of the two
// visible.
void CSimulationForm::UpdateControls()
{
    const z3kPreviewSettings& settings = z3kPreview();
    const bool texture = settings.materialIndex != 0;
    m_controls.Edit(IDC_PREVIEW_USE_FILL.value).checked = settings.useFill;
    m_controls.Edit(IDC_PREVIEW_INLAY_COLOUR.value).enabled = settings.useFill;
    m_controls.Edit(IDC_PREVIEW_ANIMATE.value).checked = settings.animate;
    m_controls.Edit(IDC_PREVIEW_DRAW_TOOL.value).checked = settings.drawTool;
    // The tool is drawn only in an animated run, so its box is greyed without one but keeps its
    // tick.
    m_controls.Edit(IDC_PREVIEW_DRAW_TOOL.value).enabled = settings.animate;
    m_controls.Edit(IDC_PREVIEW_TEXTURE_PICTURE.value).visible = texture;
    m_controls.Edit(IDC_PREVIEW_NO_TEXTURE_PICTURE.value).visible = !texture;
    m_controls.Edit(IDC_PREVIEW_FILL_ON_PICTURE.value).visible = settings.useFill;
    m_controls.Edit(IDC_PREVIEW_FILL_OFF_PICTURE.value).visible = !settings.useFill;
    m_controls.Edit(IDC_PREVIEW_ANIMATE_ON_PICTURE.value).visible = settings.animate;
    m_controls.Edit(IDC_PREVIEW_ANIMATE_OFF_PICTURE.value).visible = !settings.animate;
}

void CSimulationForm::RepaintView()
{
    if (z3kGraphicsViewCore* view = m_host.Find3dView())
        view->Invalidate();
}

void CSimulationForm::RepaintBlock()
{
    if (rlfDrawableRelief* block = z3kSimulationBlock())
        block->Redraw();
}

void CSimulationForm::OnInitDialog()
{
    z3kPreviewSettings& settings = z3kPreview();
    // Repairs an index outside the list.
    settings.GetSelectedTexturePath();
    // Both are read again because the simulation takes them from the profile: the boxes then show
    // what a preview will use, even if the settings in memory were changed elsewhere.
    settings.animate = GetAppProfileBool(kSection, kAnimateKey, settings.animate);
    settings.drawTool = GetAppProfileBool(kSection, kDrawToolKey, settings.drawTool);
    UpdateControls();
    if (z3kSimulationBlock() == nullptr)
        m_host.SimulateActiveDoc();
    if (!m_host.Is3dViewActive())
        m_host.ShowOrCreate3dView();
}

void CSimulationForm::OnMaterialChoice(int index)
{
    z3kPreviewSettings& settings = z3kPreview();
    const int count = int(settings.textureNames.size());
    // An empty list would give std::clamp an upper bound of -1, below its lower one.
    if (count == 0)
        return;
    index = std::clamp(index, 0, count - 1);
    // A folder's header stands for its first picture; past the last entry the
    // choice wraps to the inlay colour.
    if (index != 0 && size_t(index) < settings.texturePaths.size() && settings.texturePaths[size_t(index)].empty())
        index = index + 1 < count ? index + 1 : 0;
    // Has to be stored before OnUseFill, whose UpdateControls reads it to pick the texture
    // picture.
    settings.materialIndex = index;
    // The inlay colour shows only with the fill on, so choosing it turns the fill on. OnUseFill
    // then does the refresh and marks the design, hence the early return.
    if (index == 0 && !settings.useFill) {
        OnUseFill(true);
        return;
    }
    UpdateControls();
    RepaintForm();
    RepaintView();
    m_host.SetActiveDocModified();
}

void CSimulationForm::OnUseFill(bool checked)
{
    z3kPreview().useFill = checked;
    UpdateControls();
    RepaintForm();
    RepaintView();
    m_host.SetActiveDocModified();
}

void CSimulationForm::OnInlayColour(uint32_t colour)
{
    z3kPreview().inlayColour = colour & 0x00FFFFFFu;
    // No control state depends on the colour itself, so the view alone is repainted.
    RepaintView();
    m_host.SetActiveDocModified();
}

void CSimulationForm::OnAnimateOption(bool animate, bool drawTool)
{
    z3kPreviewSettings& settings = z3kPreview();
    settings.animate = animate;
    settings.drawTool = drawTool;
    // The simulation reads both from the profile when it starts, so a
    // preview run now must find the new choice there.
    WriteAppProfileBool(kSection, kAnimateKey, animate);
    WriteAppProfileBool(kSection, kDrawToolKey, drawTool);
    UpdateControls();
    RepaintForm();
}

void CSimulationForm::Preview(bool all)
{
    // An existing view is used as it is; one is shown or made only when none is found.
    z3kGraphicsViewCore* view = m_host.Find3dView();
    if (view == nullptr)
        view = m_host.ShowOrCreate3dView();
    if (view == nullptr) {
        utBeep(3000, 500);
        return;
    }
    // Fetched after the view is settled, so a block replaced while the view was being made is not
    // used through an old pointer.
    rlfDrawableRelief* block = z3kSimulationBlock();
    if (block == nullptr)
        return;
    mcToolpathManager& toolpaths = m_host.ToolpathManager();
    // Hidden ahead of either run, so the toolpath lines do not cover the block.
    toolpaths.HideAllToolpaths();
    if (all)
        toolpaths.SimulateAllToolpaths(block, view);
    else
        toolpaths.SimulateToolpath(toolpaths.GetCurrentIndex(), block, view);
}

void CSimulationForm::OnPreviewToolpath() { Preview(false); }

void CSimulationForm::OnPreviewAllToolpaths() { Preview(true); }

void CSimulationForm::ResetPreview()
{
    rlfDrawableRelief* block = z3kSimulationBlock();
    if (block == nullptr)
        return;
    float top = 0.0f;
    float thickness = 0.0f;
    // The material is read again, so a thickness changed since the block was made takes effect.
    // The grid and origin stay as CreateSimulation set them.
    MaterialTopAndThickness(top, thickness);
    block->SetMaterialZRange(top, thickness);
    block->ResetHeights(top, true);
    RepaintBlock();
}

void CSimulationForm::OnDeleteWasteMaterial()
{
    rlfDrawableRelief* block = z3kSimulationBlock();
    if (block == nullptr)
        return;
    float top = 0.0f;
    float thickness = 0.0f;
    MaterialTopAndThickness(top, thickness);
    // The limit sits just above the bottom: a top of 0 and a thickness of 10 give -9.99, so a cut
    // to full depth still counts when rounding leaves it slightly short of -10.
    block->KeepCutOutParts(top - kWasteShare * thickness, rlfEmptyHeight);
    RepaintBlock();
}

void CSimulationForm::OnSavePreviewImage()
{
    if (z3kGraphicsViewCore* view = m_host.Find3dView())
        view->OnSaveShadedImage();
}

// The host may destroy this form during the call, so nothing that uses its members should follow.
void CSimulationForm::OnClose() { m_host.DestroyCurrentForm(); }
