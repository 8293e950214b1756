// The per-user settings store on the desktop: QSettings of organisation
// "M68HC11" and application "Zentrel", one group per section.
#pragma once

#include <QSettings>
#include <QString>

#include "run/settings.h"

inline constexpr const char* kSettingsOrganization = "M68HC11";
inline constexpr const char* kSettingsApplication = "Zentrel";

class QtSettingsStore : public SettingsStore {
public:
    // The user's own store.
    QtSettingsStore();
    // A store in the given INI file, so a test never touches the user's.
    explicit QtSettingsStore(const QString& iniFile);

    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) override;
    void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;

private:
    QSettings settings_;
};
