#pragma once
// The batch's own message texts that no language file carries (English), in
// one place. The language texts themselves are in LanguageTexts.

#include <QString>

namespace conversion::messages {

// The closing text of a batch stopped with Escape when the language folder
// has no BATCH_STOPPED text; the number converted follows it.
inline QString stoppedFallback()
{
    return QStringLiteral("Stopped. Pictures converted: ");
}

inline QString widthUnusable(const QString &widthText, qint32 largest)
{
    return QStringLiteral("The new width \"%1\" is not a usable number of pixels: give a whole number from 1 to %2.")
        .arg(widthText)
        .arg(largest);
}

inline QString noNewHeight(qint32 sourceWidth, qint32 sourceHeight, qint32 width)
{
    return QStringLiteral("A picture of %1 x %2 pixels has no new height at the width %3.")
        .arg(sourceWidth)
        .arg(sourceHeight)
        .arg(width);
}

inline QString wouldReplaceSource(const QString &destination)
{
    return QStringLiteral("The output \"%1\" would replace the picture itself; "
                          "choose a subfolder name or another output folder.")
        .arg(destination);
}

inline QString outputFolderNotWritable(const QString &folder, const QString &reason)
{
    return QStringLiteral("The output folder \"%1\" cannot be written: %2.").arg(folder, reason);
}

inline QString notAFolder()
{
    return QStringLiteral("it is not a folder");
}

inline QString notEnoughMemory()
{
    return QStringLiteral("Not enough memory.");
}

inline QString conversionStopped()
{
    return QStringLiteral("The conversion stopped unexpectedly.");
}

} // namespace conversion::messages
