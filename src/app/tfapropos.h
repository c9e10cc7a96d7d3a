#pragma once
// "A propos": product name and version, the data folder in use, closed by OK.

#include <QDialog>

class QLabel;

namespace app {

inline constexpr const char* ProductName = "Palvoritenda";
inline constexpr const char* ProductVersion = PALVORITENDA_VERSION;

class Tfapropos : public QDialog {
    Q_OBJECT
public:
    explicit Tfapropos(QWidget* parent = nullptr);

    // Which folder this run keeps its data in.
    void setDataFolder(const QString& folder);

private:
    QLabel* dataFolder_;
};

} // namespace app
