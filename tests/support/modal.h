#pragma once
// Driving a modal window from a test: the actions run inside the window's own
// event loop once it is the active modal window, as a user's would.
//
//   testsupport::onModal("Tfcremodcpte", [&](QDialog* w) { ...; click ok; });
//   click("sajoutcompte"); // opens it; returns once it has closed
//
// A window the actions leave open is closed without saving and the test fails,
// so that a test never hangs on a forgotten window. Nested windows work the
// same way: schedule the inner one from inside the outer actions.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace testsupport {

inline void onModal(const QString& name, std::function<void(QDialog*)> actions,
                    int timeoutMs = 5000) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || modal->objectName() != name) {
            if (waited->elapsed() < timeoutMs) return;
            ADD_FAILURE() << name.toStdString() << " never opened";
        } else {
            poll->stop();
            actions(modal);
            if (modal->isVisible()) {
                ADD_FAILURE() << name.toStdString() << " was left open";
                modal->done(QDialog::Rejected);
            }
        }
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
}

template <class T = QWidget> T* child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(name);
    EXPECT_TRUE(w) << name;
    return w;
}

} // namespace testsupport
