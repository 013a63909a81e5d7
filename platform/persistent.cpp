#include "platform/persistent.h"

#include <algorithm>
#include <map>

const RuntimeClass PersistentObject::classPersistentObject = {"PersistentObject", 0xFFFF, nullptr,
                                                              nullptr};

bool RuntimeClass::isDerivedFrom(const RuntimeClass* other) const
{
    for (const RuntimeClass* c = this; c != nullptr; c = c->base) {
        if (c == other) {
            return true;
        }
    }
    return false;
}

const RuntimeClass* PersistentObject::GetRuntimeClass() const
{
    return &classPersistentObject;
}

void PersistentObject::Serialize(Archive&) {}

bool PersistentObject::IsKindOf(const RuntimeClass* runtimeClass) const
{
    return GetRuntimeClass()->isDerivedFrom(runtimeClass);
}

namespace {
std::map<std::string, const RuntimeClass*, std::less<>>& registry()
{
    static std::map<std::string, const RuntimeClass*, std::less<>> classes;
    return classes;
}
}  // namespace

void ClassRegistry::add(const RuntimeClass* runtimeClass)
{
    registry()[runtimeClass->name] = runtimeClass;
}

const RuntimeClass* ClassRegistry::find(std::string_view name)
{
    auto& classes = registry();
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second;
}

std::vector<const RuntimeClass*> ClassRegistry::all()
{
    std::vector<const RuntimeClass*> result;
    for (const auto& [name, runtimeClass] : registry()) {
        result.push_back(runtimeClass);
    }
    return result;
}

void registerPlatformClasses() {}
