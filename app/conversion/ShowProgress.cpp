#include "Batch.h"
#include "ConversionRules.h"
#include "ConversionView.h"

QString ShowProgress(const com::ObjectPtr &status, qint32 AktDat, qint32 AnzDat)
{
    const std::optional<qint16> percent = conversion::progressPercent(AktDat, AnzDat);
    if (!percent)
        return QString();
    com::putProperty(status, conversion::ProgressValueId, QVariant::fromValue(*percent));
    return QString::number(*percent);
}
