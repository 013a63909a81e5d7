#pragma once
// What the toolpaths' Edit asks of the document and the task-panel forms.
// The application installs the real service (Services<mcToolpathFormService>);
// without one, Edit does nothing beyond what it writes into the toolpath.

class mcToolpath;
class veEntityGroup;

class mcToolpathFormService {
public:
    virtual ~mcToolpathFormService() = default;
    // The document selects exactly the drawing objects the group names.
    virtual void SelectDrawingObjects(const veEntityGroup& group) = 0;
    // Closes the toolpath panel's form, shows the panel, creates the profile
    // form, loads the toolpath into it and shows it.
    virtual void OpenProfileForm(mcToolpath& toolpath) = 0;
};
