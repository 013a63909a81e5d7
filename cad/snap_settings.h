#pragma once
// The snapping switches start-up reads and then turns off. The snap manager
// implements it and is installed as Services<kxSnapSettings>; without one,
// start-up has no snapping to switch.

class kxSnapSettings {
public:
    virtual ~kxSnapSettings() = default;
    // Reads the switches from the application's profile.
    virtual void LoadSettings() = 0;
    // False when the geometric-snap object is absent.
    virtual bool HasGeometrySnap() const = 0;
    // Geometric snapping with its four kinds: object centres, ends, mid
    // points and arc centres.
    virtual void SetGeometrySnap(bool on) = 0;
    virtual void SetGeometrySnapKinds(bool centres, bool ends, bool midPoints, bool arcCentres) = 0;
    virtual void SetConstraintSnap(bool on) = 0;
    virtual void SetCursorText(bool on) = 0;
};
