#pragma once
// Runs one transfer at a time on a worker thread, so the window thread keeps
// repainting and a stop button takes effect while the network waits.

#include "net/result.h"

#include <QObject>
#include <functional>
#include <thread>

namespace net {

class Background : public QObject {
    Q_OBJECT
public:
    using Job = std::function<Result(const StopFlag& stop)>;

    explicit Background(QObject* parent = nullptr);
    // Stops a running job and waits for it (within about a second).
    ~Background() override;

    // Starts `job` on a worker thread; finished() follows on this object's
    // thread. False while another job runs.
    [[nodiscard]] bool start(Job job);
    // Asks the running job to end; its result comes as Stopped.
    void stop();
    bool busy() const { return busy_; }

    // The blocking form for a window: starts `job` and handles this thread's
    // events until it ends, then returns its result.
    [[nodiscard]] Result run(Job job);

signals:
    void finished(const net::Result& result);

private:
    void jobEnded(const Result& result);

    StopFlag stop_{false};
    std::thread worker_;
    bool busy_ = false;
};

// A GET of `address` into `file` as a job (see fetch.h).
Background::Job fetchJob(const QString& address, const QString& file);
struct MailServer;
struct MailMessage;
// A submission of `message` as a job (see mail.h).
Background::Job mailJob(const MailServer& server, const MailMessage& message);

} // namespace net

Q_DECLARE_METATYPE(net::Result)
