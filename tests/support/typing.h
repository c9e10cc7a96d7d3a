#pragma once
// Typing into and clicking on widgets as a user would, accented letters
// included (QTest::keyClicks aborts on characters outside ASCII).

#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

inline void typeText(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

inline void retype(QWidget* w, const QString& text) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    typeText(w, text);
}

// A double-click as the window system delivers it: press and release, then the
// double-click and its release (QTest::mouseDClick sends the double-click alone,
// so the first press, which picks the row, would be missing).
inline void doubleClick(QWidget* w, QPoint pos = {}) {
    QTest::mouseClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

} // namespace testsupport
