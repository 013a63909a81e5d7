#include "postp/toolpath_saver.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/session_state.h"
#include "generated/string_ids.h"
#include "machining/machine_control_link.h"
#include "machining/machines.h"
#include "machining/tool.h"
#include "machining/toolpath.h"
#include "machining/toolpath_list.h"
#include "platform/message_service.h"
#include "platform/printer_list.h"
#include "platform/printer_spooler.h"
#include "platform/process_start.h"
#include "platform/string_table.h"
#include "platform/text_encoding.h"
#include "postp/config_post_processor.h"

namespace {
constexpr const char* kSection = kSaverSettingsSection;
// Home A values closer than this are the same rotary index.
constexpr double kIndexTolerance = 0.001;
// Longest command-file line taken.
constexpr size_t kCommandLineLength = 254;

// The text with its first "%s" replaced (the string table's texts carry one).
std::string withArgument(const std::string& format, const std::string& argument)
{
    const size_t at = format.find("%s");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + argument + format.substr(at + 2);
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with)
{
    size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
    return text;
}

std::string trimCommandLine(std::string line)
{
    if (line.size() > kCommandLineLength)
        line.resize(kCommandLineLength);
    const char* blanks = "\n \t\r";
    const size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const size_t last = line.find_last_not_of(blanks);
    return line.substr(first, last - first + 1);
}

// The machine name of a direct-output text: what stands before the first "|".
std::string machineName(const std::string& directOutput)
{
    return directOutput.substr(0, directOutput.find('|'));
}
}  // namespace

mcSaverState& mcSaverShared()
{
    return Services<mcSaverState>::required(
        "no saver state is installed: make a CompositionRoot (or a ScopedSaverState)");
}

std::string mcDefaultOutputFileName(const std::string& toolpathName)
{
    std::string name = toolpathName;
    for (char& c : name) {
        switch (c) {
        case ':': case '"': case '\\': case '/': case '\'': case '<': case '>': case '?': case '*': case '|':
        case '^':
            c = '_';
            break;
        default:
            break;
        }
    }
    return name;
}

mcToolpathSaver::mcToolpathSaver(mcSaverDialogs* dialogs) : m_dialogs(dialogs)
{
    mcSaverState& state = mcSaverShared();
    state.outputToDevice = GetAppProfileBool(kSection, "OutputToDevice", false);
    const mcMachineData* machine = state.outputToDevice ? mcGetMachineList().GetCurrentMachine() : nullptr;
    if (machine != nullptr) {
        const utParameter* driver = machine->GetParameterList().Find("PrinterDriverName", utp_String);
        state.deviceDriver = driver != nullptr ? std::string(driver->GetString()) : std::string();
        utPrinterList printers;
        if (!printers.FindByDriver(state.deviceDriver, state.deviceName))
            AppMessageBox(appString(IDS_PRINTER_NOT_FOUND, {state.deviceDriver}), MB_OK);
    } else {
        state.deviceName = GetAppProfileString(kSection, "OutputDeviceName", "");
        state.deviceDriver = GetAppProfileString(kSection, "OutputDeviceDriver", "");
    }
}

mcToolpathSaver::~mcToolpathSaver() = default;

mcToolpathList* mcToolpathSaver::ToolpathList() const
{
    return m_toolpaths != nullptr ? m_toolpaths : mcJobToolpaths();
}

bool mcToolpathSaver::GetRotaryWrapSettings(bool, mcToolpathOutputHeader&)
{
    showPlainMessage(appString(IDS_POST_PROCESSOR_NOT_SUPPORTED));
    return false;
}

const mcPostPInfo* mcToolpathSaver::GetSelectedPostProcessor() const { return PostList().selected(); }

mcPostPList& mcToolpathSaver::PostList() const
{
    return m_postList != nullptr ? *m_postList : mcPostPList::instance();
}

// --- Form events -----------------------------------------------------------------------------------------

bool mcToolpathSaver::OnInitDialog()
{
    mcPostPList& list = PostList();
    m_postListItems.clear();
    for (const mcPostPInfo& entry : list.entries())
        m_postListItems.push_back(entry.name);
    mcSaverState& state = mcSaverShared();
    state.outputToDevice = GetAppProfileBool(kSection, "OutputToDevice", state.outputToDevice);
    state.deviceName = GetAppProfileString(kSection, "OutputDeviceName", state.deviceName);
    state.deviceDriver = GetAppProfileString(kSection, "OutputDeviceDriver", state.deviceDriver);
    control(IDC_SAVER_DEVICE_NAME.value).text = state.deviceName;
    control(IDC_SAVER_OUTPUT_DIRECT.value).checked = state.outputToDevice;
    UpdateDeviceControls();
    return true;
}

void mcToolpathSaver::OnPostSelectionChanged(int index)
{
    PostList().setSelectedIndex(index);
    UpdateControls();
    UpdateDeviceControls();
}

void mcToolpathSaver::OnOutputDirectClicked(bool checked)
{
    control(IDC_SAVER_OUTPUT_DIRECT.value).checked = checked;
    mcSaverShared().outputToDevice = checked;
    UpdateControls();
    UpdateDeviceControls();
}

void mcToolpathSaver::OnChoosePrinter()
{
    if (m_dialogs == nullptr)
        return;
    const std::optional<mcPrinterChoice> choice = m_dialogs->ChoosePrinter();
    if (!choice)
        return;
    mcSaverState& state = mcSaverShared();
    state.deviceName = choice->deviceName;
    state.deviceDriver = choice->driverName;
    WriteAppProfileString(kSection, "OutputDeviceName", state.deviceName);
    WriteAppProfileString(kSection, "OutputDeviceDriver", state.deviceDriver);
    control(IDC_SAVER_DEVICE_NAME.value).text = state.deviceName;
    if (!state.deviceName.empty())
        control(IDC_SAVER_OUTPUT_DIRECT.value).enabled = true;
}

void mcToolpathSaver::UpdateDeviceControls()
{
    mcPostPList& list = PostList();
    const int count = int(list.entries().size());
    if (list.selectedIndex() >= count)
        list.setSelectedIndex(count - 1);
    if (count == 0)
        return;
    const mcPostPInfo* entry = list.selected();
    control(IDC_SAVER_OUTPUT_DIRECT.value).visible = true;
    control(IDC_SAVER_CHOOSE_PRINTER.value).visible = true;
    mcSaverState& state = mcSaverShared();
    if (entry == nullptr || (!entry->printsDirect && !entry->hasDirectOutput)) {
        state.outputToDevice = false;
        control(IDC_SAVER_OUTPUT_DIRECT.value).checked = false;
        for (int id : {IDC_SAVER_OUTPUT_DIRECT.value, IDC_SAVER_DRIVER_LABEL.value, IDC_SAVER_DEVICE_NAME.value, IDC_SAVER_CHOOSE_PRINTER.value})
            control(id).enabled = false;
        control(IDC_SAVER_SAVE.value).text = appString(IDS_SAVE_TOOLPATHS);
        return;
    }
    if (!state.deviceName.empty()) {
        control(IDC_SAVER_SAVE.value).text = appString(state.outputToDevice ? IDS_OUTPUT_TOOLPATHS : IDS_SAVE_TOOLPATHS);
        control(IDC_SAVER_DRIVER_LABEL.value).visible = true;
        control(IDC_SAVER_DEVICE_NAME.value).visible = true;
        control(IDC_SAVER_OUTPUT_DIRECT.value).enabled = true;
        control(IDC_SAVER_SAVE.value).enabled = CanSave();
        control(IDC_SAVER_DRIVER_LABEL.value).enabled = state.outputToDevice;
        control(IDC_SAVER_DEVICE_NAME.value).enabled = state.outputToDevice;
    }
    if (entry->printsDirect)
        control(IDC_SAVER_CHOOSE_PRINTER.value).enabled = state.outputToDevice;
    if (entry->hasDirectOutput) {
        control(IDC_SAVER_CHOOSE_PRINTER.value).visible = false;
        control(IDC_SAVER_DEVICE_NAME.value).text = machineName(entry->directOutput);
    }
}

bool mcToolpathSaver::IsDeviceOutputActive() const
{
    const mcSaverState& state = mcSaverShared();
    const utFormControl& chooser = Control(IDC_SAVER_CHOOSE_PRINTER.value);
    return state.outputToDevice && !state.deviceName.empty() && !state.deviceDriver.empty() && chooser.enabled &&
           chooser.visible;
}

void mcToolpathSaver::OnSave()
{
    if (!CanSave())
        return;
    m_causeReported = false;
    mcPostPList& list = PostList();
    const bool allVisible = OutputAllVisibleToolpaths();
    WriteAppProfileInt(kSection, "DefaultPP_Index", list.selectedIndex());
    WriteAppProfileBool(kSection, "OutputVisibleToolpaths", allVisible);
    WriteAppProfileBool(kSection, "OutputToDevice", mcSaverShared().outputToDevice);

    const mcPostPInfo* entry = GetSelectedPostProcessor();
    mcToolpathList* toolpaths = ToolpathList();
    if (entry == nullptr || toolpaths == nullptr || toolpaths->IsEmpty())
        return;
    if (IsDeviceOutputActive()) {
        SendToDevice(allVisible);
        return;
    }
    mcToolpathOutputHeader header;
    if ((entry->wrapsX || entry->wrapsY) && !GetRotaryWrapSettings(entry->wrapsX, header))
        return;
    const mcToolpath* first = GetFirstOutputToolpath(allVisible);
    if (first == nullptr || m_dialogs == nullptr)
        return;

    mcSaveFileRequest request;
    request.defaultExtension = entry->extension;
    request.defaultFileName = mcDefaultOutputFileName(first->GetName());
    request.filter = entry->name + "|*." + entry->extension + "||";
    const std::optional<std::string> path = m_dialogs->ChooseSaveFile(request);
    if (!path)
        return;
    const bool written = mcSaverShared().outputToDevice && entry->hasDirectOutput
                             ? SendToolpathToMachine(*path, entry, allVisible, header)
                             : OutputToolpaths(*path, entry, allVisible, &header);
    if (!written && !m_causeReported)
        showPlainMessage(withArgument(appString(IDS_TOOLPATH_WRITE_FAILED), *path));
}

// --- Output ------------------------------------------------------------------------------------------------

mcToolpath* mcToolpathSaver::GetFirstOutputToolpath(bool allVisible) const
{
    mcToolpathList* toolpaths = ToolpathList();
    if (toolpaths == nullptr || toolpaths->IsEmpty() || PostList().selected() == nullptr)
        return nullptr;
    if (!allVisible)
        return toolpaths->GetCurrentToolpath();
    for (size_t i = 0; i < toolpaths->GetToolpathCount(); ++i) {
        mcToolpath* toolpath = toolpaths->GetToolpathAt(i);
        if (toolpath != nullptr && toolpath->IsVisible())
            return toolpath;
    }
    return nullptr;
}

mcToolpath* mcToolpathSaver::GetNextOutputToolpath(const mcToolpath* toolpath, bool allVisible) const
{
    mcToolpathList* toolpaths = ToolpathList();
    if (toolpaths == nullptr || toolpaths->IsEmpty() || toolpath == nullptr || !allVisible)
        return nullptr;
    bool passed = false;
    for (size_t i = 0; i < toolpaths->GetToolpathCount(); ++i) {
        mcToolpath* candidate = toolpaths->GetToolpathAt(i);
        if (passed && candidate != nullptr && candidate->IsVisible())
            return candidate;
        if (candidate == toolpath)
            passed = true;
    }
    return nullptr;
}

bool mcToolpathSaver::OutputToolpaths(const std::string& path, const mcPostPInfo* entry, bool allVisible,
                                      mcToolpathOutputHeader* header)
{
    m_causeReported = false;
    mcToolpathList* toolpaths = ToolpathList();
    if (path.empty() || header == nullptr || entry == nullptr || toolpaths == nullptr || toolpaths->IsEmpty())
        return false;
    mcConfigPostProcessor post(entry->path);
    if (post.failed()) {
        showPlainMessage(appString(IDS_POST_PROCESSOR_INIT_FAILED));
        return false;
    }
    mcToolpath* toolpath = GetFirstOutputToolpath(allVisible);
    if (toolpath == nullptr || !header->SetFromToolpath(*toolpath))
        return false;
    header->SetOutputPath(path);
    if (!post.Begin(*header, toolpath) || !toolpath->OutputTo(post, nullptr))
        return false;
    while ((toolpath = GetNextOutputToolpath(toolpath, allVisible)) != nullptr) {
        const int32_t previousTool = header->toolData.toolNumber;
        const double previousHomeA = header->posData.homeA;
        if (!header->SetFromToolpath(*toolpath))
            return false;
        if (!post.NextToolpath(*header)) {
            // The partial file goes with the post-processor; say why it stopped.
            if (header->toolData.toolNumber != previousTool && !post.Supports(mcFeatureToolChange)) {
                showPlainMessage(appString(IDS_POST_PROCESSOR_NO_TOOLCHANGE));
                m_causeReported = true;
            } else if (std::fabs(header->posData.homeA - previousHomeA) > kIndexTolerance &&
                       !post.Supports(mcFeatureRotaryIndex)) {
                m_causeReported = true;  // the step showed its own message
            }
            return false;
        }
        if (!toolpath->OutputTo(post, nullptr))
            return false;
    }
    return post.End();
}

bool mcToolpathSaver::SendToDevice(bool allVisible)
{
    mcSaverState& state = mcSaverShared();
    const mcToolpath* first = GetFirstOutputToolpath(allVisible);
    if (state.deviceName.empty() || first == nullptr)
        return false;
    mcPostPList& list = PostList();
    WriteAppProfileInt(kSection, "DefaultPP_Index", list.selectedIndex());
    const mcPostPInfo* entry = GetSelectedPostProcessor();
    mcToolpathList* toolpaths = ToolpathList();
    if (entry == nullptr || toolpaths == nullptr || toolpaths->IsEmpty())
        return false;

    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "TPSXXXXXX").string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        showPlainMessage(appString(IDS_DEVICE_SEND_FAILED));
        return false;
    }
    ::close(descriptor);
    const std::string temporary = pattern;

    bool sent = false;
    mcToolpathOutputHeader header;
    if (!(entry->wrapsX || entry->wrapsY) || GetRotaryWrapSettings(entry->wrapsX, header)) {
        if (OutputToolpaths(temporary, entry, allVisible, &header)) {
            sent = SpoolFileToDevice(first->GetName(), temporary, state.deviceName, state.deviceDriver);
            if (!sent)
                showPlainMessage(appString(IDS_DEVICE_SEND_FAILED));
        } else {
            // Nothing reached the device: say so, even when the post-processor was silent.
            showPlainMessage(appString(IDS_DEVICE_SEND_FAILED));
        }
    }
    std::filesystem::remove(temporary, error);
    return sent;
}

bool mcToolpathSaver::SpoolFileToDevice(const std::string& documentName, const std::string& filePath,
                                        const std::string& deviceName, const std::string& driverName)
{
    if (filePath.empty() || deviceName.empty() || driverName.empty())
        return false;
    std::unique_ptr<utPrinterDevice> device = printerSpooler().OpenPrinter(deviceName);
    if (!device) {
        showPlainMessage(appString(IDS_DEVICE_OPEN_FAILED));
        return false;
    }
    const auto fail = [&](const char* message) {
        showPlainMessage(message);
        return false;
    };
    if (!device->StartDoc(documentName, "RAW"))
        return fail("StartDocPrinter - failed");
    if (!device->StartPage())
        return fail("StartPagePrinter - failed");
    std::ifstream file(filePath, std::ios::binary);
    if (!file)
        return fail("Failed to open temporary spool file");
    std::vector<char> chunk(kSpoolChunkSize);
    while (file) {
        file.read(chunk.data(), std::streamsize(chunk.size()));
        const std::streamsize got = file.gcount();
        if (got > 0 && !device->Write(chunk.data(), size_t(got)))
            return fail("WritePrinter failed!");
    }
    const bool wholeFileRead = file.eof() && !file.bad();
    if (!device->EndPage())
        return fail("EndPagePrinter - failed");
    if (!device->EndDoc())
        return fail("EndDocPrinter - failed");
    if (!device->Close())
        return fail("ClosePrinter - failed");
    return wholeFileRead;
}

void mcToolpathSaver::SwitchOutputOff()
{
    mcSaverShared().outputToDevice = false;
    control(IDC_SAVER_OUTPUT_DIRECT.value).checked = false;
    UpdateDeviceControls();
}

bool mcToolpathSaver::SendToolpathToMachine(const std::string& path, const mcPostPInfo* entry, bool allVisible,
                                            mcToolpathOutputHeader& header)
{
    if (path.empty() || entry == nullptr || entry->directOutput.empty()) {
        showPlainMessage(appString(IDS_SEND_ARGUMENTS_INVALID));
        return false;
    }
    const std::string& text = entry->directOutput;
    const size_t bar = text.find('|');
    const std::string controller = bar == std::string::npos ? text : text.substr(bar + 1);

    if (controller.find("Mach") != std::string::npos) {
        mcMachineControlLink link;
        if (link.IsAttached()) {
            link.PrepareLoad();
            const bool written = OutputToolpaths(path, entry, allVisible, &header);
            if (written)
                link.LoadFile(path);
            return written;
        }
        showPlainMessage(appString(IDS_MACH_NOT_RUNNING));
        const bool written = OutputToolpaths(path, entry, allVisible, &header);
        const bool reported = m_causeReported;
        SwitchOutputOff();
        m_causeReported = reported;
        return written;
    }
    if (bar == std::string::npos) {
        showPlainMessage(appString(IDS_UNKNOWN_MACHINE_OUTPUT, {text}));
        SwitchOutputOff();
        return false;
    }
    return StartCommandFileProgram(path, *entry, controller, allVisible, header);
}

bool mcToolpathSaver::StartCommandFileProgram(const std::string& path, const mcPostPInfo& entry,
                                              const std::string& controller, bool allVisible,
                                              mcToolpathOutputHeader& header)
{
    const std::string commandFile = (std::filesystem::path(entry.path).parent_path() / controller).string();
    std::ifstream file(commandFile, std::ios::binary);
    if (!file) {
        showPlainMessage(appString(IDS_COMMAND_FILE_OPEN_FAILED, {commandFile}));
        return false;
    }
    std::string program;
    std::string arguments;
    std::getline(file, program);
    std::getline(file, arguments);
    program = trimCommandLine(program);
    arguments = trimCommandLine(arguments);
    if (program.empty() || arguments.empty() || arguments.find("%s") == std::string::npos) {
        showPlainMessage(appString(IDS_COMMAND_FILE_BAD_FORMAT, {commandFile}));
        return false;
    }
    if (!OutputToolpaths(path, &entry, allVisible, &header))
        return false;

    // The words are split before the path goes in, so the path stays one
    // argument whatever it holds; nothing passes through a shell.
    std::vector<std::string> words = utSplitCommandWords(arguments);
    for (std::string& word : words)
        word = replaceAll(word, "%s", path);
    const std::vector<std::string> programWords = utSplitCommandWords(program);
    const std::string executable = programWords.size() == 1 ? programWords.front() : program;
    if (!utStartDetachedProgram(executable, words)) {
        showPlainMessage(appString(IDS_PROGRAM_START_FAILED, {program}));
        return false;
    }
    return true;
}
