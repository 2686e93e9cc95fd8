// A command-line tool run as a process in a folder, for the tools' end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace lumo::test {

/// What a run left: its exit status (-1 when it did not exit normally) and what it wrote to
/// standard output and to standard error.
struct TRun {
  int FStatus = -1;
  std::string FOut, FErr;
};

/// Runs the shell command ACommand in the folder ADir. Its output goes through the files
/// out.txt and err.txt of the folder, removed afterwards; redirections inside ACommand
/// (`</dev/null`, `2>&1`) act within those.
inline TRun RunIn(const std::filesystem::path& ADir, const std::string& ACommand) {
  const std::string cmd = "cd '" + ADir.string() + "' && { " + ACommand + "; } >out.txt 2>err.txt";
  const int raw = std::system(cmd.c_str());
  TRun r;
  r.FStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.FOut = FileBytes(ADir / "out.txt");
  r.FErr = FileBytes(ADir / "err.txt");
  std::error_code ignored;
  std::filesystem::remove(ADir / "out.txt", ignored);
  std::filesystem::remove(ADir / "err.txt", ignored);
  return r;
}

}  // namespace lumo::test
