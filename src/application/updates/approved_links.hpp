#pragma once
// The link test: a web link is accepted only when it is https, carries no
// credentials and leads to a host that the service configuration approves.

#include <string_view>

#include "application/updates/service_config.hpp"
#include "domain/app_error.hpp"
#include "infrastructure/url/url.hpp"

namespace tallowen::updates {

inline constexpr const char* invalid_link_message = "The update service returned an invalid link.";
inline constexpr const char* no_host_message = "The update link has no valid host.";
inline constexpr const char* unapproved_link_message = "The link is not an approved Tallowen destination.";

// `page_link` chooses the host set: link_hosts (links the page opens) or
// update_hosts (the update endpoint, its redirects and download links).
// The parsed address, or an update_invalid_url error.
Result<url::Url> validate_approved_url(std::string_view text, bool page_link, const ServiceConfig& config);

// The same against the process-wide configuration, loaded only once a link
// has passed the parse and host steps.
Result<url::Url> validate_approved_url(std::string_view text, bool page_link);

}  // namespace tallowen::updates
