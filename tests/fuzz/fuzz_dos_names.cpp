// The mapping between host names and DOS names. The input is a host name as
// it stands, checked against the reference decoder and for the exact round
// trip; read as UTF-16 units it is also a DOS name that no host need give,
// which must name the host file the reference reading gives, without a
// separator or zero byte.

#include "fuzz/fuzz_check.h"
#include "platform/drive/dos_names.h"
#include "support/reference_models.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view host(reinterpret_cast<const char*>(data), size);
    const QString dos = platform::hostNameToDos(host);
    const std::string story = "host name " + fuzz::hex(QByteArrayView(data, static_cast<qsizetype>(size))) +
                              "\nDOS name " + fuzz::units(dos);
    fuzz::check(dos == reference::hostNameToDos(host), "hostNameToDos decodes like the reference",
                story + "\nreference " + fuzz::units(reference::hostNameToDos(host)));
    fuzz::check(platform::dosNameToHost(dos) == host, "dosNameToHost restores every byte", story);
    fuzz::check(!dos.contains(QLatin1Char('\\')), "a DOS name holds no back-slash", story);
    fuzz::check(dos.size() <= static_cast<qsizetype>(size), "a DOS name is no longer than its host name",
                story);
    bool plain = true;
    for (const char c : host)
        plain = plain && static_cast<unsigned char>(c) < 0x80 && c != '\\';
    fuzz::check(platform::isPlainAscii(host) == plain, "isPlainAscii", story);

    // Pairs of bytes as UTF-16 units; the separator and the zero byte, which
    // the path layer refuses in a name before it maps one, become '_'.
    QString typed;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        typed += QChar(unit == u'/' || unit == 0 ? u'_' : unit);
    }
    const std::string named = platform::dosNameToHost(typed);
    const std::string typedStory = "DOS name " + fuzz::units(typed) + "\nhost name " + fuzz::hex(named);
    fuzz::check(named == reference::dosNameToHost(typed), "dosNameToHost maps like the reference",
                typedStory + "\nreference " + fuzz::hex(reference::dosNameToHost(typed)));
    fuzz::check(named.find('/') == std::string::npos, "no DOS name gives a host name with '/'", typedStory);
    fuzz::check(named.find('\0') == std::string::npos, "no DOS name gives a host name with a zero byte",
                typedStory);
    const QString listed = platform::hostNameToDos(named);
    fuzz::check(platform::dosNameToHost(listed) == named, "the listed name names the same host file",
                typedStory + "\nlisted " + fuzz::units(listed));
    return 0;
}
