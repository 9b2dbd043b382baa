#include "platform/file_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

int16_t errorNumberFor(int err, Target target)
{
    switch (err) {
        case ENOMEDIUM:
            return ErrorNumber::DiskNotReady;
        case ENODEV:
        case ENXIO:
            return ErrorNumber::DeviceUnavailable;
        case ENOSPC:
        case EDQUOT:
            return ErrorNumber::DiskFull;
        case EEXIST:
            return ErrorNumber::FileAlreadyExists;
        case EIO:
            return ErrorNumber::InputOutput;
        case ENOENT:
            return target == Target::File ? ErrorNumber::FileNotFound : ErrorNumber::PathNotFound;
        case ENOTDIR:
            return ErrorNumber::PathNotFound;
        case EACCES:
        case EPERM:
            return ErrorNumber::PermissionDenied;
        default:
            return ErrorNumber::PathFileAccess;
    }
}

FileError::FileError(int16_t number, QString path, QString reason)
    : m_number(number), m_path(std::move(path)), m_reason(std::move(reason))
{
    QString text = QStringLiteral("error %1").arg(m_number);
    if (!m_path.isEmpty())
        text += QStringLiteral(": ") + m_path;
    if (!m_reason.isEmpty())
        text += QStringLiteral(": ") + m_reason;
    m_what = text.toStdString();
}

FileError FileError::fromErrno(int err, Target target, const QString& path)
{
    return FileError(errorNumberFor(err, target), path, QString::fromLocal8Bit(std::strerror(err)));
}

}  // namespace platform
