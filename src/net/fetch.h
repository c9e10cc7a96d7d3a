#pragma once
// HTTP GET of an address into a file.

#include "net/result.h"

#include <QString>

namespace net {

struct FetchLimits {
    long maxRedirects = 5;
    qint64 maxBody = 1024 * 1024; // far above any offer record
};

// Blocking GET of `address` (http or https only, redirections included) into
// `file`. ok only for a 2xx answer whose body arrived whole: the body goes to
// a temporary file beside `file` and replaces it only then, so a failure
// leaves `file` as it was. A set `stop` ends the transfer within about a
// second. Run it off the window thread (see background.h).
[[nodiscard]] Result fetchFile(const QString& address, const QString& file,
                               const StopFlag* stop = nullptr, const FetchLimits& limits = {});

} // namespace net
