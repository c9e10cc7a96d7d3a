#pragma once
// "A propos": product name and version, closed by OK.

#include <QDialog>

namespace app {

inline constexpr const char* ProductName = "Palvoritenda";
inline constexpr const char* ProductVersion = PALVORITENDA_VERSION;

class Tfapropos : public QDialog {
    Q_OBJECT
public:
    explicit Tfapropos(QWidget* parent = nullptr);
};

} // namespace app
