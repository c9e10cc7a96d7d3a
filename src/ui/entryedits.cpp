/*
 * Line edits with custom key handling. AmountEdit turns a typed "." (and "," unless it is DotOnly)
 * into the decimal separator from store and says what is wrong with its text. UpperCaseEdit and
 * typeInCapitals install a validator that changes each character to its capital.
 */
#include "ui/entryedits.h"

#include "store/money.h"

#include <QKeyEvent>
#include <QValidator>

namespace ui {

AmountEdit::AmountEdit(QWidget* parent, Keys keys) : QLineEdit(parent), keys_(keys) {}

store::TypedAmount AmountEdit::amount() const {
    return store::readAmount(text(), negativeAllowed_);
}

QString AmountEdit::refusal(const QString& subject) const {
    // amount() parses the text again on every call, so the message always matches what is typed
    // now.
    switch (amount().problem) {
    case store::AmountProblem::None:
        return {};
    case store::AmountProblem::NotAnAmount:
        return subject + QString::fromUtf8(" est incorrect");
    case store::AmountProblem::Negative:
        return subject + QString::fromUtf8(" ne peut pas être négatif");
    case store::AmountProblem::OutOfRange:
        break;
    }
    // Only OutOfRange reaches this point, and the range it names depends on whether negatives are
    // allowed.
    return subject + (negativeAllowed_ ? QString::fromUtf8(" doit être compris entre "
                                                           "-9 999 999,99 et 99 999 999,99")
                                       : QString::fromUtf8(" ne peut pas dépasser 99 999 999,99"));
}

void AmountEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    bool replace =
        text == QLatin1String(".") || (keys_ == Keys::DotAndComma && text == QLatin1String(","));
    if (!replace) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The substitute event carries the separator as its text and no keypad flag, so QLineEdit
    // inserts that character; its accepted state is then copied back to the original event.
    QKeyEvent swapped(event->type(), Qt::Key_unknown, event->modifiers() & ~Qt::KeypadModifier,
                      QString(store::decimalSeparator()), event->isAutoRepeat(), event->count());
    QLineEdit::keyPressEvent(&swapped);
    event->setAccepted(swapped.isAccepted());
}

namespace {

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // One character for one, so the cursor stays put ("ß" has no single capital).
        for (QChar& c : input)
            c = c.toUpper();
        return Acceptable;
    }
};

} // namespace

UpperCaseEdit::UpperCaseEdit(QWidget* parent, int maxLength) : QLineEdit(parent) {
    setMaxLength(maxLength);
    // The validator is parented to the edit, so it is deleted along with it.
    setValidator(new UpperCaseValidator(this));
}

void typeInCapitals(QLineEdit* edit) {
    edit->setValidator(new UpperCaseValidator(edit));
}

} // namespace ui
