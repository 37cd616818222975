#include "DecoderWarnings.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <mutex>

namespace imaging {

namespace {

thread_local DecoderWarningTrap *activeTrap = nullptr;
QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;

constexpr const char *kJpegCategory = "qt.gui.imageio.jpeg";

bool fromDecoder(const QMessageLogContext &context, const QString &message)
{
    return (context.category && qstrcmp(context.category, kJpegCategory) == 0)
        || DecoderWarningTrap::meansDamage(message);
}

void catchDecoderMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (activeTrap && type == QtWarningMsg && fromDecoder(context, message)) {
        activeTrap->record(message);
        return;
    }
    // Qt hands back its default handler when none was installed before.
    if (previousHandler)
        previousHandler(type, context, message);
}

// The trap only hears what is logged: keep the JPEG reader's warnings on even
// when the user's logging rules silence them.
void keepJpegWarningsEnabled(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), kJpegCategory) == 0)
        category->setEnabled(QtWarningMsg, true);
}

} // namespace

// The handler is installed once for the life of the process and passes on
// everything it does not catch; the trap itself is per thread. Installing it
// per trap would chain handlers: two traps whose lives overlap on different
// threads would each restore the other's, and the handler would end up
// calling itself.
DecoderWarningTrap::DecoderWarningTrap() : m_outer(activeTrap)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        previousFilter = QLoggingCategory::installFilter(keepJpegWarningsEnabled);
        previousHandler = qInstallMessageHandler(catchDecoderMessages);
    });
    activeTrap = this;
}

DecoderWarningTrap::~DecoderWarningTrap()
{
    activeTrap = m_outer;
}

void DecoderWarningTrap::record(const QString &message)
{
    if (m_first.isEmpty())
        m_first = message.trimmed();
    if (m_damage.isEmpty() && meansDamage(message))
        m_damage = message.trimmed();
}

bool DecoderWarningTrap::meansDamage(const QString &message)
{
    // libjpeg's wording: "Premature end of JPEG file", "Corrupt JPEG data:
    // premature end of data segment", "... bad Huffman code", "... found
    // marker 0x.. instead of RST..".
    if (message.contains(QLatin1String("Premature end of JPEG file")))
        return true;
    if (message.contains(QLatin1String("Corrupt JPEG data"))) {
        // Stray bytes before a marker and a broken colour profile chunk leave
        // every pixel intact; cameras write the former routinely.
        return !message.contains(QLatin1String("extraneous bytes"))
            && !message.contains(QLatin1String("bad ICC marker"));
    }
    return false;
}

} // namespace imaging
