#include "MainFrm.h"

#include "model/Places.h"
#include "ui_MainFrm.h"

#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>

namespace {

#ifdef Q_OS_WIN
const QString ProgramSuffix = QStringLiteral(".exe");
#else
const QString ProgramSuffix;
#endif

void SetColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Destroying a running QProcess kills its program, yet a tool must outlive the launcher that
// started it. A tool still running when its launcher window goes is therefore handed to this
// holder, which is never freed: each process object frees itself when its tool ends, and what
// still runs when the launcher exits is left to the operating system, so the tool carries on.
// The holder stays reachable through the static pointer, which keeps leak checkers quiet.
void OutliveLauncher(QProcess *process)
{
    static QObject *const holder = new QObject;
    process->setParent(holder);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

} // namespace

TformMain::TformMain(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TformMain>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(218, 404);
    SetColour(this, QPalette::Window, BackgroundColour);
    setAutoFillBackground(true);
    // Moves over the bare background reset the hover colours.
    setMouseTracking(true);

    QFont exitFont = ui->pnlExitText->font();
    exitFont.setPixelSize(20);
    exitFont.setBold(true);
    ui->pnlExitText->setFont(exitFont);
    SetColour(ui->pnlExitText, QPalette::Button, BackgroundColour);
    ui->pnlExitText->installEventFilter(this);
    connect(ui->pnlExitText, &QPushButton::clicked, this, &QWidget::close);

    const QPixmap logo(Places::ProgramFile(QStringLiteral("LauncherLogo.jpg")));
    ui->Image1->setPixmap(logo);

    // The tiles are flat push buttons showing their picture as the icon, rather than plain
    // picture labels: they look the same inside their coloured frame, and a button tells screen
    // readers and accessibility clients its name and offers them a "press" action.
    const struct
    {
        const char *name;
        QWidget *frame;
        QWidget *inner;
        QPushButton *picture;
    } tiles[] = {
        {"Lunor", ui->pnlLunor, ui->pnlLunor_Img, ui->imgLunor},
        {"Varnex", ui->pnlVarnex, ui->pnlVarnex_Img, ui->imgVarnex},
        {"Korvel", ui->pnlKorvel, ui->pnlKorvel_Img, ui->imgKorvel},
    };
    for (std::size_t i = 0; i < m_tools.size(); ++i) {
        const QString name = QLatin1String(tiles[i].name);
        TTool &tool = m_tools[i];
        tool.frame = tiles[i].frame;
        tool.picture = tiles[i].picture;
        // Tested once: a tool installed or removed later is not noticed.
        tool.path = Places::ProgramFile(name + QLatin1Char('/') + name + ProgramSuffix);
        const QFileInfo program(tool.path);
        tool.installed = program.isFile() && program.isExecutable();

        SetColour(tiles[i].inner, QPalette::Window, BackgroundColour);
        const QPixmap picture(Places::ProgramFile(QStringLiteral("Tile%1.jpg").arg(name)));
        tool.picture->setIcon(QIcon(picture));
        tool.picture->setIconSize(picture.size());
        tool.picture->installEventFilter(this);
        connect(tool.picture, &QPushButton::clicked, this, [this, i] { StartTool(m_tools[i]); });
    }
    ResetColours();
}

TformMain::~TformMain()
{
    if (m_running) {
        m_running->disconnect(this);
        OutliveLauncher(m_running);
    }
}

void TformMain::ResetColours()
{
    for (const TTool &tool : m_tools)
        SetColour(tool.frame, QPalette::Window, tool.installed ? FrameBlue : FrameGrey);
    SetColour(ui->pnlExit, QPalette::Window, FrameBlue);
    SetColour(ui->pnlExitText, QPalette::ButtonText, FrameBlue);
}

bool TformMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        if (watched == ui->pnlExitText) {
            ResetColours();
            SetColour(ui->pnlExit, QPalette::Window, HoverGreen);
            SetColour(ui->pnlExitText, QPalette::ButtonText, HoverGreen);
        }
        for (const TTool &tool : m_tools) {
            if (watched != tool.picture)
                continue;
            ResetColours();
            if (tool.installed)
                SetColour(tool.frame, QPalette::Window, HoverGreen);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TformMain::mouseMoveEvent(QMouseEvent *event)
{
    // Only the bare background resets: moves over the tiles' frames and the logo leave the colours.
    if (!childAt(event->position().toPoint()))
        ResetColours();
    QWidget::mouseMoveEvent(event);
}

void TformMain::StartTool(const TTool &tool)
{
    if (m_running || !tool.installed)
        return;
    auto *process = new QProcess(this);
    process->setProgram(tool.path);
    process->setWorkingDirectory(QFileInfo(tool.path).absolutePath());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    connect(process, &QProcess::finished, this, &TformMain::ToolFinished);
    process->start();
    // Creating the process answers at once whether the tool runs; only its end is awaited on the
    // event loop, so the launcher keeps painting meanwhile.
    if (!process->waitForStarted()) {
        delete process;
        return;
    }
    m_running = process;
    showMinimized();
}

void TformMain::ToolFinished()
{
    m_running->deleteLater();
    m_running = nullptr;
    showNormal();
    raise();
    activateWindow();
}
