/*
 * Fills one task panel with command groups and at most one hosted form. CreateStaticWindow makes
 * the panel, and until then ShowForm, AddCommandGroup and LoadGroupImage refuse to work.
 * AddCommandGroup goes from a toolbar layout through the command records to icons and then to
 * links, and leaves a record in m_groups that FindGroup, ShowLabels and AreLabelsShown read later.
 * The form is tracked apart from those records by two guarded pointers, and CloseForm, which the
 * destructor also calls, clears both kinds of content.
 */
#include "ui/toolbox.h"

#include <algorithm>
#include <map>

#include <QResizeEvent>

#include "cad/frame_texts.h"
#include "platform/command_record.h"
#include "platform/string_table.h"
#include "ui/task_panel_dlg.h"

namespace {

constexpr BrantolPanelMargins kImagesOnlyMargins{4, 10, 4, 10, 10};

// The icon of the command's record; none for a command without one.
QPixmap commandIcon(int commandId)
{
    const CommandRecord* record = FindCommandRecord(commandId);
    // An icon number of 0 means no icon; a number such as 12 is looked up as ":/icons/12.png". A
    // picture missing there gives a null pixmap, which AddCommandGroup filters out.
    if (record == nullptr || record->icon == 0)
        return {};
    return QPixmap(QStringLiteral(":/icons/%1.png").arg(record->icon));
}

}  // namespace

QImage MakeGreyscaleImage(const QImage& source)
{
    // This format stores each pixel as one QRgb, which the cast of the scan line below relies on.
    // A null source stays null and is returned before its first pixel is read.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    // The comparison includes alpha and covers the whole picture: a pixel of the key colour is
    // kept wherever it lies, but one with the same colour and another alpha is greyed.
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == key)
                continue;
            const int grey = GreyscaleValue(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return image;
}

const std::vector<int>& ToolbarLayout(int toolbarId)
{
    static const std::map<int, std::vector<int>> layouts = {
        {128, {57600, 57601, 57603, 32849, 57635, 57634, 57637, 0, 57643, 57644, 57616, 33125}},
        {140, {32795, 32798, 32800, 32958}},
        {202, {32915, 32904, 32896, 33029, 33067, 32900, 33064, 32898, 32902, 32913}},
        {156, {32787, 32829, 32827, 32831, 33078, 33079, 33127, 32994}},
        {226, {32923, 32924, 33142, 32925, 32926, 32927, 32928}},
        {350, {33091, 33093, 33096, 33097}},
        {261, {32948, 33101, 33102, 32949, 32950, 32945, 32946, 32947, 32953, 32954}},
        {221, {57616}},
        {242, {32978, 32977, 32974}},
    };
    // Static because the function returns a reference, which must outlive the call for an unknown
    // toolbar too.
    static const std::vector<int> none;
    const auto it = layouts.find(toolbarId);
    return it == layouts.end() ? none : it->second;
}

BrantolAppToolbox::BrantolAppToolbox(QWidget* parent) : QWidget(parent)
{
    // Has to come before the first ":/" path is read; otherwise the icons load as null and their
    // commands are dropped from the groups.
    uiInitFrameResources();
    setObjectName(QStringLiteral("toolbox"));
}

BrantolAppToolbox::~BrantolAppToolbox()
{
    // The panel is a child widget and still exists here, as QWidget deletes its children only
    // after this body.
    CloseForm();
}

bool BrantolAppToolbox::CreateStaticWindow(QWidget* parent)
{
    if (m_created)
        return true;
    if (parent)
        setParent(parent);
    m_panel = new BrantolTaskPanel(this);
    m_panel->setGeometry(rect());
    m_panel->show();
    // The layout is read here just once for the margins. A later SetItemLayout reaches new groups
    // only; ShowLabels is what changes the margins afterwards.
    if (m_itemLayout != kItemLayoutImageWithText)
        m_panel->SetMargins(kImagesOnlyMargins);
    m_created = true;
    return true;
}

void BrantolAppToolbox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_panel)
        m_panel->setGeometry(0, 0, width(), height());
}

BrantolTaskPanelGroup* BrantolAppToolbox::ShowForm(utTaskPanelDlg* form, int dialogId, StringId caption,
                                                   int iconId)
{
    QString captionText;
    // The text is passed with its length because a string_view need not end in a null. An unknown
    // id leaves the caption empty, and the group's caption is then not set.
    if (const std::optional<std::string_view> text = findAppString(caption))
        captionText = QString::fromUtf8(text->data(), qsizetype(text->size()));
    if (m_form)
        DestroyCurrentForm();
    if (!m_panel) {
        delete form;
        return nullptr;
    }
    BrantolTaskPanelGroup* group = m_panel->AddGroup(dialogId, -1);
    group->SetSpecial(true);
    form->Create(dialogId, nullptr);
    group->SetIconIndex(iconId);
    BrantolTaskPanelControl* item = group->AddControlItem(form);
    item->SetMargins(0, 0, 0, 0);
    // The height is taken after Create, since that call builds the window from its template.
    item->SetSize(form->height());
    form->SetTaskPanelItem(item);
    group->SetExpanded(true);
    if (!captionText.isEmpty())
        group->SetCaption(captionText);
    group->SetExpandable(false);
    m_panel->Reposition();
    m_form = form;
    m_formGroup = group;
    // Emitted last, so that a slot already finds the new form and group through the getters.
    emit formShown();
    return group;
}

bool BrantolAppToolbox::DestroyCurrentForm()
{
    // The guarded pointer is also null once the group object has been destroyed, so that case
    // answers true like having no form; false is for a group that still exists but that the panel
    // no longer holds.
    if (!m_formGroup) {
        m_form = nullptr;
        return true;
    }
    BrantolTaskPanelGroup* group = m_formGroup;
    utTaskPanelDlg* form = m_form;
    m_form = nullptr;
    m_formGroup = nullptr;
    if (!m_panel || !m_panel->HasGroup(group))
        return false;
    m_panel->RemoveGroup(group);
    if (form) {
        // The form may be running its own button handler: forgotten now,
        // deleted once that handler has returned.
        form->hide();
        // Without a parent the form no longer dies with the widget that held it, which leaves its
        // end to the deferred delete.
        form->setParent(nullptr);
        form->deleteLater();
    }
    return true;
}

void BrantolAppToolbox::CloseForm()
{
    if (m_form || m_formGroup)
        DestroyCurrentForm();
    // The records hold plain pointers to the panel's groups, so they go before the groups do.
    m_groups.clear();
    if (m_panel)
        m_panel->RemoveAllGroups();
}

BrantolAppToolboxGroup* BrantolAppToolbox::FindGroup(int groupId) const
{
    for (const auto& record : m_groups)
        if (record->groupId == groupId)
            return record.get();
    return nullptr;
}

bool BrantolAppToolbox::AddCommandGroup(int toolbarId, int groupId,
                                        const std::optional<std::vector<int>>& commandIds, QSize iconSize,
                                        int bitmapId)
{
    if (!m_panel)
        return false;
    BrantolAppToolboxGroup* record = FindGroup(groupId);
    // A new record stays here until the end, and its panel group is made only after the layout
    // check, so an unknown toolbar leaves nothing half built behind.
    std::unique_ptr<BrantolAppToolboxGroup> made;
    if (record == nullptr) {
        made = std::make_unique<BrantolAppToolboxGroup>();
        made->groupId = groupId;
        made->toolbarId = toolbarId;
        record = made.get();
    }

    // The image set: the toolbar's commands that have an icon.
    std::vector<std::pair<int, QPixmap>> images;
    if (bitmapId != 0) {
        const std::vector<int>& layout = ToolbarLayout(toolbarId);
        if (layout.empty())
            return false;
        for (int id : layout) {
            // Separators of the layout are not carried over: without a list, toolbar 128 shows no
            // spacer between 57637 and 57643. Spacers come only from the caller's list.
            if (id == 0)
                continue;
            const QPixmap icon = commandIcon(id);
            if (!icon.isNull())
                images.emplace_back(id, icon);
        }
    }
    const auto imageOf = [&images](int id) -> const QPixmap* {
        for (const auto& [imageId, image] : images)
            if (imageId == id)
                return &image;
        return nullptr;
    };

    if (made) {
        made->group = m_panel->AddGroup(groupId, -1);
        made->group->SetExpandable(false);
        made->group->SetItemLayout(m_itemLayout);
    }
    BrantolTaskPanelGroup* group = record->group;
    // Applied on every call, so adding to an existing group without a size sets its icons back to
    // 16 by 16.
    group->SetIconSize(iconSize.isValid() ? iconSize : QSize(16, 16));

    std::vector<int> chosen;
    // No list and an empty list differ: the first takes all images, the second adds no links. With
    // bitmapId 0 there are no images, so only the 0 and -1 entries of a list get through.
    if (!commandIds) {
        for (const auto& [id, image] : images)
            chosen.push_back(id);
    } else {
        for (int id : *commandIds)
            if (id == 0 || id == -1 || imageOf(id))
                chosen.push_back(id);
    }
    for (const auto& [id, image] : images)
        m_panel->SetImage(id, image);

    for (int id : chosen) {
        // Spacers are recorded too; -1 is kept as 4294967295 in the unsigned list.
        record->commandIds.push_back(unsigned(id));
        // The link shows the command's short name, its tooltip adds the
        // shortcut, and the status bar shows its prompt while the pointer is over it.
        const CommandRecord* command = id > 0 ? FindCommandRecord(id) : nullptr;
        QString caption, tooltip, prompt;
        if (command) {
            const std::string_view name = CommandShortName(*command);
            const std::string_view promptText = CommandPrompt(*command);
            caption = QString::fromUtf8(name.data(), qsizetype(name.size()));
            tooltip = QString::fromStdString(CommandTooltip(*command));
            prompt = QString::fromUtf8(promptText.data(), qsizetype(promptText.size()));
        }
        const QPixmap* image = id > 0 ? imageOf(id) : nullptr;
        BrantolTaskPanelLink* link = group->AddLinkItem(id, caption, tooltip, QPixmap());
        link->Button()->setStatusTip(prompt);
        if (image) {
            // The grey picture serves the icon's normal state and the coloured one its Active
            // state, which Qt uses under the mouse.
            QIcon icon(QPixmap::fromImage(MakeGreyscaleImage(image->toImage())));
            icon.addPixmap(*image, QIcon::Active);
            link->Button()->setIcon(icon);
        }
    }
    // Moved only after the loop, because imageOf hands out pointers into this vector.
    record->imageManagers.push_back(std::move(images));
    if (made)
        m_groups.push_back(std::move(made));
    return true;
}

bool BrantolAppToolbox::LoadGroupImage(int bitmapId, int imageId)
{
    // A missing file loads as a null image, which the other overload refuses.
    return LoadGroupImage(QImage(QStringLiteral(":/bitmaps/%1.png").arg(bitmapId)), imageId);
}

bool BrantolAppToolbox::LoadGroupImage(const QImage& image, int imageId)
{
    // Pictures are drawn with their alpha channel: one without is refused.
    if (!m_panel || image.isNull() || !image.hasAlphaChannel())
        return false;
    m_panel->SetImage(imageId, QPixmap::fromImage(image));
    return true;
}

void BrantolAppToolbox::ShowLabels(bool show)
{
    // Having a record also proves that the panel exists, as AddCommandGroup needs it; m_panel is
    // therefore used unchecked below.
    if (m_groups.empty())
        return;
    if (show)
        m_panel->SetDefaultMargins();
    else
        m_panel->SetMargins(kImagesOnlyMargins);
    for (const auto& record : m_groups)
        record->group->SetItemLayout(show ? kItemLayoutImageWithText : kItemLayoutImages);
}

bool BrantolAppToolbox::AreLabelsShown() const
{
    // The first group speaks for all, as ShowLabels gives every group the same layout.
    if (m_groups.empty())
        return false;
    return m_groups.front()->group->GetItemLayout() != kItemLayoutImages;
}

// Resources of a static library are registered by hand.
static void initFrameResources()
{
    // The macro does not work inside a namespace, hence a static function at file level.
    Q_INIT_RESOURCE(frame_resources);
}

void uiInitFrameResources()
{
    // A local static is initialised once, so repeated calls register nothing again.
    static const bool done = (initFrameResources(), true);
    (void)done;
}
