#pragma once
// A job's toolpath list, dialogs, a spooler sink and a saver form for the
// saver tests.

#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath.h"
#include "machining/toolpath_list.h"
#include "machining/move_block_fixtures.h"
#include "machining/tool_fixtures.h"
#include "platform/printer_spooler.h"
#include "postp/toolpath_saver.h"

namespace saverfix {

// A toolpath with a 6 mm end mill of the tool number: from home (0, 0, 20)
// a rapid above the start, a plunge to Z -1, `feeds` feeds of 1 mm along X
// (so a long toolpath makes a large file), a retract, the end at home.
inline std::unique_ptr<mcToolpath> makeToolpath(const std::string& name, int toolNumber, float startX,
                                                int feeds = 10, float homeA = 0.0f)
{
    mcToolData data = toolfix::cuttingData(6.0, true, "6 mm end mill");
    data.toolNumber = toolNumber;
    mcToolpathPosData pos;
    pos.safeZGap = 5.0;
    pos.startZGap = 5.0;
    pos.homeX = 0.0f;
    pos.homeY = 0.0f;
    pos.homeZ = 20.0f;
    pos.homeA = homeA;
    auto toolpath = std::make_unique<mcToolpath>(name, std::make_unique<mcEndMillTool>(data), pos, nullptr);
    const mcMovePoint home{0.0f, 0.0f, 20.0f, 0.0f};
    const mcMovePoint above{startX, 0.0f, 5.0f, 0.0f};
    const mcMovePoint start{startX, 0.0f, -1.0f, 0.0f};
    moves::BlockWriter block;
    block.point(mcRecordStart, home).move(mcRecordRapid, home, above).move(mcRecordPlunge, above, start);
    mcMovePoint at = start;
    for (int i = 1; i <= feeds; ++i) {
        const mcMovePoint next{startX + float(i), 0.0f, -1.0f, 0.0f};
        block.move(mcRecordFeed, at, next);
        at = next;
    }
    const mcMovePoint up{at.x, 0.0f, 5.0f, 0.0f};
    block.move(mcRecordRetract, at, up).move(mcRecordRapid, up, home).point(mcRecordEnd, home);
    toolpath->SetMoves(block.bytes);
    return toolpath;
}

// The job's list: toolpaths in order, the current one, and a drawables
// list that makes the shown ones visible.
class FakeToolpathList : public mcToolpathList {
public:
    size_t GetToolpathCount() const override { return toolpaths.size(); }
    mcToolpath* GetToolpathAt(size_t index) const override
    {
        return index < toolpaths.size() ? toolpaths[index].get() : nullptr;
    }
    mcToolpath* GetCurrentToolpath() const override
    {
        return current >= 0 && size_t(current) < toolpaths.size() ? toolpaths[size_t(current)].get() : nullptr;
    }

    mcToolpath* add(std::unique_ptr<mcToolpath> toolpath, bool shown = true)
    {
        toolpaths.push_back(std::move(toolpath));
        if (shown)
            drawables.Add(toolpaths.back().get(), false, false);
        current = int(toolpaths.size()) - 1;
        return toolpaths.back().get();
    }

    z3kDrawableList drawables;  // declared first: destroyed after the toolpaths leave it
    std::vector<std::unique_ptr<mcToolpath>> toolpaths;
    int current = -1;
};

class FakeDialogs : public mcSaverDialogs {
public:
    std::optional<std::string> ChooseSaveFile(const mcSaveFileRequest& request) override
    {
        requests.push_back(request);
        return savePath;
    }
    std::optional<mcPrinterChoice> ChoosePrinter() override
    {
        ++printerDialogs;
        return printer;
    }

    std::optional<std::string> savePath;
    std::optional<mcPrinterChoice> printer;
    std::vector<mcSaveFileRequest> requests;
    int printerDialogs = 0;
};

// The save form's answers: all-visible by a flag, saving always allowed,
// no rotary wrap settings and no message (as the save form answers).
class TestSaver : public mcToolpathSaver {
public:
    explicit TestSaver(mcSaverDialogs* dialogs = nullptr) : mcToolpathSaver(dialogs) {}
    bool OutputAllVisibleToolpaths() const override { return allVisible; }
    bool CanSave() const override { return true; }
    bool GetRotaryWrapSettings(bool wrapX, mcToolpathOutputHeader& header) override
    {
        if (useBaseWrapAnswer)
            return mcToolpathSaver::GetRotaryWrapSettings(wrapX, header);
        return false;
    }
    bool UpdateControls() override
    {
        ++updateControlsCalls;
        return true;
    }

    bool allVisible = false;
    bool useBaseWrapAnswer = false;
    int updateControlsCalls = 0;
};

// A spooler whose printers and jobs are recorded; any step can be refused.
class FakeSpooler : public utPrinterSpooler {
public:
    struct Job {
        std::string printer;
        std::string documentName;
        std::string dataType;
        std::vector<std::string> chunks;
        std::vector<std::string> steps;  // the calls in order
    };
    std::vector<utPrinterInfo> printers;
    std::string refuseStep;  // "StartDoc", "StartPage", "Write", "EndPage", "EndDoc", "Close"
    std::vector<Job> jobs;

    std::vector<utPrinterInfo> EnumeratePrinters() override { return printers; }
    std::unique_ptr<utPrinterDevice> OpenPrinter(const std::string& name) override
    {
        for (const utPrinterInfo& printer : printers) {
            if (printer.name == name) {
                jobs.push_back({name, {}, {}, {}, {}});
                return std::make_unique<Device>(*this, jobs.size() - 1);
            }
        }
        return nullptr;
    }

    std::string bytes(size_t job) const
    {
        std::string all;
        for (const std::string& chunk : jobs.at(job).chunks)
            all += chunk;
        return all;
    }

private:
    class Device : public utPrinterDevice {
    public:
        Device(FakeSpooler& spooler, size_t job) : m_spooler(spooler), m_job(job) {}
        bool StartDoc(const std::string& name, const std::string& type) override
        {
            job().documentName = name;
            job().dataType = type;
            return step("StartDoc");
        }
        bool StartPage() override { return step("StartPage"); }
        bool Write(const void* data, size_t size) override
        {
            if (!step("Write"))
                return false;
            job().chunks.emplace_back(static_cast<const char*>(data), size);
            return true;
        }
        bool EndPage() override { return step("EndPage"); }
        bool EndDoc() override { return step("EndDoc"); }
        bool Close() override { return step("Close"); }

    private:
        Job& job() { return m_spooler.jobs[m_job]; }
        bool step(const std::string& name)
        {
            job().steps.push_back(name);
            return name != m_spooler.refuseStep;
        }
        FakeSpooler& m_spooler;
        size_t m_job;
    };
};

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

}  // namespace saverfix
