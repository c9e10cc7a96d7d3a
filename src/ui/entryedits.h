#pragma once
// Entry boxes with keyboard behaviour of their own: amounts that take either
// decimal key, and criterion boxes that type in capitals.

#include "store/money.h"

#include <QLineEdit>

namespace ui {

class AmountEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Keys {
        DotAndComma, // both keys give the locale's separator
        DotOnly,     // only "." is replaced (the stamp price box)
    };
    explicit AmountEdit(QWidget* parent = nullptr, Keys keys = Keys::DotAndComma);

    // Whether a negative amount is one the box may hold (not by default).
    void setNegativeAllowed(bool allowed) { negativeAllowed_ = allowed; }
    // The text read as an amount, with what is wrong with it.
    store::TypedAmount amount() const;
    // The window's message when the text is no amount the box may hold,
    // about `subject` ("Le montant payé"); empty when it is one.
    QString refusal(const QString& subject) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Keys keys_;
    bool negativeAllowed_ = false;
};

// Letters typed or pasted become capitals (accented ones included).
class UpperCaseEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit UpperCaseEdit(QWidget* parent = nullptr, int maxLength = 32767);
};

// The same for any line edit (the edit line of a drop-down box).
void typeInCapitals(QLineEdit* edit);

} // namespace ui
