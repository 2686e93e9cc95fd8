// peers_compare: measures the kit's dictionaries against gettext and Qt on the same catalogues.
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/peers/Catalogue.h"
#include "bench/peers/Measure.h"
#include "bench/peers/Peer.h"
#include "bench/peers/Report.h"

namespace fs = std::filesystem;

namespace peers {
namespace {

// Generates a catalogue for each requested size, has the selected peers timed and memory-measured
// on it, and reports the figures of all sizes together at the end. ParseOptions turns the command
// line into Options, and Run carries them through generation, PrepareFiles, MakePeer, MeasureTimes
// and MeasureMemory to the tables, CSV and chart. The same program doubles as the memory-measuring
// child: a non-empty ChildPeer makes Run hand over to RunMemoryChild before anything is generated.
// PrepareFiles must finish before the timing, because the peers load the files it writes. Failures
// travel as exceptions to main, which prints them and returns 1.
struct Options {
  std::string Out;
  std::vector<size_t> Sizes = {10000, 100000, 1000000};
  TimingOptions Timing;
  std::string Msgfmt = PEERS_MSGFMT, Lrelease = PEERS_LRELEASE, Gnuplot = PEERS_GNUPLOT;
  bool Regenerate = false;
  bool Memory = true;
  std::vector<std::string> Only;  ///< measure only these peers (for profiling)
  std::string ChildPeer, ChildDir;
};

const char* const kUsage =
    "usage: peers_compare --out DIR [--sizes N,N,...] [--rounds R] [--lookups M] [--seed S]\n"
    "                     [--msgfmt PATH] [--lrelease PATH] [--gnuplot PATH] [--regenerate]\n"
    "                     [--no-memory] [--only ID,ID,...]\n"
    "Generates catalogues of N messages (default 10000,100000,1000000) under DIR, compiles\n"
    "them with msgfmt and lrelease, measures every system in alternating rounds and writes\n"
    "DIR/peers.csv and DIR/peers.png. Files of an earlier run with the same sizes are reused\n"
    "unless --regenerate is given.\n";

// Keeps the order given, which is the order Run measures in. An empty item, as in "10,,20", makes
// std::stoul throw. Rejecting 0 matters later: the report divides by the message count.
std::vector<size_t> ParseSizes(const std::string& AText) {
  std::vector<size_t> sizes;
  std::stringstream in(AText);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t n = std::stoul(item);
    if (n == 0) throw std::runtime_error("a size must be above 0");
    sizes.push_back(n);
  }
  return sizes;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the value, so the loop does not read it as an option of its own.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--out")
      o.Out = value();
    else if (a == "--sizes")
      o.Sizes = ParseSizes(value());
    else if (a == "--rounds")
      o.Timing.Rounds = std::max(1, std::stoi(value()));
    else if (a == "--lookups")
      o.Timing.Lookups = std::max<size_t>(1, std::stoul(value()));
    else if (a == "--seed")
      o.Timing.Seed = std::stoull(value());
    else if (a == "--msgfmt")
      o.Msgfmt = value();
    else if (a == "--lrelease")
      o.Lrelease = value();
    else if (a == "--gnuplot")
      o.Gnuplot = value();
    else if (a == "--regenerate")
      o.Regenerate = true;
    else if (a == "--no-memory")
      o.Memory = false;
    else if (a == "--only") {
      std::stringstream in(value());
      for (std::string id; std::getline(in, id, ',');) o.Only.push_back(id);
    } else if (a == "--child-memory")
      o.ChildPeer = value();
    else if (a == "--dir")
      o.ChildDir = value();
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else
      throw std::runtime_error("unknown argument " + a + "\n" + kUsage);
  }
  // A child run writes no report, so only a parent run needs --out.
  if (o.ChildPeer.empty() && o.Out.empty()) throw std::runtime_error(kUsage);
  return o;
}

/// Runs a tool with its output going to ALog; throws when it cannot run or fails.
void RunTool(const std::vector<std::string>& AArgs, const std::string& ALog) {
  // The pointers refer to the strings in AArgs, which therefore have to outlive the execv below;
  // the closing null ends the list.
  std::vector<char*> argv;
  for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Empties the stdio buffers first, so that parent and child do not both hold the same pending
  // output.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Appending lets msgfmt and lrelease share one log. If the log cannot be opened, the tool
    // still runs, with the output it inherited.
    const int fd = open(ALog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    // execv does not search PATH, so the tool has to be given as a path. It returns only on
    // failure; _exit then ends the child without running the parent's exit handlers, and 127
    // reaches the parent as a failed tool.
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool ended by a signal has no exit code and is reported as -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(AArgs[0] + " failed (exit " +
                             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                             "); see " + ALog);
}

double SecondsSince(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

// A file that cannot be opened gives an empty string. PrepareFiles relies on this: a missing stamp
// differs from the non-empty stamp Run builds, so the files are written.
std::string ReadAll(const std::string& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

/// Writes and compiles the catalogue's files unless a complete earlier set matches the stamp.
void PrepareFiles(const Catalogue& ACat, const CatalogueFiles& AFiles, const Options& AOptions,
                  const std::string& AStamp) {
  const std::string stampPath = AFiles.Dir + "/stamp.txt";
  if (!AOptions.Regenerate && ReadAll(stampPath) == AStamp) {
    // The compiled file is the kit's own build product: always made by the writer being
    // measured, never taken from an earlier run.
    WriteCompiledFile(ACat, AFiles);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  // Removes the old stamp along with the files. Since the new one is written last, after both
  // tools succeeded, a run that breaks off in between leaves no stamp and the next run starts
  // afresh.
  fs::remove_all(AFiles.Dir);
  fs::create_directories(fs::path(AFiles.Mo).parent_path());
  const std::string po = AFiles.Dir + "/peers.po", ts = AFiles.Dir + "/peers.ts";
  const std::string log = AFiles.Dir + "/tools.log";
  WritePo(ACat, po);
  WriteTs(ACat, ts, kQtContext);
  WriteKeyFile(ACat, AFiles.Keys);
  WriteKitFiles(ACat, AFiles);
  RunTool({AOptions.Msgfmt, "-o", AFiles.Mo, po}, log);
  RunTool({AOptions.Lrelease, "-silent", ts, "-qm", AFiles.Qm}, log);
  std::ofstream(stampPath, std::ios::trunc) << AStamp;
  std::cerr << "  files written and compiled in " << SecondsSince(start) << " s\n";
}

int Run(const Options& AOptions) {
  // A fixed threshold turns off malloc's adaptive one: otherwise a large buffer freed by one
  // load is kept and reused warm by the next, or not, depending on the order of frees, and
  // load times swing by the cost of faulting the pages in. Now every allocation of 1 MiB or
  // more, any system's, gets fresh pages, as in a process that loads its catalogue once.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  SetUpLocale();
  // Comes after mallopt and SetUpLocale so that the child measures under the same allocation
  // threshold and locale as the parent.
  if (!AOptions.ChildPeer.empty()) return RunMemoryChild(AOptions.ChildPeer, AOptions.ChildDir);

  const std::string exe = fs::read_symlink("/proc/self/exe");
  const fs::path out = fs::absolute(AOptions.Out);
  fs::create_directories(out);
  std::vector<Figures> all;
  for (const size_t n : AOptions.Sizes) {
    std::cerr << n << " messages\n";
    const auto start = std::chrono::steady_clock::now();
    // One miss key per message, held between 1000 and 100000: 500 messages give 1000 misses, 10000
    // give 10000, and 1000000 give 100000.
    const size_t misses = std::max<size_t>(1000, std::min<size_t>(n, 100000));
    const Catalogue cat = GenerateCatalogue(n, misses, AOptions.Timing.Seed);
    std::cerr << "  generated in " << SecondsSince(start) << " s\n";
    const CatalogueFiles files = FilesIn((out / ("n" + std::to_string(n))).string());
    // Names what the generated catalogue depends on. A change in any of these values makes
    // PrepareFiles rebuild the folder.
    std::ostringstream stamp;
    stamp << "generator " << kGeneratorVersion << " seed " << AOptions.Timing.Seed << " messages "
          << n << " misses " << misses << "\n";
    PrepareFiles(cat, files, AOptions, stamp.str());

    // owned keeps the peers alive while peers holds plain pointers to them in the same order. Both
    // end with this size, before the next catalogue is generated.
    std::vector<std::unique_ptr<Peer>> owned;
    std::vector<Peer*> peers;
    for (const std::string& id : AllPeerIds()) {
      if (!AOptions.Only.empty() &&
          std::find(AOptions.Only.begin(), AOptions.Only.end(), id) == AOptions.Only.end())
        continue;
      owned.push_back(MakePeer(id, files));
      peers.push_back(owned.back().get());
    }
    std::vector<Figures> figures(peers.size());
    const auto timing = std::chrono::steady_clock::now();
    MeasureTimes(peers, cat, AOptions.Timing, figures);
    std::cerr << "  timed in " << SecondsSince(timing) << " s\n";
    // Has to follow MeasureTimes: figures starts out default-built, and the peer to measure is
    // taken from f.Id.
    if (AOptions.Memory)
      for (Figures& f : figures) MeasureMemory(exe, f.Id, files.Dir, f);
    all.insert(all.end(), figures.begin(), figures.end());
  }

  PrintTables(std::cout, all);
  PrintTargets(std::cout, all);
  PrintMappedTargets(std::cout, all);
  const std::string csv = (out / "peers.csv").string();
  WriteCsv(csv, all);
  std::cout << "\ncsv: " << csv << "\n";
  // The result is ignored on purpose of the exit code: without a chart the run still returns 0, as
  // the tables and the CSV are already out.
  WriteChart(out.string(), AOptions.Gnuplot, all, std::cout);
  return 0;
}

}  // namespace
}  // namespace peers

int main(int argc, char** argv) {
  // Parsing sits inside the try as well, so a bad option or a malformed number ends with a message
  // and exit code 1.
  try {
    return peers::Run(peers::ParseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "peers_compare: " << e.what() << "\n";
    return 1;
  }
}
