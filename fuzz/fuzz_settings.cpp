// The XML settings reader of the reader application on untrusted files: the
// map it reads is written back and read again, which must neither fail nor
// grow beyond the reader's key cap.

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Qira/Options/XmlSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Corvane::Qira;
    QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    ReadXmlSettings(in, map);
    if (map.size() > kXmlSettingsMaxKeys) std::abort();

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (!WriteXmlSettings(out, map)) std::abort();
    QBuffer again(&written);
    again.open(QIODevice::ReadOnly);
    QSettings::SettingsMap back;
    ReadXmlSettings(again, back);
    // Every key written comes back (keys no element can name are left out
    // by the writer; whitespace-only and empty values vanish on reading).
    if (back.size() > map.size()) std::abort();
    return 0;
}
