#include "FrmAbout.h"

#include "qbProgressBar/Identity.h"
#include "Resources.h"

#include "Dialogs.h"

#include <QEvent>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace qb {
namespace {

// Positions and sizes are laid out in twips; 15 twips make a pixel.
constexpr int twips(int value) { return value / 15; }

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

// Widens a label to its whole text, as far as the form reaches: the font in
// use may be wider than the one the layout was made for.
void showWholeText(QLabel *label)
{
    const int room = label->parentWidget()->width() - label->x();
    const int wanted = std::max(label->width(), label->sizeHint().width());
    label->resize(std::min(wanted, room), label->height());
}

} // namespace

FrmAbout::FrmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About the control"));
    setFixedSize(twips(4395), twips(1710));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xFF));
    setPalette(white);

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(twipsRect(0, 0, 960, 1800));
    initResources();
    image->setPixmap(QPixmap(QStringLiteral(":/qbProgressBar/logo.png")));
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    struct LabelSpec {
        QRect geometry;
        bool bold;
        QString text;
    };
    const LabelSpec specs[5] = {
        {twipsRect(900, 60, 1170, 210), true, QStringLiteral("Quorvane")},
        {twipsRect(900, 240, 2370, 210), true, QStringLiteral("Progressbar ActiveX Control")},
        {twipsRect(900, 420, 360, 210), false, QStringLiteral("Ver. ")},
        {twipsRect(900, 720, 2415, 210), false, QStringLiteral("E-mail: controls@quorvane.example")},
        {twipsRect(900, 960, 3315, 210), false, QStringLiteral("Web: https://quorvane.example")},
    };
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(8.25);
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(specs[i].text, this);
        label->setObjectName(QStringLiteral("lblText%1").arg(i));
        QFont font = arial;
        font.setWeight(specs[i].bold ? QFont::Bold : QFont::Normal);
        label->setFont(font);
        label->setGeometry(specs[i].geometry);
        QPalette colours = label->palette();
        colours.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
        colours.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Text));
        label->setPalette(colours);
        m_labels[i] = label;
        showWholeText(label);
    }

    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setGeometry(twipsRect(3360, 1320, 855, 315));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept); // cmdClose_Click
}

QString FrmAbout::versionLine()
{
    return QStringLiteral("Ver. %1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision);
}

void FrmAbout::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The whole window is centred, title bar and borders too: move() places
    // the frame, so it is the frame's size that counts.
    m_centredFrame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(m_centredFrame);
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void FrmAbout::Form_Load()
{
    // The native window is made first, so that its frame is known where the
    // window system tells it before the window is shown.
    create();
    windowHandle()->installEventFilter(this);
    centreOnScreen();
    m_labels[2]->setText(versionLine());
    showWholeText(m_labels[2]); // wider than its laid-out width
}

int FrmAbout::showModal()
{
    Form_Load();
    return dialogs::execModal(*this);
}

bool FrmAbout::event(QEvent *event)
{
    // Form_Deactivate: switching to any other window closes the box.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        reject();
    return QDialog::event(event);
}

bool FrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // A window manager frames a window only when it is shown: once its frame
    // is known, the box is centred again by it.
    if (watched == windowHandle() && event->type() == QEvent::Expose
        && windowHandle()->frameMargins() != m_centredFrame)
        centreOnScreen();
    return QDialog::eventFilter(watched, event);
}

} // namespace qb
