#pragma once
// What lower layers need of the application object: the units flag, the
// settings profile's key, closing the splash screen before a message box,
// and disabling the command bars while a computation runs.
//
// appServices() answers the installed service, or a process-wide
// BasicApplicationServices (millimetres, the standard profile key) when the
// application has installed none, so headless code and tests work alike.

#include <string>

// Where the settings profile lives: the maker and the application name
// (QSettings' organisation and application).
struct ProfileKey {
    std::string maker = "Brantol";
    std::string application = "Brantol Halix";

    friend bool operator==(const ProfileKey&, const ProfileKey&) = default;
};

class ApplicationServices {
public:
    virtual ~ApplicationServices() = default;

    // The units flag: true millimetres, false inches. The job's material
    // block sets it; it is millimetres until one does.
    virtual bool isMetric() const = 0;
    virtual void setMetric(bool inMM) = 0;

    virtual ProfileKey profileKey() const = 0;

    // Hides and closes the splash screen when one is shown; else nothing.
    virtual void closeSplashScreen() = 0;
    // Enables or disables the main frame's command bars and task panels.
    virtual void enableBars(bool enable) = 0;
};

// Holds the flag and the key; the splash and the bars are only counted, so
// a test can see that they were asked for. The GUI derives from it.
class BasicApplicationServices : public ApplicationServices {
public:
    bool isMetric() const override { return m_inMM; }
    void setMetric(bool inMM) override { m_inMM = inMM; }
    ProfileKey profileKey() const override { return m_profileKey; }
    void setProfileKey(ProfileKey key) { m_profileKey = std::move(key); }
    void closeSplashScreen() override { ++m_splashCloseCount; }
    void enableBars(bool enable) override
    {
        m_barsEnabled = enable;
        ++m_enableBarsCount;
    }

    int splashCloseCount() const { return m_splashCloseCount; }
    bool barsEnabled() const { return m_barsEnabled; }
    int enableBarsCount() const { return m_enableBarsCount; }

private:
    bool m_inMM = true;
    ProfileKey m_profileKey;
    int m_splashCloseCount = 0;
    bool m_barsEnabled = true;
    int m_enableBarsCount = 0;
};

ApplicationServices& appServices();

// The application's units flag (BrantolApp::IsMetric).
inline bool appIsMetric() { return appServices().isMetric(); }

// True when the job's material block, and so the job, works in millimetres:
// the same flag as appIsMetric().
inline bool MaterialBlockInMM() { return appIsMetric(); }

// Hides and closes the splash screen when it is shown (message boxes call
// it first).
inline void CloseSplashScreen() { appServices().closeSplashScreen(); }
