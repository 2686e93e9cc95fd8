// Output of the comparison: aligned tables, target verdicts, CSV and a gnuplot chart.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "bench/peers/Measure.h"

namespace peers {

/// Absolute figures of every peer, then the ratios kit / gettext and kit / Qt of every figure.
void PrintTables(std::ostream& AOut, const std::vector<Figures>& AFigures);
/// The targets, judged at 100 000 messages (or the largest size measured below it).
void PrintTargets(std::ostream& AOut, const std::vector<Figures>& AFigures);
/// The targets of the mapped dictionary (kit-lcd-*) at every size measured: load against the
/// faster peer, private memory after loading, hits against Qt, warm gettext and the memory
/// floor (hits against the peers from 100 000 messages on), misses against Qt.
void PrintMappedTargets(std::ostream& AOut, const std::vector<Figures>& AFigures);
/// One line per size and peer: absolute figures, then both ratios of each (empty for peers).
void WriteCsv(const std::string& APath, const std::vector<Figures>& AFigures);
/// Writes ADir/peers.dat and ADir/peers.gp and runs AGnuplot on them to make ADir/peers.png.
/// Returns false (after saying why on AOut) when no chart could be made.
bool WriteChart(const std::string& ADir, const std::string& AGnuplot,
                const std::vector<Figures>& AFigures, std::ostream& AOut);

}  // namespace peers
