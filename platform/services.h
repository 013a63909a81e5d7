#pragma once
// The one way lower layers reach higher ones: a slot per service interface.
// The application installs the real services at start-up; tests install fakes
// (ScopedService puts the previous one back when it goes out of scope).

template <typename Service>
class Services {
public:
    static Service* get() { return slot(); }
    static void install(Service* service) { slot() = service; }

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
