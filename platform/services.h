#pragma once
// The one way lower layers reach higher ones: a slot per service interface.
// The application installs the real services at start-up; tests install fakes
// (ScopedService puts the previous one back when it goes out of scope).

#include <cstdio>
#include <cstdlib>

template <typename Service>
class Services {
public:
    static Service* get() { return slot(); }
    static void install(Service* service) { slot() = service; }

    // A service the program cannot run without: with none installed it says
    // what is missing on standard error and stops, rather than run on with a
    // hidden default.
    static Service& required(const char* missing)
    {
        Service* service = slot();
        if (service == nullptr) {
            std::fputs(missing, stderr);
            std::fputc('\n', stderr);
            std::abort();
        }
        return *service;
    }

private:
    static Service*& slot()
    {
        static Service* current = nullptr;
        return current;
    }
};

template <typename Service>
class ScopedService {
public:
    explicit ScopedService(Service* service) : m_previous(Services<Service>::get())
    {
        Services<Service>::install(service);
    }
    ~ScopedService() { Services<Service>::install(m_previous); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    Service* m_previous;
};
