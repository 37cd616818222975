#include "OptionsPanel.h"

#include "Dialogs.h"
#include "com/Automation.h"
#include "progressbar/Identity.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

void openPanel(PanelWindow &window)
{
    while (window.heightTwips() < options::ExpandedTwips) {
        window.setHeightTwips(window.heightTwips() + options::StepTwips);
        window.showWindow();
    }
}

void closePanel(PanelWindow &window)
{
    while (window.heightTwips() > options::CollapsedTwips) {
        window.setHeightTwips(window.heightTwips() - options::StepTwips);
        window.showWindow();
    }
}

} // namespace

void optionen_Click(OptionsView &view)
{
    com::putProperty(view.progress02, qb::DispIdValue, QVariant::fromValue(qint16(0)));
    view.cur_work_on->setText(QString());
    if (view.window->heightTwips() == options::CollapsedTwips)
        openPanel(*view.window);
    else
        closePanel(*view.window);
}

void gleicher_ordner_no_MouseDown(OptionsView &view)
{
    view.gleicher_ordner_no->hide();
    view.same_dir_mousedown->show();
}

void gleicher_ordner_no_MouseUp(OptionsView &view)
{
    view.same_dir_mousedown->hide();
    view.gleicher_ordner_no->hide();
    view.gleicher_ordner_yes->show();
    view.neuer_ordner_yes->hide();
    view.neuer_ordner_no->show();
    view.neuer_ordner->setEnabled(false);
    view.cf_mousedown->hide();
    view.cf_yes->hide();
    view.cf_no->show();
    view.custom_folder->hide();
}

void neuer_ordner_no_MouseDown(OptionsView &view)
{
    view.neuer_ordner_no->hide();
    view.new_dir_mousedown->show();
}

void neuer_ordner_no_MouseUp(OptionsView &view)
{
    view.new_dir_mousedown->hide();
    view.gleicher_ordner_no->show();
    view.gleicher_ordner_yes->hide();
    view.neuer_ordner_no->hide();
    view.neuer_ordner_yes->show();
    view.neuer_ordner->setEnabled(true);
    view.neuer_ordner->setFocus(Qt::MouseFocusReason);
    view.cf_mousedown->hide();
    view.cf_yes->hide();
    view.cf_no->show();
    view.custom_folder->hide();
}

void cf_no_MouseDown(OptionsView &view)
{
    view.cf_no->hide();
    view.cf_mousedown->show();
}

void cf_no_MouseUp(OptionsView &view)
{
    view.gleicher_ordner_no->show();
    view.gleicher_ordner_yes->hide();
    view.neuer_ordner_no->show();
    view.neuer_ordner_yes->hide();
    view.neuer_ordner->setEnabled(false);
    view.cf_mousedown->hide();
    view.cf_yes->show();
    view.custom_folder->show();
}

void kleinere_yes_MouseDown(OptionsView &view)
{
    view.kleinere_mousedown->show();
    view.kleinere_yes->hide();
}

void kleinere_yes_MouseUp(OptionsView &view)
{
    view.kleinere_mousedown->hide();
    view.kleinere_no->show();
}

void kleinere_no_MouseDown(OptionsView &view)
{
    view.kleinere_mousedown->show();
    view.kleinere_no->hide();
}

void kleinere_no_MouseUp(OptionsView &view)
{
    view.kleinere_mousedown->hide();
    view.kleinere_yes->show();
}

void custom_folder_Click(OptionsView &view)
{
    // On this platform the root of the file system stands for the root of drive C.
    const QString caption = view.cf_path->text();
    const QString instruction = caption.isEmpty() ? QStringLiteral("/") : caption;
    // Like a fixed text buffer, the answer ends at its first NUL character.
    const QString chosen = dialogs::browseForFolder(view.form, instruction).section(QChar(0), 0, 0);
    if (!chosen.isEmpty())
        view.cf_path->setText(chosen);
}
