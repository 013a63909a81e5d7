#pragma once
// The one open design as the application object sees it, and the template
// that makes designs. The design document implements both; until it does,
// the application has no template and opens no design (tests use doubles).

#include <memory>
#include <string>

#include "core/box2.h"

class CommandTarget;
class kxDrawingDocument;

class AppDocument {
public:
    virtual ~AppDocument() = default;
    virtual std::string Title() const = 0;
    virtual bool IsModified() const = 0;
    virtual void SetModified(bool modified) = 0;
    // Saves the design (asking for a name when it has none); false on failure or Cancel.
    virtual bool SaveDesign() = 0;
    // Saves the design under a name the user chooses; false on failure or Cancel.
    virtual bool SaveDesignAs() { return false; }
    // Runs the simulation of the design's toolpaths.
    virtual void SimulateToolpath() = 0;
    // Activates the design's 2D view when it has a first view.
    virtual void ActivateFirstView() = 0;
    // The selected objects and the box around them (the selection-size pane).
    virtual int SelectedCount() const { return 0; }
    virtual geBox2 SelectionBox() const { return {}; }
    // The document's command handlers (second in the routing chain), or none.
    virtual const CommandTarget* Commands() const { return nullptr; }
    // What the 2D view shows and edits, or none.
    virtual kxDrawingDocument* Drawing() { return nullptr; }
};

class DocumentTemplate {
public:
    virtual ~DocumentTemplate() = default;
    // A design read from the file, or null when it cannot be opened (the
    // reader has told the user why).
    virtual std::unique_ptr<AppDocument> OpenDocumentFile(const std::string& path) = 0;
    // A new, empty design, or null.
    virtual std::unique_ptr<AppDocument> NewDocument() = 0;
};
