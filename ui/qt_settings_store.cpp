#include "ui/qt_settings_store.h"

#include <QStringList>

namespace {

QString GroupKey(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + '/' + QString::fromStdString(key);
}

}  // namespace

QtSettingsStore::QtSettingsStore() : settings_(kSettingsOrganization, kSettingsApplication) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile) : settings_(iniFile, QSettings::IniFormat) {}

std::string QtSettingsStore::GetProfileString(const std::string& section, const std::string& key,
                                              const std::string& defaultValue) {
    const QString name = GroupKey(section, key);
    if (!settings_.contains(name)) return defaultValue;
    const QVariant value = settings_.value(name);
    // A value edited by hand with a comma in it comes back as a list; the
    // program wants the text as it stands.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',').toStdString();
    return value.toString().toStdString();
}

void QtSettingsStore::WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
    settings_.setValue(GroupKey(section, key), QString::fromStdString(value));
    // Written through at once, as the program's other stores do: a crash
    // later on must not cost the value.
    settings_.sync();
}
