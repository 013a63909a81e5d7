#include <gtest/gtest.h>

#include <memory>

#include "platform/archive.h"

namespace {

class OwnedThing : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(OwnedThing)

public:
    void Serialize(Archive& archive) override
    {
        if (archive.IsStoring()) {
            archive << value;
        } else {
            archive >> value;
        }
    }
    int32_t value = 0;
};

BRANTOL_IMPLEMENT_PERSISTENT(OwnedThing, PersistentObject, 1)

std::vector<uint8_t> writeTwice(const OwnedThing* first, const OwnedThing* second)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    archive.WriteObject(first);
    archive.WriteObject(second);
    return stream.takeBytes();
}

TEST(ArchiveOwnedObject, DistinctObjectsAndNullRead)
{
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(OwnedThing));
    OwnedThing a;
    a.value = 7;
    OwnedThing b;
    b.value = 9;
    MemoryStream in(writeTwice(&a, &b));
    Archive reader(in, Archive::Mode::Load);
    std::unique_ptr<OwnedThing> first(reader.ReadOwnedObjectAs<OwnedThing>());
    std::unique_ptr<OwnedThing> second(reader.ReadOwnedObjectAs<OwnedThing>());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->value, 7);
    EXPECT_EQ(second->value, 9);

    MemoryStream nullStream(writeTwice(nullptr, nullptr));
    Archive nullReader(nullStream, Archive::Mode::Load);
    EXPECT_EQ(nullReader.ReadOwnedObjectAs<OwnedThing>(), nullptr);
}

TEST(ArchiveOwnedObject, BackReferenceIsTheReadersError)
{
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(OwnedThing));
    OwnedThing a;
    MemoryStream in(writeTwice(&a, &a));
    Archive reader(in, Archive::Mode::Load);
    std::unique_ptr<OwnedThing> first(reader.ReadOwnedObjectAs<OwnedThing>());
    ASSERT_TRUE(first);
    EXPECT_THROW(reader.ReadOwnedObjectAs<OwnedThing>(), ArchiveError);
}

}  // namespace
