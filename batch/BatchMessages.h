#pragma once
// The batch's own message texts that no language file carries (English), in
// one place. The language texts themselves are in LanguageTexts.

#include <QString>

namespace batch::messages {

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

// Told for a picture whose output an earlier picture of the same run wrote:
// keeping the first result matters more than the second.
inline QString madeInThisRun(const QString &destination, const QString &madeFrom)
{
    return QStringLiteral("Its output would replace \"%1\", made from \"%2\" in this run.").arg(destination, madeFrom);
}

// Told for a picture whose output would take the place of another picture
// of the same run, the original of another output: no original is replaced
// by an output of its own run.
inline QString wouldReplacePictureOfRun(const QString &destination, const QString &picture)
{
    return QStringLiteral("Its output \"%1\" would replace the picture \"%2\" of this run.").arg(destination, picture);
}

inline QString linkNotFollowed()
{
    return QStringLiteral("it is a link that belongs to another user, so nothing is written through it");
}

// A link someone else planted to a picture they could not read themselves.
inline QString linkedPictureNotRead(const QString &link)
{
    return QStringLiteral("The picture \"%1\" is not read: it is a link that belongs to another user and leads to a "
                          "picture that is not theirs.")
        .arg(link);
}

inline QString folderReplacedByLink(const QString &picture)
{
    return QStringLiteral("The picture \"%1\" is not read: a folder on its path was replaced by a link after it "
                          "was listed.")
        .arg(picture);
}

inline QString pictureChangedWhileOpened(const QString &picture)
{
    return QStringLiteral("The picture \"%1\" cannot be read: it changed while it was being opened.").arg(picture);
}

inline QString changedWhileOpened()
{
    return QStringLiteral("it changed while it was being opened");
}

inline QString notAFolder()
{
    return QStringLiteral("it is not a folder");
}

inline QString componentCannotCheck()
{
    return QStringLiteral("The imaging component cannot tell what it would convert without converting it "
                          "(it has no CheckEx), so a dry run cannot promise anything.");
}

inline QString componentCannotFit()
{
    return QStringLiteral("The imaging component cannot write a picture within a number of bytes (it has no "
                          "ConvertWithinEx).");
}

inline QString notEnoughMemory()
{
    return QStringLiteral("Not enough memory.");
}

inline QString conversionStopped()
{
    return QStringLiteral("The conversion stopped unexpectedly.");
}

} // namespace batch::messages
