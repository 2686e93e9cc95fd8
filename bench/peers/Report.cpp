// Output of the comparison: aligned tables, target verdicts, CSV and a gnuplot chart.
#include "bench/peers/Report.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

namespace peers {
namespace {

// Turns the collected Figures into tables, verdicts against fixed limits, a CSV file and a gnuplot
// chart. The Metrics list drives the tables and the CSV: each entry knows how to read its value
// and when it applies, so headings and cells come from the same order. Ratio and Find pair a kit
// row with the gettext or Qt row of the same size, and a missing partner travels as NaN until it
// is printed as "-" or left empty. The verdict functions and the chart pick their figures directly
// instead of going through Metrics. The input vector is only read, and its order sets the order of
// the rows.
constexpr double kMiB = 1024.0 * 1024.0;

/// One measured quantity: its heading, its value, and whether it exists for the peer.
struct Metric {
  const char* Heading;
  const char* Short;
  const char* CsvName;
  std::function<double(const Figures&)> Value;
  // When set, a peer without lookups, such as the read baselines, shows "-" or an empty cell
  // instead of a number.
  bool NeedsLookups;
  // Concerns the printed ratio table alone; WriteCsv writes the ratios of every metric.
  bool InRatios = true;
};

// Built once, on the first call. The order here is the column order of the tables and the CSV, so
// inserting an entry moves the columns after it. The memory entries convert bytes to MiB in their
// Value function.
const std::vector<Metric>& Metrics() {
  static const std::vector<Metric> m = {
      {"load ms", "load", "load_ms", [](const Figures& f) { return f.LoadMs; }, false},
      {"fresh ms", "fresh", "load_fresh_ms", [](const Figures& f) { return f.LoadFreshMs; }, false},
      {"+every key ms", "+all", "load_all_keys_ms", [](const Figures& f) { return f.LoadAllMs; },
       true},
      {"unload ms", "unload", "unload_ms", [](const Figures& f) { return f.UnloadMs; }, false},
      {"hit cold ns", "cold", "hit_cold_ns", [](const Figures& f) { return f.HitColdNs; }, true,
       false},
      {"hit ns", "hit", "hit_ns", [](const Figures& f) { return f.HitNs; }, true},
      {"miss ns", "miss", "miss_ns", [](const Figures& f) { return f.MissNs; }, true},
      {"priv MiB", "priv", "private_load_mib", [](const Figures& f) { return f.PrivLoad / kMiB; },
       false},
      {"file MiB", "file", "file_load_mib", [](const Figures& f) { return f.FileLoad / kMiB; },
       false, false},
      {"priv used", "privU", "private_used_mib", [](const Figures& f) { return f.PrivUsed / kMiB; },
       true, false},
      {"file used", "fileU", "file_used_mib", [](const Figures& f) { return f.FileUsed / kMiB; },
       true, false},
  };
  return m;
}

bool Applies(const Metric& AMetric, const Figures& AFig) {
  return !AMetric.NeedsLookups || AFig.HasLookups;
}

// Returns the first match, or null when that peer was not measured at this size, for instance
// under --only. The pointer leads into AFigures and holds only as long as that vector is
// unchanged.
const Figures* Find(const std::vector<Figures>& AFigures, size_t AMessages,
                    const std::string& AId) {
  for (const Figures& f : AFigures)
    if (f.Messages == AMessages && f.Id == AId) return &f;
  return nullptr;
}

/// Ratio of one metric between a kit row and a peer; NaN when either side lacks it.
double Ratio(const Metric& AMetric, const Figures& AKit, const Figures* APeer) {
  if (!APeer || !Applies(AMetric, AKit) || !Applies(AMetric, *APeer)) return NAN;
  const double peer = AMetric.Value(*APeer);
  // A peer value of zero gives NaN rather than a division by zero. A kit load of 2 ms against 8 ms
  // gives 0.25.
  return peer > 0 ? AMetric.Value(AKit) / peer : NAN;
}

std::string Fixed(double AValue, int ADecimals) {
  if (std::isnan(AValue)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", ADecimals, AValue);
  return buf;
}

/// Enough decimals for three significant digits, at most three after the point.
std::string Figure(double AValue) {
  if (std::isnan(AValue)) return "-";
  const double a = std::fabs(AValue);
  // 123.4 prints as "123", 12.34 as "12.3", 1.234 as "1.23" and 0.1234 as "0.123".
  return Fixed(AValue, a >= 100 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : 3);
}

// Fills on the left by default, which right-aligns numbers; ALeft is for names. Text that is too
// long is returned whole, so a wide cell shifts the rest of its line instead of losing digits.
std::string Pad(const std::string& AText, size_t AWidth, bool ALeft = false) {
  if (AText.size() >= AWidth) return AText;
  const std::string fill(AWidth - AText.size(), ' ');
  return ALeft ? AText + fill : fill + AText;
}

// The set drops repeated sizes and yields them in ascending order; PrintTargets depends on that
// order.
std::set<size_t> Sizes(const std::vector<Figures>& AFigures) {
  std::set<size_t> s;
  for (const Figures& f : AFigures) s.insert(f.Messages);
  return s;
}

}  // namespace

void PrintTables(std::ostream& AOut, const std::vector<Figures>& AFigures) {
  const size_t idWidth = 20, colWidth = 13;
  for (const size_t n : Sizes(AFigures)) {
    AOut << "\n" << n << " messages: absolute figures (times are medians)\n";
    AOut << Pad("peer", idWidth, true) << Pad("disk MiB", colWidth);
    for (const Metric& m : Metrics()) AOut << Pad(m.Heading, colWidth);
    AOut << Pad("RSS B/msg", colWidth) << Pad("disk B/msg", colWidth) << "\n";
    for (const Figures& f : AFigures) {
      if (f.Messages != n) continue;
      AOut << Pad(f.Id, idWidth, true) << Pad(Figure(f.DiskBytes / kMiB), colWidth);
      for (const Metric& m : Metrics())
        AOut << Pad(Applies(m, f) ? Figure(m.Value(f)) : "-", colWidth);
      AOut << Pad(Fixed(static_cast<double>(f.RssLoad) / static_cast<double>(n), 0), colWidth)
           << Pad(Fixed(static_cast<double>(f.DiskBytes) / static_cast<double>(n), 0), colWidth)
           << "\n";
    }
    bool anyKit = false;
    // The comparison binds tighter than the |=, so one kit row of this size is enough. Without
    // any, the ratio table is skipped and the loop goes on to the next size.
    for (const Figures& f : AFigures) anyKit |= f.Messages == n && f.System == "kit";
    if (!anyKit) continue;
    AOut << "\n" << n << " messages: ratios (below 1: the kit is better)\n";
    size_t inRatios = 0;
    for (const Metric& m : Metrics()) inRatios += m.InRatios;
    // Makes each group heading as wide as the columns beneath it. Seven metrics have InRatios set,
    // so a group takes 9 * 7 = 63 characters.
    const size_t ratioWidth = 9, group = ratioWidth * inRatios;
    AOut << Pad("", idWidth) << Pad("--- kit / gettext ---", group)
         << Pad("--- kit / Qt ---", group) << "\n"
         << Pad("peer", idWidth, true);
    // Prints the short headings once for gettext and once for Qt; the rows below must go through
    // the two peers in the same order.
    for (int twice = 0; twice < 2; ++twice)
      for (const Metric& m : Metrics())
        if (m.InRatios) AOut << Pad(m.Short, ratioWidth);
    AOut << "\n";
    for (const Figures& f : AFigures) {
      if (f.Messages != n || f.System != "kit") continue;
      AOut << Pad(f.Id, idWidth, true);
      for (const char* peer : {"gettext", "qt"})
        for (const Metric& m : Metrics())
          if (m.InRatios) AOut << Pad(Fixed(Ratio(m, f, Find(AFigures, n, peer)), 3), ratioWidth);
      AOut << "\n";
    }
  }
}

void PrintTargets(std::ostream& AOut, const std::vector<Figures>& AFigures) {
  size_t n = 0;
  // Sizes ascend, so the last one that passes is the largest up to 100000: with 10000, 100000 and
  // 1000000 it is 100000. If every size is larger, n stays 0 and nothing is judged.
  for (const size_t s : Sizes(AFigures))
    if (s <= 100000) n = s;
  if (n == 0) return;
  const Figures* gettext = Find(AFigures, n, "gettext");
  const Figures* qt = Find(AFigures, n, "qt");
  AOut << "\nTargets of the built table at " << n << " messages (figures of this run)\n";
  int met = 0, missed = 0;
  // Prints one line and counts it. A value equal to the limit is met, while NaN fails the
  // comparison and counts as missed. Inside the lambda AFigures is the explanatory text, not the
  // vector of the outer function.
  const auto verdict = [&](const std::string& AWhat, double AValue, double ALimit,
                           const std::string& AFigures) {
    const bool ok = AValue <= ALimit;
    (ok ? met : missed)++;
    AOut << "  " << Pad(AWhat, 52, true) << Pad(Fixed(AValue, 3), 8) << "  limit "
         << Pad(Fixed(ALimit, 2), 5) << "  " << (ok ? "met   " : "MISSED") << "  " << AFigures
         << "\n";
  };
  const auto ns = [](double AValue) { return Figure(AValue) + " ns"; };
  const auto ms = [](double AValue) { return Figure(AValue) + " ms"; };
  bool anyKit = false;
  for (const Figures& f : AFigures) {
    // The mapped dictionary is left to PrintMappedTargets, which has limits of its own.
    if (f.Messages != n || f.System != "kit" || f.Id.starts_with("kit-lcd")) continue;
    anyKit = true;
    for (const bool hit : {true, false}) {
      const double kit = hit ? f.HitNs : f.MissNs;
      const char* what = hit ? "hit" : "miss";
      if (qt) {
        const double peer = hit ? qt->HitNs : qt->MissNs;
        // A kit hit of 40 ns against 100 ns for Qt gives 0.4, which is within the limit of 0.5.
        // Against gettext the same 40 ns would need a gettext time of at least 200 ns to stay
        // within 0.2.
        verdict(f.Id + " " + what + " time / Qt", kit / peer, 0.5,
                ns(kit) + " against " + ns(peer));
      }
      if (gettext) {
        const double peer = hit ? gettext->HitNs : gettext->MissNs;
        verdict(f.Id + " " + what + " time / warm gettext", kit / peer, 0.2,
                ns(kit) + " against " + ns(peer));
      }
    }
  }
  if (!anyKit) {
    AOut << "  (no kit peers built in: nothing to judge)\n";
    return;
  }
  AOut << "  (load floor: read-FORMAT reads the file into a buffer of its size mapped afresh for\n"
          "   every load, its pages faulted in during the read; every allocation of 1 MiB or more\n"
          "   in this program is a fresh mapping, the kit's buffers included. read-FORMAT-warm\n"
          "   reads into a resident buffer: the bare copy, shown for reference.)\n";
  // Pairs each format with its limit: how many times the duration of the plain file read a load
  // may take. The map iterates by key, so the output order is lbf, ltc, ltf.
  for (const auto& [format, limit] :
       std::map<std::string, double>{{"lbf", 3.0}, {"ltc", 4.0}, {"ltf", 4.0}}) {
    const Figures* read = Find(AFigures, n, "read-" + format);
    const Figures* warm = Find(AFigures, n, "read-" + format + "-warm");
    // Printed for orientation only; it does not pass through verdict and is not counted.
    if (read && warm && warm->LoadMs > 0)
      AOut << "  " << Pad("read-" + format + " fresh / warm floor", 52, true)
           << Pad(Fixed(read->LoadMs / warm->LoadMs, 3), 8) << "\n";
    for (const char* access : {"dict", "registry"}) {
      const Figures* kit = Find(AFigures, n, "kit-" + format + "-" + access);
      // The check for a positive read time keeps the division defined. The reference is the fresh
      // read, not the warm one.
      if (kit && read && read->LoadMs > 0)
        verdict(kit->Id + " load / read file into fresh memory", kit->LoadMs / read->LoadMs, limit,
                ms(kit->LoadMs) + " against " + ms(read->LoadMs));
    }
  }
  for (const char* format : {"lbf", "ltc", "ltf"}) {
    const Figures* kit = Find(AFigures, n, std::string("kit-") + format + "-dict");
    // Both totals cover the same number of messages, so dividing them gives the per-message ratio
    // directly: 30 MiB resident over 20 MiB on disk is 1.5, within the limit of 2.
    if (kit && kit->DiskBytes > 0)
      verdict(kit->Id + " memory per message / disk per message",
              static_cast<double>(kit->RssLoad) / static_cast<double>(kit->DiskBytes), 2.0,
              Figure(static_cast<double>(kit->RssLoad) / kMiB) + " MiB against " +
                  Figure(static_cast<double>(kit->DiskBytes) / kMiB) + " MiB");
  }
  for (const char* format : {"lbf", "ltc", "ltf"}) {
    const Figures* dict = Find(AFigures, n, std::string("kit-") + format + "-dict");
    const Figures* registry = Find(AFigures, n, std::string("kit-") + format + "-registry");
    // A difference in nanoseconds, not a ratio: 90 ns by name and 60 ns direct print 30.0. It has
    // no limit and leaves the tally alone.
    if (dict && registry)
      AOut << "  " << Pad(std::string("kit-") + format + " hit by name - direct hit, ns", 52, true)
           << Pad(Fixed(registry->HitNs - dict->HitNs, 1), 8) << "  (miss "
           << Fixed(registry->MissNs - dict->MissNs, 1) << ")\n";
  }
  AOut << "  (a direct peer takes a view of the answer, as gettext hands out a pointer; a\n"
          "   registry peer asks by name and gets a copy, as Qt returns a new string: most of\n"
          "   the difference is the copy's allocation and bytes, which keep the next lookup's\n"
          "   reads from starting while this one waits for memory)\n";
  AOut << "  " << met << " met, " << missed << " missed\n";
}

// Judges the kit-lcd peers at every measured size, where PrintTargets takes a single size. Prints
// nothing when no such peer was measured.
void PrintMappedTargets(std::ostream& AOut, const std::vector<Figures>& AFigures) {
  bool any = false;
  for (const Figures& f : AFigures) any |= f.Id.starts_with("kit-lcd");
  if (!any) return;
  AOut << "\nTargets of the mapped dictionary (figures of this run)\n";
  int met = 0, missed = 0;
  const auto verdict = [&](const std::string& AWhat, double AValue, double ALimit,
                           const std::string& AFigures) {
    const bool ok = AValue <= ALimit;
    (ok ? met : missed)++;
    AOut << "  " << Pad(AWhat, 46, true) << Pad(Fixed(AValue, 3), 8) << "  limit "
         << Pad(Fixed(ALimit, 2), 5) << "  " << (ok ? "met   " : "MISSED") << "  " << AFigures
         << "\n";
  };
  const auto ns = [](double AValue) { return Figure(AValue) + " ns"; };
  for (const size_t n : Sizes(AFigures)) {
    const Figures* gettext = Find(AFigures, n, "gettext");
    const Figures* qt = Find(AFigures, n, "qt");
    const Figures* floor = Find(AFigures, n, "floor");
    AOut << " " << n << " messages\n";
    for (const char* access : {"dict", "registry"}) {
      const Figures* kit = Find(AFigures, n, std::string("kit-lcd-") + access);
      if (!kit) continue;
      const std::string id = kit->Id;
      // Needs both peers, since the limit is set against the quicker loader of the two; on a tie
      // gettext is taken. Multiplying by 1000 turns the milliseconds into the microseconds shown.
      if (gettext && qt) {
        const Figures* faster = gettext->LoadMs <= qt->LoadMs ? gettext : qt;
        verdict(
            id + " load / faster peer (" + faster->Id + ")", kit->LoadMs / faster->LoadMs, 1.0,
            Figure(kit->LoadMs * 1000) + " us against " + Figure(faster->LoadMs * 1000) + " us");
      }
      // When both memory figures are zero the verdict is left out, so that a row without memory
      // figures does not count as met. The limit here is an amount, 1 MiB, and not a ratio.
      if (kit->PrivLoad != 0 || kit->FileLoad != 0)
        verdict(id + " private memory after load, MiB", kit->PrivLoad / kMiB, 1.0,
                "file-backed " + Fixed(kit->FileLoad / kMiB, 2) + " MiB");
      // The hit limits against Qt and gettext apply from 100000 messages upwards. The memory floor
      // and the miss limit below are judged at every size.
      if (n >= 100000 && qt)
        verdict(id + " hit / Qt", kit->HitNs / qt->HitNs, 0.5,
                ns(kit->HitNs) + " against " + ns(qt->HitNs));
      if (n >= 100000 && gettext)
        verdict(id + " hit / warm gettext", kit->HitNs / gettext->HitNs, 0.25,
                ns(kit->HitNs) + " against " + ns(gettext->HitNs));
      // At most one and a half times the duration of one dependent memory read: with a floor of 80
      // ns a hit may take 120 ns.
      if (floor)
        verdict(id + " hit / memory floor", kit->HitNs / floor->HitNs, 1.5,
                ns(kit->HitNs) + " against " + ns(floor->HitNs));
      if (qt)
        verdict(id + " miss / Qt", kit->MissNs / qt->MissNs, 0.5,
                ns(kit->MissNs) + " against " + ns(qt->MissNs));
    }
  }
  AOut << "  " << met << " met, " << missed << " missed\n";
}

void WriteCsv(const std::string& APath, const std::vector<Figures>& AFigures) {
  std::ofstream f(APath, std::ios::trunc);
  if (!f) throw std::runtime_error("cannot create " + APath);
  f << "messages,peer,system,disk_bytes";
  for (const Metric& m : Metrics()) f << "," << m.CsvName;
  // The ratio columns follow the plain ones, first for gettext and then for Qt. The row loop below
  // repeats these loops in the same order, and the two must be changed together.
  for (const char* peer : {"gettext", "qt"})
    for (const Metric& m : Metrics()) f << "," << m.CsvName << "_kit_per_" << peer;
  f << "\n";
  // NaN becomes an empty cell, which keeps the number of columns equal in every row.
  const auto cell = [](double AValue) {
    return std::isnan(AValue) ? std::string() : Fixed(AValue, 6);
  };
  for (const Figures& fig : AFigures) {
    f << fig.Messages << "," << fig.Id << "," << fig.System << "," << fig.DiskBytes;
    for (const Metric& m : Metrics()) f << "," << (Applies(m, fig) ? cell(m.Value(fig)) : "");
    for (const char* peer : {"gettext", "qt"})
      for (const Metric& m : Metrics())
        f << ","
          << (fig.System == "kit" ? cell(Ratio(m, fig, Find(AFigures, fig.Messages, peer))) : "");
    f << "\n";
  }
  if (!f) throw std::runtime_error("cannot write " + APath);
}

// Writes peers.dat and peers.gp, then runs gnuplot on the script. A missing or failing gnuplot is
// reported on AOut with a false result instead of an exception, so the chart cannot break off a
// finished measurement.
bool WriteChart(const std::string& ADir, const std::string& AGnuplot,
                const std::vector<Figures>& AFigures, std::ostream& AOut) {
  // access checks the path as given and does not search PATH, just like the execl further down.
  if (AGnuplot.empty() || access(AGnuplot.c_str(), X_OK) != 0) {
    AOut << "gnuplot not found (" << AGnuplot << "): no chart; install gnuplot-nox\n";
    return false;
  }
  // One data block per peer, in table order: messages, load ms, hit ns, miss ns, RSS B/msg
  // after loading, disk B/msg, RSS B/msg after every key was looked up once.
  std::vector<std::string> ids;
  // Collects the ids in order of first appearance. The position in this list is also the number of
  // the peer's data block, which the script addresses with "index", so the data file and the
  // panels have to use the same list.
  for (const Figures& f : AFigures)
    if (std::find(ids.begin(), ids.end(), f.Id) == ids.end()) ids.push_back(f.Id);
  const std::string dat = ADir + "/peers.dat", gp = ADir + "/peers.gp", png = ADir + "/peers.png";
  {
    std::ofstream d(dat, std::ios::trunc);
    for (const std::string& id : ids) {
      d << "# " << id << "\n";
      for (const Figures& f : AFigures) {
        if (f.Id != id) continue;
        // Peers without lookups still fill their hit and miss columns, so the later columns keep
        // their numbers. The text "NaN" is what the script declares as the missing value.
        d << f.Messages << " " << f.LoadMs << " " << (f.HasLookups ? Fixed(f.HitNs, 3) : "NaN")
          << " " << (f.HasLookups ? Fixed(f.MissNs, 3) : "NaN") << " "
          << static_cast<double>(f.RssLoad) / static_cast<double>(f.Messages) << " "
          << static_cast<double>(f.DiskBytes) / static_cast<double>(f.Messages) << " "
          << (f.HasLookups ? static_cast<double>(f.RssUsed) / static_cast<double>(f.Messages) : NAN)
          << "\n";
      }
      // Two blank lines end a data block for gnuplot; with only one, "index" would not tell the
      // peers apart.
      d << "\n\n";
    }
  }
  std::ofstream s(gp, std::ios::trunc);
  // Both axes are logarithmic, since the default sizes span 10000 to 1000000 messages.
  s << "set terminal pngcairo size 1600,1100 font 'sans,10'\nset output '" << png << "'\n"
    << "set datafile missing 'NaN'\nset logscale xy\nset grid\nset key top left font ',8'\n"
    << "set xlabel 'messages'\nset format x '%.0f'\nset multiplot layout 2,2 title 'Lumo "
       "dictionaries vs gettext "
       "and Qt (lower is better)'\n";
  // The order of the tests matters. "kit-lcd" has to come before the fallback colour, and "read-"
  // before the search for a format, because "read-lbf" also contains "lbf". Registry peers are
  // dashed, so the two access ways of one format share a colour.
  const auto style = [](const std::string& AId) {
    if (AId == "gettext") return std::string("lw 3 lc rgb '#d62728' pt 7");
    if (AId == "floor") return std::string("lw 2 dt 4 lc rgb '#000000' pt 2");
    if (AId.starts_with("kit-lcd"))
      return std::string("lw 3 lc rgb '#17becf' ") +
             (AId.ends_with("registry") ? "dt 2 pt 4" : "pt 6");
    if (AId == "qt") return std::string("lw 3 lc rgb '#2ca02c' pt 5");
    if (AId.starts_with("read-")) return std::string("lw 1 dt 3 lc rgb '#7f7f7f' pt 1");
    const char* colour = AId.find("lbf") != std::string::npos   ? "#1f77b4"
                         : AId.find("ltc") != std::string::npos ? "#9467bd"
                                                                : "#ff7f0e";
    return std::string("lw 2 lc rgb '") + colour + "' " +
           (AId.ends_with("registry") ? "dt 2 pt 4" : "pt 6");
  };
  // Appends one plot to the multiplot. AColumn is the column of the data file, counted from 1, and
  // AReads tells whether the read baselines are drawn; they have a load time but no lookup times.
  const auto panel = [&](const char* ATitle, const char* AYLabel, int AColumn, bool AReads) {
    s << "set title '" << ATitle << "'\nset ylabel '" << AYLabel << "'\nplot ";
    bool first = true;
    for (size_t i = 0; i < ids.size(); ++i) {
      // Skips the curve but not the number: i still advances, so the remaining peers keep their
      // block index.
      if (!AReads && ids[i].starts_with("read-")) continue;
      // Curves are joined by a comma and a continued line. The flag first is needed because the
      // first peer drawn need not be the one at i = 0.
      s << (first ? "" : ", \\\n  ") << "'" << dat << "' index " << i << " using 1:" << AColumn
        << " with linespoints " << style(ids[i]) << " title '" << ids[i] << "'";
      first = false;
      // gettext and Qt map their files and touch pages only when a lookup needs them, so
      // their memory after loading is small; the dotted line shows it once every key was used.
      if (AColumn == 5 && (ids[i] == "gettext" || ids[i] == "qt"))
        s << ", \\\n  '" << dat << "' index " << i << " using 1:7 with linespoints "
          << style(ids[i]) << " dt 3 title '" << ids[i] << " (every key used)'";
    }
    s << "\n";
  };
  panel("Load: open to first answered lookup", "ms", 2, true);
  panel("Lookup of a hit (random keys)", "ns per lookup", 3, false);
  panel("Lookup of a miss (random absent keys)", "ns per lookup", 4, false);
  s << "set key bottom right\n";
  panel("Resident memory after loading", "bytes per message", 5, false);
  s << "unset multiplot\n";
  // Flushes the script to disk before gnuplot is started; the data file was closed at the end of
  // its own block.
  s.close();

  const pid_t pid = fork();
  if (pid == 0) {
    // gnuplot's warnings (a single size gives an empty x range) go to a log, not the table.
    const int log = open((ADir + "/gnuplot.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    // Returns only if gnuplot could not be started; the exit code 127 then leads to the failure
    // message in the parent.
    execl(AGnuplot.c_str(), AGnuplot.c_str(), gp.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // The test for a failed fork must come first: waitpid with -1 would wait for any child process
  // instead of this one.
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    AOut << "gnuplot failed on " << gp << "; see " << ADir << "/gnuplot.log\n";
    return false;
  }
  AOut << "chart: " << png << "\n";
  return true;
}

}  // namespace peers
