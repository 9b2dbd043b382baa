#pragma once

#include "platform/drive/dos_drives.h"

#include <QByteArray>

#include <optional>

// Sets an environment variable for as long as it lives, then puts back what
// was there before, or unsets it when nothing was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_previous(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(m_name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_had;
};

// SCOUTLY_DRIVES as the user set it, with the program's drive table loaded
// from it; afterwards the variable is put back and the table loaded again.
class ScopedDriveVariable {
public:
    explicit ScopedDriveVariable(const QByteArray& value)
    {
        m_variable.emplace("SCOUTLY_DRIVES", value);
        platform::DriveTable::instance().loadFromEnvironment();
    }
    ~ScopedDriveVariable()
    {
        m_variable.reset();
        platform::DriveTable::instance().loadFromEnvironment();
    }
    ScopedDriveVariable(const ScopedDriveVariable&) = delete;
    ScopedDriveVariable& operator=(const ScopedDriveVariable&) = delete;

private:
    std::optional<ScopedEnvironment> m_variable;
};
