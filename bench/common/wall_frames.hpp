#pragma once
// What the desktop benchmarks of a wall of panes share: the timing of every
// frame the window paints, the process's CPU time, a 4 x 4 split board and
// a percentile of the timed samples.

#include <sys/resource.h>
#include <time.h>

#include <QEvent>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "panes/layout.hpp"

namespace tarv::bench {

// The time the calling thread has run, in milliseconds.
inline double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Times every frame the window paints: the filter delivers the update
// request itself (render, layout, paint and flush happen inside it) and
// keeps how long it took, and how long the window's thread ran in it (on a
// machine whose cores the printing programs fill, the thread waits for a
// core inside many frames).
class FrameTimer : public QObject {
 public:
  std::vector<double> frame_ms;
  std::vector<double> frame_cpu_ms;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest || delivering_) return false;
    delivering_ = true;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_ms();
    watched->event(event);  // QObject's public entry, the window's own handler
    frame_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    frame_cpu_ms.push_back(thread_cpu_ms() - cpu_start);
    delivering_ = false;
    return true;
  }

 private:
  bool delivering_ = false;
};

// The sample at fraction `p` (0 to 1) of the sorted samples; 0 when none.
inline double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size()));
  return samples[std::min(samples.size() - 1, at)];
}

// User and system time this process has used, in seconds.
inline double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return sec(usage.ru_utime) + sec(usage.ru_stime);
}

// Nodes side by side (Row) or stacked (Column) in a balanced split tree
// with equal shares; `nodes` holds a power of two.
inline app::panes::Node balanced(std::vector<app::panes::Node> nodes, app::panes::Axis axis) {
  while (nodes.size() > 1) {
    std::vector<app::panes::Node> next;
    for (std::size_t i = 0; i + 1 < nodes.size(); i += 2)
      next.push_back(app::panes::Node::split(axis, 0.5f, nodes[i], nodes[i + 1]));
    nodes = std::move(next);
  }
  return nodes.front();
}

// Four columns of four panes, the runs `ids` (16 of them) column by column.
inline app::panes::Node four_by_four(const std::vector<std::string>& ids) {
  using app::panes::Node;
  std::vector<Node> columns;
  for (std::size_t c = 0; c < 4; ++c) {
    std::vector<Node> rows;
    for (std::size_t r = 0; r < 4; ++r) rows.push_back(Node::leaf(ids[c * 4 + r]));
    columns.push_back(balanced(std::move(rows), app::panes::Axis::Column));
  }
  return balanced(std::move(columns), app::panes::Axis::Row);
}

}  // namespace tarv::bench
