#pragma once
// Entry boxes with keyboard behaviour of their own: amounts that take either
// decimal key, and criterion boxes that type in capitals.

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

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Keys keys_;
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
