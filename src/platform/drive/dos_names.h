#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

// Host file names are bytes; the program speaks DOS names, which are text.
// The mapping round-trips every byte: a host name is decoded as strict UTF-8;
// a byte that is not part of a valid sequence becomes U+DC00 + byte, a
// back-slash becomes U+F05C, and a real U+F05C in a host name is carried as
// its three bytes escaped that way, so that the reverse mapping restores the
// exact bytes and no DOS name ever names a different host file.
namespace platform {

inline constexpr char16_t BackslashStandIn = 0xF05C;

QString hostNameToDos(std::string_view hostName);
// The same added to the end of a path: a plain ASCII name, as nearly every
// name is, without a string of its own on the way.
void appendHostNameAsDos(QString& path, std::string_view hostName);
std::string dosNameToHost(QStringView dosName);

// True when the name is plain ASCII without a back-slash, so that both
// mappings are the identity; the fast paths of the layer use it.
bool isPlainAscii(std::string_view hostName);

}  // namespace platform
