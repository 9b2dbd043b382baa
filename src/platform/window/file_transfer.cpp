// GLib before any Qt header: Qt defines "signals" as a macro.
#include <glib.h>

#include "platform/window/file_transfer.h"

#include "platform/drive/file_error.h"
#include "platform/drive/found_identity.h"
#include "platform/drive/found_path.h"
#include "platform/window/screen.h"
#include "platform/window/visible_text.h"
#include "platform/window/x11.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>

namespace platform {

namespace {

// The host path of a found file that is still the file found, or nothing.
std::optional<std::string> stillFound(const TransferredFile& file)
{
    std::optional<FoundPath> found;
    try {
        found.emplace(file.dosPath);
    } catch (const FileError&) {
        return std::nullopt;
    }
    // The name still the one found, leading to a regular file as the
    // listing that found it saw it.
    try {
        if (!foundFileNow(*found, file.found))
            return std::nullopt;
    } catch (const FileError&) {
        return std::nullopt;
    }
    return found->realHostPath();
}

QByteArray uriOf(const std::string& hostPath)
{
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(hostPath.c_str(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return {};
    }
    const QByteArray result(uri);
    g_free(uri);
    return result;
}

// The path as one line of plain text, or its URI where the path cannot be
// such a line.
QString lineFor(const std::string& hostPath, const QByteArray& uri)
{
    const QByteArray bytes(hostPath.data(), static_cast<qsizetype>(hostPath.size()));
    if (!g_utf8_validate(bytes.constData(), bytes.size(), nullptr))
        return QString::fromLatin1(uri);
    const QString path = QString::fromUtf8(bytes);
    // A character that a line of text does not show as itself (a line
    // break or another control character, which a terminal would act on, a
    // bidirectional control, which would show the path as another, a
    // separator or a character of no width) makes the line the URI.
    for (const char32_t c : path.toUcs4()) {
        if (!showsAsItself(c))
            return QString::fromLatin1(uri);
    }
    return path;
}

}  // namespace

std::unique_ptr<QMimeData> fileTransferData(const std::vector<TransferredFile>& files)
{
    QByteArrayList uris;
    QStringList lines;
    for (const TransferredFile& file : files) {
        const std::optional<std::string> host = stillFound(file);
        if (!host)
            continue;
        const QByteArray uri = uriOf(*host);
        if (uri.isEmpty())
            continue;
        uris << uri;
        lines << lineFor(*host, uri);
    }
    if (uris.isEmpty())
        return nullptr;

    auto data = std::make_unique<QMimeData>();
    // Qt keeps a URI list as its URLs, whatever bytes it is given, and
    // writes it for another program one URI a line, each line ended by CR LF
    // (RFC 2483).
    QList<QUrl> urls;
    for (const QByteArray& uri : uris)
        urls << QUrl::fromEncoded(uri, QUrl::StrictMode);
    data->setUrls(urls);
    data->setText(lines.join(u'\n'));
    // GNOME's file manager pastes files from this form, KDE's from the URI
    // list; neither then moves them, since nothing says "cut".
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + uris.join('\n'));
    return data;
}

namespace {

ClipboardOwner g_owner;

bool ownsClipboard()
{
    return g_owner ? g_owner() : x11::ownsSelection("CLIPBOARD");
}

// The same data again, for a second try: the clipboard takes what it is
// given, and does nothing for data it holds already.
std::unique_ptr<QMimeData> copyOf(const QMimeData& data)
{
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : data.formats())
        copy->setData(format, data.data(format));
    return copy;
}

}  // namespace

void copyToClipboard(std::unique_ptr<QMimeData> data, QWindow* window)
{
    if (!data)
        return;
    std::unique_ptr<QMimeData> again = copyOf(*data);
    QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
    if (ownsClipboard())
        return;
    // The X server refuses a selection asked for with a time older than the
    // last change of it: Qt asks with the time of the last event it saw,
    // and another program may have taken the clipboard since (a clipboard
    // manager between the key press and the request). Asked again with the
    // server's time now.
    x11::takeServerTime(window);
    QGuiApplication::clipboard()->setMimeData(again.release(), QClipboard::Clipboard);
    if (!ownsClipboard())
        beep();
}

void setClipboardOwner(ClipboardOwner owner)
{
    g_owner = std::move(owner);
}

}  // namespace platform
