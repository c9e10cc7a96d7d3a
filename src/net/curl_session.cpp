/*
 * Builds a libcurl easy handle with the settings every transfer shares, and turns the caller's
 * stop flag into an abort. The constructor sets the time-outs, the error buffer and the progress
 * callback. perform checks the flag once before starting, and the callback keeps checking it
 * during the transfer. Either way stopped_ is set, so message reports a stop instead of libcurl's
 * abort text.
 */
#include "net/curl_session.h"

#include <mutex>

namespace net::detail {

namespace {
void initOnce() {
    static std::once_flag once;
    // libcurl's global init must run once before any handle is made. call_once does it on the
    // first Session, whatever thread creates it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

Session::Session(const StopFlag* stop) : stop_(stop) {
    initOnce();
    easy_.reset(curl_easy_init());
    // With no handle, perform returns CURLE_FAILED_INIT. Callers check handle() before setting
    // options.
    if (!easy_) return;
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors_);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
    // A transfer that moves less than a byte a second for 30 s is dead.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 120L);
    // libcurl calls the transfer-info callback only when NOPROGRESS is 0.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Session::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
}

int Session::progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* s = static_cast<Session*>(self);
    if (s->stop_ && s->stop_->load()) {
        s->stopped_ = true;
        // A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
        return 1;
    }
    return 0;
}

CURLcode Session::perform() {
    if (!easy_) return CURLE_FAILED_INIT;
    // The buffer is cleared so that message does not append the detail of an earlier failure.
    errors_[0] = 0;
    if (stop_ && stop_->load()) {
        stopped_ = true;
        return CURLE_ABORTED_BY_CALLBACK;
    }
    return curl_easy_perform(easy_.get());
}

std::string Session::message(CURLcode code) const {
    if (stopped_) return "Transfer stopped";
    std::string m = curl_easy_strerror(code);
    // The result is libcurl's generic text for the code, followed by the buffer's detail when it
    // has one. Trailing line breaks are then cut.
    if (errors_[0]) m += std::string(": ") + errors_;
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r'))
        m.pop_back();
    return m;
}

} // namespace net::detail
