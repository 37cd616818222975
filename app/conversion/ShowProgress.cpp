/*
 * Sets the progress bar to the percent that progressPercent gives for AktDat of AnzDat and returns
 * that percent as text, or empty text when it gives none.
 */
#include "ConversionRules.h"
#include "ConversionView.h"
#include "qbProgressBar/Identity.h"

QString ShowProgress(const com::ObjectPtr &status, qint32 AktDat, qint32 AnzDat)
{
    const std::optional<qint16> percent = batch::progressPercent(AktDat, AnzDat);
    if (!percent)
        return QString();
    com::putProperty(status, qb::DispIdValue, QVariant::fromValue(*percent));
    return QString::number(*percent);
}
