#include "Form1.h"

#include "com/ControlHost.h"
#include "ControlLayout.h"
#include "Credits.h"
#include "FocusHandOff.h"
#include "HelpWindow.h"
#include "LanguageINI.h"
#include "OptionToggle.h"
#include "SaveSettings.h"
#include "Settings.h"
#include "Skin.h"
#include "SkinLook.h"
#include "SkinWidgets.h"
#include "WindowAccessibility.h"
#include "WindowDrag.h"
#include "qbProgressBar/Identity.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>

namespace {

// Where the window's client area starts on the screen, in pixels.
constexpr QPoint StartPosition(151, 128);
// The client area as laid out: 7530 x 6465 twips.
constexpr float LaidOutHeightTwips = 6465.0f;
constexpr int LaidOutWidthTwips = 7530;

WindowParts withBar(const BarFactory &barFactory)
{
    WindowParts parts;
    parts.createBar = barFactory;
    return parts;
}

QWidget *createControl(const layout::Control &row, QWidget *form)
{
    using layout::Kind;
    const QString text = QString::fromUtf8(row.text);
    switch (row.kind) {
    case Kind::Label: {
        auto *label = new SkinLabel(form);
        label->setText(text);
        return label;
    }
    case Kind::Picture: return new PictureBox(form);
    case Kind::PictureButton: return new PictureButton(form);
    case Kind::TextButton: return new QPushButton(text, form);
    case Kind::TextBox: return new QLineEdit(text, form);
    case Kind::DriveList: return new DriveListBox(form);
    case Kind::FolderList: return new DirListBox(form);
    case Kind::FileList: return new FileListBox(form);
    case Kind::ProgressBar: break;
    }
    return nullptr;
}

void applyRow(QWidget *control, const layout::Control &row)
{
    control->setObjectName(QString::fromLatin1(row.name));
    control->setGeometry(row.pixels());
    control->setToolTip(QString::fromUtf8(row.toolTip));
    control->setEnabled(row.enabled);
    if (!row.visible)
        control->hide();
    if (row.handCursor)
        control->setCursor(skin::handCursor());
}

bool isWindowed(layout::Kind kind)
{
    using layout::Kind;
    return kind != Kind::Label && kind != Kind::Picture;
}

QPixmap togglePicture(layout::ToggleCell::Picture::Role role)
{
    switch (role) {
    case layout::ToggleCell::Picture::Yes: return skin::toggleYes();
    case layout::ToggleCell::Picture::No: return skin::toggleNo();
    case layout::ToggleCell::Picture::Pressed: break;
    }
    return skin::togglePressed();
}

} // namespace

StartUpError::StartUpError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

HostedBar createProgressBar(QWidget *form, const QRect &geometry)
{
    HostedBar bar;
    bar.host = std::make_shared<com::ControlHost>(QString::fromLatin1(qb::ProgId), form, geometry);
    if (!bar.host->control()) {
        bar.error = bar.host->error();
        bar.host.reset();
        return bar;
    }
    // The window's stored form of the bar: its extent, the orange bar colour
    // and the smooth bar.
    com::PropertyBag stored({{QStringLiteral("_extentx"), 5292},
                             {QStringLiteral("_extenty"), 212},
                             {QStringLiteral("forecolor"), 0x000080FF},
                             {QStringLiteral("scrolling"), 1}});
    const com::HResult hr = bar.host->load(&stored);
    if (com::failed(hr)) {
        bar.error = QStringLiteral("The progress bar could not load its settings (status 0x%1).")
                        .arg(quint32(hr), 8, 16, QLatin1Char('0'));
        bar.host.reset();
        return bar;
    }
    bar.control = bar.host->control();
    return bar;
}

template <class Control>
Control *Form1::child(const char *name) const
{
    auto *control = qobject_cast<Control *>(findChild<QWidget *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly));
    Q_ASSERT_X(control, "Form1", name);
    return control;
}

Form1::Form1(const BarFactory &barFactory, QWidget *parent) : Form1(withBar(barFactory), parent) {}

Form1::Form1(WindowParts parts, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_exit(std::move(parts.exit))
    , m_move(std::move(parts.move))
{
    m_conversion.createComponent = std::move(parts.createComponent);
    m_conversion.tuning = std::move(parts.tuning);
    windowaccess::install();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvek - Skalvo"));
    setWindowIcon(skin::windowIcon());
    resize(layout::toPixels(LaidOutWidthTwips), 0);
    setHeightTwips(LaidOutHeightTwips);
    move(StartPosition);

    createControls();
    createToggleCells();
    hostProgressBar(parts.createBar);
    applyLook();
    setTabOrder();
    setUpKeyboard();
    connectHandlers();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    QList<QWidget *> windowed;
    for (const layout::Control &row : layout::controls()) {
        QWidget *control = createControl(row, this);
        if (!control)
            continue;
        applyRow(control, row);
        if (isWindowed(row.kind))
            windowed.append(control);
    }
    // Buttons, text boxes and lists lie in front of every label and picture.
    for (QWidget *control : windowed)
        control->raise();

    info = child<SkinLabel>("info");
    Image1 = child<PictureBox>("Image1");
    Dir1 = child<DirListBox>("Dir1");
    File1 = child<FileListBox>("File1");
    Drive1 = child<DriveListBox>("Drive1");
    loeschen = child<PictureButton>("loeschen");
    Command4 = child<PictureButton>("Command4");
    select_all = child<PictureButton>("select_all");
    cur_work_on = child<SkinLabel>("cur_work_on");
    optionen = child<PictureButton>("optionen");
    Command2 = child<PictureButton>("Command2");
    umwandeln_button = child<PictureButton>("umwandeln_button");
    status_prozent = child<SkinLabel>("status_prozent");
    options_back = child<PictureBox>("options_back");
    Optionen01 = child<SkinLabel>("Optionen01");
    neue_breite = child<QLineEdit>("neue_breite");
    breiten_einheit = child<SkinLabel>("breiten_einheit");
    bereits_kleinere = child<SkinLabel>("bereits_kleinere");
    Optionen02 = child<SkinLabel>("Optionen02");
    Optionen03 = child<SkinLabel>("Optionen03");
    neuer_ordner = child<QLineEdit>("neuer_ordner");
    ordner_name = child<SkinLabel>("ordner_name");
    existing_folder = child<SkinLabel>("existing_folder");
    custom_folder = child<QPushButton>("custom_folder");
    cf_path = child<SkinLabel>("cf_path");
    settings = child<PictureButton>("settings");

    // Of the labels, two are pressed like buttons, and three tell how the
    // work goes or what was chosen.
    Image1->setPresence(SkinLabel::Presence::Button);
    info->setPresence(SkinLabel::Presence::Button);
    cur_work_on->setPresence(SkinLabel::Presence::StatusLine);
    status_prozent->setPresence(SkinLabel::Presence::Field);
    cf_path->setPresence(SkinLabel::Presence::Field);

    options_back->setPicture(skin::optionsBackground());
    Image1->setPicture(skin::closePicture());
    for (QLineEdit *box : {neue_breite, neuer_ordner})
        box->setValidator(new SingleLineValidator(box));
}

void Form1::createToggleCells()
{
    QHash<QString, QWidget *> made;
    for (const layout::ToggleCell &cell : layout::toggleCells()) {
        auto *toggle = new OptionToggle(this);
        toggle->setObjectName(QString::fromLatin1(cell.name));
        toggle->setGeometry(layout::toPixels(cell.left), layout::toPixels(cell.top),
                            layout::toPixels(layout::ToggleCellTwips), layout::toPixels(layout::ToggleCellTwips));
        made.insert(toggle->objectName(), toggle);
        PictureBox *yes = nullptr;
        for (const auto &picture : {cell.back, cell.middle, cell.front}) {
            const QString name = QString::fromLatin1(picture.name);
            PictureBox *box = toggle->addPicture(name, togglePicture(picture.role), picture.visible);
            made.insert(name, box);
            if (picture.role == layout::ToggleCell::Picture::Yes)
                yes = box;
        }
        toggle->setKind(cell.group == layout::ToggleCell::OutputChoice ? OptionToggle::Kind::Choice
                                                                       : OptionToggle::Kind::Switch,
                        yes);
        toggle->stackUnder(Optionen01); // among the panel's pictures, behind every windowed control
    }
    const auto picture = [&made](const char *name) { return static_cast<PictureBox *>(made.value(name)); };
    const auto cell = [&made](const char *name) { return static_cast<OptionToggle *>(made.value(name)); };
    gleicher_ordner_toggle = cell("gleicher_ordner_toggle");
    gleicher_ordner_yes = picture("gleicher_ordner_yes");
    gleicher_ordner_no = picture("gleicher_ordner_no");
    same_dir_mousedown = picture("same_dir_mousedown");
    neuer_ordner_toggle = cell("neuer_ordner_toggle");
    neuer_ordner_yes = picture("neuer_ordner_yes");
    neuer_ordner_no = picture("neuer_ordner_no");
    new_dir_mousedown = picture("new_dir_mousedown");
    cf_toggle = cell("cf_toggle");
    cf_yes = picture("cf_yes");
    cf_no = picture("cf_no");
    cf_mousedown = picture("cf_mousedown");
    kleinere_toggle = cell("kleinere_toggle");
    kleinere_yes = picture("kleinere_yes");
    kleinere_no = picture("kleinere_no");
    kleinere_mousedown = picture("kleinere_mousedown");
    cf_toggle->setDetail(cf_path);
}

void Form1::hostProgressBar(const BarFactory &barFactory)
{
    const layout::Control *row = layout::firstOfKind(layout::controls(), layout::Kind::ProgressBar);
    if (!row)
        throw StartUpError(QStringLiteral("The control table has no place for the progress bar."));
    m_bar = barFactory(this, row->pixels());
    if (!m_bar.control) {
        throw StartUpError(QStringLiteral("The progress bar \"%1\" could not be created: %2")
                               .arg(QLatin1String(qb::ProgId),
                                    m_bar.error.isEmpty() ? QStringLiteral("unknown reason") : m_bar.error));
    }
    progress02 = m_bar.control;
    if (QWidget *window = progressWindow()) {
        window->setObjectName(QString::fromLatin1(row->name));
        window->setGeometry(row->pixels());
        window->raise();
    }
}

QWidget *Form1::progressWindow() const
{
    return m_bar.host ? m_bar.host->window() : nullptr;
}

void Form1::applyLook()
{
    skinlook::applyFormLook(*this);
    for (SkinLabel *label : findChildren<SkinLabel *>())
        skinlook::applyLabelLook(*label);
    for (QWidget *list : {static_cast<QWidget *>(Drive1), static_cast<QWidget *>(Dir1), static_cast<QWidget *>(File1)})
        skinlook::applyListLook(*list);
    skinlook::applyTextBoxLook(*neue_breite);
    skinlook::applyTextBoxLook(*neuer_ordner);
    skinlook::applyWorkspaceButtonLook(*custom_folder);
}

void Form1::setTabOrder()
{
    QWidget *previous = nullptr;
    for (const QString &name : layout::tabOrder()) {
        QWidget *control = findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
        Q_ASSERT_X(control, "Form1::setTabOrder", qPrintable(name));
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void Form1::setUpKeyboard()
{
    // Ctrl+Q ends the program as the close picture does, from any of its
    // windows but not past a message box; F1 opens the guide as the help
    // button does. While a batch runs neither reaches the window.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::ApplicationShortcut);
    connect(quit, &QShortcut::activated, this, &Form1::Image1_Click);
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &Form1::Command2_Click);
    // Enter presses the folder chooser as it presses the picture buttons.
    custom_folder->setAutoDefault(true);

    // The ring: around the picture buttons, cells and the chooser, inside the
    // lists' frames; the text boxes show their cursor.
    m_focusMark = new FocusMark(this);
    QList<QWidget *> marked;
    QList<QWidget *> controls;
    for (const QString &name : layout::tabOrder()) {
        QWidget *control = findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
        controls.append(control);
        if (qobject_cast<PictureButton *>(control) || qobject_cast<OptionToggle *>(control) || control == custom_folder)
            marked.append(control);
    }
    m_focusMark->setMarked(marked);
    for (QWidget *list : {static_cast<QWidget *>(Drive1), static_cast<QWidget *>(Dir1), static_cast<QWidget *>(File1)})
        new FocusFrame(list);

    // Deleting is final: the focus reaches the delete button only when the
    // person tabs to it.
    m_handOff = new FocusHandOff(this, optionen, {loeschen});
    m_handOff->watch(controls);
}

bool Form1::event(QEvent *event)
{
    // A control hidden while another window was active kept the window's
    // focus; Qt would give it to the next control of the Tab order when the
    // window comes back (after a message box, the folder browser, the guide).
    if (event->type() == QEvent::WindowActivate && m_handOff && m_handOff->isStranded())
        m_handOff->handOn();
    return QWidget::event(event);
}

bool Form1::focusNextPrevChild(bool next)
{
    // Like the default, but a control outside the window's present height
    // (the covered options panel) is passed by: it cannot be seen.
    if (!m_handOff)
        return QWidget::focusNextPrevChild(next);
    if (m_handOff->isStranded()) {
        m_handOff->handOn();
        return true;
    }
    QWidget *start = focusWidget();
    if (!start)
        return QWidget::focusNextPrevChild(next);
    const auto takesTabFocus = [this](QWidget *control) {
        return m_handOff->canTakeFocus(control) && (control->focusPolicy() & Qt::TabFocus) && !control->focusProxy();
    };
    QWidget *candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (takesTabFocus(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    return false;
}

std::function<void()> Form1::unlessBatchRuns(void (Form1::*handler)())
{
    // A press through assistive technology (a button's action) is no event
    // that the batch's input guard could drop: while a batch runs, the
    // buttons do nothing, as they do for a click.
    return [this, handler] {
        if (!m_conversion.runningBatch)
            (this->*handler)();
    };
}

void Form1::connectHandlers()
{
    connectOptionsPanel();
    connectConversion();
    connect(settings, &QPushButton::clicked, this, unlessBatchRuns(&Form1::settings_Click));
    connect(Command2, &QPushButton::clicked, this, unlessBatchRuns(&Form1::Command2_Click));
    connect(info, &SkinLabel::clicked, this, unlessBatchRuns(&Form1::info_Click));
    connect(Image1, &SkinLabel::clicked, this, unlessBatchRuns(&Form1::Image1_Click));
}

void Form1::connectOptionsPanel()
{
    m_options.form = this;
    m_options.progress02 = progress02;
    m_options.cur_work_on = cur_work_on;
    m_options.options = &m_runOptions;
    m_options.pictures = {gleicher_ordner_yes, gleicher_ordner_no, same_dir_mousedown,
                          neuer_ordner_yes,    neuer_ordner_no,    new_dir_mousedown,
                          cf_yes,              cf_no,              cf_mousedown,
                          kleinere_yes,        kleinere_no,        kleinere_mousedown,
                          neuer_ordner,        custom_folder,      cf_path};
    // The pictures start from the options as created.
    showOptions(m_runOptions, m_options.pictures);
    // The subfolder name is typed into its box; the options follow it.
    connect(neuer_ordner, &QLineEdit::textChanged, this, [this](const QString &name) { m_runOptions.subfolderName = name; });

    const auto cellOf = [](QWidget *picture) { return static_cast<OptionToggle *>(picture->parentWidget()); };
    const auto handle = [this](void (*handler)(OptionsView &)) { return [this, handler] { handler(m_options); }; };
    cellOf(gleicher_ordner_no)->setHandlers(gleicher_ordner_no, handle(gleicher_ordner_no_MouseDown),
                                            handle(gleicher_ordner_no_MouseUp));
    cellOf(neuer_ordner_no)->setHandlers(neuer_ordner_no, handle(neuer_ordner_no_MouseDown),
                                         handle(neuer_ordner_no_MouseUp));
    cellOf(cf_no)->setHandlers(cf_no, handle(cf_no_MouseDown), handle(cf_no_MouseUp));
    cellOf(kleinere_yes)->setHandlers(kleinere_yes, handle(kleinere_yes_MouseDown), handle(kleinere_yes_MouseUp));
    cellOf(kleinere_no)->setHandlers(kleinere_no, handle(kleinere_no_MouseDown), handle(kleinere_no_MouseUp));
    connect(optionen, &QPushButton::clicked, this, unlessBatchRuns(&Form1::optionen_Click));
    connect(custom_folder, &QPushButton::clicked, this, [this] { custom_folder_Click(m_options); });
}

void Form1::connectConversion()
{
    m_conversion.form = this;
    m_conversion.Drive1 = Drive1;
    m_conversion.Dir1 = Dir1;
    m_conversion.File1 = File1;
    m_conversion.cur_work_on = cur_work_on;
    m_conversion.status_prozent = status_prozent;
    m_conversion.neue_breite = neue_breite;
    m_conversion.progress02 = progress02;
    m_conversion.options = &m_runOptions;
    m_conversion.texts = &m_languageTexts;
    connectPictureBrowser(m_conversion);
    const auto convert = [this](void (*handler)(ConversionView &)) {
        return [this, handler] {
            if (!m_conversion.runningBatch)
                handler(m_conversion);
        };
    };
    connect(select_all, &QPushButton::clicked, this, convert(select_all_Click));
    connect(Command4, &QPushButton::clicked, this, convert(Command4_Click));
    connect(loeschen, &QPushButton::clicked, this, convert(loeschen_Click));
    connect(umwandeln_button, &QPushButton::clicked, this, convert(umwandeln_button_Click));
}

void Form1::setHeightTwips(float twips)
{
    m_heightTwips = twips;
    resize(width(), qRound(twips / layout::TwipsPerPixel));
    // A panel folding away takes the focus out of its controls, to the
    // options button that folds it; keys must not go to a control out of sight.
    if (m_handOff && m_handOff->isStranded())
        m_handOff->handOn();
}

void Form1::showWindow()
{
    const bool resized = isVisible() && height() != m_shownHeight;
    show();
    m_shownHeight = height();
    // Let the window system show each new pixel height while the panel
    // unfolds or folds; input waits until the click's handler has ended.
    if (resized)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString Form1::ShowProgress(qint32 AktDat, qint32 AnzDat)
{
    return ::ShowProgress(progress02, AktDat, AnzDat);
}

void Form1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(0, 0, skin::mainBackground());
}

void Form1::mousePressEvent(QMouseEvent *event)
{
    // Only the window's own surface drags: a press that a control, label or
    // picture let through is no press on the background.
    if (childAt(event->position().toPoint()))
        return;
    windowdrag::dragWindow(this, event->button(), event->globalPosition().toPoint(), m_move);
}

void Form1::info_Click()
{
    // One credits window for the whole run, centred only when first shown:
    // later clicks show it again where the user left it, and change nothing
    // while it is visible.
    if (!m_credits) {
        m_credits = new credits(this, m_move);
        m_credits->showCentred();
        return;
    }
    m_credits->show();
}

void Form1::Image1_Click()
{
    // At once, without saving and without asking: every window goes.
    QApplication::closeAllWindows();
    if (m_exit)
        m_exit();
    else
        QCoreApplication::exit(0);
}

void Form1::optionen_Click()
{
    // Each step is shown before the next is taken.
    for (float twips : ::optionen_Click(m_options, m_heightTwips)) {
        setHeightTwips(twips);
        showWindow();
    }
    windowaccess::tellOptionsPanel(*this);
}

void Form1::Command2_Click()
{
    // The help button: the guide of the window's language in the program's
    // own help window, from its top; no web browser is needed.
    if (!m_help)
        m_help = new HelpWindow(this);
    m_help->showGuide(helpFile(m_languageTexts.CurrentLanguage));
}

void Form1::setRunOptions(const batch::RunOptions &options)
{
    m_runOptions = options;
    showOptions(m_runOptions, m_options.pictures);
}

void Form1::settings_Click()
{
    ::settings_Click(batch::settingsToSave(m_runOptions, neue_breite->text()), m_languageTexts, this);
}
