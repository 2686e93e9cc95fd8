// What every test folder shares: the message of the exception an action raises, a temporary
// folder of its own and the bytes of a file.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/rtl/SysUtils.h"

namespace lumo::test {

/// The message of the exception of class E that AAction raises; "(no exception)" when it
/// raises none (an exception of another class passes through).
template <class E = vcl::Exception, class F>
vcl::String MessageOf(F&& AAction) {
  try {
    AAction();
  } catch (const E& e) {
    return e.Message();
  }
  return "(no exception)";
}

/// A fresh folder of a unique name below ABase (the system's temporary folder unless named),
/// removed with its content when the object goes. Permissions a test took away are given back
/// first, so that the removal succeeds.
class TTempDir {
 public:
  explicit TTempDir(const std::filesystem::path& ABase = std::filesystem::temp_directory_path()) {
    std::string pattern = (ABase / "lumo-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + ABase.string());
    FPath = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  /// The path of AName inside the folder.
  std::string File(std::string_view AName) const { return (FPath / AName).string(); }

 private:
  std::filesystem::path FPath;
};

/// The bytes of the file at APath; empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace lumo::test
