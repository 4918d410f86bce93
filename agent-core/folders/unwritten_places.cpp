/*
 * Builds both lists of places once, in the constructor; check then walks them, sign-in places
 * first, and fails with the text of the first list that holds the chain.
 */
#include "folders/unwritten_places.hpp"

#include <algorithm>

#include "platform/host_fs.hpp"

namespace orvanta::folders {
namespace {

bool any_holds(const std::vector<Place>& places, const PathChain& chain) {
  return std::any_of(places.begin(), places.end(), [&](const Place& place) { return place.holds(chain); });
}

}  // namespace

UnwrittenPlaces::UnwrittenPlaces(const UserFolders& folders,
                                 const std::vector<std::string>& approved_programs) {
  for (const std::string& place : sign_in_places(folders)) sign_in_.emplace_back(place);
  for (const std::string& program : approved_programs) {
    // A program given as a relative path is left out, as it names no one place on the disk.
    if (platform::is_absolute_path(program)) programs_.emplace_back(program);
  }
}

Status<> UnwrittenPlaces::check(const PathChain& chain) const {
  if (any_holds(sign_in_, chain)) return fail(std::string(kSignInPlaceText));
  if (any_holds(programs_, chain)) return fail(std::string(kApprovedProgramText));
  return done;
}

}  // namespace orvanta::folders
