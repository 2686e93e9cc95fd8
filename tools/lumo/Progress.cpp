// Progress bar on standard error.
#include "tools/lumo/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace lumo::tool {

namespace {
// Work that finishes within this delay never draws a bar.
constexpr auto kDelay = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kWidth = 30;
}  // namespace

TProgressBar::TProgressBar(std::string ALabel)
    : FLabel(std::move(ALabel)),
      FTerminal(isatty(STDERR_FILENO) == 1),
      FStart(std::chrono::steady_clock::now()) {}

TProgressBar::~TProgressBar() {
  // FShown stays false when standard error is not a terminal, so redirected output gets no escape
  // codes.
  if (FShown) std::fprintf(stderr, "\r\033[K");
}

void TProgressBar::Update(double AFraction) {
  if (!FTerminal) return;
  const auto now = std::chrono::steady_clock::now();
  // Calls within 100 ms of the last draw are dropped, even a final 1.0.
  if (now - FStart < kDelay || (FShown && now - FLastDraw < kRedraw)) return;
  FShown = true;
  FLastDraw = now;
  const double f = std::clamp(AFraction, 0.0, 1.0);
  const int filled = static_cast<int>(f * kWidth);
  // At 0.5 this prints 15 hashes, 15 spaces and 50%; the literal must hold at least kWidth
  // characters.
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", FLabel.c_str(), filled,
               "##############################", kWidth - filled, "", static_cast<int>(f * 100));
  std::fflush(stderr);
}

TProgressProc TProgressBar::Callback() {
  // The lambda captures this, so the bar must outlive it.
  return [this](double APercent, std::span<const vcl::String>, bool&) { Update(APercent); };
}

}  // namespace lumo::tool
