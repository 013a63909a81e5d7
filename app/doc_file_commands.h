#pragma once
// The front door of every file a design takes in or writes out: opening (a
// design file is read, any other file imported as a drawing, then the
// material is sized to the drawing when the job has none), Save, Save As,
// Import into the open design and loading a sibling product's toolpaths.
//
// The kind of a file is its name's final extension, in any letter case:
// "x.ai/logo.DXF" is a DXF drawing.

#include <string>

class BrantolApp;
class BrantolCadDoc;
class kxCadEngine;

// What opening and importing ask of the running program beyond the design's
// own host (whose panels show the opened design's layout and material form);
// tests set their own. Joining of imported pieces is off while Ctrl is held
// (kxIsControlDown).
struct DocFileHost {
    // The engine that reads DXF and DWG drawings (null: none can be read).
    kxCadEngine* engine = nullptr;
};

// The lower-case final extension with its dot ("" when the name has none).
std::string FileKindOf(const std::string& path);

// Opens a file into a new design; false makes the caller discard it.
bool OpenDesignOrDrawing(BrantolCadDoc& doc, const std::string& path, const DocFileHost& host);
// Save: a design file in place, anything else through Save As.
bool SaveDesignFile(BrantolCadDoc& doc);
// Save As: the user names a ".dqz" file (the design's own name proposed).
bool SaveDesignFileAs(BrantolCadDoc& doc);
// Import (the file chosen already): drawings join the open design as one
// undo step, selected; a sibling product's file goes through its reader
// and a failed read says so (message 376); unknown kinds say they cannot
// be read.
void ImportFileIntoDesign(BrantolCadDoc& doc, const std::string& path, const DocFileHost& host);
// The Import command: asks for the file first.
void ImportIntoDesign(BrantolCadDoc& doc, const DocFileHost& host);
// Loads a sibling product's toolpath file: chosen in its own dialog, quiet
// on failure.
bool LoadSiblingToolpath(BrantolCadDoc& doc);

// The running program's host.
DocFileHost DocFileHostFor(BrantolApp& app);
// Import (32849) and Load sibling toolpath (33043) in the application's
// command map.
void InstallDocFileCommands(BrantolApp& app);
