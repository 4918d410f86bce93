// The address of the window's own page, and only that origin may use the command bridge or be
// navigated to. Its files come from the program itself, through the web view's own way of
// serving them: on Linux a custom scheme, orvanta://app; on Windows, where the web view serves a
// custom scheme only once it is registered, an https origin whose requests the program answers
// itself. Its name ends in .invalid, a name that never resolves, so a request that was not
// answered by the program still cannot leave the machine.
#pragma once

#include <string_view>

namespace orvanta::shell {

#if defined(_WIN32)
inline constexpr std::string_view kAppScheme = "https";
inline constexpr std::string_view kAppHost = "app.orvanta.invalid";
inline constexpr std::string_view kAppOrigin = "https://app.orvanta.invalid";
inline constexpr std::string_view kAppPageUri = "https://app.orvanta.invalid/index.html";
// The pattern of the app's pages for the web view's script allow lists and request filters.
inline constexpr std::string_view kAppPagePattern = "https://app.orvanta.invalid/*";
#else
inline constexpr std::string_view kAppScheme = "orvanta";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "orvanta://app";
inline constexpr std::string_view kAppPageUri = "orvanta://app/index.html";
// The pattern of the app's pages for the web view's script allow lists.
inline constexpr std::string_view kAppPagePattern = "orvanta://app/*";
#endif

// True when `uri` is a page of the app's own origin.
inline bool is_app_uri(std::string_view uri) {
  return uri.size() > kAppOrigin.size() && uri.starts_with(kAppOrigin) && uri[kAppOrigin.size()] == '/';
}

}  // namespace orvanta::shell
