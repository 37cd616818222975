#include "ConversionRules.h"
#include "define_global_vars.h"
#include "ConversionView.h"
#include "qbProgressBar/Identity.h"

#include "Dialogs.h"
#include "SkinAccessibility.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStringList>

#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void emptyLabels(ConversionView &view)
{
    skinaccess::showText(view.cur_work_on, QString());
    skinaccess::showText(view.status_prozent, QString());
}

// Why the file was not deleted; empty when it is gone. A file that nobody may write to is
// kept: its owner protected it, and deleting is final.
// By its bytes, so a name that is not UTF-8 is deleted too.
QString deleteFile(const filepath::Path &path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
        && !(status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return QStringLiteral("The file is write-protected.");
    if (::unlink(path.c_str()) != 0)
        return QString::fromStdString(std::generic_category().message(errno));
    return QString();
}

QString notDeletedReport(const QStringList &failures)
{
    return QStringLiteral("These files could not be deleted:\n") + failures.join(QLatin1Char('\n'));
}

} // namespace

void Drive1_Change(ConversionView &view)
{
    const QString drive = view.Drive1->drive();
    // A volume that cannot be read leaves the lists where they were.
    for (const QString &folder : {view.Drive1->currentFolder(drive), drive}) {
        if (DirListBox::canOpen(folder)) {
            view.Dir1->setPath(folder);
            break;
        }
    }
    emptyLabels(view);
}

void Dir1_Change(ConversionView &view)
{
    view.File1->setPath(view.Dir1->path());
    view.Drive1->rememberFolder(view.Dir1->path());
    emptyLabels(view);
}

void select_all_Click(ConversionView &view)
{
    skinaccess::showText(view.status_prozent, QString());
    for (int index = 0; index < view.File1->ListCount(); ++index)
        view.File1->setSelected(index, true);
}

void Command4_Click(ConversionView &view)
{
    view.File1->Refresh();
    emptyLabels(view);
}

void loeschen_Click(ConversionView &view)
{
    com::putProperty(view.progress02, qb::DispIdValue, QVariant::fromValue(qint16(0)));
    emptyLabels(view);

    // The list is read again only after the walk, so the positions stay those the user saw.
    QStringList failures;
    for (int index = 0; index < view.File1->ListCount(); ++index) {
        if (!view.File1->Selected(index))
            continue;
        const QString name = view.File1->List(index);
        const QString failure = deleteFile(filepath::Path::fromText(view.Dir1->path()) / view.File1->FileName(index));
        if (!failure.isEmpty())
            failures << name + QStringLiteral(": ") + failure;
    }
    view.File1->Refresh();

    if (!failures.isEmpty())
        dialogs::showMessage({view.form, ApplicationTitle, notDeletedReport(failures)});
}

void connectPictureBrowser(ConversionView &view)
{
    QObject::connect(view.Drive1, &DriveListBox::Change, view.Drive1, [&view] { Drive1_Change(view); });
    QObject::connect(view.Dir1, &DirListBox::Change, view.Dir1, [&view] { Dir1_Change(view); });
}
