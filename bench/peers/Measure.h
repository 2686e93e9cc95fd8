// Timing in alternating rounds and resident memory in a fresh child process per peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/peers/Catalogue.h"
#include "bench/peers/Peer.h"

namespace peers {

/// Everything measured for one peer at one catalogue size. Times are medians over the rounds.
struct Figures {
  std::string Id, System;
  size_t Messages = 0;
  bool HasLookups = false;
  double LoadMs = 0;             ///< open to first answered lookup, in this (long-running) process
  double LoadFreshMs = 0;        ///< the same in a fresh process (one sample)
  double LoadAllMs = 0;          ///< fresh process: load, then the first lookup of every key
  double UnloadMs = 0;           ///< freeing the loaded catalogue
  double HitColdNs = 0;          ///< hits in the first pass right after a load
  double HitNs = 0, MissNs = 0;  ///< warm: after an untimed pass over the same keys
  int64_t PrivLoad = 0, FileLoad = 0;  ///< private / file-backed resident bytes added by loading
  int64_t PrivUsed = 0, FileUsed = 0;  ///< the same once every key was looked up once
  int64_t RssLoad = 0;                 ///< PrivLoad + FileLoad
  int64_t RssUsed = 0;                 ///< PrivUsed + FileUsed
  int64_t DiskBytes = 0;
};

struct TimingOptions {
  int Rounds = 5;
  size_t Lookups = 200000;  ///< lookups per hit or miss measurement and round
  uint64_t Seed = 1;
};

/// Measures load, hit and miss times of all peers in rounds; each round visits every peer once,
/// starting one peer later than the round before, so that no system always runs first or right
/// after the same neighbour. Verifies every peer's answers on a sample of keys in the first
/// round and throws on a wrong one.
void MeasureTimes(std::vector<Peer*> APeers, const Catalogue& ACat, const TimingOptions& AOptions,
                  std::vector<Figures>& AFigures);

/// Starts AExe in child mode for one peer (fork and exec: a fresh address space that no other
/// system has touched) and fills the memory figures and the fresh load time.
void MeasureMemory(const std::string& AExe, const std::string& APeerId, const std::string& ADir,
                   Figures& AFigures);

/// Body of the child mode: loads the keys, measures RSS, loads the peer, measures, looks every
/// key up once, measures, and prints the private and file-backed resident bytes of the three
/// moments, the load time and the time of load plus every lookup on stdout.
int RunMemoryChild(const std::string& APeerId, const std::string& ADir);

/// Resident bytes of this process, private (anonymous) and file-backed, from /proc/self/status.
struct Resident {
  int64_t Private = 0, File = 0;
};
Resident ResidentBytes();

/// The files of the catalogue in ADir (they need not exist yet).
CatalogueFiles FilesIn(const std::string& ADir);

}  // namespace peers
