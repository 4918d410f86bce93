// The address of the window's own page: its files are served from the custom scheme orvanta://
// under the host "app", and only that origin may use the command bridge or be navigated to.
#pragma once

#include <string_view>

namespace orvanta::shell {

inline constexpr std::string_view kAppScheme = "orvanta";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "orvanta://app";
inline constexpr std::string_view kAppPageUri = "orvanta://app/index.html";
// The pattern of the app's pages for the web view's script allow lists.
inline constexpr std::string_view kAppPagePattern = "orvanta://app/*";

// True when `uri` is a page of the app's own origin.
inline bool is_app_uri(std::string_view uri) {
  return uri.size() > kAppOrigin.size() && uri.starts_with(kAppOrigin) && uri[kAppOrigin.size()] == '/';
}

}  // namespace orvanta::shell
