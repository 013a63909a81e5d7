#pragma once
// What the entity group does with a drawing: select its members again and
// turn them back into contours. The group's data lives in core; these take
// the group first.

#include <memory>

class kxDrawingDocument;
class vdContourGroup;
class veEntityGroup;

// Above this many members or drawing objects, members are found through a
// sorted index instead of a walk of the layers per member.
inline constexpr int veEntityGroupIndexThreshold = 100;

// A GUID-mode group naming the document's selected objects in selection
// order; empty (GUID mode) for a null document or an empty selection.
std::unique_ptr<veEntityGroup> veEntityGroupFromSelection(kxDrawingDocument* document);

// Selects (or deselects) every member found whose selected state differs;
// the number changed. Missing members are passed over; 0 for a null document.
int SelectInDocument(const veEntityGroup& group, kxDrawingDocument* document, bool select);

// Every member found appends its contours (AppendContours of the object);
// *allCarryFlag32 is cleared when an appended object lacks flag 0x20.
// False for a null document or flag pointer.
bool AppendContours(const veEntityGroup& group, kxDrawingDocument* document, vdContourGroup* contours,
                    double tolerance, bool* allCarryFlag32);
