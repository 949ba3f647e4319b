// The checkout commands "hg prev" and "hg next": output passed straight through, one
// empty line fed on standard input by a thread of its own while the command is awaited,
// any exit status but 0 a failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tsg {

inline constexpr std::string_view hgProgram = "hg";
inline const std::vector<std::string_view> hgPrevArgs{"prev"};
inline const std::vector<std::string_view> hgNextArgs{"next"};

// A checkout command ended with a status other than 0 (minus the signal number when a
// signal ended it).
struct CheckoutFailure {
  std::string command;
  std::vector<std::string> arguments;
  int status;
};

}  // namespace tsg
