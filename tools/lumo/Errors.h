// Failures of the lumo tool: what went wrong with a command's input, and misuse of the command.
#pragma once

#include <stdexcept>
#include <string>

namespace lumo::tool {

/// A command could not do its work (an unreadable file, an unknown format, bad data); the tool
/// prints the message and ends with status 1.
class TToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The command line asks for something that cannot be done as asked; status 2.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumo::tool
