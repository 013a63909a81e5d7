#pragma once
// Hand-built jobs for output tests: toolpaths as move lists, read from a
// small text format and run through an output the way a toolpath's move
// walk does (first-move flag on each toolpath's first rapid; arcs passed as
// their straight moves when the output takes no arcs).
//
// Format, one item a line ("#" starts a comment line):
//   toolpath name="Profile 1" units=mm tool="6 mm end mill" feed=1000 plunge=300 rate=1
//            spindle=12000 number=1 home=0,0,20,0 safez=5 material=0,0,-10,100,50,0 wrap=0,0
//   rapid|feed|plunge|retract X Y Z [A]
//   cw|ccw X Y Z startX startY midX midY centreX centreY radius angle
//   line X Y Z        a straight move standing for the arc above it
// Keys left out keep the defaults of the header, and of mcToolData and
// mcToolpathPosData except rate units mm/min, tool number 1, home Z 0, safe Z 0.

#include <string>
#include <vector>

#include "machining/toolpath_output.h"

struct JobMove {
    mcToolpathOutputMove move;
    std::vector<mcToolpathOutputMove> straightMoves;  // for arcs
};

struct JobToolpath {
    std::string name;
    bool unitsMm = true;
    mcToolData tool;
    mcToolpathPosData pos;
    mcMaterialBounds material;
    double wrapDiameter = 0.0;
    double wrapZOffset = 0.0;
    std::vector<JobMove> moves;
};

struct Job {
    std::vector<JobToolpath> toolpaths;
};

// Throws std::runtime_error naming the line on a malformed job.
Job parseJob(const std::string& text);
Job readJobFile(const std::string& path);

// What each step of the output run answered.
struct JobRunResult {
    bool begin = false;
    std::vector<bool> nextToolpath;
    bool allMoves = true;  // every OutputMove answered true
    bool end = false;
    bool completed = false;  // the run reached End
};

JobRunResult runJob(mcToolpathOutput& output, const Job& job, const std::string& outputPath);

// The moves a walk hands the output, with arcs replaced by their straight
// moves when arcs is false.
std::vector<mcToolpathOutputMove> walkMoves(const JobToolpath& toolpath, bool arcs);
