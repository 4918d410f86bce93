// What the folder tools never write, though they may read it: this PC's sign-in start places and
// the program files that the person's approvals run. Writing either would turn "write files" into
// "run code as the person".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "folders/file_places.hpp"
#include "folders/sign_in_places.hpp"

namespace orvanta::folders {

inline constexpr std::string_view kSignInPlaceText =
    "This PC runs what lies there when the person signs in, so the folder tools never write there.";
inline constexpr std::string_view kApprovedProgramText =
    "That file is a program the person allowed Orvanta to run, so the folder tools never write over it.";

class UnwrittenPlaces {
 public:
  // The places for these folders and the approvals' program files, taken once for one write.
  UnwrittenPlaces(const UserFolders& folders, const std::vector<std::string>& approved_programs);

  // Refuses writing at the path of `chain` with kSignInPlaceText or kApprovedProgramText.
  Status<> check(const PathChain& chain) const;

 private:
  std::vector<Place> sign_in_;
  std::vector<Place> programs_;
};

}  // namespace orvanta::folders
