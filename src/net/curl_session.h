#pragma once
// Pieces every libcurl transfer of this folder shares (not part of the API).

#include "net/result.h"

#include <curl/curl.h>
#include <memory>
#include <string>

namespace net::detail {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// A fresh easy handle with what every transfer needs: no signals (we run on
// worker threads), time-outs, an error buffer and the stop check.
class Session {
public:
    explicit Session(const StopFlag* stop);
    CURL* handle() const { return easy_.get(); }
    // Runs the transfer; the message of a failure is libcurl's own words.
    CURLcode perform();
    bool stopped() const { return stopped_; }
    std::string message(CURLcode code) const;

private:
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    Easy easy_;
    const StopFlag* stop_;
    bool stopped_ = false;
    char errors_[CURL_ERROR_SIZE] = {};
};

} // namespace net::detail
