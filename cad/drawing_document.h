#pragma once
// What the undo states and the entity group's drawing functions need of the
// design document: its layers and its selection. The document implements it;
// tests use a small facade holding both by value.

class kxCadLayerManager;
class kxSelectionList;

class kxDrawingDocument {
public:
    virtual ~kxDrawingDocument() = default;
    virtual kxCadLayerManager& GetLayerManager() = 0;
    virtual kxSelectionList& GetSelection() = 0;
};
