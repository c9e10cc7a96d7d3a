/*
 * Runs a job on one std::thread at a time and brings its Result back to the thread of this object.
 * start launches the worker with the shared atomic stop_ that the job polls. When the job returns,
 * the worker posts jobEnded through a queued call; jobEnded joins the thread, clears busy_ and
 * emits finished. run wraps start in a local event loop that quits on finished, which gives a
 * blocking call that still handles events.
 */
#include "net/background.h"

#include "net/fetch.h"
#include "net/mail.h"

#include <QEventLoop>

namespace net {

Background::Background(QObject* parent) : QObject(parent) {}

Background::~Background() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

bool Background::start(Job job) {
    if (busy_) return false;
    if (worker_.joinable()) worker_.join();
    busy_ = true;
    // stop_ is cleared so that a stop asked for during the previous job does not end this one at
    // once.
    stop_ = false;
    // The job is moved into the thread. stop_ is passed by reference, so stop() reaches the
    // running job.
    worker_ = std::thread([this, job = std::move(job)] {
        Result r = job(stop_);
        // Dropped if this object is gone; its destructor joins us first.
        QMetaObject::invokeMethod(
            this, [this, r] { jobEnded(r); }, Qt::QueuedConnection);
    });
    return true;
}

void Background::stop() {
    stop_ = true;
}

void Background::jobEnded(const Result& result) {
    if (worker_.joinable()) worker_.join();
    busy_ = false;
    emit finished(result);
}

Result Background::run(Job job) {
    Result result;
    // This preset error is returned only when busy; otherwise the job's own result replaces it.
    result.error = QStringLiteral("Another transfer is running");
    if (busy_) return result;
    QEventLoop loop;
    // finished comes through the queued jobEnded, so it cannot arrive before loop.exec() is
    // running.
    auto conn = connect(this, &Background::finished, &loop, [&](const Result& r) {
        result = r;
        loop.quit();
    });
    (void)start(std::move(job)); // not busy: checked above
    loop.exec();
    // Disconnected so that later finished signals do not reach the destroyed local loop and
    // result.
    disconnect(conn);
    return result;
}

Background::Job fetchJob(const QString& address, const QString& file) {
    // address and file are captured by value, so the job does not depend on the caller's strings
    // once it runs on the worker.
    return [address, file](const StopFlag& stop) { return fetchFile(address, file, &stop); };
}

Background::Job mailJob(const MailServer& server, const MailMessage& message) {
    return [server, message](const StopFlag& stop) { return sendMail(server, message, &stop); };
}

} // namespace net
