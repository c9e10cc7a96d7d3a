#pragma once
// Handing files and web addresses to the rest of the desktop.

#include <QString>

namespace ui {

class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens a file with the application associated with its type; false on failure.
    virtual bool openFile(const QString& path) = 0;
    // Opens a web address in the default browser; false on failure.
    virtual bool openAddress(const QString& address) = 0;
};

class QtDesktop : public Desktop {
public:
    bool openFile(const QString& path) override;
    bool openAddress(const QString& address) override;
};

} // namespace ui
