#pragma once
// The program's own entity types inside CAD engine drawings. An engine
// custom entity carries a type number and an opaque data block; everything
// that depends on the type (name, extents, grips, properties, transforms,
// drawing) is answered by one veCustomEntity per type, registered with the
// event manager (cad/cad_event_manager.h). Before each question the entity
// is attached to the engine entity, which copies that entity's data into
// the object's buffer; the answers work on that copy.
//
// The data of the program's types starts with a common header: int32 total
// size, int32 flags (1) and a 16-byte GUID. Contours (11002 and 11005) hold
// a path-data block (core/contour_data.h), the rectangle (11001) its centre,
// size and rotation. The command console (11003) and the custom-draw entity
// (11004) complete the set; their command procedures run only inside an
// engine window, which this program does not have.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cad_engine_access.h"

// What the custom entities ask of the engine besides the point functions of
// veCadEngineAccess: their entity's data, its filled flag, the property
// list and the temporary drawing.
class veCustomEntityEngine {
public:
    virtual ~veCustomEntityEngine() = default;
    // The custom type number of an engine custom entity.
    virtual int CadCustomGetType(veCadHandle entity) = 0;
    // The size of its data in bytes, and the data copied into buffer.
    virtual int CadCustomGetSize(veCadHandle entity) = 0;
    virtual int CadCustomGetData(veCadHandle entity, void* buffer) = 0;
    virtual int CadEntityGetFilled(veCadHandle entity) = 0;
    virtual void CadEntityPutFilled(veCadHandle entity, int filled) = 0;
    // The property list the engine shows for the attached entity.
    virtual void CadAddCustProp(int index, const std::string& name, const std::string& value, int type) = 0;
    virtual void CadSetCustProp(int index, const std::string& text) = 0;
    // A polyline drawn in the engine window's temporary layer.
    virtual void CadDrawAddVertex(double x, double y, double z) = 0;
    virtual void CadDrawPolyline(veCadHandle drawing) = 0;
};

class veCustomEntity {
public:
    // Engine custom type numbers of the program's entities.
    static constexpr int32_t kRectangleType = 11001;
    static constexpr int32_t kContourType = 11002;
    static constexpr int32_t kCommandType = 11003;
    static constexpr int32_t kCustomDrawType = 11004;
    static constexpr int32_t kLinearContourType = 11005;

    // cursor: a cursor resource id, 0 for none.
    veCustomEntity(int32_t typeId, std::string name, std::string shortName, int cursor);
    virtual ~veCustomEntity() = default;
    veCustomEntity(const veCustomEntity&) = delete;
    veCustomEntity& operator=(const veCustomEntity&) = delete;

    // Records the drawing and entity and copies the entity's data into the
    // buffer; the buffer is made again only when its size differs from the
    // entity's.
    virtual void Attach(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity);
    // Records the drawing with no entity; the second value is not used.
    virtual void SetDrawing(veCadHandle drawing, int unused);
    // After every geometry change.
    virtual void OnChanged() {}
    virtual int32_t GetTypeId() const { return m_typeId; }
    virtual const std::string& GetName() const { return m_name; }
    virtual void GetProps() {}
    virtual void PutProp(int index, const std::string& text)
    {
        (void)index;
        (void)text;
    }
    virtual void GetExtents(double& minX, double& minY, double& minZ, double& maxX, double& maxY, double& maxZ);
    virtual int NumGrips() { return 0; }
    virtual void GetGrip(int index, double& x, double& y, double& z);
    virtual void MoveGrip(int index, double dx, double dy, double dz);
    virtual void Move(double dx, double dy, double dz);
    virtual void Rotate(double centreX, double centreY, double centreZ, double angle, int flag);
    virtual void Scale(double baseX, double baseY, double baseZ, double factorX, double factorY, double factorZ);
    virtual void Mirror(double value1, double value2, int flag);
    virtual void Display() {}
    // Button presses on the attached entity; true: handled.
    virtual bool OnMouseDown() { return false; }

    const std::string& GetShortName() const { return m_shortName; }
    int GetCursor() const { return m_cursor; }
    veCadHandle GetDrawing() const { return m_drawing; }
    veCadHandle GetEntity() const { return m_entity; }
    // The attached entity's data (empty before the first Attach).
    const std::vector<uint8_t>& GetData() const { return m_data; }
    std::vector<uint8_t>& Data() { return m_data; }
    // The registry's link (veCadEventManager owns the entities).
    veCustomEntity* next = nullptr;

protected:
    veCustomEntityEngine* Engine() const { return m_engine; }

private:
    int32_t m_typeId;
    veCadHandle m_drawing = 0;
    veCadHandle m_entity = 0;
    std::vector<uint8_t> m_data;
    std::string m_name;
    std::string m_shortName;
    int m_cursor;
    veCustomEntityEngine* m_engine = nullptr;
};

// A path as an engine entity: its data is a path-data block.
class veContour : public veCustomEntity {
public:
    static constexpr int kContourCursor = 256;
    static constexpr int kLinearContourCursor = 257;

    // "Contour" (11002) or "LinearContour" (11005).
    veContour(int32_t typeId, std::string name, std::string shortName, int cursor)
        : veCustomEntity(typeId, std::move(name), std::move(shortName), cursor)
    {
    }

    // The block's points' x and y range (unset points skipped), z 0; all 0
    // without data.
    void GetExtents(double& minX, double& minY, double& minZ, double& maxX, double& maxY, double& maxZ) override;
    // The block's point count; 0 without a valid block.
    int NumGrips() override;
    void Move(double dx, double dy, double dz) override;
    void Rotate(double centreX, double centreY, double centreZ, double angle, int flag) override;
    void Scale(double baseX, double baseY, double baseZ, double factorX, double factorY, double factorZ) override;
    void Mirror(double value1, double value2, int flag) override;
    bool OnMouseDown() override { return true; }

private:
    // Runs change on the block held in the data, writing it back.
    template <typename Change>
    void changeBlock(Change&& change);
};

// A rotated rectangle: centre, width, height and rotation in its data.
class veCustomRectangle : public veCustomEntity {
public:
    static constexpr int32_t kDataSize = 72;
    // The property list's rotation is in degrees.
    static constexpr double kDegreesPerRadian = 57.295779513;

    veCustomRectangle() : veCustomEntity(kRectangleType, "Rectangle", "RC", 0) {}

    // A new rectangle's record: centre (0, 0, 0), 1 x 1, rotation 0, with a
    // new GUID.
    static std::vector<uint8_t> DefaultData();

    void GetProps() override;
    void PutProp(int index, const std::string& text) override;
    // The centre as both corners.
    void GetExtents(double& minX, double& minY, double& minZ, double& maxX, double& maxY, double& maxZ) override;
    int NumGrips() override { return 5; }
    // 0 the centre (and any index above 4), 1 a quarter width along the
    // rotation, 2 half the width, 3 half the height square to it, 4 a corner.
    void GetGrip(int index, double& x, double& y, double& z) override;
    void MoveGrip(int index, double dx, double dy, double dz) override;
    void Move(double dx, double dy, double dz) override;
    void Rotate(double centreX, double centreY, double centreZ, double angle, int flag) override;
    void Scale(double baseX, double baseY, double baseZ, double factorX, double factorY, double factorZ) override;
    void Mirror(double value1, double value2, int flag) override;
    // The four corners and the first again as one polyline.
    void Display() override;

    // The record's fields (0 while the data is shorter than the record).
    double CentreX() const { return field(24); }
    double CentreY() const { return field(32); }
    double CentreZ() const { return field(40); }
    double Width() const { return field(48); }
    double Height() const { return field(56); }
    double Rotation() const { return field(64); }

private:
    double field(int offset) const;
    void setField(int offset, double value);
    bool hasRecord() const;
};

// The engine's command console (11003).
class veCustomCAD_CMD : public veCustomEntity {
public:
    veCustomCAD_CMD() : veCustomEntity(kCommandType, "Command", ".", 0) {}
};

// The custom-draw entity (11004).
class veCustomDrawEntity : public veCustomEntity {
public:
    veCustomDrawEntity() : veCustomEntity(kCustomDrawType, "CUSTOM_DRAW", "CUSTOM_DRAW", 0) {}
};

// The five types in the order start-up creates and registers them.
std::vector<std::unique_ptr<veCustomEntity>> veMakeProgramCustomEntities();
