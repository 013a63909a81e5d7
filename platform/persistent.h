#pragma once
// Run-time classes of persistent objects: a name, a schema number and a
// factory, so an archive can write an object by class name and read it back
// by creating the named class.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Archive;
class PersistentObject;

struct RuntimeClass {
    const char* name;
    uint16_t schema;
    PersistentObject* (*create)();  // null for abstract classes
    const RuntimeClass* base;       // null at the root

    bool isDerivedFrom(const RuntimeClass* other) const;
};

// Base of every class an archive can write as an object.
class PersistentObject {
public:
    virtual ~PersistentObject() = default;
    virtual const RuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(Archive& archive);
    bool IsKindOf(const RuntimeClass* runtimeClass) const;

    static const RuntimeClass classPersistentObject;
    static const RuntimeClass* ThisClass() { return &classPersistentObject; }
};

// The process-wide list of classes archives may create. Each library fills it
// through one explicit register...Classes() function: a static library drops
// self-registering objects that nothing references.
class ClassRegistry {
public:
    static void add(const RuntimeClass* runtimeClass);
    static const RuntimeClass* find(std::string_view name);
    static std::vector<const RuntimeClass*> all();
};

#define BRANTOL_RUNTIME_CLASS(cls) (&cls::class##cls)
// The same for a template parameter (token pasting cannot name it).
#define BRANTOL_RUNTIME_CLASS_OF(T) (T::ThisClass())

// In the class body: the run-time class and its accessor.
#define BRANTOL_DECLARE_PERSISTENT(cls)                               \
public:                                                               \
    static const RuntimeClass class##cls;                             \
    static const RuntimeClass* ThisClass() { return &class##cls; }    \
    const RuntimeClass* GetRuntimeClass() const override;             \
    static PersistentObject* CreateObject();

// In one source file: a creatable class with its schema number.
#define BRANTOL_IMPLEMENT_PERSISTENT(cls, basecls, schemaNumber)                      \
    PersistentObject* cls::CreateObject() { return new cls; }                         \
    const RuntimeClass cls::class##cls = {#cls, schemaNumber, &cls::CreateObject,     \
                                          BRANTOL_RUNTIME_CLASS(basecls)};            \
    const RuntimeClass* cls::GetRuntimeClass() const { return &cls::class##cls; }

// For abstract bases that archives never create but check against.
#define BRANTOL_DECLARE_ABSTRACT(cls)                                 \
public:                                                               \
    static const RuntimeClass class##cls;                             \
    static const RuntimeClass* ThisClass() { return &class##cls; }    \
    const RuntimeClass* GetRuntimeClass() const override;

#define BRANTOL_IMPLEMENT_ABSTRACT(cls, basecls)                                          \
    const RuntimeClass cls::class##cls = {#cls, 0xFFFF, nullptr, BRANTOL_RUNTIME_CLASS(basecls)}; \
    const RuntimeClass* cls::GetRuntimeClass() const { return &cls::class##cls; }

void registerPlatformClasses();
