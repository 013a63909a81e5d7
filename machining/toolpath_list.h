#pragma once
// What readers of the job's toolpaths need of the toolpath manager: the
// toolpaths in list order and the current one. The manager implements it and
// installs itself as the service; the saver and tests use this alone.
// Whether a toolpath is shown is the toolpath's own IsVisible (a toolpath
// in no drawables list is not visible).

#include <cstddef>

#include "platform/services.h"

class mcToolpath;

class mcToolpathList {
public:
    virtual ~mcToolpathList() = default;
    virtual size_t GetToolpathCount() const = 0;
    // The toolpath at a list position; null outside the list.
    virtual mcToolpath* GetToolpathAt(size_t index) const = 0;
    // The current toolpath, or null when there is none.
    virtual mcToolpath* GetCurrentToolpath() const = 0;

    bool IsEmpty() const { return GetToolpathCount() == 0; }
};

// The job's list, when one is installed.
inline mcToolpathList* mcJobToolpaths() { return Services<mcToolpathList>::get(); }
