#pragma once
// vdPackedContours: contours held compactly until someone takes them. A
// span in a contour costs 72 bytes (80 an arc): its vtable pointer, code,
// list links and two 3D points. Packed, a span is a tag byte and its end
// point (plus the bulge of an arc): its start is the previous span's end,
// and z is written once when the whole contour lies at one height. The
// offsets of a page of text at ten distances are a million and a half
// spans; held packed, they take a quarter of the memory, and only the
// distance being used is unpacked.
//
// Unpacking gives the contours back exactly as they were packed: their
// ids, tolerances, flags, cached measures and GUIDs, every span's class,
// code and coordinates to the bit. Point spans, lines and arcs are packed;
// a span of another class, or a contour of a derived class, is kept whole
// and handed back as it is. Snap points (made on first use) are not kept,
// as a clone keeps none.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class vdContour;
class vdContourGroup;
class vdSpan;

class vdPackedContours {
public:
    vdPackedContours();
    ~vdPackedContours();
    vdPackedContours(vdPackedContours&&) noexcept;
    vdPackedContours& operator=(vdPackedContours&&) noexcept;
    vdPackedContours(const vdPackedContours&) = delete;
    vdPackedContours& operator=(const vdPackedContours&) = delete;

    // Packs the group's contours, in order, after those held, and deletes
    // the group (its spans go back to this thread's pool). A group that
    // borrows its contours is only deleted. Empty contours are dropped, as a
    // group takes none. scratch is a buffer the caller may reuse between
    // calls (it only grows): the packed bytes are copied out of it at their
    // exact size. Should an allocation fail, the group is freed and the
    // error goes on.
    void AddGroup(std::unique_ptr<vdContourGroup> group, std::vector<uint8_t>& scratch);
    // Takes the later store's contours on after these, without copying.
    void Append(vdPackedContours&& later);

    bool IsEmpty() const { return m_count == 0; }
    size_t GetCount() const { return m_count; }
    // The memory of the packed bytes.
    size_t GetBytes() const;

    // Appends the contours to the group (which must own its contours), in
    // order, and empties the store, freeing each packed run once it is
    // unpacked. Should an allocation fail, the group is left as it was, the
    // store is emptied and the error goes on.
    void UnpackInto(vdContourGroup& group);

private:
    // What a run keeps whole, in the order its bytes name it (seldom any).
    struct Whole {
        std::vector<std::unique_ptr<vdContour>> contours;
        std::vector<std::unique_ptr<vdSpan>> spans;
        Whole();
        ~Whole();
    };
    // A run of packed contours: one per group packed.
    struct Run {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
        std::unique_ptr<Whole> whole;
    };
    // Writes the contour's bytes into out from used on (growing out as
    // needed); the bytes used after them. A contour or spans kept whole are
    // listed to be taken out of the group once every byte is written.
    static size_t pack(const vdContour& contour, std::vector<uint8_t>& out, size_t used, const vdContour* previous,
                       std::vector<vdContour*>& wholeContours, std::vector<vdSpan*>& wholeSpans);
    // Appends the run's contours to the group.
    static void unpackRun(Run& run, vdContourGroup& group);

    std::vector<Run> m_runs;
    size_t m_count = 0;
};
