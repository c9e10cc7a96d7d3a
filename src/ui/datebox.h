#pragma once
// A date box (dd/MM/yyyy, calendar pop-up) where digits typed anywhere in it
// make a whole new date, the separators coming by themselves ("29022027",
// "5/3/2024"). The date is taken when it is complete and leaving the box,
// Enter or the last digit ends the typing; a date that does not exist, or
// lies outside 1900-2099, leaves the box as it was and is said through
// `refused`.

#include <QDate>
#include <QDateEdit>

namespace ui {

class Prompts;

class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    // A date being typed, not taken yet.
    bool isTyping() const { return typing_; }

signals:
    // The typed date was not taken: the French sentence saying why.
    void refused(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void type(QChar c);
    void showTyped();
    // Ends the typing: the typed date taken, or the box put back. False when refused.
    bool finishTyping();
    void cancelTyping();

    bool typing_ = false;
    QString typed_;
    QDate before_;
};

// Every date box of `window` (not of the windows it owns) says its refusals
// in a warning box.
void reportRefusedDates(QWidget* window, Prompts& prompts);

} // namespace ui
