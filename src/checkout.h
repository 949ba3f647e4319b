// The checkout commands "hg prev" and "hg next": output passed straight through, one
// empty line fed on standard input by a thread of its own while the command is awaited,
// any exit status but 0 a failure.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tsg {

inline constexpr std::string_view hgProgram = "hg";
// Constants that need no allocation: nothing may fail before the top level can report it.
inline constexpr std::array<std::string_view, 1> hgPrevArgs{"prev"};
inline constexpr std::array<std::string_view, 1> hgNextArgs{"next"};

// A checkout command ended with a status other than 0 (minus the signal number when a
// signal ended it).
struct CheckoutFailure {
  std::string command;
  std::vector<std::string> arguments;
  int status;
};

}  // namespace tsg
