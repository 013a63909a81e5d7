// The program's custom entity types and the event manager's registry and
// listener lists, against an engine double that holds custom entities.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cad/cad_custom_entity.h"
#include "cad/cad_engine.h"
#include "cad/cad_event_manager.h"
#include "core/contour_data.h"
#include "platform/services.h"

namespace {

// Custom entities by handle: type, data and the filled flag; what the
// entities tell the engine is recorded.
class FakeCustomEngine : public veCustomEntityEngine {
public:
    struct Entity {
        int type = 0;
        std::vector<uint8_t> data;
        int filled = 0;
    };

    // Handles count up from 100, so the first entity is 100 and the next 101. None is 0, which the
    // tests use for no entity.
    veCadHandle Add(int type, std::vector<uint8_t> data)
    {
        const veCadHandle handle = m_next++;
        entities[handle] = {type, std::move(data), 0};
        return handle;
    }

    // The count check keeps operator[] from making an empty entry for an unknown handle, which
    // answers type 0 instead.
    int CadCustomGetType(veCadHandle entity) override { return entities.count(entity) ? entities[entity].type : 0; }
    int CadCustomGetSize(veCadHandle entity) override
    {
        return entities.count(entity) ? int(entities[entity].data.size()) : 0;
    }
    int CadCustomGetData(veCadHandle entity, void* buffer) override
    {
        if (!entities.count(entity))
            return 0;
        // Copies the whole stored block with no length passed in, so the caller's buffer must
        // already have the size that CadCustomGetSize gives.
        std::memcpy(buffer, entities[entity].data.data(), entities[entity].data.size());
        return 1;
    }
    int CadEntityGetFilled(veCadHandle entity) override { return entities[entity].filled; }
    void CadEntityPutFilled(veCadHandle entity, int filled) override { entities[entity].filled = filled; }
    void CadAddCustProp(int index, const std::string& name, const std::string& value, int type) override
    {
        // Index 4, name Width, value 4.00000 and type 1 are recorded as "4 Width=4.00000 (1)", so
        // one string comparison covers all four arguments.
        props.push_back(std::to_string(index) + " " + name + "=" + value + " (" + std::to_string(type) + ")");
    }
    void CadSetCustProp(int index, const std::string& text) override
    {
        echoed.push_back(std::to_string(index) + ":" + text);
    }
    // The z value is dropped, and vertices pile up over successive draws because nothing here
    // clears them.
    void CadDrawAddVertex(double x, double y, double) override { vertices.push_back({x, y}); }
    void CadDrawPolyline(veCadHandle) override { ++polylines; }

    std::map<veCadHandle, Entity> entities;
    std::vector<std::string> props;
    std::vector<std::string> echoed;
    std::vector<std::pair<double, double>> vertices;
    int polylines = 0;

private:
    veCadHandle m_next = 100;
};

// Makes a block whose first four bytes hold its own size in native byte order and whose other
// bytes all hold fill. The size must be at least 4 for the copy to fit: sizedData(440, 7) is 440
// followed by 436 sevens.
std::vector<uint8_t> sizedData(int32_t size, uint8_t fill)
{
    std::vector<uint8_t> data(size_t(size), fill);
    std::memcpy(data.data(), &size, sizeof size);
    return data;
}

std::vector<uint8_t> bytesOf(const veContourData& block)
{
    const auto bytes = block.Bytes();
    return {bytes.begin(), bytes.end()};
}

// Starts from the default rectangle so that the bytes outside the six doubles keep their default
// values. The doubles fill bytes 24 to 71 in the order centre x, y, z, width, height, rotation,
// with the rotation in radians.
std::vector<uint8_t> rectangleData(double cx, double cy, double width, double height, double rotation)
{
    std::vector<uint8_t> data = veCustomRectangle::DefaultData();
    const double fields[6] = {cx, cy, 0.0, width, height, rotation};
    std::memcpy(data.data() + 24, fields, sizeof fields);
    return data;
}

class CustomEntityTest : public ::testing::Test {
protected:
    kxCadEngine points;
    // Takes the address of points, so points is declared first: members are destroyed in reverse
    // order and the engine outlives the scope that refers to it.
    ScopedService<veCadEngineAccess> installed{&points};
    FakeCustomEngine engine;
};

TEST_F(CustomEntityTest, AttachKeepsTheBufferForTheSameSizeAndMakesItAgainForAnother)
{
    veContour contour(veCustomEntity::kContourType, "Contour", "ctr", veContour::kContourCursor);
    // The fills 7, 9 and 5 differ, so bytes left over from an earlier attach would show in the
    // comparisons below.
    const veCadHandle big = engine.Add(veCustomEntity::kContourType, sizedData(440, 7));
    const veCadHandle sameSize = engine.Add(veCustomEntity::kContourType, sizedData(440, 9));
    const veCadHandle small = engine.Add(veCustomEntity::kContourType, sizedData(272, 5));

    contour.Attach(engine, 1, big);
    ASSERT_EQ(contour.GetData().size(), 440u);
    // Kept as a raw address: if the second attach of 440 bytes leaves it unchanged, the new data
    // was written into the same buffer.
    const uint8_t* buffer = contour.GetData().data();
    contour.Attach(engine, 1, sameSize);
    EXPECT_EQ(contour.GetData().data(), buffer);
    EXPECT_EQ(contour.GetData(), engine.entities[sameSize].data);

    contour.Attach(engine, 2, small);
    EXPECT_EQ(contour.GetData().size(), 272u);
    // Shrinking a vector with resize would leave its capacity at 440. A capacity of exactly 272
    // shows that the buffer was made anew for the smaller block.
    EXPECT_EQ(contour.GetData().capacity(), 272u);
    EXPECT_EQ(contour.GetData(), engine.entities[small].data);
    EXPECT_EQ(contour.GetDrawing(), 2u);
    EXPECT_EQ(contour.GetEntity(), small);
    // Sets the drawing and the entity together without an attach; 0 leaves the contour with no
    // entity.
    contour.SetDrawing(3, 0);
    EXPECT_EQ(contour.GetDrawing(), 3u);
    EXPECT_EQ(contour.GetEntity(), 0u);
}

TEST_F(CustomEntityTest, AContourSpansItsPointsAndMovesWithItsBlock)
{
    // The last point repeats the first, which closes the unit square.
    auto square = veContourDataFromPoints({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    ASSERT_TRUE(square);
    veContour contour(veCustomEntity::kLinearContourType, "LinearContour", "linear_ctr",
                      veContour::kLinearContourCursor);
    // The nines show that GetExtents writes all six values: with nothing attached yet they must
    // all come back as zero.
    double e[6] = {9, 9, 9, 9, 9, 9};
    contour.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    EXPECT_EQ(std::vector<double>(e, e + 6), std::vector<double>(6, 0.0));

    // The extents come as the least x, y, z and then the greatest x, y, z, so the unit square
    // reads 0, 0, 0, 1, 1, 0.
    contour.Attach(engine, 1, engine.Add(veCustomEntity::kLinearContourType, bytesOf(*square)));
    contour.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    EXPECT_EQ(std::vector<double>(e, e + 6), (std::vector<double>{0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(contour.NumGrips(), square->GetPointCount());

    contour.Move(2.0, 3.0, 0.0);
    contour.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    EXPECT_EQ(std::vector<double>(e, e + 6), (std::vector<double>{2, 3, 0, 3, 4, 0}));
    // Scales about (2, 3), the corner where the moved square begins. The far corner (3, 4) lies 1
    // away on each axis, so doubling takes it to (4, 5).
    contour.Scale(2.0, 3.0, 0.0, 2.0, 2.0, 1.0);
    contour.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    EXPECT_NEAR(e[3], 4.0, 1e-9);
    EXPECT_NEAR(e[4], 5.0, 1e-9);
    EXPECT_TRUE(contour.OnMouseDown());
}

TEST_F(CustomEntityTest, RectangleGripsFollowItsCentreSizeAndRotation)
{
    veCustomRectangle rectangle;
    rectangle.Attach(engine, 1, engine.Add(veCustomEntity::kRectangleType, rectangleData(1, 2, 4, 2, 0)));
    ASSERT_EQ(rectangle.NumGrips(), 5);
    // With the centre at (1, 2), width 4 and height 2, grip 0 is the centre, grip 1 a quarter
    // width to the right at (2, 2), grip 2 the right side at (3, 2), grip 3 the top at (1, 3) and
    // grip 4 the corner. Index 5 lies past NumGrips and answers with the centre.
    const double expected[6][2] = {{1, 2}, {2, 2}, {3, 2}, {1, 3}, {3, 3}, {1, 2}};
    for (int i = 0; i < 6; ++i) {
        double x, y, z;
        rectangle.GetGrip(i, x, y, z);
        EXPECT_NEAR(x, expected[i][0], 1e-6) << i;
        EXPECT_NEAR(y, expected[i][1], 1e-6) << i;
    }
    // The corner pulled out to twice its distance doubles both sides (the
    // grips' quarter turn is 1.570796, so only to about 1e-6).
    rectangle.MoveGrip(4, 2.0, 1.0, 0.0);
    // The corner grip stood (2, 1) from the centre; adding (2, 1) puts it at (4, 2), twice as far.
    // Both sides take that ratio, so 4 by 2 becomes 8 by 4.
    EXPECT_NEAR(rectangle.Width(), 8.0, 1e-5);
    EXPECT_NEAR(rectangle.Height(), 4.0, 1e-5);
    // Grip 1 swung above the centre turns the rectangle a quarter.
    rectangle.MoveGrip(1, -2.0, 2.0, 0.0);
    // At width 8, grip 1 stood at (3, 2). Moving it by (-2, 2) brings it to (1, 4), straight above
    // the centre, which is an angle of pi / 2.
    EXPECT_NEAR(rectangle.Rotation(), M_PI / 2, 1e-5);
    // After the quarter turn grip 2 stands above the centre at (1, 6). One more unit up makes the
    // half width 5, so the width becomes 10.
    rectangle.MoveGrip(2, 0.0, 1.0, 0.0);
    EXPECT_NEAR(rectangle.Width(), 10.0, 1e-5);
    // Grip 0 carries the whole rectangle: its offset is added to the centre, from (1, 2) to (2,
    // 3).
    rectangle.MoveGrip(0, 1.0, 1.0, 0.0);
    EXPECT_NEAR(rectangle.CentreX(), 2.0, 1e-9);
    EXPECT_NEAR(rectangle.CentreY(), 3.0, 1e-9);

    double e[6];
    // For a rectangle both corners of the extents are the centre point; width, height and rotation
    // do not enter into them.
    rectangle.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    EXPECT_EQ(std::vector<double>(e, e + 6), (std::vector<double>{2, 3, 0, 2, 3, 0}));
}

TEST_F(CustomEntityTest, RectanglePropertiesListAndTakeValues)
{
    veCustomRectangle rectangle;
    const veCadHandle entity = engine.Add(veCustomEntity::kRectangleType, rectangleData(1.5, -2, 4, 2, M_PI / 4));
    rectangle.Attach(engine, 1, entity);
    rectangle.GetProps();
    // Lengths are listed with five decimals. The rotation is held in radians but listed in degrees
    // with three, so pi / 4 reads 45.000.
    EXPECT_EQ(engine.props, (std::vector<std::string>{
                                "0 Geometry=Bezier (4)", "1 Center X=1.50000 (1)", "2 Center Y=-2.00000 (1)",
                                "3 Center Z=0.00000 (1)", "4 Width=4.00000 (1)", "5 Height=2.00000 (1)",
                                "6 Rotation=45.000 (1)", "7 Filled=0 (2)"}));

    rectangle.PutProp(6, "90");
    // The expected value repeats the division by the rounded 57.295779513, because the result
    // differs from pi / 2 by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(rectangle.Rotation(), 90 / 57.295779513);
    rectangle.PutProp(4, "7.25");
    EXPECT_DOUBLE_EQ(rectangle.Width(), 7.25);
    // The filled flag is set on the engine's entity, so it is checked there and not in the
    // rectangle.
    rectangle.PutProp(7, "1");
    EXPECT_EQ(engine.entities[entity].filled, 1);
    // The list ends at index 7, so index 9 changes nothing and sends no echo. Each accepted value
    // is echoed back in its listed format: "90" returns as 90.000.
    rectangle.PutProp(9, "3");
    EXPECT_EQ(engine.echoed, (std::vector<std::string>{"6:90.000", "4:7.25000", "7:1"}));
}

TEST_F(CustomEntityTest, RectangleTransformsAndDrawing)
{
    veCustomRectangle rectangle;
    rectangle.Attach(engine, 1, engine.Add(veCustomEntity::kRectangleType, rectangleData(2, 0, 2, 1, 0)));
    // The last argument 0 means the angle is in degrees. The centre (2, 0) swings about the origin
    // to (0, 2), and the same angle is added to the rectangle's own rotation.
    rectangle.Rotate(0, 0, 0, 90, 0);
    EXPECT_NEAR(rectangle.CentreX(), 0.0, 1e-9);
    EXPECT_NEAR(rectangle.CentreY(), 2.0, 1e-9);
    EXPECT_NEAR(rectangle.Rotation(), M_PI / 2, 1e-9);
    // The centre y goes from 2 to 4 by the y factor. The width takes the x factor, 2 to 6, and the
    // height the y factor, 1 to 2, although the rectangle now stands turned.
    rectangle.Scale(0, 0, 0, 3, 2, 1);
    EXPECT_NEAR(rectangle.CentreY(), 4.0, 1e-9);
    EXPECT_NEAR(rectangle.Width(), 6.0, 1e-9);
    EXPECT_NEAR(rectangle.Height(), 2.0, 1e-9);
    // Mirrored across y = 0 the rectangle points down.
    rectangle.Mirror(0, 0, 1);
    EXPECT_NEAR(rectangle.CentreY(), -4.0, 1e-9);
    EXPECT_NEAR(rectangle.Rotation(), -M_PI / 2, 1e-9);

    rectangle.Display();
    // Four corners and the first one again, so that the outline closes; they are followed by one
    // polyline call.
    ASSERT_EQ(engine.vertices.size(), 5u);
    EXPECT_EQ(engine.polylines, 1);
    EXPECT_NEAR(engine.vertices.front().first, engine.vertices.back().first, 1e-9);
    // Turned a quarter, the 6 wide side runs along y.
    EXPECT_NEAR(std::fabs(engine.vertices[1].second - engine.vertices[0].second), 6.0, 1e-9);
}

TEST(CadEventManager, RegistersTheFiveTypesNewestFirstAndAnswersForUnknownOnes)
{
    veCadEventManager manager;
    kxCadEngine cad;
    manager.Initialise(cad);
    EXPECT_TRUE(manager.IsInitialised());
    for (auto& entity : veMakeProgramCustomEntities())
        manager.RegisterEntity(std::move(entity));
    std::vector<std::string> names;
    for (veCustomEntity* entity = manager.FirstEntity(); entity != nullptr; entity = entity->next)
        names.push_back(entity->GetName() + "/" + entity->GetShortName() + "/" + std::to_string(entity->GetTypeId()));
    // Each registration goes to the head of the list, so the walk gives the reverse of the order
    // in which they were registered, with Rectangle, the first, at the end.
    EXPECT_EQ(names, (std::vector<std::string>{"CUSTOM_DRAW/CUSTOM_DRAW/11004", "Command/./11003",
                                               "LinearContour/linear_ctr/11005", "Contour/ctr/11002",
                                               "Rectangle/RC/11001"}));
    EXPECT_EQ(manager.FindEntity(11002)->GetCursor(), 256);
    EXPECT_EQ(manager.FindEntity(11005)->GetCursor(), 257);
    EXPECT_EQ(manager.FindEntity(12000), nullptr);

    FakeCustomEngine engine;
    // No registered entity has type 12000, so the manager answers with its fallbacks: a fixed
    // name, a unit box for the extents and no grips.
    const veCadHandle unknown = engine.Add(12000, sizedData(24, 0));
    EXPECT_EQ(manager.EntityName(engine, unknown), "UNKNOWN CUSTOM ENTITY");
    double e[6] = {9, 9, 9, 9, 9, 9};
    manager.EntityExtents(engine, 1, unknown, e[0], e[1], e[2], e[3], e[4], e[5]);
    EXPECT_EQ(std::vector<double>(e, e + 6), (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(manager.EntityNumGrips(engine, 1, unknown), 0);

    kxCadEngine points;
    ScopedService<veCadEngineAccess> installed{&points};
    const veCadHandle rectangle = engine.Add(11001, rectangleData(0, 0, 2, 2, 0));
    EXPECT_EQ(manager.EntityName(engine, rectangle), "Rectangle");
    manager.EntityMove(engine, 1, rectangle, 5, 1, 0);
    manager.EntityExtents(engine, 1, rectangle, e[0], e[1], e[2], e[3], e[4], e[5]);
    // Each question attaches the engine's own data again: the move was made
    // on the attached copy, which the engine keeps to itself.
    EXPECT_EQ(std::vector<double>(e, e + 6), (std::vector<double>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(manager.EntityNumGrips(engine, 1, rectangle), 5);

    // Empties the list and also takes back the initialised state.
    manager.Clear();
    EXPECT_EQ(manager.FirstEntity(), nullptr);
    EXPECT_FALSE(manager.IsInitialised());
}

TEST(CadEventManager, ListenersAreKeptOncePerContextAndToldInOrder)
{
    veCadEventManager manager;
    // Static because the listeners must convert to plain function pointers, which lambdas that
    // capture a local cannot do. It outlives the test, hence the clear that follows.
    static std::vector<std::string> told;
    told.clear();
    auto paintA = [](void* context, veCadHandle) {
        told.push_back(std::string("A") + static_cast<const char*>(context));
        return true;
    };
    auto paintStop = [](void* context, veCadHandle) {
        told.push_back(std::string("stop") + static_cast<const char*>(context));
        return false;
    };
    // Contexts are told apart by address, and their text marks who was called. They are arrays
    // because a string literal would not convert to void*.
    char one[] = "1", two[] = "2";
    EXPECT_TRUE(manager.AddPaintListener(paintA, one, true));
    EXPECT_FALSE(manager.AddPaintListener(paintA, one, true));
    EXPECT_TRUE(manager.AddPaintListener(paintA, two, true));
    // Passing false puts the listener ahead of those already there. It is therefore told first,
    // and its false answer ends the round before either paintA call.
    EXPECT_TRUE(manager.AddPaintListener(paintStop, one, false));
    EXPECT_FALSE(manager.OnPaintListeners(1));
    EXPECT_EQ(told, std::vector<std::string>{"stop1"});

    told.clear();
    auto change = [](void* context, veCadHandle, veCadHandle entity, int) {
        told.push_back(static_cast<const char*>(context) + std::to_string(entity));
    };
    EXPECT_TRUE(manager.AddEntChangeListener(change, one, true));
    // Function and context together identify a listener, so the pair is refused even though the
    // position flag differs.
    EXPECT_FALSE(manager.AddEntChangeListener(change, one, false));
    EXPECT_TRUE(manager.AddEntChangeListener(change, two, false));
    // The text is the context followed by the entity, so "27" is context 2 with entity 7; it comes
    // first because it was added at the front.
    manager.OnEntChange(1, 7, 0);
    EXPECT_EQ(told, (std::vector<std::string>{"27", "17"}));

    auto move = [](void*, veCadHandle, int, int, int, int, double, double, double) { return true; };
    EXPECT_TRUE(manager.AddMouseMoveListener(move, one, true));
    EXPECT_FALSE(manager.AddMouseMoveListener(move, one, true));
    EXPECT_TRUE(manager.OnMouseMoveListeners(1, 0, 0, 0, 0, 0, 0, 0));
    auto select = [](void*, veCadHandle, veCadHandle, int) {};
    // A null context is accepted and counts as a context of its own, so the second identical add
    // is refused.
    EXPECT_TRUE(manager.AddEntSelectListener(select, nullptr, true));
    EXPECT_FALSE(manager.AddEntSelectListener(select, nullptr, true));
}

}  // namespace
