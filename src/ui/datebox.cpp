#include "ui/datebox.h"

#include "ui/prompts.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace ui {

namespace {

const QString Format = QStringLiteral("dd/MM/yyyy");

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-');
}

} // namespace

DateBox::DateBox(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(Format);
    setCalendarPopup(true);
    lineEdit()->installEventFilter(this);
}

void DateBox::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool plain =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && text.size() == 1 && (text[0].isDigit() || isSeparator(text[0]))) {
        type(text[0]);
        event->accept();
        return;
    }
    if (typing_) {
        switch (event->key()) {
        case Qt::Key_Backspace:
            typed_.chop(typed_.endsWith(QLatin1Char('/')) ? 2 : 1);
            showTyped();
            event->accept();
            return;
        case Qt::Key_Escape:
            cancelTyping();
            event->accept();
            return;
        default:
            // Enter on a refused date does not reach the window's default button.
            if (!finishTyping()) {
                event->accept();
                return;
            }
        }
    }
    QDateEdit::keyPressEvent(event);
}

void DateBox::focusOutEvent(QFocusEvent* event) {
    finishTyping();
    QDateEdit::focusOutEvent(event);
}

void DateBox::mousePressEvent(QMouseEvent* event) {
    finishTyping();
    QDateEdit::mousePressEvent(event);
}

void DateBox::wheelEvent(QWheelEvent* event) {
    finishTyping();
    QDateEdit::wheelEvent(event);
}

void DateBox::hideEvent(QHideEvent* event) {
    // A window closed while a date was being typed keeps the date it showed before.
    cancelTyping();
    QDateEdit::hideEvent(event);
}

bool DateBox::eventFilter(QObject* watched, QEvent* event) {
    // A click in the text ends the typing before it moves the cursor.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) finishTyping();
    return QDateEdit::eventFilter(watched, event);
}

bool DateBox::focusNextPrevChild(bool next) {
    // Tab goes to the next control, not to the next part of the date: a
    // date is typed whole.
    if (!finishTyping()) return true;
    return QWidget::focusNextPrevChild(next);
}

void DateBox::type(QChar c) {
    if (!typing_) {
        typing_ = true;
        before_ = date();
        typed_.clear();
    }
    const int slashes = int(typed_.count(QLatin1Char('/')));
    const int section = int(typed_.size() - (typed_.lastIndexOf(QLatin1Char('/')) + 1));
    if (isSeparator(c)) {
        // "5/" is the 5th: the day or month gets its leading zero.
        if (slashes == 2 || section == 0) return;
        if (section == 1) typed_.insert(typed_.size() - 1, QLatin1Char('0'));
        typed_ += QLatin1Char('/');
    } else {
        if (slashes == 2 && section == 4) return;
        typed_ += c;
        if (slashes < 2 && section == 1) typed_ += QLatin1Char('/');
    }
    showTyped();
    if (typed_.size() == Format.size()) finishTyping();
}

void DateBox::showTyped() {
    // Without its signals, or the date edit would put its own date back.
    QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(typed_);
    lineEdit()->setCursorPosition(int(typed_.size()));
}

bool DateBox::finishTyping() {
    if (!typing_) return true;
    if (typed_.isEmpty()) {
        cancelTyping();
        return true;
    }
    typing_ = false;
    const QDate typed = QDate::fromString(typed_, Format);
    if (typed.isValid() && typed.year() >= 1900 && typed.year() <= 2099) {
        setDate(typed);
        return true;
    }
    QString why;
    if (typed_.size() != Format.size())
        why = QString::fromUtf8("La date %1 est incomplète : tapez le jour, le mois et l'année "
                                "sur quatre chiffres (jj/mm/aaaa).")
                  .arg(typed_);
    else if (!typed.isValid())
        why = QString::fromUtf8("La date %1 n'existe pas.").arg(typed_);
    else
        why = QString::fromUtf8("La date %1 n'est pas entre 1900 et 2099.").arg(typed_);
    setDate(before_);
    emit refused(why + QString::fromUtf8("\nLa date reste %1.").arg(before_.toString(Format)));
    return false;
}

void DateBox::cancelTyping() {
    if (!typing_) return;
    typing_ = false;
    setDate(before_);
}

void reportRefusedDates(QWidget* window, Prompts& prompts) {
    for (DateBox* box : window->findChildren<DateBox*>())
        // The windows it owns (a page's dialogs) report their own.
        if (box->window() == window->window())
            QObject::connect(box, &DateBox::refused, window, [&prompts](const QString& message) {
                prompts.warning(QString::fromUtf8("Opération Impossible"), message);
            });
}

} // namespace ui
