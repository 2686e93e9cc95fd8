// Timing in alternating rounds and resident memory in a fresh child process per peer.
#include "bench/peers/Measure.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace peers {
namespace {

using Clock = std::chrono::steady_clock;

// Takes its argument by value because sorting reorders it. {3, 1, 2} gives 2 and {4, 1, 3, 2}
// gives (2 + 3) / 2 = 2.5. No samples give 0, as happens for the lookup figures of a peer that
// can't look up.
double Median(std::vector<double> AValues) {
  if (AValues.empty()) return 0;
  std::sort(AValues.begin(), AValues.end());
  const size_t n = AValues.size();
  return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

// The steady clock never runs backwards, so a span can't be negative. Callers divide by 1e6 for
// milliseconds.
double NanosSince(Clock::time_point AStart) {
  return std::chrono::duration<double, std::nano>(Clock::now() - AStart).count();
}

/// ACount keys drawn at random (with replacement) from AKeys, copied in lookup order. Reading
/// them is sequential, so the caller's side of a lookup costs little; the catalogue's side,
/// spread over the whole table, is what is measured.
std::vector<std::string> RandomKeys(const std::vector<std::string>& AKeys, size_t ACount,
                                    std::mt19937_64& ARng) {
  std::vector<std::string> out;
  out.reserve(ACount);
  // Both bounds are inclusive, hence the minus one. AKeys must not be empty, or the upper bound
  // would wrap around to the largest size_t.
  std::uniform_int_distribution<size_t> pick(0, AKeys.size() - 1);
  for (size_t i = 0; i < ACount; ++i) out.push_back(AKeys[pick(ARng)]);
  return out;
}

// Compares answers with the catalogue in three groups: random messages, messages with characters
// that need escaping, and absent keys, which must come back unchanged. The first mismatch throws
// and so ends the whole measurement.
void Verify(Peer& APeer, const Catalogue& ACat, std::mt19937_64& ARng) {
  if (!APeer.Verifies()) return;
  const auto check = [&](size_t AIndex) {
    if (APeer.Translate(ACat.Keys[AIndex]) != ACat.Values[AIndex])
      throw std::runtime_error(APeer.Id() + " translates message " + std::to_string(AIndex) +
                               " wrongly");
  };
  // The draw is with replacement, so a catalogue of fewer than 1000 messages works too, with
  // repeats, but an empty one doesn't.
  std::uniform_int_distribution<size_t> pick(0, ACat.Size() - 1);
  for (int i = 0; i < 1000; ++i) check(pick(ARng));
  // Every message that one of the formats has to escape, among the first ten thousand.
  for (size_t i = 0; i < std::min<size_t>(ACat.Size(), 10000); ++i)
    if (ACat.Keys[i].find_first_of("\n\"\\&<>%") != std::string::npos) check(i);
  for (size_t i = 0; i < std::min<size_t>(200, ACat.Misses.size()); ++i)
    if (APeer.Translate(ACat.Misses[i]) != ACat.Misses[i])
      throw std::runtime_error(APeer.Id() + " translates an absent key");
}

}  // namespace

// AFigures must already hold an entry for each peer, as results are written by index. Both key
// lists of the catalogue must be non-empty.
void MeasureTimes(std::vector<Peer*> APeers, const Catalogue& ACat, const TimingOptions& AOptions,
                  std::vector<Figures>& AFigures) {
  std::mt19937_64 rng(AOptions.Seed);
  // Hits and misses are drawn once, before Verify uses the generator, so all peers and rounds look
  // up the same keys in the same order.
  const std::vector<std::string> hits = RandomKeys(ACat.Keys, AOptions.Lookups, rng);
  const std::vector<std::string> misses = RandomKeys(ACat.Misses, AOptions.Lookups, rng);
  const std::string& probe = ACat.Keys[ACat.Size() / 2];

  // Each vector gets one entry per round: Load and Unload in milliseconds, the others in
  // nanoseconds per lookup.
  struct Samples {
    std::vector<double> Load, Unload, HitCold, Hit, Miss;
  };
  std::vector<Samples> samples(APeers.size());
  uint64_t sink = 0;
  for (int round = 0; round < AOptions.Rounds; ++round) {
    for (size_t step = 0; step < APeers.size(); ++step) {
      // With three peers the order is 0, 1, 2 in round 0 and 1, 2, 0 in round 1. Samples are filed
      // under p, not step, so they stay with their peer.
      const size_t p = (step + static_cast<size_t>(round)) % APeers.size();
      Peer& peer = *APeers[p];
      // Runs before the clock starts, so setup such as linking a catalogue file isn't counted as
      // loading.
      peer.Prepare();
      Clock::time_point t = Clock::now();
      peer.Load(probe);
      samples[p].Load.push_back(NanosSince(t) / 1e6);
      if (round == 0) Verify(peer, ACat, rng);
      if (peer.CanLookup()) {
        // The first pass meets whatever a load leaves cold (pages not yet mapped, gettext's
        // cache of answers made stale by binding a domain); the warm figures follow a pass
        // over the same keys, as in an application that has run for a while.
        t = Clock::now();
        sink += peer.LookupAll(hits);
        // Time per lookup: a pass of 2 ms over 200000 keys gives 2000000 / 200000 = 10 ns.
        samples[p].HitCold.push_back(NanosSince(t) / static_cast<double>(hits.size()));
        t = Clock::now();
        sink += peer.LookupAll(hits);
        samples[p].Hit.push_back(NanosSince(t) / static_cast<double>(hits.size()));
        // This untimed pass warms the absent keys, which the hit passes haven't asked for.
        sink += peer.LookupAll(misses);
        t = Clock::now();
        sink += peer.LookupAll(misses);
        samples[p].Miss.push_back(NanosSince(t) / static_cast<double>(misses.size()));
      }
      t = Clock::now();
      peer.Unload();
      samples[p].Unload.push_back(NanosSince(t) / 1e6);
    }
  }
  // The checksum is printed nowhere, but it is used, so the lookups cannot be dropped.
  if (sink == 42) std::fputs("", stderr);

  for (size_t p = 0; p < APeers.size(); ++p) {
    Figures& f = AFigures[p];
    f.Id = APeers[p]->Id();
    f.System = APeers[p]->System();
    f.Messages = ACat.Size();
    f.HasLookups = APeers[p]->CanLookup();
    f.LoadMs = Median(samples[p].Load);
    f.UnloadMs = Median(samples[p].Unload);
    f.HitColdNs = Median(samples[p].HitCold);
    f.HitNs = Median(samples[p].Hit);
    f.MissNs = Median(samples[p].Miss);
    // Throws if the peer's file doesn't exist.
    f.DiskBytes = static_cast<int64_t>(std::filesystem::file_size(APeers[p]->File()));
  }
}

// Sums the matching lines, converting from KiB: "RssAnon: 2048 kB" adds 2048 * 1024 = 2097152 to
// Private. Shared memory is counted under File. If the status file can't be opened, both figures
// stay 0.
Resident ResidentBytes() {
  std::ifstream status("/proc/self/status");
  Resident r;
  for (std::string line; std::getline(status, line);) {
    long long kib = 0;
    if (std::sscanf(line.c_str(), "RssAnon: %lld kB", &kib) == 1)
      r.Private += kib * 1024;
    else if (std::sscanf(line.c_str(), "RssFile: %lld kB", &kib) == 1)
      r.File += kib * 1024;
    else if (std::sscanf(line.c_str(), "RssShmem: %lld kB", &kib) == 1)
      r.File += kib * 1024;
  }
  return r;
}

// Only builds paths and touches no file. Parent and child both derive them from the directory, so
// passing "--dir" is enough for them to agree.
CatalogueFiles FilesIn(const std::string& ADir) {
  CatalogueFiles f;
  f.Dir = ADir;
  f.LocaleRoot = ADir + "/locale";
  f.Mo = f.LocaleRoot + "/" + kLanguage + "/LC_MESSAGES/peers.mo";
  f.Qm = ADir + "/peers.qm";
  f.Lbf = ADir + "/peers.lbf";
  f.Ltc = ADir + "/peers.ltc";
  f.Ltf = ADir + "/peers.ltf";
  f.Lcd = ADir + "/peers.lcd";
  f.Keys = ADir + "/keys.bin";
  return f;
}

int RunMemoryChild(const std::string& APeerId, const std::string& ADir) {
  const CatalogueFiles files = FilesIn(ADir);
  const std::vector<std::string> keys = ReadKeyFile(files.Keys);
  std::unique_ptr<Peer> peer = MakePeer(APeerId, files);
  // Comes before the first reading, so memory taken by the key list and by preparation isn't
  // charged to the load.
  peer->Prepare();

  const Resident rss0 = ResidentBytes();
  const Clock::time_point t = Clock::now();
  peer->Load(keys[keys.size() / 2]);
  const double loadNs = NanosSince(t);
  const Resident rss1 = ResidentBytes();
  const Clock::time_point all = Clock::now();
  const uint64_t sum = peer->CanLookup() ? peer->LookupAll(keys) : 0;
  // Adds two separate spans, which leaves out the time spent reading the memory figures between
  // them.
  const double allNs = loadNs + NanosSince(all);
  const Resident rss2 = ResidentBytes();
  // The order of the fields is a contract with MeasureMemory, which reads the first eight back by
  // position. Printing the sum as the ninth keeps the lookups in use.
  std::printf("%lld %lld %lld %lld %lld %lld %.0f %.0f %llu\n",
              static_cast<long long>(rss0.Private), static_cast<long long>(rss0.File),
              static_cast<long long>(rss1.Private), static_cast<long long>(rss1.File),
              static_cast<long long>(rss2.Private), static_cast<long long>(rss2.File), loadNs,
              allNs, static_cast<unsigned long long>(sum));
  peer->Unload();
  return 0;
}

void MeasureMemory(const std::string& AExe, const std::string& APeerId, const std::string& ADir,
                   Figures& AFigures) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Sends the child's stdout into the pipe. The descriptor survives execl, so the new program's
    // printf reaches the parent.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(AExe.c_str(), AExe.c_str(), "--child-memory", APeerId.c_str(), "--dir", ADir.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, and the non-zero status makes the parent throw.
    _exit(127);
  }
  // The parent must close its own write end, or the read loop below would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waits only after the pipe is drained; the other way round, a child blocked on a full pipe
  // would never exit.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("memory child for " + APeerId + " failed");
  std::istringstream in(out);
  long long a0 = 0, f0 = 0, a1 = 0, f1 = 0, a2 = 0, f2 = 0;
  double loadNs = 0, allNs = 0;
  if (!(in >> a0 >> f0 >> a1 >> f1 >> a2 >> f2 >> loadNs >> allNs))
    throw std::runtime_error("memory child for " + APeerId + " printed: " + out);
  // Both stages are measured against the reading before the load, so the used figures include the
  // loaded ones: readings of 1000, 5000 and 9000 give PrivLoad 4000 and PrivUsed 8000.
  AFigures.PrivLoad = a1 - a0;
  AFigures.FileLoad = f1 - f0;
  AFigures.PrivUsed = a2 - a0;
  AFigures.FileUsed = f2 - f0;
  AFigures.RssLoad = AFigures.PrivLoad + AFigures.FileLoad;
  AFigures.RssUsed = AFigures.PrivUsed + AFigures.FileUsed;
  AFigures.LoadFreshMs = loadNs / 1e6;
  AFigures.LoadAllMs = allNs / 1e6;
}

}  // namespace peers
