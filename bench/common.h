#pragma once
// Small helpers the bench programs share: a monotonic clock in milliseconds,
// order statistics, /proc readings and the row format that run.sh collects.
#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

inline void sleepMs(double ms) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>((ms - static_cast<double>(ts.tv_sec) * 1000) * 1e6);
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// The p-th percentile (0 to 100), interpolated between neighbours; NaN when empty.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const double pos = p / 100.0 * static_cast<double>(values.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(pos));
  const auto hi = static_cast<std::size_t>(std::ceil(pos));
  return values[lo] + (values[hi] - values[lo]) * (pos - static_cast<double>(lo));
}

inline double median(const std::vector<double>& values) { return percentile(values, 50); }

inline double mean(const std::vector<double>& values) {
  if (values.empty()) return NAN;
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// "median (p25–p75)" with `digits` decimals.
inline std::string spread(const std::vector<double>& values, int digits = 1) {
  char text[128];
  std::snprintf(text, sizeof text, "%.*f (%.*f–%.*f)", digits, median(values), digits, percentile(values, 25),
                digits, percentile(values, 75));
  return text;
}

inline std::string fixed(double value, int digits = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

struct Memory {
  long hwmKib = 0;      // peak resident set
  long rssKib = 0;      // resident set now
  long privateKib = 0;  // resident pages no other process maps: Private_Clean + Private_Dirty
  // The part of the resident set (and of the private pages) that the C++
  // runtime's own mappings hold: libstdc++ and libgcc_s.
  long runtimeKib = 0;
  long runtimePrivateKib = 0;
  // Resident KiB by what is mapped: a file by its name (a library's without
  // its version), [heap], [stack], [anonymous].
  std::map<std::string, long> residentByMapping;
};

inline Memory readMemory(pid_t pid) {
  Memory memory;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") status >> memory.hwmKib;
    else if (key == "VmRSS:") status >> memory.rssKib;
    std::string rest;
    std::getline(status, rest);
  }
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  while (rollup >> key) {
    long kib = 0;
    if ((key == "Private_Clean:" || key == "Private_Dirty:") && rollup >> kib) memory.privateKib += kib;
    std::string rest;
    std::getline(rollup, rest);
  }
  // Mapping lines start with an address range and end with the file; the
  // lines after each give its sizes.
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  bool runtime = false;
  std::string mapped;
  while (std::getline(smaps, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || line.find(' ') < colon) {
      runtime = line.find("/libstdc++.so") != std::string::npos || line.find("/libgcc_s.so") != std::string::npos;
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i < 6 && fields >> field; ++i) mapped = i == 5 ? field : "[anonymous]";
      mapped = mapped.substr(mapped.find_last_of('/') + 1);
      if (const auto so = mapped.find(".so"); so != std::string::npos) mapped.resize(so);
      continue;
    }
    const std::string name = line.substr(0, colon);
    const long kib = std::atol(line.c_str() + colon + 1);
    if (name == "Rss") memory.residentByMapping[mapped] += kib;
    if (!runtime) continue;
    if (name == "Rss") memory.runtimeKib += kib;
    else if (name == "Private_Clean" || name == "Private_Dirty") memory.runtimePrivateKib += kib;
  }
  return memory;
}

// Times any thread of the process went to sleep of its own accord and was woken
// again: the wake-ups, whatever woke it.
inline long wakeups(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  long total = 0;
  if (DIR* dir = opendir(tasks.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream status(tasks + "/" + entry->d_name + "/status");
      std::string key;
      while (status >> key) {
        if (key == "voluntary_ctxt_switches:") {
          long n = 0;
          status >> n;
          total += n;
        }
        std::string rest;
        std::getline(status, rest);
      }
    }
    closedir(dir);
  }
  return total;
}

// One line of the final table: figure, Brondavi, reference, ratio, target, verdict.
inline void row(const std::string& figure, const std::string& brondavi, const std::string& reference,
                const std::string& ratio, const std::string& target, const std::string& verdict) {
  std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), brondavi.c_str(), reference.c_str(), ratio.c_str(),
              target.c_str(), verdict.c_str());
  std::fflush(stdout);
}

inline const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// A memory limit in MiB as the targets state it: "3", "1.5".
inline std::string limitText(double limitMib) { return fixed(limitMib, limitMib == std::floor(limitMib) ? 0 : 1); }

// A memory target, "≤ ref + 3 MiB".
inline std::string memoryTarget(double limitMib) { return "≤ ref + " + limitText(limitMib) + " MiB"; }

// For a memory target missed: the part of the excess that the program cannot
// shed (the C++ runtime's pages), the part resident only for a moment (the
// peak above the resident set), the part that playing added after start-up,
// and the rest, which the mapping-by-mapping lines break down.
inline void memoryFloor(const std::string& figure, double extraMib, double limitMib, double runtimeMib,
                        double momentMib, double playedMib = 0) {
  if (extraMib <= limitMib) return;
  std::string parts;
  if (momentMib >= 0.01) parts += ", " + fixed(momentMib, 2) + " MiB were resident only for a moment";
  if (playedMib >= 0.01) parts += ", " + fixed(playedMib, 2) + " MiB came with the play after start-up";
  std::printf("FLOOR\t- %s: +%s MiB over the reference against +%s allowed. Of it, %s MiB are the C++ runtime's own "
              "pages (libstdc++ and libgcc_s, which stay shared libraries)%s; the other %s MiB are the game's own, "
              "mapping by mapping below.\n",
              figure.c_str(), fixed(extraMib, 2).c_str(), limitText(limitMib).c_str(),
              fixed(runtimeMib, 2).c_str(), parts.c_str(),
              fixed(extraMib - runtimeMib - std::max(momentMib, 0.0) - std::max(playedMib, 0.0), 2).c_str());
  std::fflush(stdout);
}

}  // namespace bench
