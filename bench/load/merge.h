// Figures of several pelangi-load processes taken together: latency histograms that add up (so
// that percentiles of the whole come from every sample, never from averaged percentiles), the
// lobbies' room lists as a probe saw them, and the merge of the processes' JSON lines.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/load/load_common.h"

namespace pelangi::load {

// Latencies in buckets 2 % wide (microseconds, from 1 us to hours).
class Histogram {
 public:
  void Add(float us);
  void Add(const Histogram& other);
  uint64_t count() const { return count_; }
  double PercentileMs(double p) const;  // -1 when empty
  std::string Json() const;             // [[bucket, count], ...]
  bool FromJson(const std::string& json);

 private:
  std::map<int, uint64_t> buckets_;
  uint64_t count_ = 0;
};

// What one lobby lists of this process's rooms (named with its --room-prefix).
struct ListedRooms {
  int rooms = -1, players = -1;  // -1: the list could not be read
};
// Reads the full room list of every lobby in o.servers.
std::map<std::string, ListedRooms> ReadLobbyLists(const Options& o);

// pelangi-load --merge FILE...: one JSON line out of the last JSON line of each file.
int MergeMain(const std::vector<std::string>& files);

}  // namespace pelangi::load
