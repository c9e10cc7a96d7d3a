#pragma once
// The offers site's addresses that the e-mailed offer links to. The import
// takes its record addresses from the publisher's redirection files; the
// links of a message are fixed here.

namespace output {

inline constexpr const char* FrenchSiteHost = "http://www.quozelt.fr";
inline constexpr const char* BelgianSiteHost = "http://www.quozelt.be";
// The name shown in the link to the offer's page.
inline constexpr const char* SiteDomain = "www.quozelt.fr";

} // namespace output
