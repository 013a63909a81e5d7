/*
 * Keeps the job's toolpaths in one owning vector and routes changes to that vector through the
 * manager, so that the current index, the 3D drawables, the monitors and the design's modified
 * flag can follow. A typical change alters the vector first, then calls the monitors over a
 * snapshot, then marks the design modified through the host service. Host and form registry are
 * looked up at each use and may be absent. Editing and recalculation read the form name stored in
 * the toolpath and hand over to the registry, which may delete the toolpath and put a new one in
 * its place. Pointers to toolpaths are therefore short-lived, while GUIDs last.
 */
#include "machining/toolpath_manager.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/app_message_box.h"
#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "core/number_text.h"
#include "core/parameter_list.h"
#include "core/text_compare.h"
#include "generated/dialog_ids.h"
#include "machining/job_material.h"
#include "machining/toolpath.h"
#include "platform/archive.h"
#include "platform/message_service.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/string_table.h"

namespace {

// How far below the material's bottom a toolpath may reach before it is
// said to cut through.
constexpr double kCutThroughMargin = 0.001;
constexpr int kUniqueNameTries = 100;

// Null when no host is installed, so each caller tests the answer before using it; the same holds
// for the registry below.
mcToolpathManagerHost* host() { return Services<mcToolpathManagerHost>::get(); }
mcToolpathFormRegistry* forms() { return Services<mcToolpathFormRegistry>::get(); }

// "%s" replaced in order by the arguments (the texts' only conversion).
std::string formatTexts(const std::string& format, const std::vector<std::string>& args)
{
    // The result is built apart from the format, so inserted text is not scanned again: a toolpath
    // named "A%s" comes out unchanged. With "%s: %s" and only {"A"} the result is "A: ", because a
    // "%s" without an argument is dropped. A "%" before any other character is copied as it
    // stands.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < args.size())
                out += args[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The busy bar of a recalculation ("Calculating"), with Cancel.
class CalculatingProgress : public utProgressBar {
public:
    CalculatingProgress()
    {
        StatusProgressOptions options;
        options.caption = appString(IDS_CALCULATING);
        options.bounce = true;
        // The methods below accept a null bar; a recalculation then runs without a display and
        // without a way to cancel.
        m_bar = createStatusProgressBar(options);
    }
    // The bar bounces, so the percentage is ignored and the call counts as one more step.
    bool SetPercent(int) override { return Update(); }
    bool Update() override
    {
        if (m_bar)
            m_bar->StepIt(1);
        // Waiting messages are dispatched before the cancel state is read, so a Cancel click
        // already in the queue counts in this same call. Other handlers can run here too, in the
        // middle of a recalculation.
        PumpWaitingMessages();
        return !IsCancelled();
    }
    bool IsCancelled() override { return m_bar && m_bar->IsCancelled(); }
    bool SetText(const std::string&) override { return false; }

private:
    std::unique_ptr<StatusProgressBar> m_bar;
};

}  // namespace

// --- Monitor -----------------------------------------------------------------------------------------------

mcToolpathMonitor::mcToolpathMonitor(mcToolpathManager* manager)
{
    // The call is qualified because virtual dispatch cannot reach a derived override during
    // construction; the destructor's Detach is qualified for the same reason.
    if (manager != nullptr)
        mcToolpathMonitor::Attach(manager);
}

mcToolpathMonitor::~mcToolpathMonitor() { mcToolpathMonitor::Detach(); }

bool mcToolpathMonitor::Attach(mcToolpathManager* manager)
{
    // Registering again with the same manager would list this monitor twice and deliver each
    // notification twice.
    if (m_manager == manager)
        return true;
    mcToolpathMonitor::Detach();
    m_manager = manager;
    if (m_manager != nullptr)
        m_manager->AddMonitor(this);
    return true;
}

bool mcToolpathMonitor::Detach()
{
    if (m_manager != nullptr) {
        // The member is cleared before the manager is called, so a nested Detach finds nothing
        // left to do.
        mcToolpathManager* manager = m_manager;
        m_manager = nullptr;
        manager->RemoveMonitor(this);
    }
    return true;
}

// --- Manager -----------------------------------------------------------------------------------------------

mcToolpathManager::mcToolpathManager() : m_drawables(&z3kDrawableList::Global()) {}

mcToolpathManager::~mcToolpathManager()
{
    // A copy is walked because each Detach comes back through RemoveMonitor and erases from
    // m_monitors. Once detached, a monitor that outlives the manager no longer calls it from its
    // own destructor.
    const std::vector<mcToolpathMonitor*> monitors = m_monitors;
    for (mcToolpathMonitor* monitor : monitors)
        monitor->Detach();
    // The design deletes its toolpaths when it closes; what is left at exit
    // goes without notifications, since no monitor and no form is left to
    // hear of it.
    while (!m_toolpaths.empty())
        m_toolpaths.pop_back();
    if (Services<mcToolpathList>::get() == this)
        Services<mcToolpathList>::install(nullptr);
}

mcToolpathManager& mcToolpathManager::Global()
{
    return Services<mcToolpathManager>::required(
        "no toolpath manager is installed: make a CompositionRoot (or a ScopedToolpathManager)");
}

template <typename Fn>
void mcToolpathManager::notify(Fn fn)
{
    // A monitor may detach itself (or another) while being told: work on a
    // snapshot and skip those that left.
    const std::vector<mcToolpathMonitor*> monitors = m_monitors;
    // The membership test compares addresses only, so a monitor destroyed earlier in the round is
    // never dereferenced. One that is attached during the round is not in the snapshot and first
    // hears of the next notification.
    for (mcToolpathMonitor* monitor : monitors) {
        if (std::find(m_monitors.begin(), m_monitors.end(), monitor) != m_monitors.end())
            fn(monitor);
    }
}

void mcToolpathManager::NotifyListChanged()
{
    notify([](mcToolpathMonitor* m) { m->ToolpathListChanged(); });
}

void mcToolpathManager::AddMonitor(mcToolpathMonitor* monitor)
{
    if (monitor != nullptr)
        m_monitors.push_back(monitor);
}

void mcToolpathManager::RemoveMonitor(mcToolpathMonitor* monitor)
{
    auto it = std::find(m_monitors.begin(), m_monitors.end(), monitor);
    if (it != m_monitors.end())
        m_monitors.erase(it);
}

void mcToolpathManager::clampCurrent()
{
    // The inner max keeps the upper bound from falling to -1 in an empty list, since std::clamp
    // needs its low bound no greater than its high one. With 3 toolpaths an index of 3 becomes 2;
    // with none it becomes 0.
    m_current = std::clamp(m_current, 0, std::max(0, GetCount() - 1));
}

void mcToolpathManager::markModified()
{
    if (mcToolpathManagerHost* h = host())
        h->SetActiveDocModified();
}

void mcToolpathManager::addToDrawables(mcToolpath* toolpath)
{
    if (m_drawables != nullptr)
        m_drawables->Add(toolpath, true, false);
}

// The index must be in range; it is not checked here. The caller receives ownership, which keeps
// the toolpath alive while ToolpathRemoved is sent, and must put m_current right itself.
std::unique_ptr<mcToolpath> mcToolpathManager::takeAt(int index)
{
    std::unique_ptr<mcToolpath> taken = std::move(m_toolpaths[size_t(index)]);
    m_toolpaths.erase(m_toolpaths.begin() + index);
    return taken;
}

mcToolpath* mcToolpathManager::GetToolpath(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_toolpaths[size_t(index)].get();
}

mcToolpath* mcToolpathManager::FindToolpath(const GUID& id) const
{
    const int index = IndexOf(id);
    return index < 0 ? nullptr : m_toolpaths[size_t(index)].get();
}

int mcToolpathManager::IndexOf(const GUID& id) const
{
    // AddToolpath refuses a GUID that is already listed, so the first match is enough.
    for (size_t i = 0; i < m_toolpaths.size(); ++i) {
        if (m_toolpaths[i]->GetId() == id)
            return int(i);
    }
    return -1;
}

int mcToolpathManager::CountGroupMembers(const GUID& groupId) const
{
    return int(std::count_if(m_toolpaths.begin(), m_toolpaths.end(),
                             [&](const auto& t) { return t->IsInGroup(groupId); }));
}

mcToolpath* mcToolpathManager::GetGroupMember(const GUID& groupId, int n) const
{
    for (const auto& toolpath : m_toolpaths) {
        // The short circuit makes n count down on members alone. With members at positions 0 and 2
        // and n = 1, position 0 lowers n to 0 and position 2 is returned. An n beyond the last
        // member gives null.
        if (toolpath->IsInGroup(groupId) && n-- == 0)
            return toolpath.get();
    }
    return nullptr;
}

bool mcToolpathManager::NameExists(const std::string& name) const
{
    return std::any_of(m_toolpaths.begin(), m_toolpaths.end(),
                       [&](const auto& t) { return utEqualNoCase(t->GetName(), name); });
}

int mcToolpathManager::CountVisibleToolpaths() const
{
    return int(std::count_if(m_toolpaths.begin(), m_toolpaths.end(), [](const auto& t) { return t->IsVisible(); }));
}

bool mcToolpathManager::AddToolpath(mcToolpath* toolpath)
{
    if (toolpath == nullptr || IndexOf(toolpath->GetId()) >= 0)
        return false;
    // Ownership passes here, after the refusals, so a caller that gets false still holds its
    // toolpath.
    m_toolpaths.emplace_back(toolpath);
    m_current = GetCount() - 1;
    addToDrawables(toolpath);
    notify([&](mcToolpathMonitor* m) { m->ToolpathAdded(toolpath); });
    NotifyListChanged();
    markModified();
    return true;
}

bool mcToolpathManager::AddToolpath(std::unique_ptr<mcToolpath> toolpath)
{
    if (!AddToolpath(toolpath.get()))
        return false;
    // The raw overload has already put the pointer into the list, so it must be released here or
    // it would be deleted twice. On refusal the argument still owns the toolpath and deletes it.
    toolpath.release();
    return true;
}

bool mcToolpathManager::AddOrReplaceToolpath(mcToolpath* toolpath, bool replaceGroup)
{
    if (toolpath == nullptr)
        return false;
    const int index = IndexOf(toolpath->GetId());
    if (index < 0) {
        if (!AddToolpath(toolpath))
            return false;
        if (replaceGroup && toolpath->HasGroup())
            DeleteGroupOthers(toolpath->GetGroupId(), toolpath);
        return true;
    }
    // Without this test the reset below would be given the pointer it already holds and would
    // delete the very object that stays listed.
    if (m_toolpaths[size_t(index)].get() == toolpath)
        return true;  // the listed object itself: nothing to replace
    // The old object is deleted here, so pointers to it held elsewhere are dead from this line on;
    // its GUID now finds the new one.
    m_toolpaths[size_t(index)].reset(toolpath);
    m_current = index;
    notify([&](mcToolpathMonitor* m) { m->ToolpathChanged(toolpath); });
    if (replaceGroup && toolpath->HasGroup())
        DeleteGroupOthers(toolpath->GetGroupId(), toolpath);
    addToDrawables(toolpath);
    NotifyListChanged();
    markModified();
    return true;
}

void mcToolpathManager::DeleteGroupOthers(const GUID& groupId, const mcToolpath* kept)
{
    // The index advances only past toolpaths that stay, because after a removal the next one has
    // slid into position i.
    for (int i = 0; i < GetCount();) {
        mcToolpath* toolpath = m_toolpaths[size_t(i)].get();
        if (toolpath == kept || !toolpath->IsInGroup(groupId)) {
            ++i;
            continue;
        }
        std::unique_ptr<mcToolpath> removed = takeAt(i);
        // Removing a toolpath ahead of the current one shifts it down by one: with current 3,
        // removing position 1 leaves current 2, the same toolpath. If the current one itself goes,
        // the index stays and names its follower, and clampCurrent covers the end of the list.
        if (i < m_current)
            --m_current;
        notify([&](mcToolpathMonitor* m) { m->ToolpathRemoved(removed.get()); });
    }
    clampCurrent();
    markModified();
    NotifyListChanged();
}

void mcToolpathManager::DeleteToolpathAt(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    std::unique_ptr<mcToolpath> removed = takeAt(index);
    notify([&](mcToolpathMonitor* m) { m->ToolpathRemoved(removed.get()); });
    // The toolpath is destroyed only after every monitor has heard of its removal, and before the
    // new current one is announced.
    removed.reset();
    clampCurrent();
    // Read after the clamp, so this is a listed toolpath, or null when the last one has gone.
    mcToolpath* current = GetCurrentToolpath();
    notify([&](mcToolpathMonitor* m) { m->CurrentToolpathChanged(current); });
    markModified();
    NotifyListChanged();
}

// A GUID that is not listed gives index -1, which the range check in DeleteToolpathAt turns into
// no action.
void mcToolpathManager::DeleteToolpath(const GUID& id) { DeleteToolpathAt(IndexOf(id)); }

void mcToolpathManager::DeleteAllToolpaths()
{
    // Index 0 stays valid while the list shrinks from its end, and it is also the value an empty
    // list keeps.
    m_current = 0;
    while (!m_toolpaths.empty()) {
        std::unique_ptr<mcToolpath> removed = takeAt(GetCount() - 1);
        notify([&](mcToolpathMonitor* m) { m->ToolpathRemoved(removed.get()); });
    }
    NotifyListChanged();
    if (mcToolpathFormRegistry* registry = forms())
        registry->CloseToolpathPanelForm();
}

void mcToolpathManager::RenameToolpath(const GUID& id, const std::string& name)
{
    mcToolpath* toolpath = FindToolpath(id);
    if (toolpath == nullptr)
        return;
    toolpath->SetName(name);
    notify([&](mcToolpathMonitor* m) { m->ToolpathChanged(toolpath); });
}

void mcToolpathManager::ToolpathEdited(const GUID& id)
{
    mcToolpath* toolpath = FindToolpath(id);
    if (toolpath == nullptr)
        return;
    notify([&](mcToolpathMonitor* m) { m->ToolpathChanged(toolpath); });
    markModified();
}

void mcToolpathManager::SetCurrentToolpath(int index, bool selectVectors)
{
    mcToolpath* toolpath = GetToolpath(index);
    if (toolpath == nullptr)
        return;
    m_current = index;
    notify([&](mcToolpathMonitor* m) { m->CurrentToolpathChanged(toolpath); });
    mcToolpathManagerHost* h = host();
    // The monitors have been told by now; without a host only the selection and the repaint are
    // left out.
    if (h == nullptr)
        return;
    if (selectVectors && toolpath->GetPreviewGroup() != nullptr)
        h->SelectPreviewVectors(*toolpath->GetPreviewGroup());
    h->RepaintMainWindow();
}

void mcToolpathManager::SetToolpathVisible(int index, bool visible, bool redraw)
{
    mcToolpath* toolpath = GetToolpath(index);
    // Asking for the state the toolpath already has causes no redraw and no notification.
    if (toolpath == nullptr || toolpath->IsVisible() == visible)
        return;
    toolpath->SetVisible(visible, redraw);
    mcToolpathManagerHost* h = host();
    // The first view needs redrawing only when it shows a preview of this toolpath.
    if (redraw && h != nullptr && h->HasToolpathPreview(toolpath->GetId()))
        h->RedrawFirstView();
    notify([&](mcToolpathMonitor* m) { m->ToolpathChanged(toolpath); });
}

void mcToolpathManager::SetAllToolpathsVisible(bool visible, bool redraw)
{
    // Each toolpath changes without its own redraw; the view is invalidated once below, and a
    // single list notification stands in for one ToolpathChanged per toolpath.
    for (const auto& toolpath : m_toolpaths)
        toolpath->SetVisible(visible, false);
    if (redraw) {
        if (m_drawables != nullptr)
            m_drawables->InvalidateView();
        mcToolpathManagerHost* h = host();
        if (h != nullptr && std::any_of(m_toolpaths.begin(), m_toolpaths.end(),
                                        [&](const auto& t) { return h->HasToolpathPreview(t->GetId()); }))
            h->RedrawFirstView();
    }
    NotifyListChanged();
}

void mcToolpathManager::HideAllToolpaths()
{
    bool anyVisible = false;
    for (const auto& toolpath : m_toolpaths) {
        if (toolpath->IsVisible()) {
            toolpath->SetVisible(false, false);
            anyVisible = true;
        }
    }
    // With nothing to hide, the messages are not pumped either, so re-entry happens only when
    // something was actually hidden.
    if (!anyVisible)
        return;
    if (m_drawables != nullptr)
        m_drawables->InvalidateView();
    NotifyListChanged();
    // The monitors are told before the pump, so handlers that run inside it meet an up-to-date
    // list. The host is fetched only afterwards, since those handlers may run other code first.
    if (!PumpWaitingMessages())
        return;
    if (mcToolpathManagerHost* h = host())
        h->RedrawFirstView();
}

bool mcToolpathManager::MoveCurrentUp()
{
    if (GetCount() < 2 || m_current <= 0 || m_current >= GetCount())
        return false;
    // Only the owning pointers trade places, so pointers to the toolpaths stay valid. The index
    // moves along, which keeps the same toolpath current.
    std::swap(m_toolpaths[size_t(m_current)], m_toolpaths[size_t(m_current - 1)]);
    --m_current;
    markModified();
    NotifyListChanged();
    return true;
}

bool mcToolpathManager::MoveCurrentDown()
{
    if (GetCount() < 2 || m_current < 0 || m_current >= GetCount() - 1)
        return false;
    std::swap(m_toolpaths[size_t(m_current)], m_toolpaths[size_t(m_current + 1)]);
    ++m_current;
    markModified();
    NotifyListChanged();
    return true;
}

// --- Copying -----------------------------------------------------------------------------------------------

std::unique_ptr<mcToolpath> mcToolpathManager::CloneToolpath(const mcToolpath& toolpath)
{
    // The copy goes through the toolpath's own archive code, so it carries what that code stores,
    // the GUID included. It needs a new GUID before it can be listed beside its source. Any
    // standard exception on the way becomes a null answer, which callers must test.
    try {
        MemoryStream stream;
        {
            // The inner scope ends the storing archive before the stream is rewound and read.
            Archive out(stream, Archive::Mode::Store);
            out.WriteObject(&toolpath);
        }
        stream.rewind();
        Archive in(stream, Archive::Mode::Load);
        return std::unique_ptr<mcToolpath>(in.ReadOwnedObjectAs<mcToolpath>());
    } catch (const std::exception&) {
        return nullptr;
    }
}

mcToolpath* mcToolpathManager::CopyToolpath(const GUID& id, bool atEnd, bool rename)
{
    const int sourceIndex = IndexOf(id);
    if (sourceIndex < 0)
        return nullptr;
    mcToolpath* source = m_toolpaths[size_t(sourceIndex)].get();
    // For a source at position 1 of 4 the copy goes to 2, or to 4 with atEnd.
    int insertAt = atEnd ? GetCount() : sourceIndex + 1;

    // Plain pointers remain usable through the insertions below, because the vector moves its
    // owning pointers and not the toolpaths themselves.
    std::vector<mcToolpath*> originals;
    GUID newGroup;  // nil unless the source has a group
    if (!source->HasGroup()) {
        originals.push_back(source);
    } else {
        const GUID group = source->GetGroupId();
        for (int i = 0; i < GetCount(); ++i) {
            if (m_toolpaths[size_t(i)]->IsInGroup(group)) {
                originals.push_back(m_toolpaths[size_t(i)].get());
                // Ends just behind the last member, so the copies follow the whole group instead
                // of mixing with it: members at 1 and 3 give 4.
                if (!atEnd)
                    insertAt = i + 1;
            }
        }
        // One GUID is made for all the copies, so they form a group of their own apart from the
        // originals.
        newGroup = GUID::create();
    }

    mcToolpathManagerHost* h = host();
    GUID outlineCopy;
    const veEntityGroup* preview = source->GetPreviewGroup();
    // Only an imported toolpath with exactly one preview object has its outline copied. This
    // happens once, from the source's preview, before any toolpath is cloned.
    if (h != nullptr && source->ParameterExists("ImportedToolpath", utp_String) && preview != nullptr &&
        preview->GetCount() == 1)
        outlineCopy = h->CopyToolpathOutline(*preview);

    mcToolpath* firstCopy = nullptr;
    int firstIndex = -1;
    bool failed = false;
    for (mcToolpath* original : originals) {
        std::unique_ptr<mcToolpath> copy = CloneToolpath(*original);
        if (!copy) {
            failed = true;
            break;
        }
        copy->SetId(GUID::create());
        copy->SetGroupId(newGroup);
        // The copy is not listed yet, so its own name cannot clash with itself, while the copies
        // inserted earlier in this loop are already taken into account.
        if (rename)
            UniqueName(*copy);
        // A GUID that is not nil also proves that h is set, since only the host call above can
        // have filled it. Every copy made here shares the one outline.
        if (!outlineCopy.isNil()) {
            h->AddToolpathIdToOutline(outlineCopy, copy->GetId());
            copy->SetPreviewGroup(std::make_unique<veEntityGroup>(std::vector<GUID>{outlineCopy}));
        }
        // The move into the list empties copy, so the plain pointer is kept for the notification
        // and the return value.
        mcToolpath* added = copy.get();
        addToDrawables(added);
        m_toolpaths.insert(m_toolpaths.begin() + insertAt, std::move(copy));
        if (firstCopy == nullptr) {
            firstCopy = added;
            firstIndex = insertAt;
        }
        // The next copy goes behind this one, which keeps the group's members in their original
        // order.
        ++insertAt;
        notify([&](mcToolpathMonitor* m) { m->ToolpathAdded(added); });
    }
    // Nothing was inserted, so the current index stays and no one is notified.
    if (firstCopy == nullptr)
        return nullptr;
    // Copies made before a failed clone stay listed; the list has changed
    // either way, so the monitors and the design hear of it.
    m_current = firstIndex;
    markModified();
    NotifyListChanged();
    // If the second clone of a group of three fails, one copy is listed and current, yet the
    // answer is null.
    return failed ? nullptr : firstCopy;
}

mcToolpath* mcToolpathManager::CopyToolpathAt(int index)
{
    mcToolpath* toolpath = GetToolpath(index);
    return toolpath == nullptr ? nullptr : CopyToolpath(toolpath->GetId(), false, true);
}

void mcToolpathManager::UniqueName(mcToolpath& toolpath) const
{
    const std::string& name = toolpath.GetName();
    std::string base = name;
    int number = 0;
    // A trailing "[digits]" whose "[" is not the first character: the base
    // is what stands before that "[", less trailing spaces.
    if (name.size() >= 3 && name.back() == ']') {
        // Walks back from the closing bracket over the digits. In "Cut [12]" it starts at 7 and
        // stops at 5, giving two digits with "[" at 4, so number is 12 and base becomes "Cut". The
        // cast is needed because isdigit is undefined for negative char values, such as bytes of
        // non-ASCII text may have.
        size_t digitsStart = name.size() - 1;
        while (digitsStart > 0 && std::isdigit(static_cast<unsigned char>(name[digitsStart - 1])))
            --digitsStart;
        const size_t digitCount = name.size() - 1 - digitsStart;
        // Nine digits at most keep both stoi and the later addition within int. A longer number is
        // treated as part of the name, and a new bracket is put after it.
        if (digitCount > 0 && digitCount <= 9 && digitsStart >= 2 && name[digitsStart - 1] == '[') {
            number = std::stoi(name.substr(digitsStart, digitCount));
            base = name.substr(0, digitsStart - 1);
            while (!base.empty() && base.back() == ' ')
                base.pop_back();
        }
    }
    // Counting goes on from the name's own number, so "Cut [12]" first tries "Cut [13]" even if
    // "Cut [1]" is free, and "Cut" first tries "Cut [1]".
    for (int i = 1; i <= kUniqueNameTries; ++i) {
        const std::string candidate = base + " [" + std::to_string(number + i) + "]";
        if (!NameExists(candidate)) {
            toolpath.SetName(candidate);
            return;
        }
    }
}

// --- Simulation --------------------------------------------------------------------------------------------

bool mcToolpathManager::SimulateToolpath(int index, rlfRelief* simulation, z3kDrawableView* window)
{
    mcToolpath* toolpath = GetToolpath(index);
    if (toolpath == nullptr)
        return false;
    // Without this parameter the listed toolpath is simulated directly and no copy is made.
    if (!toolpath->ParameterExists("_SimulationMinZ", utp_Double))
        return toolpath->Simulate(simulation, window, nullptr, nullptr);
    const double minZ = toolpath->GetDouble("_SimulationMinZ", 0.0);
    std::unique_ptr<mcToolpath> copy = CloneToolpath(*toolpath);
    if (!copy)
        return false;
    copy->ClampMinZ(minZ);
    return copy->Simulate(simulation, window, nullptr, nullptr);
}

bool mcToolpathManager::SimulateAllToolpaths(rlfRelief* simulation, z3kDrawableView* window)
{
    // The toolpaths go into the same relief in list order. The first failure ends the run and
    // leaves the later ones out; an empty list counts as success.
    for (int i = 0; i < GetCount(); ++i) {
        if (!SimulateToolpath(i, simulation, window))
            return false;
    }
    return true;
}

// --- Editing and recalculation -----------------------------------------------------------------------------

namespace {

// "Machine2dDialog" of older records: the pocket form unless the operation
// type says profile.
void rewriteMachine2dDialog(mcToolpath& toolpath)
{
    // Only a stored 0 selects the profile form; a missing value reads as -1 and so selects the
    // pocket form. The new name is written into the toolpath, so the next edit or recalculation
    // finds it directly.
    const int operation = toolpath.GetInt("OperationType", -1);
    toolpath.SetString("EditingDialog", operation != 0 ? "uiPocketMachineForm" : "uiProfileMachineForm");
}

}  // namespace

bool mcToolpathManager::dispatchEdit(mcToolpath& toolpath, const std::string& formName)
{
    struct FormEntry {
        const char* name;
        DialogId dialogId;
        StringId captionId;
    };
    static const FormEntry kForms[] = {
        {"uiProfileMachineForm", IDD_PROFILE_FORM, IDS_PROFILE_TOOLPATH},
        {"uiPocketMachineForm", IDD_POCKET_FORM, IDS_POCKET_TOOLPATH},
        {"uiDrillForm", IDD_DRILL_FORM, IDS_DRILLING_TOOLPATH},
        {"uiImportedToolpathForm", IDD_IMPORTED_TOOLPATH_FORM, IDS_IMPORTED_TOOLPATH},
    };
    for (const FormEntry& entry : kForms) {
        if (formName == entry.name) {
            // The answer says that the name is known, not that a form opened: it is true without a
            // registry, and OpenForm's result is not looked at.
            if (mcToolpathFormRegistry* registry = forms())
                registry->OpenForm(entry.name, entry.dialogId, entry.captionId, toolpath);
            return true;
        }
    }
    showPlainMessage(appString(IDS_UNKNOWN_TOOLPATH_TYPE_EDIT));
    return false;
}

int mcToolpathManager::EditToolpath(int index)
{
    mcToolpath* toolpath = GetToolpath(index);
    if (toolpath == nullptr || !toolpath->ParameterExists("EditingDialog", utp_String))
        return 0;
    mcToolpathManagerHost* h = host();
    // Holding both keys opens the imported form whatever name is stored, but the toolpath must
    // still have an "EditingDialog" to get this far.
    if (h != nullptr && h->IsShiftAndCtrlHeld())
        return dispatchEdit(*toolpath, "uiImportedToolpathForm") ? 1 : 0;
    // A rewritten "Machine2dDialog" is dispatched once more, never again.
    for (int round = 0; round < 2; ++round) {
        const std::string formName(toolpath->GetString("EditingDialog", "?"));
        if (formName == "DroviaFlatToolpathDialog" || formName == "TextureForm" ||
            formName == "uiQuickEngraveDialog")
            return 0;
        if (formName == "Machine2dDialog") {
            rewriteMachine2dDialog(*toolpath);
            // The second round reads the name just written: with "OperationType" 0 it finds
            // "uiProfileMachineForm" and opens that form.
            continue;
        }
        return dispatchEdit(*toolpath, formName) ? 1 : 0;
    }
    return 0;
}

bool mcToolpathManager::Recalculate(mcToolpath* toolpath, utProgressBar* progress)
{
    if (toolpath == nullptr)
        return false;
    mcToolpathFormRegistry* registry = forms();
    const mcToolpathPosData posData = registry != nullptr ? registry->DefaultPositionData() : mcToolpathPosData();
    for (int round = 0; round < 2; ++round) {
        const std::string formName(toolpath->GetString("EditingDialog", "?"));
        std::string formClass;
        if (formName == "DroviaFlatToolpathDialog") {
            // The one case where the stored name differs from the class name the registry knows.
            formClass = "uiDroviaForm";
        } else if (formName == "Machine2dDialog") {
            rewriteMachine2dDialog(*toolpath);
            continue;
        } else if (formName == "uiProfileMachineForm" || formName == "uiPocketMachineForm" ||
                   formName == "uiDrillForm") {
            formClass = formName;
        } else if (formName == "uiQuickEngraveDialog" || formName == "TextureForm") {
            // These kinds are left as they are and reported as done, so RecalculateAllToolpaths
            // lists them among the succeeded.
            return true;
        } else if (formName == "uiImportedToolpathForm") {
            showPlainMessage(appString(IDS_IMPORTED_RECALCULATE_UNSUPPORTED));
            return false;
        } else {
            showPlainMessage(appString(IDS_UNKNOWN_TOOLPATH_TYPE_RECALCULATE));
            return false;
        }
        // Tested only after the name is sorted out, so the messages for imported and unknown kinds
        // appear even without a registry.
        if (registry == nullptr)
            return false;
        // The toolpath may be gone when this returns, so nothing may touch it afterwards.
        return registry->RecalculateToolpath(formClass, *toolpath, posData, progress);
    }
    return false;
}

bool mcToolpathManager::RecalculateAllToolpaths(std::string& succeeded, std::string& failed)
{
    // By GUID: a recalculation replaces (deletes) the toolpath it rebuilds and
    // may delete the other members of its group.
    std::vector<GUID> chosen;
    // One member stands for its whole group: for A, B and C in one group, and D, the chosen ones
    // are A, B and D.
    std::vector<GUID> groupsMet;
    for (const auto& toolpath : m_toolpaths) {
        if (toolpath->HasGroup()) {
            if (std::find(groupsMet.begin(), groupsMet.end(), toolpath->GetGroupId()) != groupsMet.end())
                continue;
            groupsMet.push_back(toolpath->GetGroupId());
        }
        chosen.push_back(toolpath->GetId());
    }
    bool result = true;
    {
        // The block ends the progress bar's life before the depth check below, which may open a
        // message box.
        CalculatingProgress progress;
        for (const GUID& id : chosen) {
            mcToolpath* toolpath = FindToolpath(id);
            // A toolpath that vanished during an earlier recalculation is passed over and appears
            // in neither text.
            if (toolpath == nullptr)
                continue;
            // A copy, because the toolpath that owns the name may be deleted by the recalculation.
            const std::string name = toolpath->GetName();
            if (Recalculate(toolpath, &progress)) {
                succeeded += name + "\n";
            } else {
                failed += name + "\n";
                result = false;
            }
        }
    }
    CheckMaterialDepths(false);
    return result;
}

void mcToolpathManager::CheckMaterialDepths(bool materialChanged)
{
    if (m_toolpaths.empty())
        return;
    // A changed material only brings the request to recalculate; the depths are not compared in
    // this case.
    if (materialChanged) {
        AppMessageBox(appString(IDS_MATERIAL_SETUP_CHANGED), MB_USERICON);
        return;
    }
    const mcMaterialBlock& material = mcJobMaterialBlock();
    const geBox3& box = material.GetBox();
    // Without a block there is no bottom to cut through.
    if (box.IsEmpty())
        return;
    const std::string units = appString(material.InMM() ? IDS_UNITS_MM : IDS_UNITS_INCHES);
    const int decimals = material.InMM() ? 3 : 4;
    std::string lines;
    for (const auto& toolpath : m_toolpaths) {
        const geBox3& bounds = toolpath->GetBounds();
        // The difference is negative when the toolpath reaches below the block. With the bottom at
        // 0, a lowest Z of -0.0005 is within the margin and passes, while -0.5 is reported.
        if (bounds.IsEmpty() || bounds.minZ - box.minZ >= -kCutThroughMargin)
            continue;
        // The depth is measured from the top of the block: with its top at 10 and a lowest Z of
        // -0.5 the line says 10.5, against a thickness of 10 in the heading.
        const std::string depth = utFormatReal(box.maxZ - bounds.minZ, 0, decimals, 1);
        lines += formatTexts(appString(IDS_CUT_THROUGH_LINE), {toolpath->GetName(), depth, units}) + "\n";
    }
    if (lines.empty())
        return;
    const std::string thickness = utFormatReal(box.maxZ - box.minZ, 0, decimals, 1);
    const std::string text =
        formatTexts(appString(IDS_CUT_THROUGH_HEAD), {thickness, units}) + lines + appString(IDS_CUT_THROUGH_TAIL);
    AppMessageBox(text, MB_USERICON);
}

// --- Archive -----------------------------------------------------------------------------------------------

void mcToolpathManager::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t(1) << int32_t(GetCount());
        for (const auto& toolpath : m_toolpaths)
            archive.WriteObject(toolpath.get());
        archive << int32_t(m_current);
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != 1)
        throwWrongVersion("mcToolpathManager::Serialize");
    int32_t count = 0;
    archive >> count;
    if (count < 0)
        throw ArchiveError("mcToolpathManager::Serialize - bad count");
    // Each accepted toolpath goes through the full AddToolpath, with its notifications and the
    // modified mark. If a later read throws, those already added stay listed.
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<mcToolpath> toolpath(archive.ReadOwnedObjectAs<mcToolpath>());
        if (toolpath && AddToolpath(toolpath.get()))
            toolpath.release();
        // A toolpath whose GUID is listed already is refused and deleted here.
    }
    int32_t current = 0;
    archive >> current;
    // Set only after the loop, because each AddToolpath makes its own toolpath current. The clamp
    // covers a list that came out shorter than stored: reading 3 into an empty list with one
    // refused turns a stored index of 2 into 1.
    m_current = current;
    clampCurrent();
}
