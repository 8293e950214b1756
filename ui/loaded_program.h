// The names and source lines of the program in memory, for every view that
// shows them. The frame replaces them with each load; a view reads them on
// the user-interface thread and listens for Changed.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class DebugInfo;

class LoadedProgram : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Null when the program has no names (an S-record file on its own).
    const DebugInfo* debugInfo() const { return info_.get(); }
    std::shared_ptr<const DebugInfo> sharedDebugInfo() const { return info_; }
    // The ELF file the names were read from; empty when there are none.
    const QString& namesFile() const { return namesFile_; }

    void Set(std::shared_ptr<const DebugInfo> info, const QString& namesFile) {
        info_ = std::move(info);
        namesFile_ = info_ ? namesFile : QString();
        emit Changed();
    }

signals:
    void Changed();

private:
    std::shared_ptr<const DebugInfo> info_;
    QString namesFile_;
};
