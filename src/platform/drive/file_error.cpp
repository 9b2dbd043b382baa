#include "platform/drive/file_error.h"

#include <cerrno>
#include <string.h>
#include <utility>

namespace platform {

int16_t errorNumberFor(int err, Target target)
{
    switch (err) {
        case ENOMEDIUM:
        case ETIMEDOUT:  // a file system that did not answer in time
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

QString errorText(int err)
{
    // strerror_r, not strerror: a worker may describe a failure while the
    // window's thread describes another. (The GNU form returns the text,
    // in the buffer or in its own table.)
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(err, buffer, sizeof buffer));
}

bool isOutOfDescriptors(const FileError& error)
{
    return error.systemError() == EMFILE || error.systemError() == ENFILE;
}

FileError FileError::fromErrno(int err, Target target, const QString& path)
{
    FileError error(errorNumberFor(err, target), path, errorText(err));
    error.m_systemError = err;
    return error;
}

}  // namespace platform
