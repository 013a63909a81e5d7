#pragma once
// vdContourRejoiner: collects contour pieces and joins open pieces whose
// ends meet into longer contours, closing those that come round to their own
// start. The offset creator feeds it every piece of an offset walk; the join
// form joins the user's selected vectors with it.
//
// Ends are matched by their distance from one reference point beyond the
// pieces' upper right corner: sorted by that key, each end is compared only
// with the ends whose keys lie within twice the tolerance of its own.
//
// Most rejoins (an offset's pieces) meet end to start in pairs, no third end
// near: then the sweep's outcome follows from the pairs alone (each pair is
// joined where the sweep reaches its first end; a ring is left open at the
// pair it reaches last), and the rejoiner finds the pairs through buckets
// of their keys instead of sorting every end. Anything else, or a GUID
// collector, takes the sweep.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "platform/guid.h"

class veEntityGroup;

// One end of an open contour during a rejoin.
class vdRejoinEnd {
public:
    enum Kind : int32_t {
        kStart = 0,        // the contour's start
        kEnd = 1,          // the contour's end
        kUsed = 2,         // joined away
        kClosedStart = 3,  // start of a contour that has become closed
    };

    vdContour* contour = nullptr;  // shared with the partner while both are live
    int32_t kind = kStart;
    double key = 0.0;  // 3D distance of this end from the reference point
    vdRejoinEnd* partner = nullptr;
    GUID guid;

    // Whether this end may join the other within the tolerance (strictly, 3D).
    // Same kinds join only with like ends allowed; connecting-line spans (3
    // and 4) pair only with each other; unless noTangentTest, ends whose
    // joining directions point exactly against each other are refused. gap
    // receives the squared distance of the two points.
    bool CanJoin(const vdRejoinEnd& other, double tolerance, bool joinLikeEnds, bool noTangentTest,
                 double& gap) const;
    // Makes a's contour run into b's: reverses what must be reversed so that
    // a is an end and b a start, hands b's GUID to the collector, appends b's
    // contour to a's and updates the four records. False when the append fails.
    static bool Join(vdRejoinEnd* a, vdRejoinEnd* b, veEntityGroup* guidCollector);

    // The point of this end; unset without a contour.
    gePoint3 Point() const;
};

class vdContourRejoiner {
public:
    vdContourRejoiner();
    virtual ~vdContourRejoiner();
    vdContourRejoiner(const vdContourRejoiner&) = delete;
    vdContourRejoiner& operator=(const vdContourRejoiner&) = delete;

    // Takes the contour (ownership passes only on true): open contours and
    // point contours to the open set, closed ones to the closed set; an empty
    // contour is deleted. Refused for null and while a rejoin runs.
    bool AddContour(vdContour* contour);
    // Takes an open piece built in the caller's contour, as AddContour
    // would: a short one as its spans, taken out of it and held without a
    // contour of its own until it is joined (the emptied contour stays the
    // caller's, for the next piece), a longer one whole (the pointer is left
    // null). False,
    // taking nothing, while a rejoin runs, while open contours are held, and
    // for a piece AddContour would not hold as it is (empty, a point,
    // closed), a short one of spans other than lines and arcs, or one with a
    // tolerance not above 0, forced open or chain-marked.
    bool AddPiece(std::unique_ptr<vdContour>& piece);
    int GetOpenCount() const;
    int GetClosedCount() const { return m_closed->GetCount(); }
    bool IsRejoining() const { return m_joining; }

    // Joins the open pieces whose ends meet within the tolerance (model
    // units). joinLikeEnds also joins start to start and end to end,
    // reversing one piece; guidCollector (optional) receives the GUID of every
    // contour joined into another; noTangentTest allows ends that double
    // back. Contours that close move to the closed set. False when a join
    // fails; the pieces then held by the rejoin are deleted.
    bool Rejoin(double tolerance, bool joinLikeEnds, veEntityGroup* guidCollector, bool noTangentTest);

    // Whether the last Rejoin found its joins from pairs of ends rather than
    // by the sweep (the outcome is the same either way).
    bool JoinedByPairs() const { return m_joinedByPairs; }
    // Whether those pairs were found between chains of held single spans
    // that meet their successors exactly (again the same outcome).
    bool JoinedByChains() const { return m_joinedByChains; }

    // The closed contours followed by the open ones, as a new owning group;
    // the rejoiner is left empty.
    std::unique_ptr<vdContourGroup> TakeResult();

private:
    void dropPointsAtEnds();
    // Adds to the open pieces, as vdContourGroup::AddContour does (an empty
    // contour is deleted).
    void addOpen(vdContour* contour);
    void removeOpen(vdContour* contour);
    bool buildEndRecords();
    // The sorted sweep over every end, passes until nothing joins; the joined
    // contours back to the open set (closed ones to the closed set). False
    // when the records cannot be made or a join fails.
    bool sweepJoin(double tolerance, bool joinLikeEnds, veEntityGroup* guidCollector, bool noTangentTest);
    // The sweep's joins when every end meets at most one other (no points,
    // no like ends, no GUIDs collected): the joined contours in the order
    // the sweep leaves them, closed ones to the closed set. False, with
    // nothing changed, for anything else.
    bool joinPairedEnds(double tolerance, bool noTangentTest);
    // joinPairedEnds for held single spans, most of which end exactly where
    // the next one starts: such runs are chains whose inner joints the sweep
    // joins (each its own grid point, and the ring's opening found among
    // them) without pairing their ends. False, with nothing changed, for
    // anything it does not settle the same way (a third end near, tangents
    // tested, contours of more spans): the general pairing then decides.
    bool joinChains(const gePoint3& reference, double tolerance);
    // A joined run's contour to the closed set, if it joined several pieces
    // and closes, or else to open.
    void placeJoined(vdContour* joined, bool severalPieces, std::vector<vdContour*>& open);
    // The contour of a run of held pieces (first, next[first], ..., last),
    // as the appends of the pieces' own contours would make it.
    vdContour* joinHeld(int32_t first, int32_t last, const std::vector<int32_t>& next);
    // Gives every held piece its contour, in the order they came, to the open set.
    void openHeldPieces();
    // AddPiece for a piece of one span, not yet checked beyond that.
    bool addOneSpanPiece(vdContour& piece);
    void deleteEndRecords();

    // Owned. The open pieces are many and each goes once through a rejoin:
    // a plain array, not a list node each.
    std::vector<vdContour*> m_open;
    std::unique_ptr<vdContourGroup> m_closed;
    // The end records, two per open contour, made at once (one block, not a
    // heap object each), and the same records ordered by key.
    std::vector<vdRejoinEnd> m_records;
    std::vector<vdRejoinEnd*> m_ends;
    // A point contour went to the open set since it was last emptied.
    bool m_mayHoldPoints = false;
    // Pieces are being joined: new ones are refused.
    bool m_joining = false;
    bool m_joinedByPairs = false;
    bool m_joinedByChains = false;
    // The paired joins' working arrays, kept from rejoin to rejoin (an
    // offset series rejoins once per pass).
    struct PairedEnds;
    std::unique_ptr<PairedEnds> m_paired;
};
